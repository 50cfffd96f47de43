// Conversions between the setup block and the cine acquisition parameters.
#pragma once

#include "core/status_codes.h"
#include "core/record_blocks.h"

// Fills a cine's acquisition parameters from a setup block.
ErrCode QvfParamsFromSetup(AcquiParams* ap, const Setup* setup);
// Refreshes a setup block from the cine's acquisition parameters.
ErrCode QvfSetupFromCineParams(uint32_t CN, int32_t cine, Setup* setup);
// The black and white levels of images returned as the camera sent them:
// packed mode 1 gives 64 and 1014, mode 2 64 and 4064; otherwise the levels of
// the bit depth, with a black floor on cameras that keep one.
ErrCode DefaultBWLevels(uint32_t CN, uint32_t bits, int32_t mode, int32_t* black, int32_t* white);
