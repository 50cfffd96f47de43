// A camera's sensor geometry, timing constants and memory limits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qvcon/params.h"

struct Capabilities {
    uint32_t maxcines;    // largest number of cines (partitions); at most 512
    uint32_t kernsz;      // memory kept aside per partition
    uint32_t membpp;      // bits per pixel of cine memory
    uint32_t framround;   // image-count granularity of a partition
    uint32_t xmax, ymax;  // full sensor size
    uint32_t xinc, yinc;  // resolution steps offered to clients
    uint32_t xinc_cam;    // width step of the frames the camera stores and sends
    uint32_t xblock, yblock;
    uint32_t pixps;       // time per pixel block, ps (never 0)
    uint32_t rotps;       // row overhead, ps
    uint32_t fotps;       // frame overhead, ps
    uint32_t lineps;      // minimum row time, ps (0 when not reported)
    uint32_t minfrate;    // frames/s (never 0)
    uint32_t maxrate;
    uint32_t maxheads;    // 0 or 4
    uint32_t expdead;     // exposure dead time, ns
    uint32_t mdepths;     // bit n set: n bits per pixel in memory
    uint32_t pairword;    // two u16 halves, each 1 or 2
    uint32_t spare[11];
    double spareD;
};
static_assert(sizeof(Capabilities) == 136, "Capabilities is 136 bytes");
static_assert(offsetof(Capabilities, mdepths) == 76);
static_assert(offsetof(Capabilities, spareD) == 128);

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
