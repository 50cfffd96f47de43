/*
 * Estimates how many images fit a cine by counting in memory units of kernsz bytes. UsableMemMB
 * takes the reserved frames off the camera's memory, EstimateImCount applies the partition's
 * percentage from the settings and divides by FrameMemUnits, the rounded size of one frame.
 * FillBitmapInfoHeader stands apart and writes the header and grey palette for a given image size.
 */
#include "params/cine_estimates.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "QvInt.h"
#include "core/block_layout.h"
#include "core/camera_record.h"
#include "diag/debug_log.h"
#include "params/capabilities.h"
#include "params/models.h"
#include "params/saturate.h"

namespace {

constexpr uint64_t kBytesPerMB = uint64_t{1} << 20;
// Frames of the full sensor kept back from the cines for the camera's own use.
constexpr int64_t kReservedFullFrames = 20;

uint64_t OneIfZero(uint64_t v) { return v == 0 ? 1 : v; }

// Frames of a partition are a multiple of this many memory units.
uint64_t FrameGranule(const Capabilities& caps) { return OneIfZero(uint64_t{caps.membpp} * caps.framround / 8); }

// The percent of the memory a partition (from 1) takes; a share a damaged
// settings file could hold counts as none.
double PartitionShare(uint32_t cn, int64_t partition) {
    // Partitions count from 1 while the stored shares start at offset 0. A missing setup or a
    // number outside the table gives 0 percent, hence no images.
    const Setup* setup = CP[cn].pSetup;
    if (!setup || partition < 1 || partition > kSetupPartitionShareCount) return 0;
    const float share = GetAt<float>(setup, kSetupPartitionShares + (partition - 1) * sizeof(float));
    return std::isfinite(share) && share >= 0.0f && share <= 100.0f ? share : 0.0;
}

}  // namespace

uint64_t FrameMemUnits(uint32_t cn, uint32_t width, uint32_t height, uint32_t bitsPerPixel) {
    if (cn >= kMaxCameras) return 0;
    const Capabilities& caps = CP[cn].Caps;
    const uint64_t w = MemImWidthForImDim(cn, width);
    const uint64_t unit = OneIfZero(caps.kernsz) * 8;
    // Rounds up twice: to whole units, then to whole granules. With kernsz 1024, a stored width of
    // 1280, height 800 and 8 bits, a frame takes 1000 units; a granule of 64 makes that 1024.
    const uint64_t n = (w * height * bitsPerPixel + unit - 1) / unit;
    const uint64_t granule = FrameGranule(caps);
    return (n + granule - 1) / granule * granule;
}

uint64_t UsableMemMB(uint32_t cn) {
    if (cn >= kMaxCameras) return 0;
    const CameraRecord& r = CP[cn];
    const Capabilities& caps = r.Caps;
    const int64_t k = static_cast<int64_t>(OneIfZero(caps.kernsz));
    const int64_t total = static_cast<int64_t>(uint64_t{r.FBMSize} * kBytesPerMB) / k;
    const int64_t f = static_cast<int64_t>(FrameMemUnits(cn, caps.xmax, caps.ymax, caps.membpp));
    const int64_t g = static_cast<int64_t>(FrameGranule(caps));
    const int64_t rows = (int64_t{caps.xmax} * caps.ymax * 2 / k) / g;
    const int64_t kept = kReservedFullFrames * rows * g;
    // Takes off the reserve, then two more whole frames. The arithmetic is signed so that a small
    // memory goes negative and returns 0 instead of wrapping.
    const int64_t u = f != 0 ? ((total - kept) / f - 2) * f : total - kept - 2;
    if (u <= 0) return 0;
    return ((static_cast<uint64_t>(u) >> 10) * static_cast<uint64_t>(k)) >> 10;
}

ErrCode EstimateImCount(uint32_t cn, int32_t cine, AcquiParams* ap) {
    if (cn >= kMaxCameras) return qv::kBadCameraNumber;
    if (!ap) return qv::kNullPointer;
    const CameraRecord& r = CP[cn];
    if (DebOn(0))
        Debprintf("\nEstimateImCount(%d, %d, 0x%p) FBMSize=%d ", cn, cine, static_cast<void*>(ap), r.FBMSize);
    const bool onePartition = r.PartitionCnt == 1;
    // With several partitions the live cine is given a single image; with one partition it is
    // sized as partition 1.
    if (cine == 0 && !onePartition) {
        ap->RecordedCount = ap->ImCount = 1;
        ap->FirstIm = 0;
        return 0;
    }
    int64_t partition = cine;
    if (cine == 0) partition = 1;
    if (cine == -2) partition = r.ActiveCineSim == 0 && onePartition ? 1 : r.ActiveCineSim;

    const uint64_t kernsz = OneIfZero(r.Caps.kernsz);
    const double mb = std::trunc(static_cast<double>(UsableMemMB(cn)) * PartitionShare(cn, partition) / 100.0);
    // Converts MB to units. At 100 MB and kernsz 1024 there are 102400 units; frames of 1024 units
    // give 100 images, and with 40 post-trigger frames the first image is -60.
    const uint64_t units = static_cast<uint64_t>(mb) * (1024 / kernsz) * 1024;
    const uint64_t frame = OneIfZero(FrameMemUnits(cn, ap->Width, ap->Height, r.Options.RAMBitDepth));
    const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(units / frame, std::numeric_limits<uint32_t>::max()));
    ap->RecordedCount = ap->ImCount = count;
    ap->FirstIm = SaturateI32(int64_t{ap->PTFrames} - count);
    if (DebOn(0)) Debprintf(" EstimateImCount results: ImCount:%d, FirstIm:%d", ap->ImCount, ap->FirstIm);
    return 0;
}

void FillBitmapInfoHeader(uint32_t cn, uint32_t width, uint32_t height, bool colour, void* header) {
    if (!header) return;
    auto* h = static_cast<uint8_t*>(header);
    std::memset(h, 0, kBitmapInfoBytes);
    SetAt<uint32_t>(h, 0, 40);
    SetAt<int32_t>(h, 4, static_cast<int32_t>(width));
    SetAt<int32_t>(h, 8, static_cast<int32_t>(height));
    SetAt<uint16_t>(h, 12, 1);
    SetAt<uint16_t>(h, 14, colour ? 24 : 8);
    // QvfMemWidth is handed the header itself, so the width and bit count are written before this
    // call.
    const uint64_t image = uint64_t{QvfMemWidth(h)} * height;
    SetAt<uint32_t>(h, 20, static_cast<uint32_t>(std::min<uint64_t>(image, std::numeric_limits<uint32_t>::max())));
    int32_t x = 0, y = 0;
    QvfSensorPelsPerMeter(HeadCamVerOf(cn), &x, &y);
    SetAt<int32_t>(h, 24, x);
    SetAt<int32_t>(h, 28, y);
    // Equal blue, green and red make entry i the grey level i; the fourth byte stays 0 from the
    // memset.
    for (uint32_t i = 0; i < 256; ++i)
        for (uint32_t c = 0; c < 3; ++c) h[40 + 4 * i + c] = static_cast<uint8_t>(i);
}
