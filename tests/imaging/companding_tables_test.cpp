// The stored decode and companding curves and the tables built from them.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "imaging/companding_tables.h"
#include "imaging/packed_formats.h"

namespace {

struct Anchor {
    int index, variant0, variant1;
};

// The curves' documented values: a transcription or generator slip shows here.
constexpr Anchor kDecodeAnchors[] = {
    {0, 0, 2},         {32, 0, 34},       {64, 0, 64},       {65, 1, 65},       {128, 62, 125},
    {256, 231, 290},   {512, 956, 998},   {768, 2255, 2267}, {1000, 3975, 3947}, {1013, 4087, 4056},
    {1014, 4095, 4064}, {1015, 4095, 4095}, {1016, 4095, 4095}, {1023, 4095, 4095},
};
constexpr Anchor kCompandAnchors[] = {
    {0, 64, 0},        {4, 68, 0},        {5, 69, 1},        {64, 131, 64},     {100, 166, 102},
    {1000, 523, 513},  {2000, 726, 723},  {4000, 1003, 1006}, {4064, 1010, 1014}, {4070, 1011, 1015},
    {4080, 1012, 1019}, {4095, 1014, 1019},
};

TEST(CompandingTables, CurvesHoldTheirDocumentedValues) {
    for (const Anchor& a : kDecodeAnchors) {
        EXPECT_EQ(qv::kDecodeCurve[0][a.index], a.variant0) << "decode code " << a.index;
        EXPECT_EQ(qv::kDecodeCurve[1][a.index], a.variant1) << "decode code " << a.index;
    }
    for (const Anchor& a : kCompandAnchors) {
        EXPECT_EQ(qv::kCompandCurve[0][a.index], a.variant0) << "compand level " << a.index;
        EXPECT_EQ(qv::kCompandCurve[1][a.index], a.variant1) << "compand level " << a.index;
    }
    // Variant 1's documented ranges: 0 for levels 0-4, 1015 for 4070-4079,
    // 1019 from 4080; variant 0's black 64 and white 1014 at the ends.
    for (int level = 0; level <= 4; ++level) EXPECT_EQ(qv::kCompandCurve[1][level], 0) << level;
    for (int level = 4070; level <= 4079; ++level) EXPECT_EQ(qv::kCompandCurve[1][level], 1015) << level;
    for (int level = 4080; level <= 4095; ++level) EXPECT_EQ(qv::kCompandCurve[1][level], 1019) << level;
    for (int code = 0; code <= 64; ++code) EXPECT_EQ(qv::kDecodeCurve[0][code], 0) << code;
}

double Bt709(double L) { return L < 0.018 ? 4.5 * L : 1.1 * std::pow(L, 0.45) - 0.1; }
double InverseBt709(double V) { return V < 4.5 * 0.018 ? V / 4.5 : std::pow((V + 0.1) / 1.1, 1 / 0.45); }

// Between the documented values the curves follow the transfer rule to one
// code (companding) or two levels (decoding), never step down, and keep to
// their ranges: a curve shifted by one row or built with the other variant's
// scale fails here.
TEST(CompandingTables, CurvesFollowTheTransferRule) {
    for (int v = 0; v < 2; ++v) {
        for (int level = 0; level < 4096; ++level) {
            const int code = qv::kCompandCurve[v][level];
            if (level) { EXPECT_GE(code, qv::kCompandCurve[v][level - 1]) << "variant " << v << " level " << level; }
            EXPECT_TRUE(code < 1016 || code > 1018) << "variant " << v << " level " << level;
            if (v == 1 && level > 4064) continue;   // headroom codes are fixed, not computed
            const double L = v == 0 ? level / 4095.0 : (level - 64) / 4000.0;
            const double ideal = std::clamp(64 + 950 * Bt709(L), 0.0, 1014.0);
            EXPECT_LE(std::fabs(code - ideal), 1.0) << "variant " << v << " level " << level;
        }
        for (int code = 0; code < 1024; ++code) {
            const int level = qv::kDecodeCurve[v][code];
            if (code) { EXPECT_GE(level, qv::kDecodeCurve[v][code - 1]) << "variant " << v << " code " << code; }
            if (code == 0 || code >= 1014) continue;   // footroom start and white are fixed
            const double L = InverseBt709((code - 64) / 950.0);
            const double ideal = std::clamp(v == 0 ? 4095 * L : 64 + 4000 * L, 0.0, 4095.0);
            EXPECT_LE(std::fabs(level - ideal), 2.0) << "variant " << v << " code " << code;
        }
    }
}

// The two rules of scaling: exactly 1.0 rounds without clamping, any other
// gain rounds half away from zero and clamps to the output range.
TEST(CompandingTables, ScaleDecodeLUTRoundsAndClampsByGain) {
    std::vector<uint16_t> src(UnpackCodeCount, 0);
    src[1] = 1;
    src[2] = 3;
    src[3] = 4095;
    struct Case {
        double gain;
        uint32_t outBits, inBits;
        uint16_t e1, e2, e3;
    };
    const Case cases[] = {
        {1.0, 12, 12, 1, 3, 4095},
        {1.0, 14, 12, 4, 12, 16383},      // x 16383/4095, trunc(x + 0.5)
        {1.5, 12, 12, 2, 5, 4095},        // 1.5 -> 2, 4.5 -> 5, clamped at 4095
        {0.5, 12, 12, 1, 2, 2048},        // 0.5 -> 1, 1.5 -> 2, 2047.5 -> 2048
        {-1.0, 12, 12, 0, 0, 0},          // negative gains clamp to 0
        {NAN, 12, 12, 0, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> dst(UnpackCodeCount, 0xFFFF);
        qv::ScaleDecodeLUT(dst.data(), src.data(), c.gain, c.outBits, c.inBits);
        EXPECT_EQ(dst[1], c.e1) << "gain " << c.gain;
        EXPECT_EQ(dst[2], c.e2) << "gain " << c.gain;
        EXPECT_EQ(dst[3], c.e3) << "gain " << c.gain;
        EXPECT_EQ(dst[0], 0) << "gain " << c.gain;
    }
}

// The magazine table is variant 0 at 14 bits with the gain.
TEST(CompandingTables, MagazineLUTIsVariantZeroAt14Bits) {
    std::vector<uint16_t> lut(UnpackCodeCount);
    ASSERT_EQ(QvfFillMagazineLUT(lut.data(), 1.0), 0);
    EXPECT_EQ(lut[64], 0);
    EXPECT_EQ(lut[128], 248);     // 62 x 16383 / 4095 = 248.05
    EXPECT_EQ(lut[512], 3825);    // 956 x 4.000733 = 3824.7
    EXPECT_EQ(lut[1014], 16383);
    EXPECT_EQ(lut[1023], 16383);
    ASSERT_EQ(QvfFillMagazineLUT(lut.data(), 2.0), 0);
    EXPECT_EQ(lut[512], 7649);    // 956 x 2 x 4.000733 = 7649.4
    EXPECT_EQ(lut[1014], 16383);  // clamped
    EXPECT_EQ(QvfFillMagazineLUT(nullptr, 1.0), -200);
}

// The companding table spans the input depth: index i takes the curve at
// trunc(i x 4095 / (2^Bits - 1) + 0.5), and entries beyond 2^Bits are filled.
TEST(CompandingTables, RepackLUTSpansTheInputDepth) {
    auto cache = std::make_unique<UnpackCache>();
    *cache = {};
    IH ih{};
    for (uint32_t bits : {14u, 12u}) {
        cache->Bits = bits;
        cache->CurveVariant = 1;
        qv::BuildRepackLUT(&ih, cache.get());
        const uint32_t top = (1u << bits) - 1;
        EXPECT_EQ(cache->RepackReady, 1u);
        EXPECT_EQ(cache->RepackLUT[0], qv::kCompandCurve[1][0]);
        EXPECT_EQ(cache->RepackLUT[top], qv::kCompandCurve[1][4095]);
        const uint32_t mid = top / 3;
        EXPECT_EQ(cache->RepackLUT[mid], qv::kCompandCurve[1][static_cast<uint32_t>(mid * 4095.0 / top + 0.5)]);
        EXPECT_EQ(cache->RepackLUT[UnpackRepackSize - 1], qv::kCompandCurve[1][4095]);
    }
}

}  // namespace
