// P12L: two 12-bit codes in three bytes (b0 = p0 bits 11-4; b1 = p0 bits 3-0
// high, p1 bits 11-8 low; b2 = p1 bits 7-0), also the layout of the 14-bit
// form. Unpacking gives the codes, the black-to-white level map, or four
// times the code (14-bit form) in the same pass.
//
// The vector kernels take 16 pixels (24 bytes) a block, like the P10 ones:
// the shuffle pairs the bytes of each code, a multiply by 1 or 16 and a shift
// by 4 leave the 12 bits. A block reads 28 bytes from its start and writes 32.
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
constexpr uint64_t kBlockBytes = 24;
constexpr uint64_t kBlockReach = 28;

template <P12LOutput Out>
inline uint16_t Convert(uint32_t code) {
    if constexpr (Out == P12LOutput::Levels) return P12LLevel(code);
    else if constexpr (Out == P12LOutput::Times4) return static_cast<uint16_t>(code << 2);
    else return static_cast<uint16_t>(code);
}

// Pixels first .. n-1, all bytes read before any pixel is written.
template <P12LOutput Out>
void UnpackTail(const uint8_t* src, uint16_t* dst, uint64_t first, uint64_t n) {
    uint16_t px[kBlockPixels + 2];
    const uint64_t total = P12LBytes(n);
    uint64_t k = 0;
    for (uint64_t pair = first / 2; pair * 2 < n; ++pair) {
        const uint64_t at = pair * 3;
        const uint32_t b0 = src[at], b1 = at + 1 < total ? src[at + 1] : 0, b2 = at + 2 < total ? src[at + 2] : 0;
        px[k++] = Convert<Out>((b0 << 4) | (b1 >> 4));
        px[k++] = Convert<Out>(((b1 & 0xF) << 8) | b2);
    }
    std::memcpy(dst + first, px, (n - first) * 2);
}

template <P12LOutput Out>
void ScalarPairs(const uint8_t* src, uint16_t* dst, uint64_t p0, uint64_t p1, bool backward) {
    auto one = [&](uint64_t pair) {
        const uint8_t* s = src + 3 * pair;
        const uint32_t b0 = s[0], b1 = s[1], b2 = s[2];
        const uint32_t two = Convert<Out>((b0 << 4) | (b1 >> 4)) | (uint32_t{Convert<Out>(((b1 & 0xF) << 8) | b2)} << 16);
        std::memcpy(dst + 2 * pair, &two, 4);
    };
    if (backward)
        for (uint64_t p = p1; p-- > p0;) one(p);
    else
        for (uint64_t p = p0; p < p1; ++p) one(p);
}

#ifdef QV_X86
template <P12LOutput Out>
__attribute__((target("ssse3"))) inline __m128i Finish128(__m128i v) {
    if constexpr (Out == P12LOutput::Levels) {
        const __m128i q = _mm_subs_epu16(v, _mm_set1_epi16(64));
        const __m128i t = _mm_srli_epi16(_mm_add_epi16(_mm_mulhi_epu16(q, _mm_set1_epi16(3113)), _mm_set1_epi16(1)), 1);
        return _mm_min_epi16(_mm_add_epi16(q, t), _mm_set1_epi16(4095));
    } else if constexpr (Out == P12LOutput::Times4) {
        return _mm_slli_epi16(v, 2);
    } else {
        return v;
    }
}

template <P12LOutput Out>
__attribute__((target("ssse3"))) inline __m128i Decode8Ssse3(__m128i in) {
    const __m128i shuffle = _mm_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
    const __m128i scale = _mm_setr_epi16(1, 16, 1, 16, 1, 16, 1, 16);
    return Finish128<Out>(_mm_srli_epi16(_mm_mullo_epi16(_mm_shuffle_epi8(in, shuffle), scale), 4));
}

template <P12LOutput Out>
__attribute__((target("ssse3"))) inline void BlockSsse3(const uint8_t* src, uint16_t* dst, uint64_t b) {
    const uint8_t* s = src + b * kBlockBytes;
    const __m128i a = Decode8Ssse3<Out>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
    const __m128i c = Decode8Ssse3<Out>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 12)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + b * kBlockPixels), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + b * kBlockPixels + 8), c);
}

