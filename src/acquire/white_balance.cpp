// White balance: the gains of red and blue relative to green over a square
// of a neutral area. Sums run in 64 bits, so any square of any image is
// summed without wrapping; only samples inside the image are ever read.
#include "acquire/white_balance.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "QvInt.h"
#include "acquire/calib_common.h"
#include "core/block_layout.h"
#include "core/camera_record.h"
#include "core/progress.h"
#include "core/status_codes.h"
#include "diag/debug_log.h"
#include "imaging/unpack_cache.h"
#include "params/cine_params.h"
#include "params/selectors.h"
#include "qvcon/acquire.h"
#include "qvcon/params.h"

// R = 0, G = 1, B = 2; even picture rows, then odd ones, column mod 4.
const uint32_t CfaColorTable[kCfaCodes * 8] = {
    0, 0, 0, 0, 0, 0, 0, 0,   // 0 monochrome
    1, 2, 0, 1, 0, 1, 1, 2,   // 1
    2, 1, 1, 0, 1, 0, 2, 1,   // 2
    1, 2, 1, 2, 0, 1, 0, 1,   // 3
    0, 1, 0, 1, 1, 2, 1, 2,   // 4
    1, 0, 1, 0, 2, 1, 2, 1,   // 5
    2, 1, 2, 1, 1, 0, 1, 0,   // 6
};

// Each code owns eight table entries, four columns for each row parity. Code 3 at x 5, y 2 reads
// entry (3 * 2 + 0) * 4 + 1 = 25, which is blue; one row lower it reads entry 29, green. An
// unknown code answers red, as the monochrome code does.
uint32_t CfaColorAt(uint32_t code, uint32_t x, uint32_t y) {
    if (code >= kCfaCodes) return kColorRed;
    return CfaColorTable[(code * 2 + (y & 1)) * 4 + (x & 3)];
}

namespace {

struct Shape {
    // Held in 64 bits so that the index products in Sample cannot overflow.
    int64_t w = 0, h = 0;
    bool wide = false;    // 16-bit samples
    bool colour = false;  // three samples a pixel
};

Shape ShapeOf(const IH* header) {
    Shape s;
    // A zero or negative dimension becomes 0; Inside then cuts any square to nothing and no sample
    // is read.
    s.w = header->biWidth > 0 ? header->biWidth : 0;
    s.h = header->biHeight > 0 ? header->biHeight : 0;
    s.wide = QvfIs16BitDIB(header) != 0;
    s.colour = QvfIsColorDIB(header) != 0;
    return s;
}

// Sample k of pixel (x, y in picture coordinates) of an image of shape s.
uint32_t Sample(const Shape& s, const void* pixels, int64_t x, int64_t y, int k) {
    const int64_t samples = s.colour ? 3 : 1;
    // Rows lie bottom up and without padding, so picture row 0 is the last one in memory. In an 8
    // x 4 grey image, pixel (2, 0) is sample (4 - 0 - 1) * 8 + 2 = 26; in a colour image its
    // samples start at 78.
    const int64_t at = ((s.h - y - 1) * s.w + x) * samples + k;
    return s.wide ? static_cast<const uint16_t*>(pixels)[at] : static_cast<const uint8_t*>(pixels)[at];
}

// The square cut to the image (a caller's square may lie partly outside).
WbSquare Inside(const Shape& s, const WbSquare& sq) {
    WbSquare c = sq;
    c.left = static_cast<int32_t>(std::clamp<int64_t>(c.left, 0, s.w));
    // The lower bound is the left edge already cut, so right never falls below left. At width 100,
    // edges 90 and 120 become 90 and 100, while -30 and -10 become 0 and 0, an empty square.
    c.right = static_cast<int32_t>(std::clamp<int64_t>(c.right, c.left, s.w));
    c.top = static_cast<int32_t>(std::clamp<int64_t>(c.top, 0, s.h));
    c.bottom = static_cast<int32_t>(std::clamp<int64_t>(c.bottom, c.top, s.h));
    return c;
}

void AddTo(ChannelSums& sums, uint32_t colour, uint64_t v) {
    if (colour == kColorRed) sums.red += v;
    else if (colour == kColorGreen) sums.green += v;
    else sums.blue += v;
}

}  // namespace

