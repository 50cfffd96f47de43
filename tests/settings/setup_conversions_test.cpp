// The field map between the setup block and a cine's acquisition parameters,
// read both ways, with the old short forms and the fixed words.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/block_layout.h"
#include "settings/host_time_zone.h"
#include "settings/setup_conversions.h"

namespace {

class SetupConversions : public ::testing::Test {
protected:
    void SetUp() override {
        SetHostTimeZoneDiffForTest(-3600);
        std::memset(&ap_, 0, sizeof ap_);
        SetAt<uint32_t>(&ap_, kApImWidth, 1280);
        SetAt<uint32_t>(&ap_, kApImHeight, 800);
        SetAt<double>(&ap_, kApFrameRate, 1000.0);
        SetAt<uint32_t>(&ap_, kApExposure, 990000);
        SetAt<uint32_t>(&ap_, kApPTFrames, 100);
    }
    void TearDown() override { SetHostTimeZoneDiffForTest(std::nullopt); }

    template <typename T>
    T S(size_t at) const {
        return GetAt<T>(&setup_, at);
    }
    template <typename T>
    T A(size_t at) const {
        return GetAt<T>(&ap_, at);
    }

    AcquiParams ap_;
    ::Setup setup_{};
};

// The old short forms saturate: a long exposure reads 65,535 µs in the old
// exposure and -1 in the old EDR exposure, a rate above 65,535 reads 65,535.
TEST_F(SetupConversions, OldFormsOfLargeValues) {
    struct Row {
        double rate;
        uint32_t exposureNs, edrNs, ptFrames;
        uint16_t oldRate, oldExposure;
        int16_t oldEdr;
        uint16_t oldPt;
        uint32_t exposureUs;
    };
    const Row rows[] = {
        {65534.6, 70000000, 70000000, 70000, 65535, 65535, -1, 65535, 70000},
        {70000.0, 65535000, 65535999, 65535, 65535, 65535, -1, 65535, 65535},
        {1000.4, 990000, 40000000, 100, 1000, 990, -25536, 100, 990},   // 40,000 µs as an i16
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.rate);
        SetAt<double>(&ap_, kApFrameRate, r.rate);
        SetAt<uint32_t>(&ap_, kApExposure, r.exposureNs);
        SetAt<uint32_t>(&ap_, kApEdrExposure, r.edrNs);
        SetAt<uint32_t>(&ap_, kApPTFrames, r.ptFrames);
        ASSERT_EQ(QvfSetupFromParams(&setup_, &ap_), qv::kOk);
        EXPECT_EQ(S<uint16_t>(kSetupOldFrameRate), r.oldRate);
        EXPECT_EQ(S<uint16_t>(kSetupOldExposure), r.oldExposure);
        EXPECT_EQ(S<int16_t>(kSetupOldEdrExposure), r.oldEdr);
        EXPECT_EQ(S<uint16_t>(kSetupOldPTFrames), r.oldPt);
        EXPECT_EQ(S<uint32_t>(kSetupExposureUs), r.exposureUs);
        EXPECT_EQ(S<uint32_t>(kSetupExposureNs), r.exposureNs);
        EXPECT_EQ(S<double>(kSetupFrameRate), r.rate);
    }
}

