// Whole-image unpacking and repacking, the decode and companding tables of
// an UnpackCache, and the exported QvfUnpackImage, QvfRepackImage and
// QvfFillMagazineLUT.
#include "imaging/packed_formats.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "QvInt.h"
#include "diag/debug_log.h"
#include "core/status_codes.h"
#include "imaging/companding_tables.h"
#include "imaging/pixel_repair.h"
#include "qvcon/diag.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define QV_SSE2 1
#endif

namespace qv {
namespace {

constexpr uint32_t kFlawIndexLimit = 1u << 24;   // a FlawAddress holds a 24-bit pixel index
constexpr uint32_t kDefaultBits = 14;

struct Geometry {
    uint64_t width = 0, rows = 0;
    uint64_t pixels() const { return width * rows; }
};

// The image a header describes; nothing for sizes that are not positive.
Geometry GeometryOf(const IH* h) {
    Geometry g;
    if (h->biWidth > 0 && h->biHeight > 0) {
        g.width = static_cast<uint64_t>(h->biWidth);
        g.rows = static_cast<uint64_t>(h->biHeight);
    }
    return g;
}

// Output depth of decoding; a client's cache with a depth no table can have
// decodes to the library's own 14 bits.
uint32_t DecodeBits(const UnpackCache* c) { return (c->Bits >= 1 && c->Bits <= 16) ? c->Bits : kDefaultBits; }
// Input depth of repacking: RepackLUT has room for 14 bits.
uint32_t RepackBits(const UnpackCache* c) { return (c->Bits >= 1 && c->Bits <= 14) ? c->Bits : kDefaultBits; }
uint32_t Variant(uint32_t v) { return v == 1 ? 1 : 0; }

template <typename Unpack>
void FlipAndUnpack(const IH* h, uint16_t* pixels, uint32_t bitsPerCode, Unpack unpack) {
    const Geometry g = GeometryOf(h);
    const uint64_t n = g.pixels();
    if (!n) return;
    if (g.width * bitsPerCode % 8 == 0) {
        // Whole-byte packed rows: turn them over before they widen.
        FlipRows(pixels, g.width * bitsPerCode / 8, g.rows);
        unpack(pixels, n);
    } else {
        // Rows that end inside a byte are turned over once unpacked.
        unpack(pixels, n);
        FlipRows(pixels, g.width * 2, g.rows);
    }
}

template <typename Unpack>
void UnpackFlippedTo(const IH* h, const uint8_t* src, uint16_t* dst, uint32_t bitsPerCode, Unpack unpack) {
    const Geometry g = GeometryOf(h);
    if (!g.pixels()) return;
    if (g.width * bitsPerCode % 8 == 0) {
        const uint64_t rowBytes = g.width * bitsPerCode / 8;
        for (uint64_t m = 0; m < g.rows; ++m) unpack(src + (g.rows - 1 - m) * rowBytes, dst + m * g.width, g.width);
    } else {
        unpack(src, dst, g.pixels());
        FlipRows(dst, g.width * 2, g.rows);
    }
}

// Table of each Bayer site phase (x & 1) + 2 (y & 1), y counted from the top
// of the picture, by CFA code 3 to 6.
enum Site { R, G, B };
constexpr Site kBayerSites[4][4] = {
    {G, B, R, G},   // 3
    {R, G, G, B},   // 4
    {G, R, B, G},   // 5
    {B, G, G, R},   // 6
};

const uint16_t* SiteTable(const UnpackCache* c, Site s) {
    switch (s) {
    case R: return c->LUTr;
    case G: return c->LUTg;
    default: return c->LUTb;
    }
}

void DecodeRow(uint16_t* row, uint64_t width, const uint16_t* even, const uint16_t* odd) {
    uint64_t x = 0;
    for (; x + 1 < width; x += 2) {
        row[x] = even[row[x] & 0x3FF];
        row[x + 1] = odd[row[x + 1] & 0x3FF];
    }
    if (x < width) row[x] = even[row[x] & 0x3FF];
}

// True when some pixel of p[0..n) holds a flaw code; sixteen at a time.
bool AnyFlawCode(const uint16_t* p, uint64_t n) {
    uint64_t i = 0;
#ifdef QV_SSE2
    const __m128i last = _mm_set1_epi16(kFirstFlawCode - 1);
    __m128i any = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 8));
        any = _mm_or_si128(any, _mm_or_si128(_mm_cmpgt_epi16(a, last), _mm_cmpgt_epi16(b, last)));
    }
    if (_mm_movemask_epi8(any)) return true;
