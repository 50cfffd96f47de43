// Offset/gain kernels. The vector forms work on 16-bit lanes: the difference
// d = p - offset (at most 17 bits) is split into its low 16 bits dl and its
// carry dh, so that (d x g) >> k = (dh x g) << (16 - k) + (dl x g) >> k holds
// exactly for k <= 16 with every product in 32 bits.
//
// The window maps' offsets are never negative once the pedestal is added, and
// then d = max(p - offset, 0) fits 16 bits: the product's high and low halves
// give (d x g) >> k = hi << (16 - k) | lo >> k in 16-bit lanes, a result of 16
// bits exactly when hi >> k is 0 (else it lies above every max). A step whose
// offsets are all non-negative takes that short form.
#include "imaging/apply_offgain.h"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QV_X86 1
#endif

namespace qv {
namespace {

// The vector forms give the same values as this. 64-bit arithmetic holds the widest case, (65535 +
// 32768) x 65535, before the shift. With p = 100, o = -20, g = 6144 and shift 12, d is 120 and the
// result 737280 >> 12 = 180.
inline uint32_t OneOffGain(uint32_t p, int32_t o, uint32_t g, unsigned shift, uint32_t max) {
    const int64_t d = static_cast<int64_t>(p) - o;
    if (d <= 0) return 0;   // the product is not positive: its floor clamps to 0
    const uint64_t v = (static_cast<uint64_t>(d) * g) >> shift;
    return v > max ? max : static_cast<uint32_t>(v);
}

template <typename T>
void ScalarOffGain(T* p, const int16_t* o, const uint16_t* g, uint64_t n, unsigned shift, uint32_t max,
                   unsigned align) {
    // Works in place. The alignment shift comes off before the offset applies, and the result is
    // stored without shifting back.
    for (uint64_t i = 0; i < n; ++i) p[i] = static_cast<T>(OneOffGain(p[i] >> align, o[i], g[i], shift, max));
}

// The kernels' products stay below 2^23 only from a shift of 10 on.
constexpr unsigned kVectorShiftMin = 10;
// Above 16 the count 16 - shift for the high part would turn negative.
constexpr unsigned kVectorShiftMax = 16;

#ifdef QV_X86

// ---- SSE2: eight pixels a step ----
struct Sse2Consts {
    // Flipping the top bit with flip16 lets signed compares order unsigned values. With bias32 it
    // also carries values through the signed pack: 40000 - 32768 = 7232, and flipping the top bit
    // gives 40000 again.
    __m128i k, hiShift, max32, bias32, flip16, max16;
};

// Offsets all non-negative.
inline __m128i Sse2Short(__m128i p, __m128i o, __m128i g, const Sse2Consts& c) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i d = _mm_subs_epu16(p, o);
    const __m128i lo = _mm_mullo_epi16(d, g);
    const __m128i hi = _mm_mulhi_epu16(d, g);
    // The two parts share no bits, so OR adds them. For d = 900, g = 6144, k = 12 the product
    // 5529600 has hi = 84 and lo = 24576: 84 << 4 is 1344, 24576 >> 12 is 6, together 1350. At k =
    // 16 the shift of lo gives 0 and hi alone is the result.
    const __m128i r = _mm_or_si128(_mm_sll_epi16(hi, c.hiShift), _mm_srl_epi16(lo, c.k));
    // A bit of hi at position k or above is pushed out of the 16-bit lane by the left shift, so
    // such lanes are found here and forced high before the clamp.
    const __m128i fits = _mm_cmpeq_epi16(_mm_srl_epi16(hi, c.k), zero);
    const __m128i v = _mm_or_si128(r, _mm_andnot_si128(fits, _mm_cmpeq_epi16(zero, zero)));   // too large: 0xFFFF
    // SSE2 has no unsigned 16-bit minimum: the saturating difference is the excess over max, 905
    // for v = 5000 and max = 4095, and is taken off.
    return _mm_sub_epi16(v, _mm_subs_epu16(v, c.max16));                                     // min(v, max)
}

inline __m128i Sse2Core(__m128i p, __m128i o, __m128i g, const Sse2Consts& c) {
    // 0xAAAA picks the upper byte of each 16-bit lane, where the sign sits. One negative offset
    // sends all eight pixels through the long form, which gives the same values for the others.
    if ((_mm_movemask_epi8(o) & 0xAAAA) == 0) return Sse2Short(p, o, g, c);   // no sign bit set
    const __m128i zero = _mm_setzero_si128();
    const __m128i neg = _mm_cmplt_epi16(o, zero);
    const __m128i dPos = _mm_subs_epu16(p, o);                    // offset >= 0: max(p - o, 0)
    const __m128i sum = _mm_add_epi16(p, _mm_sub_epi16(zero, o));  // offset < 0: p + |o|, modulo 2^16
    // The sum wrapped exactly when it came out below p. For p = 65000 and o = -1000 it is 66000 -
    // 65536 = 464, and the carry stands for the lost 65536. Lanes with non-negative offsets are
    // masked out below with neg.
    const __m128i carry = _mm_cmpgt_epi16(_mm_xor_si128(p, c.flip16), _mm_xor_si128(sum, c.flip16));
    const __m128i dl = _mm_or_si128(_mm_and_si128(neg, sum), _mm_andnot_si128(neg, dPos));
    // carry is all ones or zero, so AND yields dh x g without a multiplication.
    const __m128i gHigh = _mm_and_si128(_mm_and_si128(neg, carry), g);
    const __m128i lo = _mm_mullo_epi16(dl, g);
    const __m128i hi = _mm_mulhi_epu16(dl, g);
    // Interleaving the halves rebuilds the 32-bit products, pixels 0 to 3 here and 4 to 7 in r1.
    __m128i r0 = _mm_srl_epi32(_mm_unpacklo_epi16(lo, hi), c.k);
    __m128i r1 = _mm_srl_epi32(_mm_unpackhi_epi16(lo, hi), c.k);
    // Shifting the carry part left loses no bits. In the example above with g = 4096 and k = 12,
    // 464 + (4096 << 4) = 66000, which the clamp then brings down to max.
    r0 = _mm_add_epi32(r0, _mm_sll_epi32(_mm_unpacklo_epi16(gHigh, zero), c.hiShift));
    r1 = _mm_add_epi32(r1, _mm_sll_epi32(_mm_unpackhi_epi16(gHigh, zero), c.hiShift));
    // Signed compares are enough, as the sums stay below 2^23; the masks then pick the smaller
    // value.
    const __m128i m0 = _mm_cmpgt_epi32(r0, c.max32);
    const __m128i m1 = _mm_cmpgt_epi32(r1, c.max32);
    r0 = _mm_or_si128(_mm_and_si128(m0, c.max32), _mm_andnot_si128(m0, r0));
    r1 = _mm_or_si128(_mm_and_si128(m1, c.max32), _mm_andnot_si128(m1, r1));
    // Unsigned 16-bit packing through the signed one.
    return _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(r0, c.bias32), _mm_sub_epi32(r1, c.bias32)), c.flip16);
}

