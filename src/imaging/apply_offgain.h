// The per-pixel offset/gain correction: p becomes ((p - offset) x gain) >>
// (16 - s), clamped to 0..max, with the offset signed, the product exact and
// the shift rounding towards minus infinity. Vector kernels are chosen at run
// time by what the processor offers; every kernel gives the scalar result.
#pragma once

#include <cstdint>

namespace qv {

// Which kernel runs: the scalar one, SSE2 (every x86-64) or AVX2.
enum class OffGainKernel { Scalar, Sse2, Avx2 };

// The best kernel this processor runs.
OffGainKernel BestOffGainKernel();
bool OffGainKernelRuns(OffGainKernel k);

// n pixels in place; shift = 16 - s (10, 13 or 14 for the cameras; 0..16).
// max is at most 255 for 8-bit pixels and 65535 for 16-bit ones. A 16-bit
// pixel is first shifted right by alignShift (0..15): left-aligned samples
// are right-aligned in the same pass over the image.
void OffGain8(OffGainKernel k, uint8_t* pixels, const int16_t* offsets, const uint16_t* gains, uint64_t n,
              unsigned shift, uint32_t max);
void OffGain16(OffGainKernel k, uint16_t* pixels, const int16_t* offsets, const uint16_t* gains, uint64_t n,
               unsigned shift, uint32_t max, unsigned alignShift = 0);

// The same with the best kernel.
inline void OffGain8(uint8_t* p, const int16_t* o, const uint16_t* g, uint64_t n, unsigned shift, uint32_t max) {
    OffGain8(BestOffGainKernel(), p, o, g, n, shift, max);
}
inline void OffGain16(uint16_t* p, const int16_t* o, const uint16_t* g, uint64_t n, unsigned shift, uint32_t max,
                      unsigned alignShift = 0) {
    OffGain16(BestOffGainKernel(), p, o, g, n, shift, max, alignShift);
}

}  // namespace qv
