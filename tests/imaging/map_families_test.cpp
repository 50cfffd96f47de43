// Window maps and sensor corrections of the camera families the common
// tests leave out: the per-quarter gain factors of four-head cameras, the
// merge back of a four-head camera's split window, the corrected full-scale
// minimum, the corner repair of each old head, and the segment copy, head
// mask, crosstalk and column bars on 16-bit images.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "imaging/calib_fixture.h"
#include "imaging/calib_maps.h"
#include "imaging/sensor_corrections.h"

namespace {

using calib_test::Header;
using calib_test::MapsCamera;
constexpr uint32_t kCn = 15;

void SetFactors(MapsCamera& cam, const float (&f)[4]) {
    for (int q = 0; q < 4; ++q) std::memcpy(&cam.Ha().word[kHaQuadrantGains + q], &f[q], sizeof f[q]);
}

// Catches a four-head camera scaled by one factor, or the quarters counted
// from the wrong end: the factor is word 174, + 2 in the first half of the
// rows in memory, + 1 in the right half of the columns. A single-sensor
// camera takes word 174 everywhere.
TEST(QuadrantGains, FourHeadCamerasScaleEachQuarter) {
    const float factors[4] = {1.0f, 2.0f, 0.5f, 1.25f};
    const uint32_t W = 32, H = 16;
    struct Probe {
        uint32_t row, col;
        uint16_t want;
    };
    {
        MapsCamera cam(kCn, 62, W, H);
        SetFactors(cam, factors);
        std::fill(cam.Gains().begin(), cam.Gains().end(), uint16_t{4000});
        cam.BuildMaps(Header(W, H, 8, 256));
        const Probe probes[] = {{0, 0, 2000}, {7, 15, 2000}, {0, 16, 5000}, {7, 31, 5000},
                                {8, 0, 4000}, {15, 15, 4000}, {8, 16, 8000}, {15, 31, 8000}};
        for (const Probe& p : probes)
            EXPECT_EQ(CP[kCn].pPixGainXfer[p.row * W + p.col], p.want) << "row " << p.row << " column " << p.col;
    }
    {
        MapsCamera cam(kCn, 42, W, H);
        const float single[4] = {1.5f, 2.0f, 0.5f, 1.25f};
        SetFactors(cam, single);
        std::fill(cam.Gains().begin(), cam.Gains().end(), uint16_t{4000});
        cam.BuildMaps(Header(W, H, 8, 256));
        for (uint32_t i = 0; i < W * H; ++i) ASSERT_EQ(CP[kCn].pPixGainXfer[i], 6000) << i;
    }
}

// Catches a four-head window of segment 4 or more cut or merged as one piece:
// its first h/2 rows come from y + r, the others from y + r + (H/2 - h/2),
// its left half of the columns from x + c, the right half from x + W/2 +
// (c - w/2). Sensor 64 x 32, window 32 x 16, origin (0, 4) for segment 4;
// segment 0 (one piece) lies at (0, 16).
TEST(QuadrantGains, SplitWindowOfAFourHeadCameraRoundTrips) {
    const uint32_t W = 64, H = 32, w = 32, h = 16;
    auto sensorIndex = [&](int32_t segment, uint32_t c, uint32_t r) -> uint32_t {
        if (segment == 0) return (16 + r) * W + c;
        const uint32_t sx = c < w / 2 ? c : W / 2 + (c - w / 2);
        const uint32_t sy = r < h / 2 ? 4 + r : 4 + r + (H / 2 - h / 2);
        return sy * W + sx;
    };
    for (const int32_t segment : {4, 0}) {
        MapsCamera cam(kCn, 62, W, H);
        for (uint32_t i = 0; i < W * H; ++i) {
            cam.SetOffset(i, 300 + i);   // u16 offsets of this version
            cam.Gains()[i] = static_cast<uint16_t>(1000 + i);
        }
        const IH ih = Header(w, h, 16, 4096);
        std::vector<int16_t> off(w * h);
        std::vector<uint16_t> gain(w * h);
        cam.Ha().word[kHaOffsetBits] = 12;
        qv::ClipOffGain(kCn, &ih, off.data(), gain.data(), segment);
        std::vector<bool> inside(W * H, false);
        for (uint32_t r = 0; r < h; ++r)
            for (uint32_t c = 0; c < w; ++c) {
                const uint32_t s = sensorIndex(segment, c, r);
                inside[s] = true;
                ASSERT_EQ(gain[r * w + c], 1000 + s) << "segment " << segment << " (" << c << ", " << r << ")";
                ASSERT_EQ(off[r * w + c], static_cast<int16_t>(300 + s)) << "segment " << segment;
                CP[kCn].pPixOffXfer[r * w + c] = static_cast<int16_t>(off[r * w + c] + 1);
                CP[kCn].pPixGainXfer[r * w + c] = static_cast<uint16_t>(gain[r * w + c] + 1);
            }
        qv::MergeOffsetWindow(kCn, &ih, segment);
        qv::MergeGainWindow(kCn, &ih, segment);
        for (uint32_t i = 0; i < W * H; ++i) {
            ASSERT_EQ(cam.Offset(i), inside[i] ? 301 + i : 300 + i) << "segment " << segment << " at " << i;
            ASSERT_EQ(cam.Gains()[i], inside[i] ? 1001 + i : 1000 + i) << "segment " << segment << " at " << i;
        }
    }
}

// Catches the minimum taken over bad pixels, an old head's offset byte of 255
// counted, or a result above the maximum: min(((max - offset) x gain) / u,
// max) over the good pixels, max when none is good.
TEST(FullScale, SmallestCorrectedFullScale) {
    {
        MapsCamera cam(kCn, 42, 4, 2);
        const uint32_t u = MapsCamera::GetUnityGainForTest(42);
        const IH ih = Header(4, 2, 8, 256);
        std::vector<int16_t> off = {10, 0, 200, 0, 0, 0, 0, 0};
        std::vector<uint16_t> gain(8, 65535);
        EXPECT_EQ(qv::CorrectedFullScaleMin(kCn, &ih, off.data(), gain.data()), 255u) << "no good pixel";
        gain[0] = static_cast<uint16_t>(u);       // (255 - 10) x u / u = 245
        gain[1] = static_cast<uint16_t>(2 * u);   // 510, at most 255
        EXPECT_EQ(qv::CorrectedFullScaleMin(kCn, &ih, off.data(), gain.data()), 245u);
        gain[2] = static_cast<uint16_t>(u / 2);   // (55 x u / 2) / u = 27
        EXPECT_EQ(qv::CorrectedFullScaleMin(kCn, &ih, off.data(), gain.data()), 27u);
    }
    {
        // An old head's own offset map: bytes, 255 marking a pixel to leave out.
        MapsCamera cam(kCn, 5, 4, 2);
        const IH ih = Header(4, 2, 8, 256);
        cam.SetOffset(0, 255);
        cam.SetOffset(1, 5);
        std::vector<uint16_t> gain(8, 65535);
        gain[0] = 1024;
        gain[1] = 1024;
        EXPECT_EQ(qv::CorrectedFullScaleMin(kCn, &ih, CP[kCn].pPixOffOrig, gain.data()), 250u);
    }
}

// Catches the corner repair run for versions without fixed corners, the
// left corners repaired on versions 4 and 6, or 16-bit images treated as
// bytes. Pixel value: row x 1000 + column.
TEST(PreRepairFamilies, EachOldHeadItsCorners) {
    const uint32_t w = 16, h = 6;
    for (const uint32_t ver : {4u, 5u, 6u, 42u})
        for (const uint16_t bits : {uint16_t{8}, uint16_t{16}}) {
            MapsCamera cam(kCn, ver, w, h);
            std::vector<uint16_t> px16(w * h);
            std::vector<uint8_t> px8(w * h);
            auto value = [&](uint32_t r, uint32_t c) { return bits == 16 ? r * 1000 + c : r * 16 + c; };
            for (uint32_t r = 0; r < h; ++r)
                for (uint32_t c = 0; c < w; ++c) {
                    px16[r * w + c] = static_cast<uint16_t>(value(r, c));
                    px8[r * w + c] = static_cast<uint8_t>(value(r, c));
                }
            IH ih = Header(w, h, bits, bits == 16 ? 65536 : 256);
            ASSERT_EQ(QvfPreRepairPixels(&ih, kCn, bits == 16 ? static_cast<void*>(px16.data()) : px8.data()), 0);
            const bool old = ver <= 6, all = ver == 5;
            for (uint32_t r = 0; r < h; ++r)
                for (uint32_t c = 0; c < w; ++c) {
                    uint32_t from = r;
                    const bool right = c >= w - 8, left = c < 8;
                    if (old && right && r >= h - 2) from = r - 2;
                    if (all && left && r >= h - 2) from = r - 2;
                    if (all && r < 2) from = r + 2;
                    const uint32_t got = bits == 16 ? px16[r * w + c] : px8[r * w + c];
                    ASSERT_EQ(got, value(from, c)) << "version " << ver << ", " << bits << "-bit, row " << r
                                                   << " column " << c;
                }
        }
    // Fewer than eight columns or four rows: nothing to repair from.
    for (const auto& [tw, th] : {std::pair{7, 6}, std::pair{16, 3}}) {
        MapsCamera cam(kCn, 5, 16, 8);
        std::vector<uint8_t> px(size_t(tw) * th);
        for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i);
        const std::vector<uint8_t> before = px;
        IH ih = Header(tw, th, 8, 256);
        ASSERT_EQ(QvfPreRepairPixels(&ih, kCn, px.data()), 0);
        EXPECT_EQ(px, before) << tw << " x " << th;
    }
}

