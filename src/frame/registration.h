// Client registration: the first client starts the library, the last one
// stops it, the others only count.
#pragma once

#include <atomic>

#include "qvcon/frame.h"

// True from the end of a first start-up to the start of the last shut-down.
extern std::atomic<bool> LibraryStarted;
