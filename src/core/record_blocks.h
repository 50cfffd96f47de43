// The fixed blocks a camera record holds: the setup block and hardware
// adjustments (kept in .stg files and camera flash), the versioned parameter
// structures, camera options and capabilities. Plain little-endian byte
// images where the files and cameras define them so; fields are reached by
// their byte offsets (core/block_layout.h) or word numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "qvcon/params.h"

struct Setup {
    uint8_t bytes[10416];
};
static_assert(sizeof(Setup) == 10416);

struct HardAdj {
    uint32_t word[235];   // word N at byte 4N
};
static_assert(sizeof(HardAdj) == 940);

// Unaligned little-endian access to a block's bytes.
template <typename T>
inline T GetAt(const void* block, size_t offset) {
    T v;
    std::memcpy(&v, static_cast<const uint8_t*>(block) + offset, sizeof v);
    return v;
}
template <typename T>
inline void SetAt(void* block, size_t offset, T v) {
    std::memcpy(static_cast<uint8_t*>(block) + offset, &v, sizeof v);
}

// AcquiParams, ImParams, CameraOptions and FactoryParams are the client's
// structures, with their named fields (qvcon/params.h); the record holds the
// current, largest form of each.

// Field numbers used outside the options' own code (0-based).
constexpr int kOptOSDColorsFirst = 9;   // fields 9..16
constexpr int kOptSliceCnt = 99;
constexpr int kOptRAMBitDepth = 104;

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