Sse2Consts MakeSse2Consts(unsigned shift, uint32_t max) {
    return {_mm_cvtsi32_si128(static_cast<int>(shift)), _mm_cvtsi32_si128(static_cast<int>(16 - shift)),
            _mm_set1_epi32(static_cast<int>(max)), _mm_set1_epi32(32768), _mm_set1_epi16(static_cast<short>(0x8000)),
            _mm_set1_epi16(static_cast<short>(max))};
}

// Returns how many pixels it handled, a multiple of eight; the caller must finish the rest. The
// loads and stores accept unaligned addresses.
uint64_t Sse2OffGain16(uint16_t* p, const int16_t* o, const uint16_t* g, uint64_t n, unsigned shift, uint32_t max,
                       unsigned align) {
    const Sse2Consts c = MakeSse2Consts(shift, max);
    const __m128i a = _mm_cvtsi32_si128(static_cast<int>(align));
    uint64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        auto* at = reinterpret_cast<__m128i*>(p + i);
        const __m128i r = Sse2Core(_mm_srl_epi16(_mm_loadu_si128(at), a),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(o + i)),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + i)), c);
        _mm_storeu_si128(at, r);
    }
    return i;
}

// Sixteen bytes widen to two groups of eight lanes, so offsets and gains take two loads each. The
// unnamed alignment parameter keeps the signature that Dispatch calls.
uint64_t Sse2OffGain8(uint8_t* p, const int16_t* o, const uint16_t* g, uint64_t n, unsigned shift, uint32_t max,
                      unsigned) {
    const Sse2Consts c = MakeSse2Consts(shift, max);
    const __m128i zero = _mm_setzero_si128();
    uint64_t i = 0;
    for (; i + 16 <= n; i += 16) {
        auto* at = reinterpret_cast<__m128i*>(p + i);
        const __m128i bytes = _mm_loadu_si128(at);
        const __m128i a = Sse2Core(_mm_unpacklo_epi8(bytes, zero),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(o + i)),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + i)), c);
        const __m128i b = Sse2Core(_mm_unpackhi_epi8(bytes, zero),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(o + i + 8)),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + i + 8)), c);
        _mm_storeu_si128(at, _mm_packus_epi16(a, b));   // max <= 255: nothing saturates
    }
    return i;
}

