// FireWire cameras: the set-up of a camera joining the pool and its
// isochronous image stream.
#pragma once

#include <cstdint>

#include "frame/errcode.h"

// Channel, preview state, clock zone, colour filter and stream payload of a
// FireWire camera joining the pool.
ErrCode InitFWCamera(uint32_t cn);
