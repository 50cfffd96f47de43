// Flaws found in images for a cache: saturated pixels, pixels that stand out
// from their neighbours, the threshold preference (and its default), the
// camera's own list, and the search of a camera that calibrates itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imaging/calib_fixture.h"
#include "imaging/flaw_finding.h"
#include "qvcon/diag.h"
#include "transport/bit0_log_capture.h"

namespace {

using calib_test::Header;

std::unique_ptr<UnpackCache> NewCache() {
    auto c = std::make_unique<UnpackCache>();
    std::memset(c.get(), 0, sizeof(UnpackCache));
    return c;
}

std::vector<uint32_t> Indices(const UnpackCache& c) {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < c.FlawCount; ++i) out.push_back(c.FlawList[i] & 0xFFFFFF);
    return out;
}

TEST(FindFlaws, SaturatedPixels) {
    auto c = NewCache();
    // 8 bits, any mode: only pixels at 255; none gives an empty list.
    std::vector<uint8_t> px(20, 254);
    IH ih8 = Header(5, 4, 8, 256);
    for (uint32_t mode : {1u, 2u, 6u}) {
        qv::FindFlawsInImage(&ih8, px.data(), c.get(), mode, 0);
        EXPECT_EQ(c->FlawCount, 0u) << mode;
        EXPECT_EQ(c->FlawsFound, 1u);
    }
    px[3] = 255;
    px[17] = 255;
    qv::FindFlawsInImage(&ih8, px.data(), c.get(), 2, 0);
    EXPECT_EQ(Indices(*c), (std::vector<uint32_t>{3, 17}));
    // 12 bits: the mask is 0xFF0, so 4080 and above.
    std::vector<uint16_t> p16(20, 4079);
    p16[4] = 4080;
    p16[9] = 4095;
    IH ih12 = Header(5, 4, 16, 4096);
    qv::FindFlawsInImage(&ih12, p16.data(), c.get(), 1, 0);
    EXPECT_EQ(Indices(*c), (std::vector<uint32_t>{4, 9}));
}

TEST(FindFlaws, HotTestOnFlatNeighbours) {
    std::vector<uint16_t> p(9, 100);
    EXPECT_TRUE(qv::PassesHotTest(p.data(), 4, 1, 3, 0));
    p[4] = 101;
    EXPECT_FALSE(qv::PassesHotTest(p.data(), 4, 1, 3, 0));
    EXPECT_TRUE(qv::PassesHotTest(p.data(), 4, 1, 3, 1));
}

// A hot pass keeps the listed flaws (with new codes), adds no repeats, ends
// ascending, and never finds a pixel closer than d to the border.
TEST(FindFlaws, HotPassExtendsTheList) {
    const int w = 10, h = 8;
    std::vector<uint16_t> p(size_t(w) * h, 1000);
    p[0] = 3000;              // border: never hot
    p[3 * w + 4] = 3000;      // hot
    p[6 * w + 8] = 4095;      // saturated: not a hot pixel
    auto c = NewCache();
    c->FlawCount = 2;
    c->FlawList[0] = 0x0B000000u | (3 * w + 4);   // already listed, with a code
    c->FlawList[1] = 70;
    IH ih = Header(w, h, 16, 4096);
    qv::FindFlawsInImage(&ih, p.data(), c.get(), qv::kFindHot, 27);
    EXPECT_EQ(Indices(*c), (std::vector<uint32_t>{3 * w + 4, 70}));
    for (uint32_t i = 0; i < c->FlawCount; ++i) EXPECT_NE(c->FlawList[i] >> 24, 0u);
    // Neighbours two apart: pixels in the second row and column are not tested.
    p[1 * w + 1] = 3000;
    c->FlawCount = 0;
    qv::FindFlawsInImage(&ih, p.data(), c.get(), qv::kFindHot | qv::kFindFarNeighbours, 27);
    EXPECT_EQ(Indices(*c), (std::vector<uint32_t>{3 * w + 4}));
}

// The threshold preference: outside 1..255 nothing changes; missing, 27.
TEST(FindFlaws, ThresholdPreference) {
    const int w = 8, h = 6;
    std::vector<uint16_t> p(size_t(w) * h, 1000);
    p[2 * w + 3] = 1000 + 27 * 16 + 1;   // just over 27 x 16 from flat neighbours
    IH ih = Header(w, h, 16, 4096);
    auto c = NewCache();
    QvfSetRegistryVal(qv::kFlawThresholdValue, "0");
    c->FlawCount = 5;
    EXPECT_EQ(QvfFillFlawInfoCache2001(-1, &ih, 0, p.data(), c.get(), 0), 0);
    EXPECT_EQ(c->FlawCount, 5u);
    QvfSetRegistryVal(qv::kFlawThresholdValue, "300");
    EXPECT_EQ(QvfFillFlawInfoCache2001(-1, &ih, 0, p.data(), c.get(), 0), 0);
    EXPECT_EQ(c->FlawCount, 5u);
    QvfSetRegistryVal(qv::kFlawThresholdValue, "27");
    c->FlawCount = 0;
    EXPECT_EQ(QvfFillFlawInfoCache2001(-1, &ih, 0, p.data(), c.get(), 0), 0);
    EXPECT_EQ(Indices(*c), (std::vector<uint32_t>{2 * w + 3}));
    p[2 * w + 3] -= 2;   // 27 x 16 - 1 over: passes
    c->FlawCount = 0;
    QvfFillFlawInfoCache2001(-1, &ih, 0, p.data(), c.get(), 0);
    EXPECT_EQ(c->FlawCount, 0u);
    EXPECT_EQ(QvfFillFlawInfoCache(63, &ih, 0, p.data(), c.get()), -292);
    EXPECT_EQ(QvfFillFlawInfoCache(-1, &ih, 0, p.data(), nullptr), -200);
}

