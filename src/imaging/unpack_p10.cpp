// P10: four 10-bit codes in five bytes, most significant bit first (the
// 40-bit big-endian value of a group holds p0 in bits 39-30 ... p3 in 9-0).
//
// The vector kernels take 16 pixels (20 bytes) a block: a byte shuffle puts
// the two bytes that hold each code into one 16-bit lane, a multiply by
// 1, 4, 16, 64 drops the bits of the previous code and a shift by 6 drops
// those of the next. A block reads 26 bytes from its start and writes 32, so
// walking backwards in place every block reads its input before any later
// block's output reaches it.
#include <algorithm>
#include <cstring>

#include "imaging/packed_formats.h"
#include "imaging/unpack_simd.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QV_X86 1
#endif

namespace qv {
namespace {

constexpr uint64_t kBlockPixels = 16;
constexpr uint64_t kBlockBytes = 20;
constexpr uint64_t kBlockReach = 26;   // bytes a block reads from its start

inline uint64_t Load64BE(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return __builtin_bswap64(v);
}

// The four codes of a group whose 40 bits are right-aligned in v, as four
// little-endian 16-bit pixels.
inline uint64_t GroupPixels(uint64_t v) {
    return ((v >> 30) & 0x3FF) | (((v >> 20) & 0x3FF) << 16) | (((v >> 10) & 0x3FF) << 32) |
           ((v & 0x3FF) << 48);
}

// The 40 bits of a (possibly partial) group from the bytes that exist.
inline uint64_t PartialGroup(const uint8_t* p, uint64_t bytes) {
    uint64_t v = 0;
    for (uint64_t i = 0; i < 5; ++i) v = (v << 8) | (i < bytes ? p[i] : 0);
    return v;
}

// Pixels first .. n-1 (fewer than a block, or the groups a vector block
// cannot reach), reading all their bytes before writing any pixel.
void UnpackTail(const uint8_t* src, uint16_t* dst, uint64_t first, uint64_t n) {
    uint16_t px[kBlockPixels + 4];
    const uint64_t total = P10Bytes(n);
    uint64_t k = 0;
    for (uint64_t g = first / 4; g * 4 < n; ++g) {
        const uint64_t at = g * 5;
        const uint64_t v = PartialGroup(src + at, total - at);
        const uint64_t four = GroupPixels(v);
        std::memcpy(px + k, &four, 8);
        k += 4;
    }
    std::memcpy(dst + first, px, (n - first) * 2);
}

void ScalarGroupsForward(const uint8_t* src, uint16_t* dst, uint64_t g0, uint64_t g1) {
    for (uint64_t g = g0; g < g1; ++g) {
        const uint64_t four = GroupPixels(Load64BE(src + 5 * g) >> 24);
        std::memcpy(dst + 4 * g, &four, 8);
    }
}

void ScalarGroupsBackward(uint8_t* buf, uint64_t groups) {
    for (uint64_t g = groups; g-- > 0;) {
        const uint64_t four = GroupPixels(Load64BE(buf + 5 * g) >> 24);
        std::memcpy(buf + 8 * g, &four, 8);
    }
}

#ifdef QV_X86
__attribute__((target("ssse3"))) inline __m128i Decode8Ssse3(__m128i in) {
    const __m128i shuffle = _mm_setr_epi8(1, 0, 2, 1, 3, 2, 4, 3, 6, 5, 7, 6, 8, 7, 9, 8);
    const __m128i scale = _mm_setr_epi16(1, 4, 16, 64, 1, 4, 16, 64);
    return _mm_srli_epi16(_mm_mullo_epi16(_mm_shuffle_epi8(in, shuffle), scale), 6);
}

__attribute__((target("ssse3"))) inline void BlockSsse3(const uint8_t* src, uint16_t* dst, uint64_t b) {
    const uint8_t* s = src + b * kBlockBytes;
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 10));
    const __m128i a = Decode8Ssse3(lo), c = Decode8Ssse3(hi);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + b * kBlockPixels), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + b * kBlockPixels + 8), c);
}

__attribute__((target("ssse3"))) void BlocksSsse3(const uint8_t* src, uint16_t* dst, uint64_t b0, uint64_t b1,
                                                  bool backward) {
    if (backward)
        for (uint64_t b = b1; b-- > b0;) BlockSsse3(src, dst, b);
    else
        for (uint64_t b = b0; b < b1; ++b) BlockSsse3(src, dst, b);
}

__attribute__((target("avx2"))) inline void BlockAvx2(const uint8_t* src, uint16_t* dst, uint64_t b) {
    const __m256i shuffle = _mm256_setr_epi8(1, 0, 2, 1, 3, 2, 4, 3, 6, 5, 7, 6, 8, 7, 9, 8,
                                             1, 0, 2, 1, 3, 2, 4, 3, 6, 5, 7, 6, 8, 7, 9, 8);
    const __m256i scale = _mm256_setr_epi16(1, 4, 16, 64, 1, 4, 16, 64, 1, 4, 16, 64, 1, 4, 16, 64);
    const uint8_t* s = src + b * kBlockBytes;
    const __m256i in = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 10)), 1);
    const __m256i px = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_shuffle_epi8(in, shuffle), scale), 6);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + b * kBlockPixels), px);
}

