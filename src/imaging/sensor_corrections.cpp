// Column bars, binning crosstalk, segment copy and absent heads; the exported
// QvfCompensateZ9Bars and QvfW61_BinningXtalkCorrection.
#include "imaging/sensor_corrections.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "QvInt.h"
#include "core/block_layout.h"
#include "core/camera_record.h"
#include "core/status_codes.h"
#include "diag/debug_log.h"

namespace qv {
namespace {

constexpr uint64_t kBarGroup = 48;        // columns read out together
constexpr uint64_t kBarHalf = 24;         // columns of a group that are corrected
constexpr int64_t kBarDivisor = 96;       // pixels of a group's half in a row pair
constexpr uint64_t kXtalkBand = 32;       // rows of one crosstalk band
constexpr int32_t kDefaultXtalk = 128;

// A zero or negative header dimension counts as 0, so the loops below simply do not run instead of
// wrapping to a huge unsigned size.
uint64_t Dim(int32_t v) { return v > 0 ? static_cast<uint64_t>(v) : 0; }

// Indexes CP without a check, so callers must have tested cn against kMaxCameras first.
const HardAdj& HardAdjOf(uint32_t cn) { return CP[cn].pHardAdj ? *CP[cn].pHardAdj : DefaultHardAdj; }

// The table word is read as signed, so a coefficient may be negative and then turns the correction
// round.
int64_t RisingCoefficient(uint32_t cn) { return static_cast<int32_t>(HardAdjOf(cn).word[kHaBarRising]); }
int64_t FallingCoefficient(uint32_t cn) { return static_cast<int32_t>(HardAdjOf(cn).word[kHaBarFalling]); }

// Two groups to compare and a coefficient, or no pixel changes.
bool BarsInert(uint32_t cn, const IH* ih) {
    // Bars compares groups g and g - 2, so a width of 143 (two whole groups) already has nothing
    // to compare.
    return Dim(ih->biWidth) / kBarGroup < 3 || (RisingCoefficient(cn) == 0 && FallingCoefficient(cn) == 0);
}

// Works on row pairs: sums each 48-column group over both rows, then corrects the first 24 columns
// of the group between two compared ones. The first and last whole groups and the columns after
// them are never changed.
template <typename T>
void Bars(uint32_t cn, const IH* ih, T* p, int64_t max) {
    if (BarsInert(cn, ih)) return;
    const uint64_t w = Dim(ih->biWidth), h = Dim(ih->biHeight);
    const uint64_t groups = w / kBarGroup;
    const int64_t kRise = RisingCoefficient(cn), kFall = FallingCoefficient(cn);
    std::vector<int64_t> sums(groups);
    // A last single row has no partner: it stays as it is.
    for (uint64_t y = 0; y + 1 < h; y += 2) {
        T* rows[2] = {p + y * w, p + (y + 1) * w};
        // All sums of the pair are taken before any pixel changes, so the correction of one group
        // does not feed into the comparison for the next.
        for (uint64_t g = 0; g < groups; ++g) {
            int64_t s = 0;
            for (T* row : rows)
                for (uint64_t c = g * kBarGroup; c < (g + 1) * kBarGroup; ++c) s += row[c];
            sums[g] = s;
        }
        for (uint64_t g = 2; g < groups; ++g) {
            const int64_t d = sums[g] - sums[g - 2];
            // Coefficients are in 1/256, and a sum holds 2 x 48 = 96 pixels, so c is a scaled mean
            // difference per pixel. With d = 9600 and a coefficient of 128 it is 9600 * 128 / 256
            // / 96 = 50. Division truncates towards zero, so small differences give 0.
            const int64_t c = d * (d >= 1 ? kRise : kFall) / 256 / kBarDivisor;
            if (c == 0) continue;
            for (T* row : rows)
                for (uint64_t x = (g - 1) * kBarGroup; x < (g - 1) * kBarGroup + kBarHalf; ++x)
                    row[x] = static_cast<T>(std::clamp<int64_t>(row[x] - c, 0, max));
        }
    }
}

template <typename T>
void Xtalk(int32_t k, T* p, const IH* ih, int64_t top, T topValue) {
    // k is the divisor below, so 0 has to leave before the loop.
    if (k == 0) return;
    const uint64_t w = Dim(ih->biWidth), h = Dim(ih->biHeight);
    const uint64_t bands = h / kXtalkBand;   // a last incomplete band stays as it is
    if (!bands || !w) return;
    // Results go to a copy because each row is also a neighbour of others, which must see its
    // uncorrected value. The copy also carries the rows of an incomplete band through unchanged.
    std::vector<T> out(p, p + w * h);
    // Neighbours here are rows 16 apart, not adjacent in memory. Adding 4 * j gives 0, 16, 1, 17
    // ... for j = 0 and 12, 28, 13, 29 ... for j = 3, so the four passes cover the 32 rows once
    // each.
    static constexpr uint64_t kOrder[8] = {0, 16, 1, 17, 2, 18, 3, 19};
    for (uint64_t b = 0; b < bands; ++b)
        for (uint64_t j = 0; j < 4; ++j) {
            uint64_t rows[8];
            for (int i = 0; i < 8; ++i) rows[i] = b * kXtalkBand + 4 * j + kOrder[i];
            for (uint64_t c = 0; c < w; ++c)
                for (int i = 0; i < 8; ++i) {
                    const int64_t v = p[rows[i] * w + c];
                    // At either end of the sequence the pixel stands in for its missing neighbour,
                    // which then adds nothing to the difference.
                    const int64_t prev = i > 0 ? p[rows[i - 1] * w + c] : v;
                    const int64_t next = i < 7 ? p[rows[i + 1] * w + c] : v;
                    // With v = 100, both neighbours 228 and k = 128, the term is (456 - 200) / 128
                    // = 2 and the result 98.
                    const int64_t r = v - (prev + next - 2 * v) / k;
                    T& o = out[rows[i] * w + c];
                    // A result below zero keeps the original pixel rather than becoming 0.
                    if (r < 0)
                        o = static_cast<T>(v);
                    else if (r >= top)
                        o = topValue;
                    else
                        o = static_cast<T>(r);
                }
        }
    std::memcpy(p, out.data(), w * h * sizeof(T));
}

template <typename T>
void Segment(int32_t s, const IH* ih, T* p) {
    const uint64_t w = Dim(ih->biWidth), h = Dim(ih->biHeight);
    static constexpr uint64_t kLower[4] = {1, 1, 0, 0};
    // w and h are those of one segment, while the buffer holds rows of 2w. Segments 0 and 1 start
    // h full rows in, at 2 * w * h pixels, and odd segments another w to the right.
    const uint64_t start = kLower[s & 3] * 2 * w * h + ((s & 1) ? w : 0);
    // Forward copies: every destination row lies at or before its source.
    for (uint64_t r = 0; r < h; ++r) std::memmove(p + r * w, p + start + r * 2 * w, w * sizeof(T));
}

template <typename T>
void Mask(uint32_t cn, const IH* ih, uint32_t options, T* p) {
    const uint64_t w = Dim(ih->biWidth), h = Dim(ih->biHeight);
    const uint32_t* serial = CP[cn].HeadSerial;
    if (options & QV_IMG_ONE_HEAD) {
        // A serial number of 0 marks a head as absent.
        if (serial[(options & QV_IMG_HEAD_MASK) >> QV_IMG_HEAD_SHIFT] == 0) std::fill(p, p + w * h, T(0));
        return;
    }
    for (int head = 0; head < 4; ++head) {
        if (serial[head] != 0) continue;
        // Heads 0 and 1 are the upper half of the picture, the later rows in memory.
        const uint64_t row0 = head < 2 ? h / 2 : 0, row1 = head < 2 ? h : h / 2;
        // Odd heads are the right half. With an odd width they take the extra column: w = 5 splits
        // into 2 and 3.
        const uint64_t col0 = (head & 1) ? w / 2 : 0, cols = (head & 1) ? w - w / 2 : w / 2;
        for (uint64_t r = row0; r < row1; ++r) std::fill(p + r * w + col0, p + r * w + col0 + cols, T(0));
    }
}

}  // namespace

void CompensateBars(uint32_t cn, const IH* ih, void* pixels) {
    if (cn >= kMaxCameras || !ih || !pixels) return;
    if (ih->biBitCount == 16) {
        CompensateBars16(cn, ih, static_cast<uint16_t*>(pixels));
        return;
    }
    if (ih->biBitCount == 8) Bars(cn, ih, static_cast<uint8_t*>(pixels), 255);
}

bool BarsChangeNothing(uint32_t cn, const IH* ih) {
    if (cn >= kMaxCameras || !ih) return true;
    return (ih->biBitCount != 8 && ih->biBitCount != 16) || BarsInert(cn, ih);
}

// Does not look at biBitCount, so the caller must pass a buffer that really holds 16-bit pixels.
void CompensateBars16(uint32_t cn, const IH* ih, uint16_t* pixels) {
    if (cn >= kMaxCameras || !ih || !pixels) return;
    Bars(cn, ih, pixels, QvfMaxPixDIB(ih));
}

// 255 and above become 254.
void BinningXtalk8(int32_t k, uint8_t* pixels, const IH* ih) { Xtalk<uint8_t>(k, pixels, ih, 255, 254); }

void BinningXtalk16(int32_t k, uint16_t* pixels, const IH* ih) {
    // The header's white level, when it has one; else the format's largest value.
    const int64_t white = ih->WhiteLevel > 0 ? std::min<int64_t>(ih->WhiteLevel, 65535) : QvfMaxPixDIB(ih);
    if (ih->biBitCount < 16) return;   // a buffer of fewer bits a pixel holds no 16-bit image
    // The limit is white + 1, so a result equal to the white level stays and only larger ones are
    // cut to it.
    Xtalk<uint16_t>(k, pixels, ih, white + 1, static_cast<uint16_t>(white));
}

void CopySegment(int32_t segment, const IH* ih, void* pixels) {
    if (!ih || !pixels || segment < 0 || segment > 3) return;
    if (ih->biBitCount == 16)
        Segment(segment, ih, static_cast<uint16_t*>(pixels));
    else if (ih->biBitCount == 8)
        Segment(segment, ih, static_cast<uint8_t*>(pixels));
}

void MaskAbsentHeads(uint32_t cn, const IH* ih, uint32_t options, void* pixels) {
    if (cn >= kMaxCameras || !ih || !pixels) return;
    if (ih->biBitCount == 16)
        Mask(cn, ih, options, static_cast<uint16_t*>(pixels));
    else if (ih->biBitCount == 8)
        Mask(cn, ih, options, static_cast<uint8_t*>(pixels));
}

}  // namespace qv

