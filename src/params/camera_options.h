// Camera options (video and display): 115 u32 fields.
#pragma once

#include <cstdint>

struct CameraOptions {
    uint32_t field[115];
};
static_assert(sizeof(CameraOptions) == 460);

// Field numbers used outside the options' own code (0-based).
constexpr int kOptOSDColorsFirst = 9;   // fields 9..16
constexpr int kOptSliceCnt = 99;
constexpr int kOptRAMBitDepth = 104;
