// Reading and estimating cine acquisition parameters.
#pragma once

#include <cstdint>

#include "core/status_codes.h"
#include "core/record_blocks.h"

// Current-version read of a cine's parameters; ap and bitmapInfoHeader (a
// 40-byte bitmap-info header) may each be null.
ErrCode cvQvGetCineParams(uint32_t cn, int32_t cine, AcquiParams* ap, void* bitmapInfoHeader);
// Current-version write of a cine's parameters; ap is corrected in place.
ErrCode cvQvSetCineParams(uint32_t cn, int32_t cine, AcquiParams* ap);
// Sets the image count, record count and first image of ap for the camera's
// memory; 0.
ErrCode EstimateImCount(uint32_t cn, int32_t cine, AcquiParams* ap);
