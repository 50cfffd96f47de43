// Flaws from the calibration maps: gains and offsets outside the bounds a
// working pixel keeps, on the heads that are there.
#include "imaging/flaw_list.h"

#include <algorithm>
#include <cmath>

#include "QvInt.h"
#include "core/block_layout.h"
#include "core/camera_record.h"
#include "core/model_numbers.h"
#include "diag/debug_log.h"
#include "imaging/calib_maps.h"
#include "imaging/pixel_repair.h"
#include "params/models.h"

namespace qv {
namespace {

uint32_t Dim(int32_t v) { return v > 0 ? static_cast<uint32_t>(v) : 0; }

// Bad gains of one quarter of a full-frame gain map; the upper half of the
// picture is the second half of the map's rows. A map shorter than the
// sensor (entries of it) counts only what it holds.
uint64_t CountBadGainsInQuarter(const uint16_t* gains, uint64_t entries, uint64_t W, uint64_t H, int quarter) {
    const uint64_t W2 = W / 2, H2 = H / 2;
    const uint64_t row0 = quarter < 2 ? H2 : 0;
    const uint64_t col0 = (quarter & 1) ? W2 : 0;
    uint64_t bad = 0;
    for (uint64_t r = row0; r < row0 + H2; ++r) {
        const uint64_t start = r * W + col0;
        if (start >= entries) break;
        const uint64_t end = std::min(start + W2, entries);
        for (uint64_t i = start; i < end; ++i) bad += gains[i] == 65535;
    }
    return bad;
}

struct GainLimits {
    uint32_t low, high;
};

GainLimits GainLimitsOf(uint32_t cn, uint32_t headVer) {
    if (QvfIsFirewireCamera(headVer)) return {256, 3072};
    const double u = GetUnityGain(cn);
    const double high = std::trunc(u * 4.0 - 1.0);
    return {static_cast<uint32_t>(std::trunc(u * 0.25)), static_cast<uint32_t>(std::min(high, 65534.0))};
}

}  // namespace

void HeadsPresent(uint32_t cn, int32_t segment, bool present[4]) {
    std::fill(present, present + 4, true);
    const CameraRecord& r = CP[cn];
    if (r.CamVer == kFourHeadFireWireCamVer) {
        const MapSize m = FullMapSize(cn);
        if (!r.pPixGainOrig) return;
        for (int q = 0; q < 4; ++q)
            present[q] = uint64_t{m.width} * m.height / 8 >
                         CountBadGainsInQuarter(r.pPixGainOrig, r.PixGainOrigBytes / sizeof(uint16_t), m.width,
                                                m.height, q);
        return;
    }
    if (MapsCamVer(cn) == kFourHeadCamVer && segment < 0)
        for (int q = 0; q < 4; ++q) present[q] = r.HeadSerial[q] != 0;
}

void BuildFlawListFromMaps(uint32_t cn, const IH* ih, int32_t segment, uint32_t* list, uint32_t* count) {
    CameraRecord& r = CP[cn];
    const uint32_t headVer = MapsCamVer(cn);
    bool present[4];
    HeadsPresent(cn, segment, present);
    const GainLimits g = GainLimitsOf(cn, headVer);
    const int32_t offsetLimit = QvfIs16BitDIB(ih) ? static_cast<int32_t>(QvfMaxPixDIB(ih) / 3) : 85;
    const bool multihead = IsFourHeadCamVer(headVer);
    const uint64_t w = Dim(ih->biWidth), h = Dim(ih->biHeight);
    uint32_t n = 0;
    uint64_t unaddressable = 0;
    for (uint64_t m = 0; m < h && n < kMaxFlaws; ++m) {
        for (uint64_t c = 0; c < w && n < kMaxFlaws; ++c) {
            const uint64_t a = m * w + c;
            const uint16_t gain = r.pPixGainXfer[a];
            const int16_t offset = r.pPixOffXfer[a];
            if (gain >= g.low && gain <= g.high && offset >= 0 && offset <= offsetLimit) continue;
            if (multihead) {
                const int quarter = (c >= w / 2 ? 1 : 0) + ((h - 1 - m) >= h / 2 ? 2 : 0);
                if (!present[quarter]) {
                    if (r.CamVer == kFourHeadFireWireCamVer) r.pPixOffXfer[a] = 255;
                    continue;
                }
            }
            // A word holds 24 bits of index: a pixel beyond cannot be named.
            if (a > kFlawIndexMask) {
                ++unaddressable;
                continue;
            }
            list[n++] = static_cast<uint32_t>(a);
        }
    }
    if (unaddressable && DebOn(0))
        Debprintf("\nBuildFlawListFromMaps: %llu flaws beyond a 24-bit index not listed",
                  static_cast<unsigned long long>(unaddressable));
    *count = n;
    AssignRepairCodes(ih, r.CfaCode, n, list);
    // The default block stands for every record without one of its own.
    if (r.pHardAdj && r.pHardAdj != &DefaultHardAdj) r.pHardAdj->word[kHaFlawCount] = n;
}

}  // namespace qv
