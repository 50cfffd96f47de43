// The setup block as the camera holds it now: a cine's parameters with the
// versions, serial, partitions, options and stored-cine identity only the
// camera knows, the bit-depth snap, and the "current" setup that settings
// files and flash copies store.
#pragma once

#include <cstdint>

#include "core/record_blocks.h"
#include "core/status_codes.h"
#include "qvcon/types.h"

// Refreshes a setup block from the cine's acquisition parameters.
QVAPI ErrCode QvfSetupFromCineParams(uint32_t CN, int32_t cine, Setup* setup);