QVAPI ErrCode QvfCompensateZ9Bars(IH* pIH, uint32_t CN, void* pPixel) {
    if (CN >= kMaxCameras) return LogErr(qv::kBadCameraNumber, "QvfCompensateZ9Bars");
    if (!pIH || !pPixel) return LogErr(qv::kNullPointer, "QvfCompensateZ9Bars");
    // Other cameras keep their image and still get kOk.
    if (CP[CN].Caps.xinc_cam % 48 == 0) qv::CompensateBars(CN, pIH, pPixel);
    return qv::kOk;
}

QVAPI ErrCode QvfW61_BinningXtalkCorrection(const char* text, void* pPixel, IH* pIH) {
    if (!pIH || !pPixel) return LogErr(qv::kNullPointer, "QvfW61_BinningXtalkCorrection");
    int32_t k = qv::kDefaultXtalk;
    // Without the key the default of 128 stays. A key with no number after it reads as 0, which
    // turns the correction off.
    if (text)
        if (const char* at = std::strstr(text, "xtalk:")) k = std::atoi(at + 6);
    if (pIH->biBitCount == 8)
        qv::BinningXtalk8(k, static_cast<uint8_t*>(pPixel), pIH);
    else
        qv::BinningXtalk16(k, static_cast<uint16_t*>(pPixel), pIH);
    return qv::kOk;
}