// Catches a segment copied from the wrong quarter of the frame or 16-bit
// frames copied as bytes: segment s of a 2w x 2h frame starts at 2wh for 0,
// 2wh + w for 1, 0 for 2 and w for 3, its rows 2w apart.
TEST(SegmentsAndHeads, EverySegmentAtBothDepths) {
    const int32_t w = 3, h = 2;
    const std::vector<std::vector<uint32_t>> want = {
        {12, 13, 14, 18, 19, 20}, {15, 16, 17, 21, 22, 23}, {0, 1, 2, 6, 7, 8}, {3, 4, 5, 9, 10, 11}};
    for (int32_t s = 0; s < 4; ++s) {
        std::vector<uint8_t> f8(24);
        std::vector<uint16_t> f16(24);
        for (uint32_t i = 0; i < 24; ++i) {
            f8[i] = static_cast<uint8_t>(i);
            f16[i] = static_cast<uint16_t>(1000 * i + 7);
        }
        const IH ih8 = Header(w, h, 8, 256), ih16 = Header(w, h, 16, 65536);
        qv::CopySegment(s, &ih8, f8.data());
        qv::CopySegment(s, &ih16, f16.data());
        for (size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(f8[i], want[s][i]) << "segment " << s << " pixel " << i;
            EXPECT_EQ(f16[i], 1000 * want[s][i] + 7) << "segment " << s << " pixel " << i;
        }
    }
}