#endif
    bool found = false;
    for (; i < n; ++i) found |= p[i] >= kFirstFlawCode;
    return found;
}

// Appends the flaws of one memory row (codes 1016-1023, still unpacked
// codes) by bitmap-order index while the list has room and the index fits.
void FindRowFlaws(const uint16_t* row, uint64_t width, uint64_t firstIndex, UnpackCache* c) {
    if (firstIndex >= kFlawIndexLimit || c->FlawCount >= UnpackMaxFlaws || !AnyFlawCode(row, width)) return;
    const uint64_t n = std::min<uint64_t>(width, kFlawIndexLimit - firstIndex);
    for (uint64_t x = 0; x < n && c->FlawCount < UnpackMaxFlaws; ++x)
        if (row[x] >= kFirstFlawCode) c->FlawList[c->FlawCount++] = static_cast<uint32_t>(firstIndex + x);
}

// Flaw search (when asked) and decoding, row by row while the row is in cache.
void SearchAndDecode(const Geometry& g, uint16_t* pixels, UnpackCache* c, bool search) {
    const uint32_t cfa = c->CFA & 0xFF;
    const bool decode = c->TableMode == 1 || c->TableMode == 2;
    const bool bayer = c->TableMode == 1 && cfa >= 3 && cfa <= 6;
    for (uint64_t m = 0; m < g.rows; ++m) {
        uint16_t* row = pixels + m * g.width;
        if (search) FindRowFlaws(row, g.width, m * g.width, c);
        if (!decode) continue;
        const uint64_t y = g.rows - 1 - m;   // picture row, 0 at the top
        const uint16_t* even = c->LUT;
        const uint16_t* odd = c->LUT;
        if (bayer) {
            even = SiteTable(c, kBayerSites[cfa - 3][2 * (y & 1)]);
            odd = SiteTable(c, kBayerSites[cfa - 3][2 * (y & 1) + 1]);
        }
        DecodeRow(row, g.width, even, odd);
    }
}

void DumpTable(const void* table, uint32_t bytes, const char* caption) {
    DebPrMem(table, bytes, caption);
}

void FinishHeader(IH* h, uint32_t levels) {
    h->biCompression = kCompressionPlain;
    h->biClrImportant = levels;
    h->biSizeImage = QvfPixarSize(h);
}

}  // namespace

void FlipRows(void* buf, uint64_t rowBytes, uint64_t rows) {
    auto* p = static_cast<uint8_t*>(buf);
    uint8_t tmp[4096];
    for (uint64_t k = 0; k < rows / 2; ++k) {
        uint8_t* a = p + k * rowBytes;
        uint8_t* b = p + (rows - 1 - k) * rowBytes;
        for (uint64_t at = 0; at < rowBytes; at += sizeof tmp) {
            const uint64_t len = std::min<uint64_t>(sizeof tmp, rowBytes - at);
            std::memcpy(tmp, a + at, len);
            std::memcpy(a + at, b + at, len);
            std::memcpy(b + at, tmp, len);
        }
    }
}

void UnpackP10(const IH* h, uint16_t* pixels) {
    if (h->biCompression != kCompressionP10) return;
    FlipAndUnpack(h, pixels, 10, [](uint16_t* p, uint64_t n) { UnpackP10InPlace(p, n); });
}