// Keeps the side by shifting the square inward at the image's borders; it shrinks only when the
// image is smaller than the side. At width 100 and side 10, x 98 first gives 93 to 103 and then 90
// to 100.
WbSquare SquareAroundPoint(const IH* header, QvWbPoint* point, int32_t n) {
    const Shape s = ShapeOf(header);
    if (!s.colour) {
        // Without colour samples the point moves to the start of its 4 x 2 colour pattern cell, so
        // (13, 7) becomes (12, 6). The caller's own point is changed.
        point->x &= ~3;
        point->y &= ~1;
    }
    // A negative side counts as 0: the square is empty, its sums are 0 and the gains stay at 1.0.
    const int64_t side = std::max(n, 0);
    const int64_t half = side / 2;
    int64_t left = std::max<int64_t>(int64_t{point->x} - half, 0);
    int64_t top = std::max<int64_t>(int64_t{point->y} - half, 0);
    int64_t right = left + side, bottom = top + side;
    if (right > s.w) {
        right = s.w;
        left = std::max<int64_t>(s.w - side, 0);
    }
    if (bottom > s.h) {
        bottom = s.h;
        top = std::max<int64_t>(s.h - side, 0);
    }
    return WbSquare{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
                    static_cast<int32_t>(bottom)};
}

// Each sample takes the colour of its own column phase, which is its place
// in the group of four whenever the square starts at a multiple of 4; a
// square that starts elsewhere is still summed by the colours its pixels have.
ChannelSums SumCfaChannels(const IH* header, const void* pixels, const WbSquare& square, uint32_t cfa) {
    ChannelSums sums;
    // Only the low byte holds the pattern code; the higher bits are ignored. Monochrome and
    // unknown codes leave all sums at 0, which QvComputeWB turns into gains of 1.0.
    const uint32_t code = cfa & 0xFF;
    if (code < 1 || code >= kCfaCodes) return sums;
    const Shape s = ShapeOf(header);
    const WbSquare sq = Inside(s, square);
    for (int64_t y = sq.top; y < sq.bottom; ++y)
        for (int64_t x = sq.left; x < sq.right; ++x)
            AddTo(sums, CfaColorAt(code, static_cast<uint32_t>(x), static_cast<uint32_t>(y)), Sample(s, pixels, x, y, 0));
    // The patterns hold two green pixels for each red and each blue one. A 4 x 2 cell filled with
    // 100 sums to green 400, red 200 and blue 200; halving green makes the gains 1.0.
    sums.green >>= 1;
    return sums;
}

// Samples are stored blue, green, red. Every pixel carries all three, so green is not halved here
// as it is for the colour patterns.
ChannelSums SumRgbChannels(const IH* header, const void* pixels, const WbSquare& square) {
    ChannelSums sums;
    const Shape s = ShapeOf(header);
    const WbSquare sq = Inside(s, square);
    for (int64_t y = sq.top; y < sq.bottom; ++y)
        for (int64_t x = sq.left; x < sq.right; ++x) {
            sums.blue += Sample(s, pixels, x, y, 0);
            sums.green += Sample(s, pixels, x, y, 1);
            sums.red += Sample(s, pixels, x, y, 2);
        }
    return sums;
}

// Counts pixels, not samples: a colour pixel with several samples at a limit adds one. Both ends
// count, 0 as well as the largest value and above.
uint32_t CountSaturated(const IH* header, const void* pixels, const WbSquare& square) {
    const Shape s = ShapeOf(header);
    const WbSquare sq = Inside(s, square);
    const uint32_t m = QvfMaxPixDIB(header);
    const int samples = header->biBitCount >= 24 ? 3 : 1;
    uint32_t count = 0;
    for (int64_t y = sq.top; y < sq.bottom; ++y)
        for (int64_t x = sq.left; x < sq.right; ++x) {
            bool clipped = false;
            // The second bound keeps the index within the samples that Sample assumes for this
            // image, even if the bit count suggests three.
            for (int k = 0; k < samples && k < (s.colour ? 3 : 1); ++k) {
                const uint32_t v = Sample(s, pixels, x, y, k);
                clipped = clipped || v == 0 || v >= m;
            }
            if (clipped) ++count;
        }
    return count;
}

