// Window maps: where the window lies in the sensor by version family, the
// scaling of offsets and gains, the correction's clamps, the rebuild key,
// the merge back in both layouts, and images the maps cannot hold.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imaging/calib_fixture.h"
#include "imaging/calib_maps.h"
#include "imaging/flaw_list.h"

namespace {

using calib_test::Header;
using calib_test::MapsCamera;
constexpr uint32_t kCn = 6;

struct OriginCase {
    uint32_t ver;
    uint32_t W, H, xinc;
    int32_t w, h, segment;
    int32_t x, y;
};

// One row per family of the placement table (W x H sensor, w x h image).
TEST(ImageOrigin, OneRowPerVersionFamily) {
    const OriginCase cases[] = {
        {4, 640, 480, 0, 320, 240, -1, 0, 0},
        {6, 640, 480, 0, 320, 240, -1, 160, 0},
        {42, 800, 600, 0, 330, 100, -1, 240, 250},      // ((50 - 20) >> 1) x 16, then + 0
        {42, 800, 600, 16, 330, 100, -1, 227, 250},     // w' = 336: ((50 - 21) >> 1) x 16 + (336 - 330) / 2
        {9, 1920, 1080, 0, 500, 80, -1, 672, 500},      // ((20 - 5) >> 1) x 96
        {52, 1920, 1080, 0, 500, 80, -1, 768, 500},     // ((20 - 5 + 1) >> 1) x 96
        {73, 1280, 1024, 0, 600, 24, -1, 352, 500},     // ((40 - 18) & ~1) x 16
        {62, 1280, 1024, 0, 320, 200, 0, 160, 668},     // X = ((40 - 20) / 2) x 16; (512 - 200) / 2 + 512
        {62, 1280, 1024, 0, 320, 200, 3, 800, 156},
        {62, 1280, 1024, 0, 320, 200, -1, 240, 206},    // (((40 - 10) / 2) x 16, (512 - 100) / 2)
        {1234, 1000, 500, 0, 400, 100, -1, 300, 200},   // every other version: centred
        {42, 800, 600, 0, 900, 100, -1, 0, 250},        // wider than the sensor: x = 0
        // The rounding of w to the column increment applied to the versions
        // that take none (4-6) or not added for those that do, segments of a
        // four-head camera swapped, or a y outside the sensor kept.
        {5, 640, 480, 16, 330, 240, -1, 155, 120},      // version 5 centred, no rounding
        {6, 640, 480, 16, 330, 240, -1, 155, 0},        // version 6 centred columns, no rounding
        {51, 800, 600, 16, 330, 100, -1, 235, 250},     // version 51 centred, x not moved
        {1234, 800, 600, 16, 330, 100, -1, 238, 250},   // other centred, x moved by (336 - 330) / 2
        {7001, 800, 600, 16, 330, 100, -1, 227, 250},   // sixteen-column row above 650
        {101, 1920, 1080, 16, 500, 80, -1, 678, 500},   // ninety-six-column row, w' = 512
        {62, 1280, 1024, 0, 320, 200, 1, 800, 668},     // version 62 segment 1
        {62, 1280, 1024, 0, 320, 200, 2, 160, 156},     // version 62 segment 2
        {62, 1280, 1024, 0, 320, 200, 4, 240, 206},     // version 62 segment 4
        {62, 1280, 1024, 16, 330, 200, 0, 160, 668},    // version 62: x from the unrounded width
        {42, 800, 600, 0, 320, 700, -1, 240, 0},        // taller than the sensor: y = 0
    };
    for (const OriginCase& c : cases) {
        MapsCamera cam(kCn, c.ver, c.W, c.H);
        CP[kCn].Caps.xinc_cam = c.xinc;
        const IH ih = Header(c.w, c.h, 8, 256);
        int32_t origin[2] = {-1, -1};
        qv::GetImageOrigin(kCn, &ih, origin, c.segment);
        EXPECT_EQ(origin[0], c.x) << "row " << &c - cases << " version " << c.ver << " segment " << c.segment;
        EXPECT_EQ(origin[1], c.y) << "row " << &c - cases << " version " << c.ver << " segment " << c.segment;
    }
}

// Unit and factor scaling: a bad pixel stays marked, 1.0 x 1.0 keeps a gain,
// and a unit outside 4,096..1,048,576 counts as 1.0.
TEST(WindowMaps, GainsScaleByUnitAndFactor) {
    struct Case {
        uint32_t unit;
        float factor;
        uint16_t gain, expected;
    };
    const Case cases[] = {
        {65536, 1.0f, 16384, 16384}, {65536, 2.0f, 65535, 65535}, {32768, 1.0f, 8192, 4096},
        {4096, 1.0f, 16384, 1024},   {4095, 1.0f, 16384, 16384},  {1048576, 1.0f, 100, 1600},
        {1048577, 1.0f, 100, 100},   {65536, 1.5f, 8191, 12287},  {65536, 100.0f, 8000, 65535},
    };
    for (const Case& c : cases) {
        MapsCamera cam(kCn, 42, 16, 8);
        cam.Ha().word[kHaGainUnit] = c.unit;
        std::memcpy(&cam.Ha().word[kHaQuadrantGains], &c.factor, sizeof c.factor);
        std::fill(cam.Gains().begin(), cam.Gains().end(), c.gain);
        cam.BuildMaps(Header(16, 8, 8, 256));
        EXPECT_EQ(CP[kCn].pPixGainXfer[0], c.expected) << c.unit << " x " << c.factor << " on " << c.gain;
    }
}

// Offsets stored at one depth serve images of another; a stored depth that
// says nothing (0 or 40) counts as the image's own.
TEST(WindowMaps, OffsetsFollowTheImageDepth) {
    struct Case {
        uint32_t storedBits;
        uint16_t bits;
        uint32_t levels, offset;
        int16_t expected;
    };
    const Case cases[] = {
        {8, 16, 4096, 10, 160},    // 10 x 4096 / 256
        {12, 8, 256, 160, 10},
        {0, 16, 4096, 100, 100},
        {40, 16, 4096, 100, 100},
        {8, 16, 65536, 255, 32767},   // 65,280 saturates in the signed window map
    };
    for (const Case& c : cases) {
        MapsCamera cam(kCn, 42, 16, 8, c.storedBits);
        for (uint64_t i = 0; i < 128; ++i) cam.SetOffset(i, c.offset);
        cam.BuildMaps(Header(16, 8, c.bits, c.levels));
        EXPECT_EQ(CP[kCn].pPixOffXfer[5], c.expected) << c.storedBits << " -> " << c.bits;
    }
}

TEST(WindowMaps, CorrectionClampsAtBothEnds) {
    MapsCamera cam(kCn, 42, 4, 2);
    IH ih = Header(4, 2, 16, 65536);
    cam.BuildMaps(ih);
    // offset 0, gain 40,000 on 65,535: clamped to M, not wrapped to 0.
    int16_t* o = CP[kCn].pPixOffXfer;
    uint16_t* g = CP[kCn].pPixGainXfer;
    o[0] = 0, g[0] = 40000;
    o[1] = 100, g[1] = 8192;   // darker than its offset
    o[2] = -50, g[2] = 8192;
    std::vector<uint16_t> px = {65535, 99, 10, 7, 7, 7, 7, 7};
    qv::ApplyOffGain(kCn, &ih, px.data());
    EXPECT_EQ(px[0], 65535);
    EXPECT_EQ(px[1], 0);
    EXPECT_EQ(px[2], 60);
    std::vector<uint8_t> b = {250, 0, 0, 0, 0, 0, 0, 0};
    IH ih8 = Header(4, 2, 8, 256);
    cam.BuildMaps(ih8);
    CP[kCn].pPixGainXfer[0] = 16384;
    qv::ApplyOffGain(kCn, &ih8, b.data());
    EXPECT_EQ(b[0], 255);
}

// The maps are rebuilt when width, height, depth or levels change; only
// then.
TEST(WindowMaps, KeyFollowsTheHeader) {
    MapsCamera cam(kCn, 42, 16, 8);
    IH ih = Header(16, 8, 16, 4096);
    EXPECT_TRUE(qv::CalibKeyDiffers(kCn, &ih));
    qv::StoreCalibKey(kCn, &ih);
    EXPECT_FALSE(qv::CalibKeyDiffers(kCn, &ih));
    IH levels = ih;
    levels.biClrImportant = 1024;
    EXPECT_TRUE(qv::CalibKeyDiffers(kCn, &levels));
    qv::InvalidateCalibCache(kCn);
    EXPECT_TRUE(qv::CalibKeyDiffers(kCn, &ih));
}

// Clip then merge gives the full-frame maps back inside the window and
// leaves them alone outside, in the plain and in the two-halves layout.
TEST(WindowMaps, ClipAndMergeRoundTrip) {
    for (const uint32_t ver : {42u, 6u}) {
        MapsCamera cam(kCn, ver, 64, 32);
        const uint64_t n = 64 * 32;
        for (uint64_t i = 0; i < n; ++i) {
            cam.SetOffset(i, (i * 7) & 0x7F);
            cam.Gains()[i] = static_cast<uint16_t>(1000 + i);
        }
        const IH ih = Header(32, 16, 8, 256);
        std::vector<int16_t> off(32 * 16);
        std::vector<uint16_t> gain(32 * 16);
        qv::ClipOffGain(kCn, &ih, off.data(), gain.data(), -1);
        // The window's pixel (c, r) is the sensor pixel the placement names.
        for (uint32_t r = 0; r < 16; ++r)
            for (uint32_t c = 0; c < 32; ++c) {
                const int64_t s = qv::SensorIndex(kCn, &ih, -1, c, r);
                ASSERT_GE(s, 0);
                ASSERT_EQ(gain[r * 32 + c], 1000 + s) << ver;
            }
        // Changed window maps go back where they came from.
        for (size_t i = 0; i < off.size(); ++i) {
            CP[kCn].pPixOffXfer[i] = static_cast<int16_t>(off[i] + 1);
            CP[kCn].pPixGainXfer[i] = static_cast<uint16_t>(gain[i] + 1);
        }
        qv::MergeOffsetWindow(kCn, &ih, -1);
        qv::MergeGainWindow(kCn, &ih, -1);
        std::vector<bool> inside(n, false);
        for (uint32_t r = 0; r < 16; ++r)
            for (uint32_t c = 0; c < 32; ++c) inside[qv::SensorIndex(kCn, &ih, -1, c, r)] = true;
        for (uint64_t i = 0; i < n; ++i) {
            const uint32_t o = (i * 7) & 0x7F;
            EXPECT_EQ(cam.Offset(i), inside[i] ? o + 1 : o) << ver << " at " << i;
            EXPECT_EQ(cam.Gains()[i], inside[i] ? 1001 + i : 1000 + i) << ver << " at " << i;
        }
    }
}

// A record whose maps hold less than the model's sensor (a map read from a
// smaller file, a camera reporting another size) is read and merged only as
// far as its buffers go; the places beyond stay uncorrected (ASan).
TEST(WindowMaps, MapsShorterThanTheSensorAreNeverOverrun) {
    MapsCamera cam(kCn, 42, 64, 32);
    const uint64_t n = 64 * 32, kept = n / 2;
    std::vector<uint8_t> offsets(kept * 2, 0);
    std::vector<uint16_t> gains(kept, 1000);
    CameraRecord& r = CP[kCn];
    r.pPixOffOrig = offsets.data();
    r.PixOffOrigBytes = offsets.size();
    r.pPixGainOrig = gains.data();
    r.PixGainOrigBytes = gains.size() * 2;
    const IH ih = Header(64, 32, 8, 256);
    std::vector<int16_t> off(n, -1);
    std::vector<uint16_t> gain(n, 0);
    qv::ClipOffGain(kCn, &ih, off.data(), gain.data(), -1);
    const uint16_t unity = gain[n - 1];
    uint64_t fromMap = 0;
    for (uint32_t row = 0; row < 32; ++row)
        for (uint32_t c = 0; c < 64; ++c) {
            const int64_t at = qv::SensorIndex(kCn, &ih, -1, c, row);
            const uint64_t i = uint64_t{row} * 64 + c;
            if (at >= 0 && static_cast<uint64_t>(at) < kept) {
                EXPECT_EQ(gain[i], 1000u);
                ++fromMap;
            } else {
                EXPECT_EQ(gain[i], unity);
                EXPECT_EQ(off[i], 0);
            }
        }
    EXPECT_EQ(fromMap, kept);
    for (uint64_t i = 0; i < n; ++i) {
        r.pPixOffXfer[i] = 5;
        r.pPixGainXfer[i] = 2000;
    }
    qv::MergeOffsetWindow(kCn, &ih, -1);
    qv::MergeGainWindow(kCn, &ih, -1);
    EXPECT_EQ(gains, std::vector<uint16_t>(kept, 2000));
}

// A four-head FireWire camera tells which heads are there by the bad gains
// of each quarter of its map; a map shorter than the sensor is counted only
// as far as it goes (ASan), and the quarters it does not reach count as there.
TEST(WindowMaps, HeadCountOfAShortGainMapStaysInsideIt) {
    MapsCamera cam(kCn, 6, 64, 32);
    const uint64_t kept = 64 * 32 / 2;
    std::vector<uint8_t> offsets(kept, 0);
    std::vector<uint16_t> gains(kept, 65535);   // the lower quarters all bad
    CameraRecord& r = CP[kCn];
    r.pPixOffOrig = offsets.data();
    r.PixOffOrigBytes = offsets.size();
    r.pPixGainOrig = gains.data();
    r.PixGainOrigBytes = gains.size() * 2;
    bool present[4] = {};
    qv::HeadsPresent(kCn, -1, present);
    EXPECT_TRUE(present[0] && present[1]) << "upper quarters beyond the map";
    EXPECT_FALSE(present[2] || present[3]) << "lower quarters all bad";
    const IH ih = Header(64, 32, 8, 256);
    cam.BuildMaps(ih);
}

// An image larger than the sensor is not corrected: nothing is read or
// written past the maps (ASan), the pixels stay, the call says 114.
TEST(WindowMaps, ImageLargerThanTheSensorIsLeftAlone) {
    MapsCamera cam(kCn, 42, 16, 8);
    IH ih = Header(32, 8, 8, 256);
    std::vector<uint8_t> px(32 * 8, 77);
    EXPECT_EQ(QvfCalibrateImage(&ih, kCn, px.data()), 114);
    EXPECT_EQ(px, std::vector<uint8_t>(32 * 8, 77));
    EXPECT_EQ(QvfCalibrateImage(&ih, 63, px.data()), -292);
    // Wider but not larger: pixels outside the sensor get offset 0 and unity.
    IH wide = Header(20, 4, 8, 256);
    std::vector<uint8_t> w(20 * 4, 50);
    EXPECT_EQ(QvfCalibrateImage(&wide, kCn, w.data()), 0);
    EXPECT_EQ(w, std::vector<uint8_t>(20 * 4, 50));
}

// Versions 4-6 repair their fixed corners; tiny images are left alone.
TEST(PreRepair, CornersOfTheOldestHeads) {
    MapsCamera cam(kCn, 5, 16, 8);
    std::vector<uint8_t> px(16 * 6);
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i / 16);   // pixel = its row
    IH ih = Header(16, 6, 8, 256);
    ASSERT_EQ(QvfPreRepairPixels(&ih, kCn, px.data()), 0);
    EXPECT_EQ(px[5 * 16 + 15], 3);   // row h-1 from h-3
    EXPECT_EQ(px[4 * 16 + 0], 2);    // row h-2 from h-4
    EXPECT_EQ(px[0 * 16 + 0], 2);    // row 0 from row 2
    EXPECT_EQ(px[1 * 16 + 15], 3);
    EXPECT_EQ(px[5 * 16 + 8], 3);
    EXPECT_EQ(px[5 * 16 + 7], 3);    // the left corner: first 8 pixels
    EXPECT_EQ(px[2 * 16 + 9], 2);    // the middle rows stay
    IH tiny = Header(7, 3, 8, 256);
    std::vector<uint8_t> t(21, 1);
    EXPECT_EQ(QvfPreRepairPixels(&tiny, kCn, t.data()), 0);
    EXPECT_EQ(QvfPreRepairPixels(&tiny, 70, t.data()), -292);
}

}  // namespace
