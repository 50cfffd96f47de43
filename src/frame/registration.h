// Client registration: the first client starts the library, the last one
// stops it, the others only count.
#pragma once

#include <atomic>

#include "core/library_state.h"
#include "qvcon/frame.h"

