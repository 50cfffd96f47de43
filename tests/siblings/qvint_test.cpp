// QvInt stand-in: header queries, pixel shift and level stretch, gains,
// settings-block defaults, time conversions and the processor queries.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>

#include "QvInt.h"

namespace {

struct Bmih {
    uint32_t biSize;
    int32_t biWidth, biHeight;
    uint16_t biPlanes, biBitCount;
    uint32_t biCompression, biSizeImage;
    int32_t biXPelsPerMeter, biYPelsPerMeter;
    uint32_t biClrUsed, biClrImportant;
};
static_assert(sizeof(Bmih) == 40);

Bmih Header(int32_t w, int32_t h, uint16_t bits, uint32_t compression = 0, uint32_t levels = 0) {
    return Bmih{40, w, h, 1, bits, compression, 0, 0, 0, 0, levels};
}

// Sizes, depth and packing of every header kind the library passes: a wrong
// packed row rule or a colour image counted as mono shows in one row.
TEST(QvIntHeaders, QueriesAnswerForEveryKindOfHeader) {
    struct Case {
        const char* what;
        Bmih h;
        uint32_t size, row;
        int32_t is16, color, packed;
        uint32_t max, bits;
    };
    const Case cases[] = {
        {"8-bit", Header(640, 480, 8), 307200, 640, 0, 0, 0, 255, 8},
        {"16-bit 12 bits", Header(100, 10, 16, 0, 4096), 2000, 200, 1, 0, 0, 4095, 12},
        {"16-bit full", Header(100, 10, 16, 0, 0), 2000, 200, 1, 0, 0, 65535, 16},
        {"16-bit full range", Header(100, 10, 16, 16384, 65536), 2000, 200, 1, 0, 0, 65535, 16},
        {"24-bit colour", Header(10, 10, 24), 300, 30, 0, 1, 0, 255, 8},
        {"48-bit colour", Header(10, 10, 48, 0, 16384), 600, 60, 1, 1, 0, 16383, 14},
        {"P10", Header(8, 2, 16, 256, 1024), 20, 10, 1, 0, 1, 1023, 10},
        {"P10 partial group", Header(5, 1, 16, 256, 1024), 7, 6, 1, 0, 1, 1023, 10},
        {"P12L", Header(4, 2, 16, 1024, 4096), 12, 6, 1, 0, 2, 4095, 12},
        {"P12L marked 256", Header(4, 2, 16, 256, 4096), 12, 6, 1, 0, 2, 4095, 12},
        {"bottom-up sign", Header(8, -3, 8), 24, 8, 0, 0, 0, 255, 8},
        {"negative width", Header(-8, 3, 8), 0, 0, 0, 0, 0, 255, 8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QvfPixarSize(&c.h), c.size) << c.what;
        EXPECT_EQ(QvfMemWidth(&c.h), c.row) << c.what;
        EXPECT_EQ(QvfIs16BitDIB(&c.h), c.is16) << c.what;
        EXPECT_EQ(QvfIsColorDIB(&c.h), c.color) << c.what;
        EXPECT_EQ(QvfIsPacked(&c.h), c.packed) << c.what;
        EXPECT_EQ(QvfMaxPixDIB(&c.h), c.max) << c.what;
        EXPECT_EQ(QvfEffectiveBits(&c.h), c.bits) << c.what;
        const uint32_t alloc = QvfPixarSizeAlloc(&c.h);
        EXPECT_GE(alloc, c.size) << c.what;
        EXPECT_EQ(alloc % 64, 0u) << c.what;
    }
    EXPECT_EQ(QvfPixarSize(nullptr), 0u);
    // Sizes beyond 32 bits are capped, never wrapped to a small number.
    const Bmih huge = Header(1 << 20, 1 << 20, 48);
    EXPECT_EQ(QvfPixarSize(&huge), 0xFFFFFFFFu);
}

// The shift moves every sample (16- and 8-bit), saturates to zero for
// shifts of the whole width, and leaves packed data alone.
TEST(QvIntPixels, ShiftMovesEverySampleOfPlainImagesOnly) {
    Bmih h16 = Header(3, 1, 16, 0, 4096);
    std::vector<uint16_t> px = {0x0FFF, 0x0001, 0x0800};
    QvfShiftPixar(&h16, px.data(), 4);
    EXPECT_EQ(px, (std::vector<uint16_t>{0xFFF0, 0x0010, 0x8000}));
    QvfShiftPixar(&h16, px.data(), -8);
    EXPECT_EQ(px, (std::vector<uint16_t>{0x00FF, 0x0000, 0x0080}));
    QvfShiftPixar(&h16, px.data(), 16);
    EXPECT_EQ(px, (std::vector<uint16_t>{0, 0, 0}));

    Bmih h8 = Header(2, 1, 8);
    std::vector<uint8_t> b = {0x81, 0x7F};
    QvfShiftPixar(&h8, b.data(), -1);
    EXPECT_EQ(b, (std::vector<uint8_t>{0x40, 0x3F}));

    Bmih packed = Header(4, 1, 16, 256, 1024);
    std::vector<uint16_t> p = {1, 2, 3, 4};
    QvfShiftPixar(&packed, p.data(), 2);
    EXPECT_EQ(p, (std::vector<uint16_t>{1, 2, 3, 4}));
}

// Black goes to 0, white to the format's top, the rest linearly; a white
// not above black changes nothing.
TEST(QvIntPixels, LevelStretchMapsBlackAndWhiteToTheRange) {
    Bmih h = Header(5, 1, 16, 0, 4096);
    std::vector<uint16_t> px = {0, 64, 2064, 4064, 4095};
    QvAdjustToMaxLevels(&h, px.data(), 64, 4064);
    // (2064 - 64) x 4095 / 4000 = 2047.5, rounded 2048.
    EXPECT_EQ(px, (std::vector<uint16_t>{0, 0, 2048, 4095, 4095}));
    std::vector<uint16_t> same = {10, 20, 30, 40, 50};
    QvAdjustToMaxLevels(&h, same.data(), 100, 100);
    EXPECT_EQ(same, (std::vector<uint16_t>{10, 20, 30, 40, 50}));

    Bmih h8 = Header(3, 1, 8);
    std::vector<uint8_t> b = {16, 125, 235};
    QvAdjustToMaxLevels(&h8, b.data(), 16, 235);
    EXPECT_EQ(b, (std::vector<uint8_t>{0, 127, 255}));   // 109 x 255 / 219 = 126.9
}

// Modes other than 1 are the identity here: the source reaches the
// destination whole.
TEST(QvIntPixels, ProcessingCopiesSourceToDestination) {
    Bmih h = Header(4, 2, 16, 0, 4096);
    const Bmih before = h;
    std::vector<uint16_t> src = {1, 2, 3, 4, 5, 6, 7, 8}, dst(8, 0);
    QvProcessImage(src.data(), dst.data(), &h, 0, 1.0f);
    EXPECT_EQ(dst, src);
    EXPECT_EQ(0, std::memcmp(&h, &before, sizeof h));
}

TEST(QvIntGains, NormaliseContrastAndGammaConversions) {
    // Smallest gain becomes 1.0, ratios kept; non-positive gains untouched.
    double r = 2.0, g = 1.0, b = 0.5;
    QvfNormalizeGains(&r, &g, &b);
    EXPECT_DOUBLE_EQ(r, 4.0);
    EXPECT_DOUBLE_EQ(g, 2.0);
    EXPECT_DOUBLE_EQ(b, 1.0);
    double z = 0.0, one = 1.0, two = 2.0;
    QvfNormalizeGains(&z, &one, &two);
    EXPECT_DOUBLE_EQ(two, 2.0);
    // The contrast twin of gain 0.5 is -56 and of 2.0 is 11; back again.
    EXPECT_NEAR(QvfGainFromContrast(-56), 0.5, 0.01);
    EXPECT_NEAR(QvfGainFromContrast(11), 2.0, 0.02);
    EXPECT_DOUBLE_EQ(QvfGainFromContrast(0), 1.0);
    EXPECT_EQ(QvfGammaF2I(2.2f), 220);
    EXPECT_FLOAT_EQ(QvfGammaI2F(220), 2.2f);
}

TEST(QvIntBlocks, ModelDefaultsCarryMarkersAndOldLayoutsAreUpdated) {
    std::vector<uint8_t> setup(10416, 0xAA), hard(940, 0xAA);
    ASSERT_EQ(QvfFillSetupHardAdj(1234, reinterpret_cast<::Setup*>(setup.data()), reinterpret_cast<::HardAdj*>(hard.data())), 0);
    auto u16 = [](const std::vector<uint8_t>& v, size_t at) { uint16_t x; std::memcpy(&x, v.data() + at, 2); return x; };
    auto u32 = [](const std::vector<uint8_t>& v, size_t at) { uint32_t x; std::memcpy(&x, v.data() + at, 4); return x; };
    EXPECT_EQ(u16(setup, 140), 0x5453);
    EXPECT_EQ(u16(setup, 142), 10416);
    EXPECT_EQ(u32(setup, 792), 1234u);
    EXPECT_EQ(u32(setup, 800), 800u);
    EXPECT_EQ(setup[5000], 0);   // the rest is cleared
    EXPECT_EQ(u16(hard, 0), 0x5248);
    EXPECT_EQ(u16(hard, 2), 940);
    EXPECT_EQ(QvfFillSetupHardAdj(1, nullptr, nullptr), 0);

    // An old short block: its description moves to the current place.
    std::vector<uint8_t> old(10416, 0);
    const uint16_t marker = 0x5453, shortSize = 1596;
    std::memcpy(old.data() + 140, &marker, 2);
    std::memcpy(old.data() + 142, &shortSize, 2);
    std::memcpy(old.data() + 19, "high speed run", 15);
    std::vector<uint8_t> noMarker(940, 0);
    ASSERT_EQ(cvQvfUpdateOldStructures(reinterpret_cast<::Setup*>(old.data()), reinterpret_cast<::HardAdj*>(noMarker.data())), 0);
    EXPECT_EQ(u16(old, 142), 10416);
    EXPECT_STREQ(reinterpret_cast<const char*>(old.data() + 1596), "high speed run");
    EXPECT_EQ(u16(noMarker, 0), 0x5248);
}

// Calendar conversions are in UTC and reject dates that do not exist.
TEST(QvIntTime, CalendarSecondsAndYearBeginnings) {
    struct Case {
        int y, mo, d, h, mi, s;
        uint32_t expected;
    };
    const Case cases[] = {
        {1970, 1, 1, 0, 0, 0, 0},
        {2000, 1, 1, 0, 0, 0, 946684800},
        {2024, 2, 29, 12, 0, 0, 1709208000},
        {2023, 2, 29, 0, 0, 0, 0},       // no such day
        {1969, 12, 31, 23, 59, 59, 0},   // before the epoch
        {2024, 13, 1, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QvfGetSecondsFrom1970(c.y, c.mo, c.d, c.h, c.mi, c.s), c.expected) << c.y << "-" << c.mo << "-" << c.d;
    EXPECT_EQ(QvfGetYearBeg(2025), 1735689600u);
    EXPECT_EQ(QvfTime_tToUINT32(-5), 0u);
    EXPECT_EQ(QvfTime_tToUINT32(int64_t{1} << 33), 0xFFFFFFFFu);
    uint32_t now = 0;
    const uint32_t t = QvfTimeUINT32(&now);
    EXPECT_EQ(now, t);
    EXPECT_GT(t, 1700000000u);
}

// Zone differences follow the host's rules, daylight saving included.
TEST(QvIntTime, ZoneDifferencesAndTimeTexts) {
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    EXPECT_EQ(QvfGetTimeZoneDiffUT(946684800), 3600);      // January: UTC+1
    EXPECT_EQ(QvfGetTimeZoneDiffUT(962409600), 7200);      // July 2000: UTC+2
    EXPECT_EQ(QvfGetTimeZoneDiffLT(946684800), -3600);     // local midnight is 23:00 UTC
    std::vector<uint8_t> setup(10416, 0);
    const int32_t recorded = -18000;
    std::memcpy(setup.data() + 804, &recorded, 4);
    uint32_t offset = 0;
    ASSERT_EQ(QvfAdjustTime(&offset, 0, 0, reinterpret_cast<::Setup*>(setup.data())), 0);
    EXPECT_EQ(static_cast<int32_t>(offset), -18000);

    char text[64];
    QvfPrintTime(text, 946684800, 0, 0);
    EXPECT_STREQ(text, "01 Jan 2000 01:00:00");
    const uint32_t t64[2] = {0x80000000u | 3u, 946684800u};   // half a second, both flag bits
    QvfPrintTime64(text, t64, 1, 0);
    EXPECT_STREQ(text, "01 Jan 2000 00:00:00.500000 UT");
    QvfPrintTime64(text, t64, 0, 0);
    EXPECT_STREQ(text, "01 Jan 2000 01:00:00.500000");
}

// The vector level and the processor counts come from the processor itself.
TEST(QvIntProcessor, SimdLevelAndCountsMatchTheProcessor) {
    const uint32_t level = QvfGetSIMDVersion();
    EXPECT_LE(level, 10u);
#if defined(__x86_64__)
    EXPECT_GE(level, 4u);   // every x86-64 has SSE2
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx")) { EXPECT_GE(level, 9u); }
    if (!__builtin_cpu_supports("ssse3")) { EXPECT_LT(level, 6u); }
#endif
    uint8_t ht = 99, perPhysical = 0, physical = 0, logical = 0;
    QvCPUInfo(&ht, &perPhysical, &physical, &logical);
    EXPECT_LE(ht, 4);
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    EXPECT_EQ(logical, online < 255 ? online : 255);
    EXPECT_TRUE(physical == 255 || (physical >= 1 && physical <= logical));
    QvCPUInfo(nullptr, nullptr, nullptr, nullptr);   // any output may be left out
}

TEST(QvIntInteraction, ProgressWindowFollowsAndCloses) {
    void* w = QvfDisplayProgressMessage(nullptr, "Quorvan is reading the settings from the camera nonvolatile memory.");
    ASSERT_NE(w, nullptr);
    QvfProgressUpdate(w, 100, 40);
    QvfCloseMessage(w);
    QvfProgressUpdate(nullptr, 1, 1);
    QvfCloseMessage(nullptr);
    EXPECT_EQ(QvfUserInterrupt(), 0);
}

}  // namespace