// ---- AVX2: sixteen pixels a step, the same steps in each 128-bit lane ----
struct Avx2Consts {
    __m128i k, hiShift;
    __m256i max32, bias32, flip16, max16;
};

// Offsets all non-negative.
__attribute__((target("avx2"))) inline __m256i Avx2Short(__m256i p, __m256i o, __m256i g, const Avx2Consts& c) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i d = _mm256_subs_epu16(p, o);
    const __m256i lo = _mm256_mullo_epi16(d, g);
    const __m256i hi = _mm256_mulhi_epu16(d, g);
    const __m256i r = _mm256_or_si256(_mm256_sll_epi16(hi, c.hiShift), _mm256_srl_epi16(lo, c.k));
    const __m256i fits = _mm256_cmpeq_epi16(_mm256_srl_epi16(hi, c.k), zero);
    const __m256i v = _mm256_or_si256(r, _mm256_andnot_si256(fits, _mm256_cmpeq_epi16(zero, zero)));
    return _mm256_min_epu16(v, c.max16);
}

// As Sse2Core, with AVX2's blend, minimum and unsigned pack in place of the mask work. The target
// attribute allows AVX2 code whatever the build flags, so this may run only after the check in
// OffGainKernelRuns.
__attribute__((target("avx2"))) inline __m256i Avx2Core(__m256i p, __m256i o, __m256i g, const Avx2Consts& c) {
    if (_mm256_testz_si256(o, c.flip16)) return Avx2Short(p, o, g, c);   // no sign bit set
    const __m256i zero = _mm256_setzero_si256();
    const __m256i neg = _mm256_cmpgt_epi16(zero, o);
    const __m256i dPos = _mm256_subs_epu16(p, o);
    const __m256i sum = _mm256_add_epi16(p, _mm256_sub_epi16(zero, o));
    const __m256i carry = _mm256_cmpgt_epi16(_mm256_xor_si256(p, c.flip16), _mm256_xor_si256(sum, c.flip16));
    const __m256i dl = _mm256_blendv_epi8(dPos, sum, neg);
    const __m256i gHigh = _mm256_and_si256(_mm256_and_si256(neg, carry), g);
    const __m256i lo = _mm256_mullo_epi16(dl, g);
    const __m256i hi = _mm256_mulhi_epu16(dl, g);
    __m256i r0 = _mm256_srl_epi32(_mm256_unpacklo_epi16(lo, hi), c.k);
    __m256i r1 = _mm256_srl_epi32(_mm256_unpackhi_epi16(lo, hi), c.k);
    r0 = _mm256_add_epi32(r0, _mm256_sll_epi32(_mm256_unpacklo_epi16(gHigh, zero), c.hiShift));
    r1 = _mm256_add_epi32(r1, _mm256_sll_epi32(_mm256_unpackhi_epi16(gHigh, zero), c.hiShift));
    r0 = _mm256_min_epi32(r0, c.max32);
    r1 = _mm256_min_epi32(r1, c.max32);
    return _mm256_packus_epi32(r0, r1);   // lane by lane: the pixel order is kept
}

__attribute__((target("avx2"))) Avx2Consts MakeAvx2Consts(unsigned shift, uint32_t max) {
    return {_mm_cvtsi32_si128(static_cast<int>(shift)), _mm_cvtsi32_si128(static_cast<int>(16 - shift)),
            _mm256_set1_epi32(static_cast<int>(max)), _mm256_set1_epi32(32768),
            _mm256_set1_epi16(static_cast<short>(0x8000)), _mm256_set1_epi16(static_cast<short>(max))};
}

__attribute__((target("avx2"))) uint64_t Avx2OffGain16(uint16_t* p, const int16_t* o, const uint16_t* g, uint64_t n,
                                                       unsigned shift, uint32_t max, unsigned align) {
    const Avx2Consts c = MakeAvx2Consts(shift, max);
    const __m128i a = _mm_cvtsi32_si128(static_cast<int>(align));
    uint64_t i = 0;
    for (; i + 16 <= n; i += 16) {
        auto* at = reinterpret_cast<__m256i*>(p + i);
        const __m256i r = Avx2Core(_mm256_srl_epi16(_mm256_loadu_si256(at), a),
                                   _mm256_loadu_si256(reinterpret_cast<const __m256i*>(o + i)),
                                   _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g + i)), c);
        _mm256_storeu_si256(at, r);
    }
    return i;
}

