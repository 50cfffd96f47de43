// In-place pixel services on (header, pixels). The shift and the level
// stretch are done here; colour interpolation, processing, white balance,
// the legacy block, channel separation, the crosstalk filters and stamping
// leave the image as it is in this stand-in (identity), so callers see
// unchanged pixels and an unchanged header from them.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "QvInt.h"
#include "bitmap_header.h"

namespace qvint {
namespace {

std::atomic<int32_t> CrosstalkFilterDisabled{0};

uint64_t SampleCount(const Bmih& h) { return PixelCount(h) * SamplesPerPixel(h); }

bool PlainAndUsable(const Bmih& h, const void* pixels) {
    return pixels && PackingOf(h) == 0 && (h.biBitCount == 8 || h.biBitCount == 16 ||
                                            h.biBitCount == 24 || h.biBitCount == 48);
}

template <typename T>
void Shift(T* p, uint64_t n, int32_t count) {
    constexpr int32_t kBits = sizeof(T) * 8;
    if (count >= kBits || count <= -kBits) {
        std::fill(p, p + n, T(0));
        return;
    }
    if (count > 0)
        for (uint64_t i = 0; i < n; ++i) p[i] = static_cast<T>(p[i] << count);
    else
        for (uint64_t i = 0; i < n; ++i) p[i] = static_cast<T>(p[i] >> -count);
}

template <typename T>
void Stretch(T* p, uint64_t n, uint32_t black, uint32_t white, uint32_t max) {
    const uint64_t span = white - black;
    for (uint64_t i = 0; i < n; ++i) {
        const uint32_t v = p[i];
        if (v <= black) {
            p[i] = 0;
        } else if (v >= white) {
            p[i] = static_cast<T>(max);
        } else {
            p[i] = static_cast<T>(((v - black) * static_cast<uint64_t>(max) + span / 2) / span);
        }
    }
}

}  // namespace
}  // namespace qvint

using namespace qvint;

extern "C" {

void QvfShiftPixar(void* header, void* pixels, int32_t count) {
    const Bmih h = ReadHeader(header);
    if (!header || !PlainAndUsable(h, pixels) || count == 0) return;
    const uint64_t n = SampleCount(h);
    if (Is16Bit(h))
        Shift(static_cast<uint16_t*>(pixels), n, count);
    else
        Shift(static_cast<uint8_t*>(pixels), n, count);
}

// Black and below go to 0, white and above to the format's largest value, the
// levels between linearly (rounded).
void QvAdjustToMaxLevels(void* header, void* pixels, uint16_t black, uint16_t white) {
    const Bmih h = ReadHeader(header);
    if (!header || !PlainAndUsable(h, pixels) || white <= black) return;
    const uint32_t max = MaxSample(h);
    const uint64_t n = SampleCount(h);
    if (Is16Bit(h))
        Stretch(static_cast<uint16_t*>(pixels), n, black, white, max);
    else
        Stretch(static_cast<uint8_t*>(pixels), n, black, std::min<uint32_t>(white, 255), max);
}

// Identity: the source reaches the destination unchanged, header included.
void QvProcessImage(const void* source, void* destination, void* header, int32_t mode, float gain) {
    if (!source || !destination || source == destination || !header) return;
    std::memmove(destination, source, ImageBytes(ReadHeader(header)));
}

// Identity for now: white balance is not applied by this stand-in.
void QvWBAdjustUnint(void* header, void* pixels, uint32_t cfa, float redOverGreen, float blueOverGreen) {}

// Identity for now: no demosaicing; the image stays one sample a pixel.
void QvInterpolateColor(void* header, void* pixels, uint32_t cfaWord, uint32_t algorithm) {}

// Identity: the legacy parameter block is accepted and not applied.
void QvImProc(void* header, void* pixels, const void* legacyBlock) {}

// Identity for now: planes are not separated.
void QvfSeparateChannels(void* header, void* pixels, uint32_t model, int32_t flag) {}

// Identity for now: no anti-crosstalk filter.
void QvfAntiCTFilter(void* header, void* pixels, double coefficient) {}

// Identity for now: this stand-in has no font to draw the text with.
void QvfStampImage(void* header, void* pixels, int32_t x, int32_t y, const char* text) {}

void QvfDisableCTFilter(int32_t flag) { CrosstalkFilterDisabled.store(flag); }

// ---- Gains and gamma ----

// The smallest gain becomes 1.0 and the others keep their ratios to it, so no
// channel is attenuated below its sensor level. Non-positive gains are left.
void QvfNormalizeGains(double* red, double* green, double* blue) {
    if (!red || !green || !blue) return;
    const double m = std::min({*red, *green, *blue});
    if (!(m > 0.0) || !std::isfinite(m)) return;
    *red /= m;
    *green /= m;
    *blue /= m;
}

// The old integer form of gamma is hundredths.
int32_t QvfGammaF2I(float gamma) {
    if (!std::isfinite(gamma)) return 100;
    return static_cast<int32_t>(std::lround(std::clamp(gamma, -1.0e7f, 1.0e7f) * 100.0f));
}

float QvfGammaI2F(int32_t code) { return code > 0 ? static_cast<float>(code) / 100.0f : 1.0f; }

// Inverse of the contrast twin rule: contrast = (gain - 1) x 100 / d with
// d = 0.9 below unity gain and 9.0 at or above it.
double QvfGainFromContrast(int32_t contrast) {
    const double d = contrast < 0 ? 0.9 : 9.0;
    const double gain = 1.0 + static_cast<double>(contrast) * d / 100.0;
    return gain > 0.0 ? gain : 0.0;
}

}  // extern "C"