__attribute__((target("avx2"))) void BlocksAvx2(const uint8_t* src, uint16_t* dst, uint64_t b0, uint64_t b1,
                                                  bool backward) {
    if (backward)
        for (uint64_t b = b1; b-- > b0;) BlockAvx2(src, dst, b);
    else
        for (uint64_t b = b0; b < b1; ++b) BlockAvx2(src, dst, b);
}
#endif

// Blocks b0 .. b1-1 with the best kernel; false when there is none.
bool VectorBlocks(const uint8_t* src, uint16_t* dst, uint64_t b0, uint64_t b1, bool backward) {
#ifdef QV_X86
    switch (UnpackVectorLevel()) {
    case VectorLevel::Avx2: BlocksAvx2(src, dst, b0, b1, backward); return true;
    case VectorLevel::Ssse3: BlocksSsse3(src, dst, b0, b1, backward); return true;
    default: break;
    }
#endif
    return false;
}

}  // namespace

void UnpackP10Stream(const uint8_t* src, uint16_t* dst, uint64_t n) {
    const uint64_t bytes = P10Bytes(n);
    // Vector blocks whose 26-byte reach stays inside the packed bytes.
    uint64_t blocks = 0;
    if (bytes >= kBlockReach) blocks = std::min<uint64_t>(n / kBlockPixels, (bytes - kBlockReach) / kBlockBytes + 1);
    uint64_t done = 0;
    if (blocks && VectorBlocks(src, dst, 0, blocks, false)) done = blocks * kBlockPixels;
    // Whole groups whose 8-byte load stays inside, then the rest byte by byte.
    uint64_t groups = n / 4;
    if (bytes >= 8) groups = std::min<uint64_t>(groups, (bytes - 8) / 5 + 1); else groups = 0;
    if (groups * 4 > done) {
        ScalarGroupsForward(src, dst, done / 4, groups);
        done = groups * 4;
    }
    if (done < n) UnpackTail(src, dst, done, n);
}

void UnpackP10InPlace(void* buf, uint64_t n) {
    auto* bytes = static_cast<uint8_t*>(buf);
    auto* px = static_cast<uint16_t*>(buf);
    // The highest pixels first: the partial block, read whole before written.
    const uint64_t blocks = n / kBlockPixels;
    if (blocks * kBlockPixels < n) UnpackTail(bytes, px, blocks * kBlockPixels, n);
    if (!VectorBlocks(bytes, px, 0, blocks, true)) ScalarGroupsBackward(bytes, blocks * kBlockPixels / 4);
}

namespace {

struct PlainCodes {
    uint64_t operator()(uint16_t p) const { return p & 0x3FF; }
};
struct Companded {
    const uint16_t* table;
    unsigned shift;
    uint64_t operator()(uint16_t p) const { return table[p >> shift] & 0x3FF; }
};

// Groups from the first to the last, each pixel mapped as it is read. An
// 8-byte store may run 3 bytes past its group while that stays inside the
// output; the next group overwrites them. In place the output of a group
// ends before the next group's pixels begin.
template <typename Map>
void PackGroups(const uint16_t* src, uint8_t* dst, uint64_t n, Map map) {
    const uint64_t total = P10Bytes(n);
    const uint64_t groups = n / 4;
    const uint64_t wide = total >= 8 ? std::min<uint64_t>(groups, (total - 8) / 5 + 1) : 0;
    for (uint64_t g = 0; g < wide; ++g) {
        const uint16_t* p = src + 4 * g;
        const uint64_t v = (map(p[0]) << 30) | (map(p[1]) << 20) | (map(p[2]) << 10) | map(p[3]);
        const uint64_t be = __builtin_bswap64(v << 24);
        std::memcpy(dst + 5 * g, &be, 8);
    }
    for (uint64_t g = wide; g * 4 < n; ++g) {
        uint64_t v = 0;
        for (uint64_t i = 0; i < 4; ++i) v = (v << 10) | (g * 4 + i < n ? map(src[g * 4 + i]) : 0);
        for (uint64_t i = 0; i < 5 && g * 5 + i < total; ++i) dst[g * 5 + i] = static_cast<uint8_t>(v >> (32 - 8 * i));
    }
}

}  // namespace

void PackP10Stream(const uint16_t* src, uint8_t* dst, uint64_t n) { PackGroups(src, dst, n, PlainCodes{}); }

void CompandPackP10Stream(const uint16_t* src, uint8_t* dst, uint64_t n, const uint16_t* table, unsigned shift) {
    PackGroups(src, dst, n, Companded{table, shift});
}

}  // namespace qv
