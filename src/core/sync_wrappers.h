// Waits and releases of mutexes and semaphores, each outcome turned into a
// status code of the -5000 family and logged, so every wait of the library
// fails the same diagnosable way.
#pragma once

#include <cstdint>

#include "qvcon/frame.h"
#include "qvcon/types.h"

constexpr uint32_t kWaitForever = 0xFFFFFFFFu;
