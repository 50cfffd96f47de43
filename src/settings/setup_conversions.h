// Conversions between the setup block and the cine acquisition parameters.
#pragma once

#include "frame/errcode.h"
#include "params/param_structs.h"
#include "settings/setup_blocks.h"

// Fills a cine's acquisition parameters from a setup block.
ErrCode QvfParamsFromSetup(AcquiParams* ap, const Setup* setup);
// Refreshes a setup block from the cine's acquisition parameters.
ErrCode QvfSetupFromCineParams(uint32_t CN, int32_t cine, Setup* setup);