// Written from parameters, the setup changes only where the field map and
// the fixed words say: every other byte keeps what it held.
TEST_F(SetupConversions, SetupFromParamsWritesOnlyTheMappedFields) {
    const std::pair<size_t, size_t> written[] = {
        {0, 8},       {17, 1},      {19, 121},    {140, 4},     {737, 4},     {741, 2},     {752, 4},
        {768, 12},    {780, 8},     {800, 8},     {808, 4},     {828, 24},    {888, 8},     {900, 8},
        {1048, 196},  {1556, 4},    {1568, 12},   {1588, 4104}, {5704, 4},    {5724, 4},    {6904, 64},
        {6984, 256},  {10400, 8},
    };
    std::memset(&setup_, 0xA5, sizeof setup_);
    SetAt<uint32_t>(&setup_, kSetupMemBpp, 12);
    SetAt<float>(&setup_, kSetupClipDivisor, 0.0f);
    SetAt<uint32_t>(&ap_, kApFrpSteps, 16);
    ASSERT_EQ(QvfSetupFromParams(&setup_, &ap_), qv::kOk);
    std::vector<bool> mapped(sizeof setup_, false);
    for (auto [at, n] : written)
        for (size_t i = at; i < at + n; ++i) mapped[i] = true;
    mapped[896] = mapped[897] = mapped[898] = mapped[899] = true;   // set by the test
    for (size_t i = 6900; i < 6904; ++i) mapped[i] = true;
    for (size_t i = 0; i < sizeof setup_; ++i)
        if (!mapped[i]) { ASSERT_EQ(setup_.bytes[i], 0xA5) << "byte " << i << " changed"; }
    // The fixed words.
    EXPECT_EQ(S<uint16_t>(kSetupMarker), 0x5453);
    EXPECT_EQ(S<uint16_t>(kSetupSizeField), 10416);
    EXPECT_EQ(S<uint32_t>(kSetupSoftwareVersion), 800u);
    EXPECT_EQ(S<int32_t>(kSetupTimeZone), -3600);
    EXPECT_EQ(S<float>(kSetupViewGainRed), 1.0f);
    EXPECT_EQ(S<float>(kSetupViewGainBlue), 1.0f);
    EXPECT_EQ(S<uint32_t>(kSetupWritten900), 0u);
    EXPECT_EQ(S<uint32_t>(kSetupWritten5724), 1u);
    EXPECT_EQ(S<uint32_t>(kSetupClipLevel), 4095u);
    EXPECT_EQ(S<uint32_t>(kSetupImWidthCopy), 1280u);
    EXPECT_EQ(S<uint16_t>(kSetupImHeight), 800u);
}

// The clip level in double, capped at the u32 maximum; a divisor that is not
// a finite number counts as 0.
TEST(ClipLevel, DivisorAndDepth) {
    struct Row {
        uint32_t bits;
        float divisor;
        uint32_t level;
    };
    const Row rows[] = {
        {12, 0.0f, 4095},
        {12, 2.0f, 2048},   // 4095 / 2 + 0.5
        {12, 0.5f, 8190},
        {12, std::numeric_limits<float>::quiet_NaN(), 4095},
        {12, std::numeric_limits<float>::infinity(), 4095},
        {12, 1e-30f, 0xFFFFFFFFu},
        {12, -1.0f, 0},
        {40, 0.0f, 0xFFFFFFFFu},
        {0xFFFFFFFFu, 1.0f, 0xFFFFFFFFu},
        {0, 0.0f, 0},
    };
    for (const Row& r : rows) EXPECT_EQ(ClipLevel(r.bits, r.divisor), r.level) << r.bits << " / " << r.divisor;
}

// The cine name ends inside its 256 bytes and the description inside its
// 4,096, whatever the parameters hold; the old description is its first 120
// bytes and a 0.
TEST_F(SetupConversions, TextsEndInsideTheirFields) {
    std::memset(reinterpret_cast<uint8_t*>(&ap_) + kApName, 'N', 256);
    std::memset(reinterpret_cast<uint8_t*>(&ap_) + kApDescription, 'D', 4096);
    ASSERT_EQ(QvfSetupFromParams(&setup_, &ap_), qv::kOk);
    EXPECT_EQ(strnlen(reinterpret_cast<const char*>(setup_.bytes + kSetupCineName), 256), 255u);
    EXPECT_EQ(strnlen(reinterpret_cast<const char*>(setup_.bytes + kSetupDescription), 4096), 4095u);
    EXPECT_EQ(setup_.bytes[kSetupOldDescription + 119], 'D');
    EXPECT_EQ(setup_.bytes[kSetupOldDescriptionEnd], 0);
    AcquiParams back{};
    std::memset(setup_.bytes + kSetupDescription, 'E', 4096);
    QvfParamsFromSetup(&back, &setup_);
    EXPECT_EQ(strnlen(reinterpret_cast<const char*>(reinterpret_cast<const uint8_t*>(&back) + kApDescription), 4096), 4095u);
}

