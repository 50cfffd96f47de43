// In-place pixel services on (header, pixels): the shift, the level stretch,
// the conversion of 16-bit data to 8 bits, white balance on the colour-filter
// sites and the separation of colour planes. The legacy block, the crosstalk
// filters and stamping leave the image as it is in this stand-in (identity),
// so callers see unchanged pixels and an unchanged header from them. Colour
// interpolation is in colour.cpp.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "QvInt.h"
#include "bitmap_header.h"
#include "call_recorder.h"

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

template <typename T>
void Separate(T* p, uint64_t n) {
    std::vector<T> planes(n * 3);
    for (uint64_t i = 0; i < n; ++i)
        for (uint64_t k = 0; k < 3; ++k) planes[k * n + i] = p[i * 3 + k];
    std::memcpy(p, planes.data(), planes.size() * sizeof(T));
}

// Packed bit stream (P10 4 in 5 bytes, P12L 2 in 3, most significant bit
// first) to codes, rows turned from camera order into bitmap order.
std::vector<uint16_t> UnpackStream(const Bmih& h, const uint8_t* src, int32_t packing) {
    const uint64_t n = PixelCount(h);
    const uint32_t bits = packing == 1 ? 10 : 12;
    std::vector<uint16_t> codes(n);
    for (uint64_t i = 0; i < n; ++i) {
        const uint64_t bit = i * bits;
        uint32_t v = 0;
        for (uint32_t b = 0; b < bits; ++b) {
            const uint64_t at = bit + b;
            v = (v << 1) | ((src[at / 8] >> (7 - at % 8)) & 1u);
        }
        codes[i] = static_cast<uint16_t>(v);
    }
    const uint64_t w = h.biWidth > 0 ? static_cast<uint64_t>(h.biWidth) : 0;
    const uint64_t rows = w ? n / w : 0;
    for (uint64_t k = 0; k < rows / 2; ++k)
        std::swap_ranges(codes.begin() + k * w, codes.begin() + (k + 1) * w, codes.begin() + (rows - 1 - k) * w);
    return codes;
}

uint8_t To8(uint32_t v, uint32_t shift, float gain) {
    if (gain == 1.0f) return static_cast<uint8_t>(std::min<uint32_t>(v >> shift, 255));
    const float g = (std::isfinite(gain) && gain > 0.0f) ? gain : 0.0f;
    return static_cast<uint8_t>(std::min(static_cast<float>(v >> shift) * g, 255.0f));
}

// 16-bit samples to 8 bits in one forward pass (each output byte lies at or
// before its source sample, so source and destination may be the same).
void ReduceTo8Bits(Bmih& h, const void* source, void* destination, float gain) {
    const uint64_t n = PixelCount(h) * SamplesPerPixel(h);
    std::vector<uint16_t> unpacked;
    const uint16_t* in = static_cast<const uint16_t*>(source);
    uint32_t bits = 0;
    for (uint32_t m = MaxSample(h); m; m >>= 1) ++bits;
    if (const int32_t packing = PackingOf(h); packing != 0) {
        unpacked = UnpackStream(h, static_cast<const uint8_t*>(source), packing);
        in = unpacked.data();
    }
    const uint32_t shift = bits > 8 ? bits - 8 : 0;
    auto* o = static_cast<uint8_t*>(destination);
    for (uint64_t i = 0; i < n; ++i) o[i] = To8(in[i], shift, gain);
    h.biBitCount = SamplesPerPixel(h) == 3 ? 24 : 8;
    h.biCompression = 0;
    h.biClrImportant = 256;
    h.biSizeImage = static_cast<uint32_t>(std::min<uint64_t>(ImageBytes(h), 0xFFFFFFFFu));
}

template <typename T>
void ScaleSites(const Bmih& h, T* p, uint32_t cfa, float red, float blue) {
    const uint64_t w = static_cast<uint64_t>(h.biWidth);
    const uint64_t rows = PixelCount(h) / (w ? w : 1);
    const float max = static_cast<float>(MaxSample(h));
    const float gains[3] = {std::isfinite(red) && red > 0 ? red : 0.0f, 1.0f,
                            std::isfinite(blue) && blue > 0 ? blue : 0.0f};
    for (uint64_t m = 0; m < rows; ++m) {
        const uint32_t y = static_cast<uint32_t>(rows - 1 - m);
        for (uint64_t x = 0; x < w; ++x) {
            const int colour = CfaColour(cfa, y, static_cast<uint32_t>(x));
            if (colour == kGreen) continue;
            T& v = p[m * w + x];
            v = static_cast<T>(std::min(std::floor(static_cast<float>(v) * gains[colour] + 0.5f), max));
        }
    }
}