// Gains and satCount may each be null and are then skipped. The pattern code matters only for
// images without colour samples.
QVAPI ErrCode QvComputeWB(const IH* header, const void* pixels, QvWbPoint* point, int32_t side, uint32_t cfa,
                          QvWbGains* gains, uint32_t* satCount) {
    if (DebOn(0)) {
        if (point)
            Debprintf("\nQvComputeWB(0x%p, 0x%p, {%d, %d}, %d, %u, 0x%p, 0x%p)", static_cast<const void*>(header),
                      pixels, point->x, point->y, side, cfa, static_cast<void*>(gains), static_cast<void*>(satCount));
        else
            Debprintf("\nQvComputeWB(0x%p, 0x%p, 0x0, %d, %u, 0x%p, 0x%p)", static_cast<const void*>(header), pixels,
                      side, cfa, static_cast<void*>(gains), static_cast<void*>(satCount));
    }
    if (!header || !pixels || !point) return LogErr(qv::kNullPointer, "QvComputeWB");
    // The same square serves the sums and the saturation count, so the count describes exactly the
    // pixels behind the gains.
    const WbSquare sq = SquareAroundPoint(header, point, side);
    const ChannelSums sums =
        QvfIsColorDIB(header) ? SumRgbChannels(header, pixels, sq) : SumCfaChannels(header, pixels, sq, cfa);
    if (gains) {
        // A channel whose sum is 0 keeps 1.0, which avoids dividing by zero. Otherwise green 200
        // against red 160 gives 1.25, and against blue 250 gives 0.8.
        gains->red = 1.0f;
        gains->blue = 1.0f;
        const float green = static_cast<float>(sums.green);
        if (sums.red) gains->red = green / static_cast<float>(sums.red);
        if (sums.blue) gains->blue = green / static_cast<float>(sums.blue);
        if (DebOn(0)) Debprintf("  WhiteBal: %6.3f, %6.3f", gains->red, gains->blue);
    }
    if (satCount) {
        *satCount = CountSaturated(header, pixels, sq);
        if (DebOn(0)) Debprintf("  SatCount:%d", *satCount);
    }
    return 0;
}

// Takes the pixel's index in memory and turns it back into picture coordinates, the inverse of the
// index in Sample: with 8 x 4 pixels, index 26 gives column 2 and row 4 - 3 - 1 = 0.
QVAPI uint32_t QvfPixelColor(const IH* header, uint8_t cfa, uint32_t pixel) {
    // The width test must come before the division and remainder below.
    if (!header || header->biWidth <= 0 || cfa >= kCfaCodes) return kColorRed;
    const uint64_t w = static_cast<uint64_t>(header->biWidth);
    const int64_t h = header->biHeight;
    const uint64_t x = pixel % w;
    // Signed, because an index past the image gives a negative row; its lowest bit still picks one
    // of the two table rows.
    const int64_t r = h - static_cast<int64_t>(pixel / w) - 1;
    return CfaColorTable[(uint32_t{cfa} * 2 + static_cast<uint32_t>(r & 1)) * 4 + static_cast<uint32_t>(x & 3)];
}