// Synchronisation mode 2 snaps the setup's own rate, exact and whole alike,
// to whole hundreds, at least 100, before the parameters take it.
TEST_F(SetupConversions, SyncTwoSnapsTheSetupRate) {
    const std::pair<double, double> rows[] = {{1049.7, 1000.0}, {40.0, 100.0}, {1050.0, 1000.0}, {0.0, 100.0}};
    for (auto [rate, snapped] : rows) {
        SCOPED_TRACE(rate);
        setup_.bytes[kSetupSyncMode] = 2;
        SetAt<double>(&setup_, kSetupFrameRate, rate);
        SetAt<uint32_t>(&setup_, kSetupFrameRateInt, 7);
        AcquiParams ap{};
        ASSERT_EQ(QvfParamsFromSetup(&ap, &setup_), qv::kOk);
        EXPECT_EQ(S<double>(kSetupFrameRate), snapped);
        EXPECT_EQ(S<uint32_t>(kSetupFrameRateInt), static_cast<uint32_t>(snapped));
        EXPECT_EQ(GetAt<double>(&ap, kApFrameRate), snapped);
        EXPECT_EQ(GetAt<uint32_t>(&ap, kApSyncMode), 2u);
    }
    setup_.bytes[kSetupSyncMode] = 0;
    SetAt<double>(&setup_, kSetupFrameRate, 1049.7);
    AcquiParams ap{};
    QvfParamsFromSetup(&ap, &setup_);
    EXPECT_EQ(S<double>(kSetupFrameRate), 1049.7) << "other modes keep the rate";
    EXPECT_EQ(GetAt<uint32_t>(&ap, kApFrameRateInt), 1050u);
}

// A profile of 20 steps keeps its count but 16 entries each way; a count of
// 0 still brings back the first 4 entries.
TEST_F(SetupConversions, FrameRateProfileTables) {
    for (uint32_t i = 0; i < 16; ++i) {
        SetAt<uint32_t>(&ap_, kApFrpImgNr + 4 * i, 100 + i);
        SetAt<uint32_t>(&ap_, kApFrpRate + 4 * i, 200 + i);
        SetAt<uint32_t>(&ap_, kApFrpExp + 4 * i, 300 + i);
        SetAt<uint32_t>(&ap_, kApFrpTable4 + 4 * i, 400 + i);
    }
    SetAt<uint32_t>(&ap_, kApFrpSteps, 20);
    std::memset(&setup_, 0xEE, sizeof setup_);
    QvfSetupFromParams(&setup_, &ap_);
    EXPECT_EQ(S<uint32_t>(kSetupFrpSteps), 20u);
    EXPECT_EQ(S<uint32_t>(kSetupFrpRate + 4 * 15), 215u);
    EXPECT_EQ(S<uint32_t>(kSetupFrpTable4 + 4 * 15), 415u);
    EXPECT_EQ(S<uint32_t>(kSetupFrpExp + 4 * 16), 0xEEEEEEEEu) << "nothing past the 16 entries";

    SetAt<uint32_t>(&ap_, kApFrpSteps, 2);
    std::memset(&setup_, 0xEE, sizeof setup_);
    QvfSetupFromParams(&setup_, &ap_);
    EXPECT_EQ(S<uint32_t>(kSetupFrpImgNr + 4), 101u);
    EXPECT_EQ(S<uint32_t>(kSetupFrpImgNr + 8), 0xEEEEEEEEu) << "only the count's entries";

    AcquiParams back;
    std::memset(&back, 0xCC, sizeof back);
    SetAt<uint32_t>(&setup_, kSetupFrpSteps, 0);
    for (uint32_t i = 0; i < 16; ++i) SetAt<uint32_t>(&setup_, kSetupFrpRate + 4 * i, 500 + i);
    QvfParamsFromSetup(&back, &setup_);
    EXPECT_EQ(GetAt<uint32_t>(&back, kApFrpRate + 12), 503u);
    EXPECT_EQ(GetAt<uint32_t>(&back, kApFrpRate + 16), 0xCCCCCCCCu);
    SetAt<uint32_t>(&setup_, kSetupFrpSteps, 20);
    QvfParamsFromSetup(&back, &setup_);
    EXPECT_EQ(GetAt<uint32_t>(&back, kApFrpRate + 60), 515u);
    EXPECT_EQ(GetAt<uint32_t>(&back, kApFrpSteps), 20u);
}

