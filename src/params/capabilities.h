// A camera's sensor geometry, timing constants and memory limits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/record_blocks.h"
#include "qvcon/params.h"


// Exported: QvfFillCapabilities, QvfReadCapabilities, QvfCamImWidthForImDim
// (qvcon/params.h).

// Time base in Hz of a model (pixps from its defaults), and of a camera (pixps
// from its record). Never 0.
uint64_t CameraClockForVer(uint32_t camVer);
uint64_t CameraClock(uint32_t cn);
// Width that one frame row occupies in camera memory.
uint32_t MemImWidthForImDim(uint32_t cn, uint32_t width);
// "mag.state" of a network camera (0 when it cannot be read), 4 for other
// interface kinds. 0 means no magazine is usable.
int32_t ReadMagState(uint32_t cn);
// Depths above 14 bits count as 14.
constexpr uint32_t FoldMdepths(uint32_t mdepths) {
    return mdepths >= 32768 ? (mdepths & 0x3FFF) | 0x4000 : mdepths;
}
