// Column bars, binning crosstalk, the segment copy and absent heads, on
// images whose results are worked out by hand.
#include <gtest/gtest.h>

#include <vector>

#include "imaging/calib_fixture.h"
#include "imaging/sensor_corrections.h"

namespace {

using calib_test::Header;
using calib_test::MapsCamera;
constexpr uint32_t kCn = 7;

// Three groups of 48 columns over two rows; group 2 brighter than group 0
// by `step` a pixel: d = 96 x step, c = trunc(trunc(d x k / 256) / 96).
TEST(ColumnBars, StepsPickTheirCoefficient) {
    struct Case {
        int step;
        uint32_t rise, fall;
        int width;
        int expectedFirst;   // pixel 48 (first column of group 1) from 100
    };
    const Case cases[] = {
        {0, 256, 512, 144, 100},      // d = 0 takes word 228: c = 0
        {1, 256, 0, 144, 99},         // d = 96 takes word 227: c = 1
        {1, 0, 256, 144, 100},
        {-2, 0, 256, 144, 102},       // d = -192, falling: c = -2
        {10, 256, 256, 100, 100},     // two groups only: nothing changes
        {200, 256, 256, 144, 0},      // clamped at 0
    };
    for (const Case& c : cases) {
        MapsCamera cam(kCn, 42, 512, 4);
        cam.Ha().word[kHaBarRising] = c.rise;
        cam.Ha().word[kHaBarFalling] = c.fall;
        const int w = c.width, h = 3;   // odd height: the last row stays
        std::vector<uint8_t> px(size_t(w) * h, 100);
        for (int r = 0; r < h; ++r)
            for (int x = 96; x < std::min(w, 144); ++x) px[r * w + x] = static_cast<uint8_t>(std::clamp(100 + c.step, 0, 255));
        IH ih = Header(w, h, 8, 256);
        ASSERT_EQ(QvfCompensateZ9Bars(&ih, kCn, px.data()), 0);
        EXPECT_EQ(px[48], c.expectedFirst) << c.step << " width " << w;
        EXPECT_EQ(px[w + 71], c.expectedFirst) << "both rows of the pair";
        EXPECT_EQ(px[72], 100) << "only the first 24 columns of the group";
        if (w > 48) {
            EXPECT_EQ(px[2 * w + 48], 100) << "the last single row";
        }
    }
    EXPECT_EQ(QvfCompensateZ9Bars(nullptr, 63, nullptr), -292);
}

// Widths above 2,400 (more than 50 groups) are compensated in every group.
TEST(ColumnBars, WideImagesUseEveryGroup) {
    MapsCamera cam(kCn, 42, 4096, 2);
    cam.Ha().word[kHaBarRising] = 256;
    const int w = 48 * 60;
    std::vector<uint16_t> px(size_t(w) * 2, 1000);
    for (int r = 0; r < 2; ++r)
        for (int x = 48 * 59; x < w; ++x) px[r * w + x] = 1010;
    IH ih = Header(w, 2, 16, 4096);
    qv::CompensateBars(kCn, &ih, px.data());
    EXPECT_EQ(px[48 * 58], 990);   // group 58 against group 60 ... 59 against 57
}

TEST(BinningCrosstalk, InterleavedRowsOfABand) {
    // A flat image is unchanged.
    std::vector<uint8_t> flat(8 * 32, 100);
    IH ih = Header(8, 32, 8, 256);
    ASSERT_EQ(QvfW61_BinningXtalkCorrection(nullptr, flat.data(), &ih), 0);
    EXPECT_EQ(flat, std::vector<uint8_t>(8 * 32, 100));
    // Row 16 lies between rows 0 and 1 in the first sequence.
    std::vector<uint8_t> px(8 * 32 + 8 * 5, 100);   // and a last incomplete band
    for (int x = 0; x < 8; ++x) px[16 * 8 + x] = 228;
    IH tall = Header(8, 37, 8, 256);
    ASSERT_EQ(QvfW61_BinningXtalkCorrection("mode xtalk:128", px.data(), &tall), 0);
    EXPECT_EQ(px[16 * 8], 230);
    EXPECT_EQ(px[0], 99);
    EXPECT_EQ(px[1 * 8], 99);
    EXPECT_EQ(px[17 * 8], 100);
    // k = 0 leaves the image.
    std::vector<uint8_t> same = px;
    QvfW61_BinningXtalkCorrection("xtalk:0", same.data(), &tall);
    EXPECT_EQ(same, px);
}

TEST(Segments, CopyAndAbsentHeads) {
    // Version-6 frame 2w x 2h = 4 x 4 holding its segments; segment 1 is
    // the right half of the upper half: rows 2, 3, columns 2, 3.
    std::vector<uint8_t> frame(16);
    for (int i = 0; i < 16; ++i) frame[i] = static_cast<uint8_t>(i);
    const IH seg = Header(2, 2, 8, 256);
    qv::CopySegment(1, &seg, frame.data());
    EXPECT_EQ(std::vector<uint8_t>(frame.begin(), frame.begin() + 4), (std::vector<uint8_t>{10, 11, 14, 15}));

    // Version 62, head 2 absent: the lower left quarter comes back black.
    MapsCamera cam(kCn, 62, 8, 8);
    const uint32_t serials[4] = {1, 2, 0, 4};
    std::memcpy(CP[kCn].HeadSerial, serials, sizeof serials);
    std::vector<uint8_t> px(16, 9);
    const IH ih = Header(4, 4, 8, 256);
    qv::MaskAbsentHeads(kCn, &ih, 0, px.data());
    EXPECT_EQ(px, (std::vector<uint8_t>{0, 0, 9, 9, 0, 0, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}));
    std::vector<uint8_t> one(16, 9);
    qv::MaskAbsentHeads(kCn, &ih, QV_IMG_ONE_HEAD | (2u << QV_IMG_HEAD_SHIFT), one.data());
    EXPECT_EQ(one, std::vector<uint8_t>(16, 0));
}

}  // namespace