// Catches a head blanked in the wrong quarter, or 16-bit images blanked by
// bytes: heads 0 and 1 are the upper half of the picture (the later rows in
// memory), 0 and 2 the left half. With one head asked for, only an absent
// head blanks (the whole image).
TEST(SegmentsAndHeads, EachAbsentHeadAtBothDepths) {
    const int32_t w = 4, h = 4;
    for (int head = 0; head < 4; ++head) {
        MapsCamera cam(kCn, 62, 8, 8);
        for (int i = 0; i < 4; ++i) CP[kCn].HeadSerial[i] = i == head ? 0 : 100 + i;
        std::vector<uint8_t> p8(16, 9);
        std::vector<uint16_t> p16(16, 900);
        const IH ih8 = Header(w, h, 8, 256), ih16 = Header(w, h, 16, 4096);
        qv::MaskAbsentHeads(kCn, &ih8, 0, p8.data());
        qv::MaskAbsentHeads(kCn, &ih16, 0, p16.data());
        for (int m = 0; m < h; ++m)
            for (int c = 0; c < w; ++c) {
                const int quarter = (m >= h / 2 ? 0 : 2) + (c >= w / 2 ? 1 : 0);
                const bool black = quarter == head;
                EXPECT_EQ(p8[m * w + c], black ? 0 : 9) << "head " << head << " row " << m << " column " << c;
                EXPECT_EQ(p16[m * w + c], black ? 0 : 900) << "head " << head << " row " << m << " column " << c;
            }
        for (int asked = 0; asked < 4; ++asked) {
            std::vector<uint16_t> one(16, 900);
            qv::MaskAbsentHeads(kCn, &ih16, QV_IMG_ONE_HEAD | (static_cast<uint32_t>(asked) << QV_IMG_HEAD_SHIFT),
                                one.data());
            EXPECT_EQ(one, std::vector<uint16_t>(16, asked == head ? 0 : 900)) << "head " << head << " asked "
                                                                                << asked;
        }
    }
}

