// The host FireWire driver: which one stores the camera's packets, and the
// unpacking of its receive areas into plain image bytes.
#pragma once

#include <cstdint>

#include "core/status_codes.h"

// Test read through one FireWire camera; decides the host driver kind.
ErrCode Identify1394(uint32_t cn);
