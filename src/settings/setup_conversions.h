// Conversions between the setup block and a cine's acquisition parameters:
// one field map read in both directions, the older short forms the setup
// keeps beside the full values, and the default black and white levels.
#pragma once

#include <cstdint>

#include "core/record_blocks.h"
#include "core/status_codes.h"
#include "qvcon/types.h"

// The library build a setup it writes carries (byte 800).
constexpr uint32_t kSetupWriterBuild = 800;
// The build number of the old short form.
constexpr uint32_t kSetupShortFormBuild = 636;

// The setup's fields from the parameters (the left column of the map) and the
// fixed words every written setup carries; nothing else changes.
QVAPI ErrCode QvfSetupFromParams(Setup* setup, const AcquiParams* ap);
// The parameters' fields from the setup. With synchronisation mode 2 the
// setup's own rate is snapped first to whole hundreds (at least 100).
QVAPI ErrCode QvfParamsFromSetup(AcquiParams* ap, Setup* setup);
// DefaultBWLevels into the setup's black and white levels; 0.
QVAPI ErrCode QvfInitBWLevels(uint32_t CN, Setup* setup, uint32_t bits, int32_t mode);

// The black and white levels of images returned as the camera sent them:
// packed mode 1 gives 64 and 1014, mode 2 64 and 4064; otherwise the levels of
// the bit depth, with a black floor on cameras that keep one.
ErrCode DefaultBWLevels(uint32_t CN, uint32_t bits, int32_t mode, int32_t* black, int32_t* white);

// The clip level of a bit depth and divisor: 2^bits - 1, or that divided by
// the divisor plus 0.5 when the divisor is a finite non-zero number; in
// double, saturated into u32.
uint32_t ClipLevel(uint32_t bits, float divisor);