// Catches 16-bit crosstalk clamped to 8 bits or to the format's largest
// value instead of the header's white level, a negative result written, or
// the last incomplete band changed. Rows 0, 16, 1 follow each other in the
// first sequence of a band.
TEST(SixteenBitCorrections, CrosstalkClampsAtTheWhiteLevel) {
    const int32_t w = 4, h = 37;
    auto run = [&](int32_t white, uint16_t background, uint16_t bright) {
        std::vector<uint16_t> px(size_t(w) * h, background);
        for (int32_t x = 0; x < w; ++x) {
            px[16 * w + x] = bright;
            px[34 * w + x] = bright;   // in the incomplete band: stays
        }
        IH ih = Header(w, h, 16, 4096);
        ih.WhiteLevel = white;
        EXPECT_EQ(QvfW61_BinningXtalkCorrection("xtalk:128", px.data(), &ih), 0);
        return px;
    };
    // 4095 - (3000 + 3000 - 8190) / 128 = 4112: above the white level.
    std::vector<uint16_t> px = run(0, 3000, 4095);
    EXPECT_EQ(px[16 * w], 4095) << "white level of the format (4,095 without one of its own)";
    EXPECT_EQ(px[0], 3000 - (3000 + 4095 - 6000) / 128);
    EXPECT_EQ(px[1 * w], 3000 - (4095 + 3000 - 6000) / 128);
    EXPECT_EQ(px[34 * w], 4095);
    EXPECT_EQ(px[33 * w], 3000);
    px = run(4000, 3000, 3990);   // 3990 - (6000 - 7980) / 128 = 4005 > 4000
    EXPECT_EQ(px[16 * w], 4000);
    // 0 - (0 + 4095 - 0) / 128 < 0: the pixel keeps its value.
    px = run(0, 0, 4095);
    EXPECT_EQ(px[0], 0);
    EXPECT_EQ(px[1 * w], 0);
}

// Catches the coefficient read from the wrong place of the text: 128 unless
// the text holds "xtalk:", then the number after it (not a number: 0, no
// change). Row 16 of 228 between rows of 100 becomes 228 + 256 / k.
TEST(BinningCrosstalk, CoefficientFromTheText) {
    struct Case {
        const char* text;
        int32_t row16;
    };
    const Case cases[] = {{"binning 2x2", 230}, {"gain 3 xtalk:64", 232}, {"xtalk:256 more", 229}, {"xtalk:abc", 228}};
    for (const Case& c : cases) {
        std::vector<uint8_t> px(8 * 32, 100);
        for (int x = 0; x < 8; ++x) px[16 * 8 + x] = 228;
        IH ih = Header(8, 32, 8, 256);
        ASSERT_EQ(QvfW61_BinningXtalkCorrection(c.text, px.data(), &ih), 0);
        EXPECT_EQ(px[16 * 8 + 3], c.row16) << c.text;
    }
}

// Catches the 16-bit bar clamp at 255 or at 65,535 instead of the image's
// largest value, and the 8-bit one missing at the top: a falling step of
// 1,000 (8-bit: 200) lifts the first 24 columns of group 1 past the top.
TEST(SixteenBitCorrections, ColumnBarsClampAtTheTop) {
    MapsCamera cam(kCn, 42, 512, 4);
    cam.Ha().word[kHaBarRising] = 256;
    cam.Ha().word[kHaBarFalling] = 256;
    const int32_t w = 144, h = 2;
    std::vector<uint16_t> p16(size_t(w) * h, 4090);
    std::vector<uint8_t> p8(size_t(w) * h, 250);
    for (int r = 0; r < h; ++r)
        for (int x = 96; x < w; ++x) {
            p16[r * w + x] = 3090;
            p8[r * w + x] = 50;
        }
    IH ih16 = Header(w, h, 16, 4096), ih8 = Header(w, h, 8, 256);
    ASSERT_EQ(QvfCompensateZ9Bars(&ih16, kCn, p16.data()), 0);
    ASSERT_EQ(QvfCompensateZ9Bars(&ih8, kCn, p8.data()), 0);
    for (int r = 0; r < h; ++r) {
        EXPECT_EQ(p16[r * w + 48], 4095);
        EXPECT_EQ(p16[r * w + 71], 4095);
        EXPECT_EQ(p16[r * w + 72], 4090);
        EXPECT_EQ(p8[r * w + 48], 255);
        EXPECT_EQ(p8[r * w + 72], 250);
    }
}

}  // namespace