void UnpackP12L(const IH* h, uint16_t* pixels) {
    if (h->biCompression != kCompressionP12L) return;
    FlipAndUnpack(h, pixels, 12, [](uint16_t* p, uint64_t n) { UnpackP12LInPlace(p, n, P12LOutput::Levels); });
}

void UnpackP12LTo14(const IH* h, uint16_t* pixels) {
    if (h->biCompression != kCompressionP12L) return;
    FlipAndUnpack(h, pixels, 12, [](uint16_t* p, uint64_t n) { UnpackP12LInPlace(p, n, P12LOutput::Times4); });
}

void UnpackP10To(const IH* h, const uint8_t* src, uint16_t* dst) {
    if (h->biCompression != kCompressionP10) return;
    UnpackFlippedTo(h, src, dst, 10, [](const uint8_t* s, uint16_t* d, uint64_t n) { UnpackP10Stream(s, d, n); });
}

void UnpackP12LTo(const IH* h, const uint8_t* src, uint16_t* dst, P12LOutput out) {
    if (h->biCompression != kCompressionP12L) return;
    UnpackFlippedTo(h, src, dst, 12, [out](const uint8_t* s, uint16_t* d, uint64_t n) { UnpackP12LStream(s, d, n, out); });
}

void ScaleDecodeLUT(uint16_t* dest, const uint16_t* source, double gain, uint32_t outBits, uint32_t inBits) {
    outBits = std::clamp<uint32_t>(outBits, 1, 16);
    inBits = std::clamp<uint32_t>(inBits, 1, 16);
    const double max = static_cast<double>((1u << outBits) - 1);
    const double scale = max / static_cast<double>((1u << inBits) - 1);
    if (gain == 1.0) {
        for (uint32_t i = 0; i < UnpackCodeCount; ++i)
            dest[i] = static_cast<uint16_t>(std::trunc(source[i] * scale + 0.5));
        return;
    }
    const double factor = gain * scale;
    for (uint32_t i = 0; i < UnpackCodeCount; ++i) {
        const double v = source[i] * factor;
        // Rounded half away from zero, within 0..max (a NaN gain gives 0).
        dest[i] = !(v > 0.0) ? 0 : v >= max ? static_cast<uint16_t>(max) : static_cast<uint16_t>(std::round(v));
    }
}

void BuildDecodeLUT(uint16_t* dest, double gain, uint32_t variant, uint32_t outBits) {
    ScaleDecodeLUT(dest, kDecodeCurve[Variant(variant)], gain, outBits, 12);
}

void FillUnpackCache(UnpackCache* c) {
    double r = c->RedGain, g = c->GreenGain, b = c->BlueGain;
    QvfNormalizeGains(&r, &g, &b);
    const uint32_t cfa = c->CFA & 0xFF;
    const uint32_t bits = DecodeBits(c);
    BuildDecodeLUT(c->LUT, 1.0, c->CurveVariant, bits);
    if (cfa >= 3 && cfa <= 6) {
        ScaleDecodeLUT(c->LUTr, c->LUT, r, bits, bits);
        ScaleDecodeLUT(c->LUTg, c->LUT, g, bits, bits);
        ScaleDecodeLUT(c->LUTb, c->LUT, b, bits, bits);
    }
    if (DebOn(0)) {
        DumpTable(c->LUTr, sizeof c->LUTr, "LUTr");
        DumpTable(c->LUTg, sizeof c->LUTg, "LUTg");
        DumpTable(c->LUTb, sizeof c->LUTb, "LUTb");
        Debprintf("\nFillUnpackCache Gains r: %f g: %f b: %f CFA%d  ", r, g, b, static_cast<int>(c->CFA));
    }
    c->Ready = 1;
}

