// Adding a camera: identity caches, settings and clock.
#pragma once

#include <cstdint>

#include "frame/errcode.h"

// Fills the record's identity caches by interface kind; a simulated or free
// record takes them from its Setup (status 100).
ErrCode FillCacheIDs(uint32_t cn);