template <P12LOutput Out>
__attribute__((target("ssse3"))) void BlocksSsse3(const uint8_t* src, uint16_t* dst, uint64_t b0, uint64_t b1,
                                                  bool backward) {
    if (backward)
        for (uint64_t b = b1; b-- > b0;) BlockSsse3<Out>(src, dst, b);
    else
        for (uint64_t b = b0; b < b1; ++b) BlockSsse3<Out>(src, dst, b);
}

template <P12LOutput Out>
__attribute__((target("avx2"))) inline void BlockAvx2(const uint8_t* src, uint16_t* dst, uint64_t b) {
    const __m256i shuffle = _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10,
                                             1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
    const __m256i scale = _mm256_setr_epi16(1, 16, 1, 16, 1, 16, 1, 16, 1, 16, 1, 16, 1, 16, 1, 16);
    const uint8_t* s = src + b * kBlockBytes;
    const __m256i in = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 12)), 1);
    __m256i v = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_shuffle_epi8(in, shuffle), scale), 4);
    if constexpr (Out == P12LOutput::Levels) {
        const __m256i q = _mm256_subs_epu16(v, _mm256_set1_epi16(64));
        const __m256i t = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_mulhi_epu16(q, _mm256_set1_epi16(3113)), _mm256_set1_epi16(1)), 1);
        v = _mm256_min_epi16(_mm256_add_epi16(q, t), _mm256_set1_epi16(4095));
    } else if constexpr (Out == P12LOutput::Times4) {
        v = _mm256_slli_epi16(v, 2);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + b * kBlockPixels), v);
}

template <P12LOutput Out>
__attribute__((target("avx2"))) void BlocksAvx2(const uint8_t* src, uint16_t* dst, uint64_t b0, uint64_t b1,
                                                  bool backward) {
    if (backward)
        for (uint64_t b = b1; b-- > b0;) BlockAvx2<Out>(src, dst, b);
    else
        for (uint64_t b = b0; b < b1; ++b) BlockAvx2<Out>(src, dst, b);
}
#endif

template <P12LOutput Out>
bool VectorBlocks(const uint8_t* src, uint16_t* dst, uint64_t b0, uint64_t b1, bool backward) {
#ifdef QV_X86
    switch (UnpackVectorLevel()) {
    case VectorLevel::Avx2: BlocksAvx2<Out>(src, dst, b0, b1, backward); return true;
    case VectorLevel::Ssse3: BlocksSsse3<Out>(src, dst, b0, b1, backward); return true;
    default: break;
    }
#endif
    return false;
}

template <P12LOutput Out>
void Forward(const uint8_t* src, uint16_t* dst, uint64_t n) {
    const uint64_t bytes = P12LBytes(n);
    uint64_t blocks = 0;
    if (bytes >= kBlockReach) blocks = std::min<uint64_t>(n / kBlockPixels, (bytes - kBlockReach) / kBlockBytes + 1);
    uint64_t done = 0;
    if (blocks && VectorBlocks<Out>(src, dst, 0, blocks, false)) done = blocks * kBlockPixels;
    const uint64_t pairs = n / 2;
    if (pairs * 2 > done) {
        ScalarPairs<Out>(src, dst, done / 2, pairs, false);
        done = pairs * 2;
    }
    if (done < n) UnpackTail<Out>(src, dst, done, n);
}

template <P12LOutput Out>
void Backward(void* buf, uint64_t n) {
    auto* bytes = static_cast<uint8_t*>(buf);
    auto* px = static_cast<uint16_t*>(buf);
    const uint64_t blocks = n / kBlockPixels;
    if (blocks * kBlockPixels < n) UnpackTail<Out>(bytes, px, blocks * kBlockPixels, n);
    if (!VectorBlocks<Out>(bytes, px, 0, blocks, true)) ScalarPairs<Out>(bytes, px, 0, blocks * kBlockPixels / 2, true);
}

}  // namespace

void UnpackP12LStream(const uint8_t* src, uint16_t* dst, uint64_t n, P12LOutput out) {
    switch (out) {
    case P12LOutput::Codes: Forward<P12LOutput::Codes>(src, dst, n); break;
    case P12LOutput::Levels: Forward<P12LOutput::Levels>(src, dst, n); break;
    case P12LOutput::Times4: Forward<P12LOutput::Times4>(src, dst, n); break;
    }
}