namespace {

constexpr uint32_t kWbGainCount = 8;
// Bits of the options given to QvMeasureWB: the 16-bit one is dropped for cameras of 8 bits or
// fewer, the colour one is removed from each read and the no-stretch one is added.
constexpr uint32_t kOpt16Bit = 0x200, kOptColour = 0x4, kOptNoStretch = 0x2000;
// Largest image count whose per-pixel 32-bit sums cannot wrap.
constexpr uint64_t kMaxSumImages16 = 0xFFFFFFFFull / 65535;   // 65,537
// 16,843,009 images.
constexpr uint64_t kMaxSumImages8 = 0xFFFFFFFFull / 255;

// The camera's eight white-balance gains, held at 1.0 while the measurement
// reads and put back on every exit.
class NeutralWbGains {
public:
    // Saves the gains as raw bytes, so they come back bit for bit, and only then overwrites them.
    // A camera without a setup block leaves held_ false, and the destructor then restores nothing.
    explicit NeutralWbGains(uint32_t cn) : cn_(cn) {
        Setup* setup = CP[cn].pSetup;
        if (!setup) return;
        std::memcpy(saved_, setup->bytes + kSetupWbGains, sizeof saved_);
        for (uint32_t i = 0; i < kWbGainCount; ++i) SetAt<float>(setup, kSetupWbGains + 4 * i, 1.0f);
        held_ = true;
        Spoil();
    }
    // Spoils the caches a second time, because whatever was built during the measurement used
    // gains of 1.0.
    ~NeutralWbGains() {
        if (!held_) return;
        std::memcpy(CP[cn_].pSetup->bytes + kSetupWbGains, saved_, sizeof saved_);
        Spoil();
    }
    // A copy would write the saved gains back a second time, possibly over newer ones.
    NeutralWbGains(const NeutralWbGains&) = delete;
    NeutralWbGains& operator=(const NeutralWbGains&) = delete;

private:
    // The maps and the decode tables were built with the old gains.
    void Spoil() {
        // Runs after the gains have been written, in both directions, so that a rebuild it causes
        // finds the new values.
        CP[cn_].CalibCacheKey[1] = 1;
        qv::InvalidateUnpackCaches(cn_);
    }
    uint32_t cn_;
    bool held_ = false;
    uint8_t saved_[kWbGainCount * 4] = {};
};

}  // namespace