// Back in the parameters: the depth at least 8, counts of 0 become 100, the
// first image from the post-trigger frames, no trigger time, unity gains.
TEST_F(SetupConversions, ParamsFromSetupFillsTheDerivedFields) {
    QvfSetupFromParams(&setup_, &ap_);
    SetAt<uint32_t>(&setup_, kSetupMemBpp, 0);
    AcquiParams back;
    std::memset(&back, 0, sizeof back);
    SetAt<uint32_t>(&back, kApTrigSeconds, 1234);
    ASSERT_EQ(QvfParamsFromSetup(&back, &setup_), qv::kOk);
    EXPECT_EQ(GetAt<uint32_t>(&back, kApBitDepth), 8u);
    EXPECT_EQ(GetAt<uint32_t>(&back, kApImCount), 100u);
    EXPECT_EQ(GetAt<uint32_t>(&back, kApRecordedCount), 100u);
    EXPECT_EQ(GetAt<int32_t>(&back, kApFirstIm), 0);   // 100 post-trigger frames - 100 images
    EXPECT_EQ(GetAt<uint32_t>(&back, kApTrigSeconds), 0u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(GetAt<uint32_t>(&back, kApRedGain + 4 * i), 1024u);
    SetAt<uint32_t>(&back, kApImCount, 5000);
    SetAt<uint32_t>(&setup_, kSetupMemBpp, 12);
    QvfParamsFromSetup(&back, &setup_);
    EXPECT_EQ(GetAt<uint32_t>(&back, kApImCount), 5000u) << "a real count stays";
    EXPECT_EQ(GetAt<int32_t>(&back, kApFirstIm), -4900);
    EXPECT_EQ(GetAt<uint32_t>(&back, kApBitDepth), 12u);
}

// Setup -> parameters -> setup is a fixed point: what one direction writes,
// the other reads back unchanged.
TEST_F(SetupConversions, RoundTripIsAFixedPoint) {
    SetAt<uint32_t>(&ap_, kApEdrExposure, 123000);
    SetAt<uint32_t>(&ap_, kApFrameDelay, 4000);
    SetAt<uint32_t>(&ap_, kApSyncMode, 1);
    SetAt<uint32_t>(&ap_, kApAutoExposure, 3);
    SetAt<uint32_t>(&ap_, kApAutoExpLevel, 38);
    SetAt<uint32_t>(&ap_, kApAutoExpRect + 8, 640);
    SetAt<uint32_t>(&ap_, kApFrpSteps, 3);
    SetAt<uint32_t>(&ap_, kApFrpRate, 2000);
    SetAt<uint32_t>(&ap_, kApDecimation, 2);
    SetAt<uint32_t>(&ap_, kApCfa, 3);
    SetAt<uint32_t>(&ap_, kApShutterOff, 1);
    SetAt<double>(&ap_, kApFrameRate, 1234.5);
    std::strcpy(reinterpret_cast<char*>(reinterpret_cast<uint8_t*>(&ap_) + kApDescription), "a description");
    std::strcpy(reinterpret_cast<char*>(reinterpret_cast<uint8_t*>(&ap_) + kApName), "a name");
    ASSERT_EQ(QvfSetupFromParams(&setup_, &ap_), qv::kOk);
    const ::Setup first = setup_;
    AcquiParams back{};
    ASSERT_EQ(QvfParamsFromSetup(&back, &setup_), qv::kOk);
    ASSERT_EQ(QvfSetupFromParams(&setup_, &back), qv::kOk);
    // The name goes one way only; everything else comes back as it was.
    for (size_t i = 0; i < sizeof setup_; ++i)
        if (i < kSetupCineName || i >= kSetupCineName + 256) { ASSERT_EQ(setup_.bytes[i], first.bytes[i]) << i; }
    EXPECT_EQ(GetAt<uint32_t>(&back, kApFrameRateInt), 1235u);
    EXPECT_EQ(GetAt<uint32_t>(&back, kApEdrExposure), 123000u);
}

TEST(SetupConversionsExports, MissingBlocks) {
    ::Setup s{};
    AcquiParams ap{};
    EXPECT_EQ(QvfSetupFromParams(nullptr, &ap), qv::kNullPointer);
    EXPECT_EQ(QvfSetupFromParams(&s, nullptr), qv::kNullPointer);
    EXPECT_EQ(QvfParamsFromSetup(nullptr, &s), qv::kNullPointer);
    EXPECT_EQ(QvfParamsFromSetup(&ap, nullptr), qv::kNullPointer);
    EXPECT_EQ(QvfInitBWLevels(0, nullptr, 12, 0), qv::kNullPointer);
    EXPECT_EQ(QvfInitBWLevels(0, &s, 12, 2), qv::kOk);
    EXPECT_EQ(GetAt<int32_t>(&s, kSetupBlackLevel), 64);
    EXPECT_EQ(GetAt<int32_t>(&s, kSetupWhiteLevel), 4064);
}

}  // namespace