// Pixels 0 to 15 widen into a and 16 to 31 into b, but the pack yields the quarters a-low, b-low,
// a-high, b-high. The permute takes them as 0, 2, 1, 3 to restore the order.
__attribute__((target("avx2"))) uint64_t Avx2OffGain8(uint8_t* p, const int16_t* o, const uint16_t* g, uint64_t n,
                                                      unsigned shift, uint32_t max, unsigned) {
    const Avx2Consts c = MakeAvx2Consts(shift, max);
    uint64_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        const __m256i a = Avx2Core(_mm256_cvtepu8_epi16(_mm256_castsi256_si128(bytes)),
                                   _mm256_loadu_si256(reinterpret_cast<const __m256i*>(o + i)),
                                   _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g + i)), c);
        const __m256i b = Avx2Core(_mm256_cvtepu8_epi16(_mm256_extracti128_si256(bytes, 1)),
                                   _mm256_loadu_si256(reinterpret_cast<const __m256i*>(o + i + 16)),
                                   _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g + i + 16)), c);
        // packus works lane by lane: put the four quarters back in order.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i), packed);
    }
    return i;
}

#endif  // QV_X86

bool VectorShift(unsigned shift) { return shift >= kVectorShiftMin && shift <= kVectorShiftMax; }

}  // namespace

bool OffGainKernelRuns(OffGainKernel k) {
    switch (k) {
    case OffGainKernel::Scalar: return true;
#ifdef QV_X86
    case OffGainKernel::Sse2: return true;
    // The CPU is asked once, on the first call; later calls and other threads read the stored
    // answer.
    case OffGainKernel::Avx2: {
        static const bool avx2 = [] {
            __builtin_cpu_init();
            return __builtin_cpu_supports("avx2") != 0;
        }();
        return avx2;
    }
#endif
    default: return false;
    }
}

OffGainKernel BestOffGainKernel() {
    static const OffGainKernel best = OffGainKernelRuns(OffGainKernel::Avx2)   ? OffGainKernel::Avx2
                                      : OffGainKernelRuns(OffGainKernel::Sse2) ? OffGainKernel::Sse2
                                                                               : OffGainKernel::Scalar;
    return best;
}

namespace {

// The vector kernels take what they can, the scalar loop the rest.
template <typename T, typename Avx2, typename Sse2>
void Dispatch(OffGainKernel k, T* p, const int16_t* o, const uint16_t* g, uint64_t n, unsigned shift, uint32_t max,
              unsigned align, Avx2 avx2, Sse2 sse2) {
    uint64_t done = 0;
#ifdef QV_X86
    // A shift outside 10 to 16, or a kernel this CPU cannot run, leaves done at 0, and the scalar
    // loop takes the whole run.
    if (VectorShift(shift) && OffGainKernelRuns(k)) {
        if (k == OffGainKernel::Avx2) done = avx2(p, o, g, n, shift, max, align);
        // The narrower kernel goes on where the wider stopped: of 45 16-bit pixels AVX2 does 32,
        // SSE2 8 and the scalar loop 5. The three pointers must advance together, since pixel,
        // offset and gain share an index.
        if (k != OffGainKernel::Scalar) done += sse2(p + done, o + done, g + done, n - done, shift, max, align);
    }
#endif
    ScalarOffGain(p + done, o + done, g + done, n - done, shift, max, align);
}

}  // namespace

void OffGain8(OffGainKernel k, uint8_t* p, const int16_t* o, const uint16_t* g, uint64_t n, unsigned shift,
              uint32_t max) {
#ifdef QV_X86
    // Capping max at 255 keeps results within a byte, which the narrowing cast in the scalar loop
    // and the packs rely on.
    Dispatch(k, p, o, g, n, shift, std::min<uint32_t>(max, 255), 0, Avx2OffGain8, Sse2OffGain8);
#else
    Dispatch(k, p, o, g, n, shift, std::min<uint32_t>(max, 255), 0, nullptr, nullptr);
#endif
}

void OffGain16(OffGainKernel k, uint16_t* p, const int16_t* o, const uint16_t* g, uint64_t n, unsigned shift,
               uint32_t max, unsigned alignShift) {
    // A limit of 15 keeps the scalar shift defined for a large alignShift and gives the kernels
    // one common count. With alignShift 4 a pixel 0xABC0 enters the arithmetic as 0xABC.
    const unsigned align = std::min(alignShift, 15u);
#ifdef QV_X86
    Dispatch(k, p, o, g, n, shift, std::min<uint32_t>(max, 65535), align, Avx2OffGain16, Sse2OffGain16);
#else
    Dispatch(k, p, o, g, n, shift, std::min<uint32_t>(max, 65535), align, nullptr, nullptr);
#endif
}

}  // namespace qv
