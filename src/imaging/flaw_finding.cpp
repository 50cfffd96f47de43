// Saturated and hot pixels found in an image, or the camera's window flaw
// list; the exported QvfFillFlawInfoCache and QvfFillFlawInfoCache2001.
#include "imaging/flaw_finding.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "QvInt.h"
#include "core/block_layout.h"
#include "core/camera_record.h"
#include "core/status_codes.h"
#include "diag/debug_log.h"
#include "imaging/calib_maps.h"
#include "imaging/flaw_list.h"
#include "imaging/pixel_repair.h"

namespace qv {
namespace {

// Fills an unpack cache's flaw list, either by copying the camera's window flaw list or by
// searching the pixels. The two exported functions check their arguments and choose the search
// mode, then FillFlawInfo picks the source: a negative camera number, or a camera that does its
// own calibration, leads to a search, any other to a copy made under the calibration maps lock. A
// search collects bare pixel indices first and assigns repair codes last, because code and index
// share one word.
uint32_t Dim(int32_t v) { return v > 0 ? static_cast<uint32_t>(v) : 0; }

// Thresholds and masks in 8-bit units grow with the image's depth.
uint32_t DepthShift(const IH* ih) {
    // A 12-bit image gives 4, so a threshold of 27 becomes 432; depths of 8 bits or less stay
    // unscaled.
    const uint32_t b = QvfEffectiveBits(ih);
    return b > 8 ? b - 8 : 0;
}

void ListSaturated8(const IH* ih, const uint8_t* p, UnpackCache* c) {
    // An index must fit in 24 bits, so the scan ends after 16777216 pixels even if the image is
    // larger.
    const uint64_t n = std::min<uint64_t>(uint64_t{Dim(ih->biWidth)} * Dim(ih->biHeight), kFlawIndexMask + 1);
    c->FlawCount = 0;
    for (uint64_t i = 0; i < n && c->FlawCount < kMaxFlaws; ++i)
        if (p[i] == 255) c->FlawList[c->FlawCount++] = static_cast<uint32_t>(i);
}

// Sorted, without repeats, codes cleared: what the code assignment pairs.
void Normalise(UnpackCache* c) {
    uint32_t* first = c->FlawList;
    uint32_t* last = first + std::min(c->FlawCount, kMaxFlaws);
    // The code sits above the index, so left in place it would dominate the sort and hide repeats
    // of one pixel.
    for (uint32_t* e = first; e != last; ++e) *e = FlawIndex(*e);
    std::sort(first, last);
    c->FlawCount = static_cast<uint32_t>(std::unique(first, last) - first);
}

}  // namespace

// Accepts a distance from the neighbours' mean of up to threshold plus about 0.65 of their spread,
// so busy areas tolerate more. With neighbours 100 (five times) and 130, the mean is 105 and the
// spread 30; at threshold 27 a pixel of 151 passes (19 * 2044 <= 30 * 1329) and 152 fails. The
// caller must keep a at least d rows and columns inside the image.
bool PassesHotTest(const uint16_t* p, int64_t a, int64_t d, int64_t stride, int32_t threshold) {
    const int64_t S = d * stride;
    const int32_t q[6] = {p[a - d - S], p[a + d - S], p[a - d], p[a + d], p[a - d + S], p[a + d + S]};
    int32_t sum = 0, lo = q[0], hi = q[0];
    for (int32_t v : q) {
        sum += v;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    const int32_t mean = sum / 6;
    const int32_t dist = std::abs(static_cast<int32_t>(p[a]) - mean);
    return static_cast<int64_t>(dist - threshold) * 2044 <= static_cast<int64_t>(hi - lo) * 1329;
}

void FindFlawsInImage(const IH* ih, const void* pixels, UnpackCache* c, uint32_t mode, int32_t threshold) {
    const uint64_t w = Dim(ih->biWidth), h = Dim(ih->biHeight);
    // 8-bit images are searched for the value 255 only; mode and threshold play no part.
    if (ih->biBitCount == 8) {
        ListSaturated8(ih, static_cast<const uint8_t*>(pixels), c);
        AssignRepairCodes(ih, c->CFA, c->FlawCount, c->FlawList);
        c->FlawsFound = 1;
        return;
    }
    if (ih->biBitCount != 16) {
        c->FlawCount = 0;
        c->FlawsFound = 1;
        return;
    }
    const auto* p = static_cast<const uint16_t*>(pixels);
    const uint32_t shift = DepthShift(ih);
    // Only the top eight bits of the depth count: at 12 bits the mask is 0xFF0, so 4080 to 4095
    // are all saturated.
    const uint32_t mask = (255u << shift) & 0xFFFF;
    const uint64_t n = std::min<uint64_t>(w * h, kFlawIndexMask + 1);
    // Without kFindSaturated the incoming list is kept, so its count must be valid on entry and is
    // capped before it is used as an index.
    c->FlawCount = std::min(c->FlawCount, kMaxFlaws);
    if (mode & kFindSaturated) {
        c->FlawCount = 0;
        for (uint64_t i = 0; i < n && c->FlawCount < kMaxFlaws; ++i)
            if ((p[i] & mask) == mask) c->FlawList[c->FlawCount++] = static_cast<uint32_t>(i);
    }
    if (mode & kFindHot) {
        for (uint32_t e = 0; e < c->FlawCount; ++e) c->FlawList[e] = FlawIndex(c->FlawList[e]);
        const uint32_t fixed = c->FlawCount;
        const int64_t d = (mode & kFindFarNeighbours) ? 2 : 1;
        const int32_t t = threshold << shift;
        // The margin of d on each side keeps all six neighbours inside the image; one too small
        // for it yields no hot pixels.
        for (int64_t m = d; m + d < static_cast<int64_t>(h) && c->FlawCount < kMaxFlaws; ++m) {
            for (int64_t col = d; col + d < static_cast<int64_t>(w) && c->FlawCount < kMaxFlaws; ++col) {
                const int64_t a = m * static_cast<int64_t>(w) + col;
                if (static_cast<uint64_t>(a) >= n) break;
                // Saturated pixels are skipped here, so a search for hot pixels alone does not add
                // them.
                if ((p[a] & mask) != mask && !PassesHotTest(p, a, d, static_cast<int64_t>(w), t))
                    c->FlawList[c->FlawCount++] = static_cast<uint32_t>(a);
            }
        }
        // Hot pixels were appended behind the kept entries and may repeat them, so the list is
        // sorted and made unique before codes are assigned.
        Normalise(c);
        if (DebOn(0))
            Debprintf("\nFixedFlawCnt = %d, threshold = %d, AllFlawCount = %d", static_cast<int>(fixed),
                      static_cast<int>(threshold), static_cast<int>(c->FlawCount));
    }
    AssignRepairCodes(ih, c->CFA, c->FlawCount, c->FlawList);
    c->FlawsFound = 1;
}

void FillFlawInfo(int32_t cn, const IH* ih, const void* pixels, UnpackCache* c, uint32_t mode, int32_t threshold) {
    if (cn < 0) {
        FindFlawsInImage(ih, pixels, c, mode, threshold);
        c->FlawsFound = 1;
        return;
    }
    const uint32_t n = static_cast<uint32_t>(cn);
    CameraRecord& r = CP[n];
    // The count noted in the HardAdj is written under the camera's lock, as
    // the flaw list's own builder writes it.
    CalibMapsLock lock(n);
    // On this path the pixels, mode and threshold are not used: the list comes from the
    // calibration maps.
    if (!QvfCameraDoesCalibration(r.CamVer)) {
        auto* list = static_cast<uint32_t*>(r.FlawList);
        if (CalibKeyDiffers(n, ih)) {
            if (ImageFitsMaps(n, ih) && list) {
                BuildWindowMaps(n, ih, -1, list, &r.FlawCount);
            } else {
                // Storing the key with an empty list lets later calls for the same format skip
                // this branch.
                r.FlawCount = 0;
                StoreCalibKey(n, ih);
            }
            // Built for the whole image: the pipeline's own key no longer matches.
            r.CalibCacheKey[4] = 0xFFFFFFFFu;
        }
        c->FlawCount = list ? std::min(r.FlawCount, kMaxFlaws) : 0;
        if (c->FlawCount) std::memcpy(c->FlawList, list, c->FlawCount * sizeof(uint32_t));
    } else {
        FindFlawsInImage(ih, pixels, c, mode, threshold);
    }
    if (r.pHardAdj && r.pHardAdj != &DefaultHardAdj) r.pHardAdj->word[kHaFlawCount] = c->FlawCount;
    c->FlawsFound = 1;
}

}  // namespace qv

namespace {

ErrCode CheckFlawArgs(int32_t cn, const IH* ih, const void* pixels, const UnpackCache* cache, const char* name) {
    // Negative numbers pass on purpose, since they ask for a search without a camera record.
    if (cn >= static_cast<int32_t>(kMaxCameras)) return LogErr(qv::kBadCameraNumber, name);
    if (!ih || !pixels || !cache) return LogErr(qv::kNullPointer, name);
    return qv::kOk;
}

}  // namespace

QVAPI ErrCode QvfFillFlawInfoCache(int32_t CN, IH* pIH, uint32_t reserved, void* pPixel, UnpackCache* cache) {
    if (const ErrCode st = CheckFlawArgs(CN, pIH, pPixel, cache, "QvfFillFlawInfoCache")) return st;
    qv::FillFlawInfo(CN, pIH, pPixel, cache, qv::kFindSaturated, 0);
    return qv::kOk;
}

QVAPI ErrCode QvfFillFlawInfoCache2001(int32_t CN, IH* pIH, uint32_t reserved, void* pPixel, UnpackCache* cache,
                                       uint32_t flag) {
    if (const ErrCode st = CheckFlawArgs(CN, pIH, pPixel, cache, "QvfFillFlawInfoCache2001")) return st;
    char text[10] = {};
    int32_t threshold = qv::kDefaultFlawThreshold;
    if (QvfGetRegistryVal(qv::kFlawThresholdValue, text, sizeof text) == 0) {
        // A value that fills the whole buffer may lack its terminator, which atoi needs.
        text[sizeof text - 1] = 0;
        threshold = std::atoi(text);
        // Text that is not a number reads as 0, so it also ends here, with success reported and
        // the cache left untouched.
        if (threshold < 1 || threshold > 255) return qv::kOk;
    }
    // A nonzero flag compares with pixels two rows and columns away, which in a 2 x 2 colour
    // mosaic have the pixel's own colour.
    qv::FillFlawInfo(CN, pIH, pPixel, cache, flag ? qv::kFindHot | qv::kFindFarNeighbours : qv::kFindHot, threshold);
    return qv::kOk;
}
