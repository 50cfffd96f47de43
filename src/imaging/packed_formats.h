// Packed pixel formats of the cameras: P10 (four 10-bit codes in five bytes,
// most significant bit first), P12L (two 12-bit codes in three bytes) and the
// 14-bit form on the P12L layout; their unpacking and repacking in place and
// out of place, and the decode and companding tables of the UnpackCache.
//
// A packed image is one bit stream: pixel i starts at bit 10i (P10) or 12i
// (P12L) of the image, so a pixel count that is not a multiple of the group
// size ends in a partial group of ceil(bits / 8) bytes, unpacked like the
// others. Packed rows are in camera order (top row first); unpacked images
// are in bitmap order (bottom row first).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/image_formats.h"
#include "qvcon/imaging.h"

static_assert(sizeof(IH) == 48);
static_assert(offsetof(IH, biCompression) == 16 && offsetof(IH, biClrImportant) == 36 &&
              offsetof(IH, WhiteLevel) == 44);

// The client's layout of the cache: fields in order, no padding.
static_assert(offsetof(UnpackCache, Ready) == 0);
static_assert(offsetof(UnpackCache, CFA) == 4);
static_assert(offsetof(UnpackCache, RedGain) == 8);
static_assert(offsetof(UnpackCache, BlueGain) == 16);
static_assert(offsetof(UnpackCache, LUTr) == 20);
static_assert(offsetof(UnpackCache, LUTg) == 2068);
static_assert(offsetof(UnpackCache, LUTb) == 4116);
static_assert(offsetof(UnpackCache, FlawCount) == 6164);
static_assert(offsetof(UnpackCache, FlawList) == 6168);
static_assert(offsetof(UnpackCache, LUT) == 166168);
static_assert(offsetof(UnpackCache, RepackLUT) == 168216);
static_assert(offsetof(UnpackCache, RepackReady) == 200984);
static_assert(offsetof(UnpackCache, TableMode) == 200988);
static_assert(offsetof(UnpackCache, FlawsFound) == 200992);   // u32 index 50248
static_assert(offsetof(UnpackCache, NoRepair) == 200996);
static_assert(offsetof(UnpackCache, CurveVariant) == 201000);
static_assert(offsetof(UnpackCache, Bits) == 201004);
static_assert(sizeof(UnpackCache) == 201008);

namespace qv {

constexpr uint16_t kFirstFlawCode = 1016;   // P10 codes 1016-1023 mark flaws

// Bytes of n pixels packed (the last group possibly partial).
constexpr uint64_t P10Bytes(uint64_t n) { return PackedImageBytes(n, 10); }
constexpr uint64_t P12LBytes(uint64_t n) { return PackedImageBytes(n, 12); }

// What an unpacked P12L code becomes.
enum class P12LOutput {
    Codes,    // the 12-bit code itself
    Levels,   // black 64 .. white 4064 mapped to 0 .. 4095
    Times4,   // the 14-bit form: 4 x code
};

// Level map of P12L codes: trunc((4095 p - 260,080) / 4000) clamped to 0..4095.
// The same multiply and shift as the vector code: q = max(p - 64, 0),
// q + ((q x 3113 >> 16) + 1 >> 1), at most 4095.
inline uint16_t P12LLevel(uint32_t p) {
    const uint32_t q = p > 64 ? p - 64 : 0;
    const uint32_t v = q + ((((q * 3113u) >> 16) + 1) >> 1);
    return static_cast<uint16_t>(v < 4095 ? v : 4095);
}

// ---- Stream kernels: n pixels, no change of row order ----
// Out of place: src holds the packed bytes, dst n 16-bit pixels; they must
// not overlap.
void UnpackP10Stream(const uint8_t* src, uint16_t* dst, uint64_t n);
void UnpackP12LStream(const uint8_t* src, uint16_t* dst, uint64_t n, P12LOutput out);
// In place: buf holds the packed bytes at its start and has room for n
// 16-bit pixels; walks from the last group to the first.
void UnpackP10InPlace(void* buf, uint64_t n);
void UnpackP12LInPlace(void* buf, uint64_t n, P12LOutput out);
// Packing from the first group to the last; dst may equal src (in place).
// Values are taken modulo 1024 (P10) or 4096 (P12L).
void PackP10Stream(const uint16_t* src, uint8_t* dst, uint64_t n);
void PackP12LStream(const uint16_t* src, uint8_t* dst, uint64_t n);
// The same with each pixel mapped on the way: P10 through a companding table
// at index p >> shift; P12L from the full 16-bit range to 64 + trunc(p x
// 4000 / 65535).
void CompandPackP10Stream(const uint16_t* src, uint8_t* dst, uint64_t n, const uint16_t* table, unsigned shift);
void FullRangePackP12LStream(const uint16_t* src, uint8_t* dst, uint64_t n);

// Swaps rows k and rows - 1 - k.
void FlipRows(void* buf, uint64_t rowBytes, uint64_t rows);

// ---- Whole images (header and pixels) ----
// In place, acting only on their own biCompression (P10 256, P12L 1024): flip
// the packed rows into bitmap order and unpack. The header is not changed.
void UnpackP10(const IH* h, uint16_t* pixels);
void UnpackP12L(const IH* h, uint16_t* pixels);
void UnpackP12LTo14(const IH* h, uint16_t* pixels);
// Out of place: the packed image src into dst (width x height 16-bit
// pixels, bitmap order) in one pass.
void UnpackP10To(const IH* h, const uint8_t* src, uint16_t* dst);
void UnpackP12LTo(const IH* h, const uint8_t* src, uint16_t* dst, P12LOutput out);

// ---- Tables ----
void ScaleDecodeLUT(uint16_t* dest, const uint16_t* source, double gain, uint32_t outBits, uint32_t inBits);
void BuildDecodeLUT(uint16_t* dest, double gain, uint32_t variant, uint32_t outBits);
void FillUnpackCache(UnpackCache* cache);
void BuildRepackLUT(const IH* h, UnpackCache* cache);

// The decoding, flaw search and repair of QvfUnpackImage on a cache.
void UnpackImage(IH* h, uint16_t* pixels, UnpackCache* cache);
// QvfRepackImage on a cache; Bits other than 10 and 12 do nothing.
void RepackImage(IH* h, uint16_t* pixels, UnpackCache* cache, uint8_t bits);

}  // namespace qv
