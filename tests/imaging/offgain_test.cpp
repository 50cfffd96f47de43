// The offset/gain kernels against the scalar formula in 64 bits: every
// pixel value, a grid of offsets, gains and shifts, at every kernel the
// processor runs, for 8- and 16-bit images.
#include <gtest/gtest.h>

#include <vector>

#include "imaging/apply_offgain.h"

namespace {

using qv::OffGainKernel;

// ((p - offset) x gain) >> shift with an arithmetic shift, clamped to 0..max.
uint32_t Reference(int64_t p, int64_t o, int64_t g, unsigned shift, int64_t max) {
    const int64_t v = ((p - o) * g) >> shift;
    return static_cast<uint32_t>(v < 0 ? 0 : v > max ? max : v);
}

constexpr int16_t kOffsets[] = {-32768, -20000, -1, 0, 1, 64, 255, 4095, 32767};
constexpr uint16_t kGains[] = {0, 1, 1023, 1024, 8191, 8192, 8193, 16384, 32767, 40000, 65535};
constexpr unsigned kShifts[] = {10, 13, 14, 16, 3};   // 3 takes the scalar path in every kernel

class OffGainKernels : public ::testing::TestWithParam<OffGainKernel> {};

TEST_P(OffGainKernels, SixteenBitEqualsTheReferenceForEveryPixelValue) {
    if (!qv::OffGainKernelRuns(GetParam())) GTEST_SKIP() << "not on this processor";
    const uint64_t n = 65536 + 7;   // a tail the vectors leave to the scalar loop
    std::vector<uint16_t> px(n), o16(n), g16(n);
    for (const uint32_t max : {4095u, 65535u})
        for (const int16_t o : kOffsets)
            for (const uint16_t g : kGains)
                for (const unsigned s : kShifts) {
                    for (uint64_t i = 0; i < n; ++i) px[i] = static_cast<uint16_t>(i);
                    std::vector<int16_t> off(n, o);
                    std::vector<uint16_t> gain(n, g);
                    qv::OffGain16(GetParam(), px.data(), off.data(), gain.data(), n, s, max);
                    for (uint64_t i = 0; i < n; ++i)
                        ASSERT_EQ(px[i], Reference(static_cast<uint16_t>(i), o, g, s, max))
                            << "p " << static_cast<uint16_t>(i) << " o " << o << " g " << g << " s " << s << " max " << max;
                }
}

TEST_P(OffGainKernels, EightBitEqualsTheReferenceForEveryPixelValue) {
    if (!qv::OffGainKernelRuns(GetParam())) GTEST_SKIP() << "not on this processor";
    const uint64_t n = 256 * 3 + 5;
    std::vector<uint8_t> px(n);
    for (const int16_t o : kOffsets)
        for (const uint16_t g : kGains)
            for (const unsigned s : kShifts) {
                for (uint64_t i = 0; i < n; ++i) px[i] = static_cast<uint8_t>(i);
                std::vector<int16_t> off(n, o);
                std::vector<uint16_t> gain(n, g);
                qv::OffGain8(GetParam(), px.data(), off.data(), gain.data(), n, s, 255);
                for (uint64_t i = 0; i < n; ++i)
                    ASSERT_EQ(px[i], Reference(static_cast<uint8_t>(i), o, g, s, 255))
                        << "p " << (i & 255) << " o " << o << " g " << g << " s " << s;
            }
}

// Maps that vary pixel by pixel: lanes must not take each other's offsets.
TEST_P(OffGainKernels, EachPixelTakesItsOwnOffsetAndGain) {
    if (!qv::OffGainKernelRuns(GetParam())) GTEST_SKIP() << "not on this processor";
    const uint64_t n = 1000;
    std::vector<uint16_t> px(n), gain(n), expected(n);
    std::vector<int16_t> off(n);
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    for (uint64_t i = 0; i < n; ++i) {
        px[i] = static_cast<uint16_t>(next() >> 8);
        off[i] = static_cast<int16_t>(next() >> 16);
        gain[i] = static_cast<uint16_t>(next() >> 12);
        expected[i] = static_cast<uint16_t>(Reference(px[i], off[i], gain[i], 13, 65535));
    }
    qv::OffGain16(GetParam(), px.data(), off.data(), gain.data(), n, 13, 65535);
    EXPECT_EQ(px, expected);
}

INSTANTIATE_TEST_SUITE_P(Levels, OffGainKernels,
                         ::testing::Values(OffGainKernel::Scalar, OffGainKernel::Sse2, OffGainKernel::Avx2));

}  // namespace
