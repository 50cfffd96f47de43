// Header queries: sizes, sample depth and packing read from a bitmap-info
// header. They never fail; a header that describes nothing answers 0.
#include <algorithm>
#include <limits>

#include "QvInt.h"
#include "bitmap_header.h"
#include "call_recorder.h"

namespace qvint {
namespace {

uint32_t ClampU32(uint64_t v) {
    return static_cast<uint32_t>(std::min<uint64_t>(v, std::numeric_limits<uint32_t>::max()));
}

uint64_t RowBytes(const Bmih& h) {
    const uint64_t w = h.biWidth > 0 ? static_cast<uint64_t>(h.biWidth) : 0;
    const uint64_t plain = (w * h.biBitCount) / 8;
    switch (PackingOf(h)) {
    case 1: return (plain * 10) >> 4;
    case 2: return (plain * 12) >> 4;
    default: return (w * h.biBitCount + 7) / 8;
    }
}

}  // namespace

int32_t PackingOf(const Bmih& h) {
    if (h.biBitCount != 16) return 0;
    if (h.biCompression == kCompressionP12L) return 2;
    // 256 with 4096 levels is P12L data handed through processing.
    if (h.biCompression == kCompressionP10) return h.biClrImportant == 4096 ? 2 : 1;
    return 0;
}

uint32_t SamplesPerPixel(const Bmih& h) { return (h.biBitCount == 24 || h.biBitCount == 48) ? 3 : 1; }

bool Is16Bit(const Bmih& h) { return h.biBitCount == 16 || h.biBitCount == 48; }

uint32_t MaxSample(const Bmih& h) {
    if (!Is16Bit(h)) return 255;
    switch (PackingOf(h)) {
    case 1: return 1023;
    case 2: return 4095;
    default: break;
    }
    const uint32_t levels = h.biClrImportant;
    // Levels a power of two between 8 and 16 bits say how many are
    // significant: a cine stored at 8 bits and sent in 16 has 256.
    if (levels >= 256 && levels <= 65536 && (levels & (levels - 1)) == 0) return levels - 1;
    return 65535;
}

// Packed data runs on across rows: n pixels take ceil(10n/8) or ceil(12n/8)
// bytes, the last group possibly partial.
uint64_t ImageBytes(const Bmih& h) {
    const uint64_t n = PixelCount(h);
    switch (PackingOf(h)) {
    case 1: return (n * 10 + 7) / 8;
    case 2: return (n * 12 + 7) / 8;
    default: break;
    }
    const int64_t hh = h.biHeight;
    return RowBytes(h) * static_cast<uint64_t>(hh < 0 ? -hh : hh);
}

}  // namespace qvint

using namespace qvint;

extern "C" {

QvSibStatus QvStartQvInt(void) { return 0; }
QvSibStatus QvStopQvInt(void) { return 0; }

uint32_t QvfPixarSize(const void* header) {
    QueryHook<uint32_t> hook("QvfPixarSize", &QvfPixarSize, header);
    return ClampU32(ImageBytes(ReadHeader(header)));
}

uint32_t QvfPixarSizeAlloc(const void* header) {
    QueryHook<uint32_t> hook("QvfPixarSizeAlloc", &QvfPixarSizeAlloc, header);
    // Whole 64-byte blocks, so vector code may read a block past the last pixel.
    return ClampU32((ImageBytes(ReadHeader(header)) + 63) / 64 * 64);
}

uint32_t QvfMemWidth(const void* header) {
    QueryHook<uint32_t> hook("QvfMemWidth", &QvfMemWidth, header);
    return ClampU32(RowBytes(ReadHeader(header)));
}

int32_t QvfIs16BitDIB(const void* header) {
    QueryHook<int32_t> hook("QvfIs16BitDIB", &QvfIs16BitDIB, header);
    return Is16Bit(ReadHeader(header)) ? 1 : 0;
}

int32_t QvfIsColorDIB(const void* header) {
    QueryHook<int32_t> hook("QvfIsColorDIB", &QvfIsColorDIB, header);
    return SamplesPerPixel(ReadHeader(header)) == 3 ? 1 : 0;
}

int32_t QvfIsPacked(const void* header) {
    QueryHook<int32_t> hook("QvfIsPacked", &QvfIsPacked, header);
    return PackingOf(ReadHeader(header));
}

uint32_t QvfMaxPixDIB(const void* header) {
    QueryHook<uint32_t> hook("QvfMaxPixDIB", &QvfMaxPixDIB, header);
    return MaxSample(ReadHeader(header));
}

uint32_t QvfEffectiveBits(const void* header) {
    QueryHook<uint32_t> hook("QvfEffectiveBits", &QvfEffectiveBits, header);
    uint32_t m = MaxSample(ReadHeader(header));
    uint32_t bits = 0;
    while (m) {
        ++bits;
        m >>= 1;
    }
    return bits;
}

}  // extern "C"