void UnpackP12LInPlace(void* buf, uint64_t n, P12LOutput out) {
    switch (out) {
    case P12LOutput::Codes: Backward<P12LOutput::Codes>(buf, n); break;
    case P12LOutput::Levels: Backward<P12LOutput::Levels>(buf, n); break;
    case P12LOutput::Times4: Backward<P12LOutput::Times4>(buf, n); break;
    }
}

namespace {

// trunc(p x 4000 / 65535) + 64: with x = p x 4000 = 65536 hi + lo, the
// quotient is hi plus one when hi + lo reaches 65535.
inline uint16_t FullRangeToP12L(uint16_t p) { return static_cast<uint16_t>(p * 4000u / 65535u + 64u); }

template <bool FullRange>
inline uint32_t PackCode(uint16_t p) {
    if constexpr (FullRange) return FullRangeToP12L(p);
    else return p & 0xFFFu;
}

#ifdef QV_X86
// Eight pixels to twelve bytes (a 16-byte store; the last four are scratch).
template <bool FullRange>
__attribute__((target("ssse3"))) inline void Pack8Ssse3(const uint16_t* src, uint8_t* dst) {
    __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    if constexpr (FullRange) {
        const __m128i k = _mm_set1_epi16(4000);
        const __m128i hi = _mm_mulhi_epu16(c, k);
        const __m128i lo = _mm_mullo_epi16(c, k);
        const __m128i carry = _mm_cmpeq_epi16(_mm_adds_epu16(lo, hi), _mm_set1_epi16(-1));
        c = _mm_add_epi16(_mm_sub_epi16(hi, carry), _mm_set1_epi16(64));
    } else {
        c = _mm_and_si128(c, _mm_set1_epi16(0xFFF));
    }
    // Each pair as the 24-bit value p0 << 12 | p1, then its bytes high first.
    const __m128i pairs = _mm_madd_epi16(c, _mm_setr_epi16(4096, 1, 4096, 1, 4096, 1, 4096, 1));
    const __m128i bytes = _mm_shuffle_epi8(pairs, _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), bytes);
}

template <bool FullRange>
__attribute__((target("ssse3"))) uint64_t PackBlocksSsse3(const uint16_t* src, uint8_t* dst, uint64_t blocks) {
    for (uint64_t b = 0; b < blocks; ++b) Pack8Ssse3<FullRange>(src + 8 * b, dst + 12 * b);
    return blocks * 8;
}
#endif

// Pairs from the first to the last; in place each block's output ends
// before the next block's pixels begin.
template <bool FullRange>
void PackPairs(const uint16_t* src, uint8_t* dst, uint64_t n) {
    const uint64_t total = P12LBytes(n);
    uint64_t done = 0;
#ifdef QV_X86
    // Vector blocks of eight whose 16-byte store stays inside the output.
    if (UnpackVectorLevel() != VectorLevel::Scalar && total >= 16)
        done = PackBlocksSsse3<FullRange>(src, dst, std::min<uint64_t>(n / 8, (total - 16) / 12 + 1));
#endif
    const uint64_t pairs = n / 2;
    for (uint64_t i = done / 2; i < pairs; ++i) {
        const uint32_t p0 = PackCode<FullRange>(src[2 * i]), p1 = PackCode<FullRange>(src[2 * i + 1]);
        dst[3 * i] = static_cast<uint8_t>(p0 >> 4);
        dst[3 * i + 1] = static_cast<uint8_t>(((p0 & 0xF) << 4) | (p1 >> 8));
        dst[3 * i + 2] = static_cast<uint8_t>(p1);
    }
    if (pairs * 2 < n) {
        const uint32_t p0 = PackCode<FullRange>(src[2 * pairs]);
        dst[3 * pairs] = static_cast<uint8_t>(p0 >> 4);
        dst[3 * pairs + 1] = static_cast<uint8_t>((p0 & 0xF) << 4);
    }
}

}  // namespace

void PackP12LStream(const uint16_t* src, uint8_t* dst, uint64_t n) { PackPairs<false>(src, dst, n); }

void FullRangePackP12LStream(const uint16_t* src, uint8_t* dst, uint64_t n) { PackPairs<true>(src, dst, n); }

}  // namespace qv