// Sums the requested number of live images pixel by pixel with neutral gains, turns the sums into
// one mean image and lets QvComputeWB work on that. The mean has one sample a pixel, so the
// camera's own colour pattern code decides which channel a sample belongs to.
QVAPI ErrCode QvMeasureWB(uint32_t CN, QvWbPoint* point, int32_t side, uint32_t count, uint32_t options,
                          ProgressCallback progress, QvWbGains* gains, uint32_t* satCount) {
    if (DebOn(0)) {
        if (point)
            Debprintf("\nQvMeasureWB(%d, {%d, %d}, %d, %d, 0x%x, 0x%p, 0x%p, 0x%p)", CN, point->x, point->y, side,
                      count, options, reinterpret_cast<void*>(progress), static_cast<void*>(gains),
                      static_cast<void*>(satCount));
        else
            Debprintf("\nQvMeasureWB(%d, %d, %d, 0x%x, 0x%p, 0x%p, 0x%p)", CN, side, count, options,
                      reinterpret_cast<void*>(progress), static_cast<void*>(gains), static_cast<void*>(satCount));
    }
    if (!point) return LogErr(qv::kNullPointer, "QvMeasureWB");
    if (const ErrCode st = CheckCN(CN)) return LogErr(st, "QvMeasureWB");
    // A count of 0 measures one image; n is a divisor below and must not be 0.
    const uint64_t n = count ? count : 1;
    // Aligned before anything is read, so the caller's point may be changed even when the
    // measurement then fails.
    point->x &= ~3;
    point->y &= ~1;

    uint32_t adcBits = 0;
    QvGetResolutions(CN, nullptr, nullptr, nullptr, &adcBits);
    uint32_t depth = 8;
    if (adcBits <= 8) options &= ~kOpt16Bit;
    else if (options & kOpt16Bit) depth = 16;
    // 65,537 images of 65535 add up to exactly 4,294,967,295, the largest 32-bit value; one more
    // could wrap a pixel's sum.
    if (n > (depth == 16 ? kMaxSumImages16 : kMaxSumImages8)) return LogErr(qv::kImproperArg, "QvMeasureWB");

    const CameraRecord& r = CP[CN];
    const uint64_t pixelsMax = uint64_t{r.Caps.xmax} * r.Caps.ymax;
    const uint64_t imageBytes = pixelsMax * (depth / 8);
    // The read takes its buffer size in 32 bits, so a larger image could not be described to it.
    if (imageBytes > 0xFFFFFFFFull) return LogErr(qv::kImproperArg, "QvMeasureWB");
    AlignedBytes image = AllocateAligned(imageBytes);
    AlignedBytes sumBytes = AllocateAligned(pixelsMax * 4);
    if (!image || !sumBytes) return LogErr(qv::kNoMemory, "QvMeasureWB");
    auto* sum = reinterpret_cast<uint32_t*>(sumBytes.get());

    ErrCode status = 0;
    alignas(8) uint8_t headerBytes[QV_BITMAP_INFO_SIZE] = {};
    IH* header = reinterpret_cast<IH*>(headerBytes);
    uint64_t p = 0;
    bool stopped = false;
    {
        // Lives only as long as the reading loop: the gains are back before the mean is computed
        // and on the stopped path too.
        NeutralWbGains neutral(CN);
        for (uint64_t i = 0; i < n; ++i) {
            // Asked before each read, so a stop costs no further image. Four images report 0, 25,
            // 50 and 75 percent; 100 is not reported here.
            if (!ReportProgress(progress, CN, static_cast<uint32_t>(i * 100 / n))) {
                stopped = true;
                break;
            }
            // Without the colour bit the image has one sample a pixel, which the sums, the mean
            // and the pattern lookup all rely on.
            const uint32_t readOptions = (options & ~kOptColour) | kOptNoStretch;
            int32_t cine = -1;
            const ImageRange first{0, 1};
            IH read{};
            const ErrCode got = QvfGetCameraImageEx(CP[CN].hLiveCine, &cine, &read, &first, readOptions, image.get(),
                                                    static_cast<uint32_t>(imageBytes));
            Merge(status, got);
            // The first image fixes the header and the pixel count p for the whole measurement;
            // later images are summed with the same p.
            if (i == 0) {
                Merge(status, cvQvGetCineParams(CN, cine, nullptr, headerBytes));
                // The mean is made of the pixels that came: their size is the
                // image's, whatever the cine's parameters say.
                if (got >= 0 && read.biWidth > 0 && read.biHeight > 0) {
                    header->biWidth = read.biWidth;
                    header->biHeight = read.biHeight;
                }
                // Must match the width the pixels were read in, since QvComputeWB chooses between
                // 8-bit and 16-bit samples from this header.
                header->biBitCount = static_cast<uint16_t>(depth);
                const uint64_t w = header->biWidth > 0 ? static_cast<uint64_t>(header->biWidth) : 0;
                const uint64_t h = header->biHeight > 0 ? static_cast<uint64_t>(header->biHeight) : 0;
                p = w * h;
                // Both buffers are sized for pixelsMax pixels, so a larger p would run past their
                // ends. With p at 0 the summing loops do nothing.
                if (p > pixelsMax) {
                    // The cine names more pixels than the camera's largest image.
                    Merge(status, qv::kImageBufferTooSmall);
                    p = 0;
                }
                // Comes last because the size follows from the width, height and bit count set
                // above.
                header->biSizeImage = QvfPixarSize(header);
            }
            if (depth == 16) {
                const auto* px = reinterpret_cast<const uint16_t*>(image.get());
                for (uint64_t k = 0; k < p; ++k) sum[k] += px[k];
            } else {
                const uint8_t* px = image.get();
                for (uint64_t k = 0; k < p; ++k) sum[k] += px[k];
            }
        }
    }
    // An error met earlier is kept in preference to the interrupt code. The gains are set to 1.0
    // and satCount is not written.
    if (stopped) {
        if (status >= 0) status = qv::kUserInterrupt;
        if (gains) *gains = QvWbGains{1.0f, 1.0f};
        return LogErr(status, "QvMeasureWB");
    }
    if (depth == 16) {
        auto* px = reinterpret_cast<uint16_t*>(image.get());
        // Rounds to the nearest value: a sum of 1003 over 4 images gives (1003 + 2) / 4 = 251. The
        // addition is done in 64 bits because a sum near the 32-bit limit would wrap. The mean
        // replaces the last image in its buffer.
        for (uint64_t k = 0; k < p; ++k) px[k] = static_cast<uint16_t>((uint64_t{sum[k]} + n / 2) / n);
    } else {
        uint8_t* px = image.get();
        for (uint64_t k = 0; k < p; ++k) px[k] = static_cast<uint8_t>((uint64_t{sum[k]} + n / 2) / n);
    }
    // With both dimensions 0, QvComputeWB reads no pixel and reports gains of 1.0 and a saturation
    // count of 0.
    if (p == 0) header->biWidth = header->biHeight = 0;   // nothing was read: an empty square
    Merge(status, QvComputeWB(header, image.get(), point, side, r.CfaCode, gains, satCount));
    return LogErr(status, "QvMeasureWB");
}
