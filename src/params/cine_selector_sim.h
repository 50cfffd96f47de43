// The cine selectors of simulated cameras. Their values live in the default
// Setup that every simulated camera shares (and, where the Setup has no
// field for them, in a small store beside it), under one lock; a few come
// from the camera's own record (the recorded flag and trigger time of a
// cine, the in and out points of the simulated cine range).
#pragma once

#include <cstdint>

#include "core/record_blocks.h"
#include "core/status_codes.h"

// 100 with the value taken or given; 136 for what a simulated camera
// cannot set (the crop origin and size). The caller checked the camera,
// the cine and the selector.
ErrCode SimCineGet(uint32_t cn, int32_t cine, uint32_t sel, void* pVal);
ErrCode SimCineSet(uint32_t cn, int32_t cine, uint32_t sel, void* pVal);

// A copy of a Setup taken under the store's lock, so that a copy of the
// shared block never meets a simulated value half written.
void CopySetupLocked(Setup* to, const Setup* from);

// Tests: the store beside the Setup back to its load-time values.
void ResetSimCineStoreForTest();