void ScaleCfaSites(const Bmih& h, void* pixels, uint32_t cfa, float red, float blue) {
    if (cfa < 1 || cfa > 6 || h.biWidth <= 0) return;
    if (Is16Bit(h))
        ScaleSites(h, static_cast<uint16_t*>(pixels), cfa, red, blue);
    else
        ScaleSites(h, static_cast<uint8_t*>(pixels), cfa, red, blue);
}

}  // namespace
}  // namespace qvint

using namespace qvint;

extern "C" {

void QvfShiftPixar(void* header, void* pixels, int32_t count) {
    CallHook hook("QvfShiftPixar", header, pixels, pixels, count);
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
    CallHook hook("QvAdjustToMaxLevels", header, pixels, pixels, black, white);
    const Bmih h = ReadHeader(header);
    if (!header || !PlainAndUsable(h, pixels) || white <= black) return;
    const uint32_t max = MaxSample(h);
    const uint64_t n = SampleCount(h);
    if (Is16Bit(h))
        Stretch(static_cast<uint16_t*>(pixels), n, black, white, max);
    else
        Stretch(static_cast<uint8_t*>(pixels), n, black, std::min<uint32_t>(white, 255), max);
}

// Mode 1 makes the 8-bit image of 16-bit data: packed data is unpacked first
// (rows into bitmap order), then every sample keeps its top eight effective
// bits, times the gain. 8-bit data and every other mode are copied as they are.
void QvProcessImage(const void* source, void* destination, void* header, int32_t mode, float gain) {
    CallHook hook("QvProcessImage", header, source, destination, mode, gain, source == destination);
    if (!source || !destination || !header) return;
    Bmih h = ReadHeader(header);
    if (mode != 1 || !Is16Bit(h)) {
        if (source != destination) std::memmove(destination, source, ImageBytes(h));
        return;
    }
    ReduceTo8Bits(h, source, destination, gain);
    WriteHeader(header, h);
}

// Red and blue sites of a raw colour-filter image are scaled, clamped to the
// largest sample; green sites and monochrome images stay.
void QvWBAdjustUnint(void* header, void* pixels, uint32_t cfa, float redOverGreen, float blueOverGreen) {
    CallHook hook("QvWBAdjustUnint", header, pixels, pixels, cfa, redOverGreen, blueOverGreen);
    const Bmih h = ReadHeader(header);
    if (!header || !PlainAndUsable(h, pixels) || SamplesPerPixel(h) != 1) return;
    ScaleCfaSites(h, pixels, cfa & 0xFF, redOverGreen, blueOverGreen);
}

// Identity: the legacy parameter block is accepted and not applied.
void QvImProc(void* header, void* pixels, const void* legacyBlock) {
    CallHook hook("QvImProc", header, pixels, pixels);
    hook.Words(legacyBlock, 9);
}

// A colour image's interleaved samples (blue, green, red) become three planes
// one after the other, in the same order; the header stays.
void QvfSeparateChannels(void* header, void* pixels, uint32_t model, int32_t flag) {
    CallHook hook("QvfSeparateChannels", header, pixels, pixels, model, flag);
    const Bmih h = ReadHeader(header);
    if (!header || !PlainAndUsable(h, pixels) || SamplesPerPixel(h) != 3) return;
    if (Is16Bit(h))
        Separate(static_cast<uint16_t*>(pixels), PixelCount(h));
    else
        Separate(static_cast<uint8_t*>(pixels), PixelCount(h));
}

// Identity for now: no anti-crosstalk filter.
void QvfAntiCTFilter(void* header, void* pixels, double coefficient) {}

// Identity for now: this stand-in has no font to draw the text with.
void QvfStampImage(void* header, void* pixels, int32_t x, int32_t y, const char* text) {}

void QvfDisableCTFilter(int32_t flag) { CrosstalkFilterDisabled.store(flag); }

// ---- Gains and gamma ----

// The smallest gain becomes 1.0 and the others keep their ratios to it, so no
// channel is attenuated below its sensor level. Non-positive gains are left.
void QvfNormalizeGains(double* red, double* green, double* blue) {
    CallHook hook("QvfNormalizeGains", nullptr, nullptr, nullptr);
    hook.Values({red, green, blue});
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