// Every entry is built, the unused ones with the white code, so a later
// larger Bits never reads memory that was not written.
void BuildRepackLUT(const IH* h, UnpackCache* c) {
    const uint32_t bits = RepackBits(c);
    const uint32_t used = 1u << bits;
    const uint16_t* curve = kCompandCurve[Variant(c->CurveVariant)];
    for (uint32_t i = 0; i < used; ++i) {
        const uint32_t level = static_cast<uint32_t>(std::trunc(i * 4095.0 / (used - 1) + 0.5));
        c->RepackLUT[i] = curve[std::min<uint32_t>(level, 4095)];
    }
    std::fill(c->RepackLUT + used, c->RepackLUT + UnpackRepackSize, curve[4095]);
    c->RepackReady = 1;
}

void UnpackImage(IH* h, uint16_t* pixels, UnpackCache* c) {
    if (h->biBitCount != 16) return;   // packed data always unpacks to 16 bits
    const Geometry g = GeometryOf(h);
    if (h->biCompression == kCompressionP10) {
        UnpackP10(h, pixels);
        if (c->Ready == 0) FillUnpackCache(c);
        const bool search = !c->NoRepair && !c->FlawsFound;
        if (search) c->FlawCount = 0;
        SearchAndDecode(g, pixels, c, search);
        if (search) {
            AssignRepairCodes(h, c->CFA, c->FlawCount, c->FlawList);
            c->FlawsFound = 1;
            if (DebOn(0)) {
                Debprintf("\nBadPixCnt: %d ", static_cast<int>(c->FlawCount));
                DumpTable(c->FlawList, c->FlawCount * 4, "pFlawAddress");
            }
        }
        FinishHeader(h, 1u << DecodeBits(c));
        if (!c->NoRepair) QvfRepairPix(h, c->CFA & 0xFF, c->FlawCount, c->FlawList, pixels);
    } else if (h->biCompression == kCompressionP12L) {
        if (c->Bits == 14) {
            UnpackP12LTo14(h, pixels);
            FinishHeader(h, 16384);
        } else {
            UnpackP12L(h, pixels);
            FinishHeader(h, 4096);
        }
    }
}

void RepackImage(IH* h, uint16_t* pixels, UnpackCache* c, uint8_t bits) {
    if (bits != 10 && bits != 12) return;
    // Only 16-bit images hold the pixels a packing reads.
    if (h->biBitCount != 16) return;
    const uint64_t n = GeometryOf(h).pixels();
    auto* bytes = reinterpret_cast<uint8_t*>(pixels);
    if (bits == 10) {
        if (c->RepackReady == 0) BuildRepackLUT(h, c);
        // The top Bits bits of the 16-bit pixel index the table (p >> 2 for
        // the 14-bit tables of the library's own use).
        const uint32_t shift = 16 - RepackBits(c);
        CompandPackP10Stream(pixels, bytes, n, c->RepackLUT, shift);
        h->biClrImportant = 1024;
        h->biCompression = kCompressionP10;
    } else {
        FullRangePackP12LStream(pixels, bytes, n);
        h->biClrImportant = 4096;
        h->biCompression = kCompressionP12L;
    }
    h->biSizeImage = QvfPixarSize(h);
}

}  // namespace qv

QVAPI ErrCode QvfUnpackImage(IH* pIH, uint16_t* pPixel, UnpackCache* cache) {
    if (!pIH || !pPixel || !cache) return LogErr(qv::kNullPointer, "QvfUnpackImage");
    qv::UnpackImage(pIH, pPixel, cache);
    return qv::kOk;
}

QVAPI ErrCode QvfRepackImage(IH* pIH, void* pPixel, UnpackCache* cache, uint8_t Bits) {
    if (!pIH || !pPixel || !cache) return LogErr(qv::kNullPointer, "QvfRepackImage");
    qv::RepackImage(pIH, static_cast<uint16_t*>(pPixel), cache, Bits);
    return qv::kOk;
}

QVAPI ErrCode QvfFillMagazineLUT(uint16_t* pLUT, double Gain) {
    if (!pLUT) return LogErr(qv::kNullPointer, "QvfFillMagazineLUT");
    qv::BuildDecodeLUT(pLUT, Gain, 0, 14);
    return qv::kOk;
}
