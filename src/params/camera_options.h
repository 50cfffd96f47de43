// Camera options (video and display): 115 u32 fields.
#pragma once

#include <cstdint>

#include "qvcon/types.h"

struct CameraOptions {
    uint32_t field[115];
};
static_assert(sizeof(CameraOptions) == 460);

// Field numbers used outside the options' own code (0-based).
constexpr int kOptOSDColorsFirst = 9;   // fields 9..16
constexpr int kOptSliceCnt = 99;
constexpr int kOptRAMBitDepth = 104;

// Current-version reads and writes of a camera's options against the
// camera; the record keeps a copy (CameraRecord::Options).
ErrCode cvQvGetCameraOptions(uint32_t cn, CameraOptions* options);
ErrCode cvQvSetCameraOptions(uint32_t cn, const CameraOptions* options);