// A camera that does not calibrate itself hands over its window flaw list.
TEST(FindFlaws, CameraListIsCopied) {
    calib_test::MapsCamera cam(8, 42, 16, 8);
    cam.Gains()[3] = 65535;
    cam.Gains()[40] = 10;
    auto c = NewCache();
    std::vector<uint16_t> p(128, 500);
    IH ih = Header(16, 8, 16, 4096);
    ASSERT_EQ(QvfFillFlawInfoCache(8, &ih, 0, p.data(), c.get()), 0);
    EXPECT_EQ(Indices(*c), (std::vector<uint32_t>{3, 40}));
    EXPECT_EQ(c->FlawsFound, 1u);
    EXPECT_EQ(cam.Ha().word[kHaFlawCount], 2u);
}

// Catches a missing preference read as 0 (nothing found, or everything), or
// the default not shifted for the image's depth: a fresh registry has no
// "FlashFlawPixelThreshold", so 27 x 16 in a 12-bit image; text that is not a
// number counts as 0 and changes nothing.
TEST(HotPixels, MissingThresholdIs27) {
    const int w = 8, h = 6;
    IH ih = Header(w, h, 16, 4096);
    for (const int over : {1, 0}) {
        std::vector<uint16_t> p(size_t(w) * h, 1000);
        p[2 * w + 3] = static_cast<uint16_t>(1000 + 27 * 16 + over);
        auto c = NewCache();
        ASSERT_EQ(QvfFillFlawInfoCache2001(-1, &ih, 0, p.data(), c.get(), 0), 0);
        EXPECT_EQ(c->FlawCount, over ? 1u : 0u) << "27 x 16 + " << over << " above flat neighbours";
        EXPECT_EQ(c->FlawsFound, 1u);
    }
    QvfSetRegistryVal(qv::kFlawThresholdValue, "abc");
    std::vector<uint16_t> p(size_t(w) * h, 1000);
    p[2 * w + 3] = 4000;
    auto c = NewCache();
    c->FlawCount = 3;
    ASSERT_EQ(QvfFillFlawInfoCache2001(-1, &ih, 0, p.data(), c.get(), 0), 0);
    EXPECT_EQ(c->FlawCount, 3u);
    EXPECT_EQ(c->FlawsFound, 0u);
    // A camera number past the records: no search, the cache as it was.
    EXPECT_EQ(QvfFillFlawInfoCache2001(63, &ih, 0, p.data(), c.get(), 1), -292);
    EXPECT_EQ(c->FlawCount, 3u);
}

// Catches a hot pass that drops or keeps stale codes of the entries already
// listed, or logs the wrong counts: ten listed flaws keep their places with
// codes chosen anew, one hot pixel joins them, the log names F = 10.
TEST(HotPixels, HotPassKeepsTenListedFlawsAndLogsThem) {
    const int w = 40, h = 12;
    std::vector<uint16_t> p(size_t(w) * h, 1000);
    auto c = NewCache();
    std::vector<uint32_t> listed;
    for (int k = 0; k < 10; ++k) listed.push_back(static_cast<uint32_t>(5 * w + 3 + 3 * k));
    for (int k = 0; k < 10; ++k) c->FlawList[k] = 0xEE000000u | listed[k];
    c->FlawCount = 10;
    const uint32_t hot = 8 * w + 20;
    p[hot] = 3000;
    IH ih = Header(w, h, 16, 4096);
    std::string log;
    {
        LogCapture capture;
        qv::FindFlawsInImage(&ih, p.data(), c.get(), qv::kFindHot, 27);
        log = capture.Text();
    }
    std::vector<uint32_t> want = listed;
    want.push_back(hot);
    std::sort(want.begin(), want.end());
    ASSERT_EQ(Indices(*c), want);
    // Three apart in their row, away from the sides: each has eight good
    // neighbours, code 0x0B.
    for (uint32_t i = 0; i < 11; ++i) EXPECT_EQ(c->FlawList[i] >> 24, 0x0Bu) << "entry " << i;
    EXPECT_NE(log.find("FixedFlawCnt = 10, threshold = 27, AllFlawCount = 11"), std::string::npos) << log;
}

// Catches a camera that calibrates itself handed the (empty) window list
// instead of the flaws of the image, or its count not noted in HardAdj.
TEST(HotPixels, SelfCalibratingCameraSearchesTheImage) {
    calib_test::MapsCamera cam(8, 2001, 16, 8);
    ASSERT_TRUE(QvfCameraDoesCalibration(2001));
    std::vector<uint8_t> p(128, 100);
    p[9] = 255;
    p[100] = 255;
    IH ih = Header(16, 8, 8, 256);
    auto c = NewCache();
    ASSERT_EQ(QvfFillFlawInfoCache(8, &ih, 0, p.data(), c.get()), 0);
    EXPECT_EQ(Indices(*c), (std::vector<uint32_t>{9, 100}));
    EXPECT_EQ(c->FlawsFound, 1u);
    EXPECT_EQ(cam.Ha().word[kHaFlawCount], 2u);
}

}  // namespace
