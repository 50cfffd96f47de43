// The setup block as the camera holds it now: a cine's parameters with the
// versions, serial, partitions, options and stored-cine identity only the
// camera knows, the bit-depth snap, and the "current" setup that settings
// files and flash copies store.
#pragma once

#include <cstdint>

#include "core/record_blocks.h"
#include "core/status_codes.h"
#include "qvcon/types.h"

// QvfSetupFromParams, then the camera's versions, the range data of cine 1,
// the trigger and long-ready options and the colour flag; returns the colour
// flag (1 colour, 0 monochrome), or -292 / -200.
QVAPI int32_t QvfSetupFromParamsCam(uint32_t CN, Setup* setup, const AcquiParams* ap);
QVAPI int32_t QvfSetupFromParamsCamNotRec(uint32_t CN, Setup* setup, const AcquiParams* ap);
// The cine's parameters read from the camera, then QvfSetupFromCineParamsCP;
// the worse of the two codes.
QVAPI ErrCode QvfSetupFromCineParams(uint32_t CN, int32_t cine, Setup* setup);
// A copy of the record's setup with the given parameters of the cine, the
// camera's versions, serial, partitions, range data, options and sensor
// mode; for a recorded cine of a network camera (firmware 551 on) the
// identity the cine was recorded with; the cine's lens and position texts.
// Without a record setup, 0 and nothing changes.
QVAPI ErrCode QvfSetupFromCineParamsCP(uint32_t CN, int32_t cine, Setup* setup, const AcquiParams* ap);

// The setup that settings files and flash copies store: of the default cine
// for a Qv16 camera or one with a single partition, else of the first active
// cine (0 when none); then SnapSetupBitDepth.
ErrCode CurrentCameraSetup(uint32_t cn, Setup* setup);
// A bit depth the camera does not list becomes its last listed one (an empty
// list leaves it); the black and white levels follow the depth.
ErrCode SnapSetupBitDepth(uint32_t cn, Setup* setup);
