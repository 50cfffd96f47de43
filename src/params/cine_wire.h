// A cine's acquisition parameters between the camera record and the camera,
// and the clock flags read with them.
#pragma once

#include <cstdint>

#include "core/status_codes.h"
#include "core/record_blocks.h"

// Fetches the cine's parameters into out.
ErrCode ReadParams(uint32_t cn, int32_t cine, AcquiParams* out);
// Sends the cine's parameters to the camera, then refreshes ap from it.
ErrCode WriteParams(uint32_t cn, int32_t cine, AcquiParams* ap);
// The "irig.flags" tokens: time-code lock, event, range; each output may be
// null and is 1 when its token is there.
ErrCode ReadIRIGFlags(uint32_t cn, uint32_t* lock, uint32_t* event, uint32_t* range);
