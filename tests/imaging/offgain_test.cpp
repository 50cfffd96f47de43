// The offset/gain kernels against the scalar formula in 64 bits: every
// pixel value, a grid of offsets, gains and shifts, at every kernel the
// processor runs, for 8- and 16-bit images, and with the alignment shift of
// left-aligned 16-bit samples done in the same pass.
#include <gtest/gtest.h>

#include <vector>

#include "imaging/apply_offgain.h"

namespace {

using qv::OffGainKernel;

// (((p >> align) - offset) x gain) >> shift with an arithmetic shift,
// clamped to 0..max.
uint32_t Reference(int64_t p, int64_t o, int64_t g, unsigned shift, int64_t max, unsigned align = 0) {
    const int64_t v = (((p >> align) - o) * g) >> shift;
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

TEST_P(OffGainKernels, AlignShiftThenFormulaForEveryPixelValue) {
    if (!qv::OffGainKernelRuns(GetParam())) GTEST_SKIP() << "not on this processor";
    const uint64_t n = 65536 + 9;   // a tail the vectors leave to the scalar loop
    constexpr unsigned kAligns[] = {1, 2, 4, 6, 8, 15};
    constexpr int16_t kAlignOffsets[] = {-32768, -1, 0, 7, 4095};
    constexpr uint16_t kAlignGains[] = {0, 8191, 8192, 40000, 65535};
    constexpr unsigned kAlignShifts[] = {10, 13, 16, 3};   // 3 takes the scalar path in every kernel
    std::vector<uint16_t> px(n);
    for (const uint32_t max : {4095u, 65535u})
        for (const unsigned a : kAligns)
            for (const int16_t o : kAlignOffsets)
                for (const uint16_t g : kAlignGains)
                    for (const unsigned s : kAlignShifts) {
                        for (uint64_t i = 0; i < n; ++i) px[i] = static_cast<uint16_t>(i);
                        const std::vector<int16_t> off(n, o);
                        const std::vector<uint16_t> gain(n, g);
                        qv::OffGain16(GetParam(), px.data(), off.data(), gain.data(), n, s, max, a);
                        for (uint64_t i = 0; i < n; ++i)
                            ASSERT_EQ(px[i], Reference(static_cast<uint16_t>(i), o, g, s, max, a))
                                << "p " << static_cast<uint16_t>(i) << " align " << a << " o " << o << " g " << g
                                << " s " << s << " max " << max;
                    }
}

// Offsets that differ pixel by pixel, non-negative as the window maps hold
// them after the pedestal (the kernels' short form), with now and then a
// negative one among them (the full form for that step): every lane keeps
// its own offset and gain, 8- and 16-bit.
TEST_P(OffGainKernels, EachPixelTakesItsOwnOffsetAndGainAligned) {
    if (!qv::OffGainKernelRuns(GetParam())) GTEST_SKIP() << "not on this processor";
    const uint64_t n = 4099;
    uint32_t seed = 4321;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    for (const unsigned s : {10u, 13u, 16u})
        for (const unsigned a : {0u, 4u}) {
            std::vector<uint16_t> px(n), gain(n);
            std::vector<uint8_t> px8(n);
            std::vector<int16_t> off(n);
            for (uint64_t i = 0; i < n; ++i) {
                px[i] = static_cast<uint16_t>(next() >> 8);
                px8[i] = static_cast<uint8_t>(next() >> 20);
                off[i] = static_cast<int16_t>((next() >> 17) % (i % 97 == 0 ? 65536 : 4200) -
                                              (i % 97 == 0 ? 32768 : 0));
                gain[i] = static_cast<uint16_t>(next() >> 12);
            }
            std::vector<uint16_t> want(n);
            std::vector<uint8_t> want8(n);
            for (uint64_t i = 0; i < n; ++i) {
                want[i] = static_cast<uint16_t>(Reference(px[i], off[i], gain[i], s, 4095, a));
                want8[i] = static_cast<uint8_t>(Reference(px8[i], off[i], gain[i], s, 255));
            }
            qv::OffGain16(GetParam(), px.data(), off.data(), gain.data(), n, s, 4095, a);
            qv::OffGain8(GetParam(), px8.data(), off.data(), gain.data(), n, s, 255);
            EXPECT_EQ(px, want) << "shift " << s << " align " << a;
            EXPECT_EQ(px8, want8) << "shift " << s;
        }
}

INSTANTIATE_TEST_SUITE_P(Levels, OffGainKernels,
                         ::testing::Values(OffGainKernel::Scalar, OffGainKernel::Sse2, OffGainKernel::Avx2));

}  // namespace
