// Flaw lists and repair beyond the common paths: the gain and offset bounds
// that make a map entry a flaw, the heads a four-head camera has, the repair
// modes the debug keys choose, the flaw overlay, and CFA-1 codes on 16-bit
// images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/library_state.h"
#include "imaging/calib_fixture.h"
#include "imaging/flaw_list.h"
#include "imaging/pixel_repair.h"
#include "platform/dialog.h"
#include "qvcon/diag.h"

namespace {

using calib_test::Header;
using calib_test::MapsCamera;
constexpr uint32_t kCn = 14;

std::vector<uint32_t> ListedIndices() {
    std::vector<uint32_t> out;
    const auto* list = static_cast<const uint32_t*>(CP[kCn].FlawList);
    for (uint32_t i = 0; i < CP[kCn].FlawCount; ++i) out.push_back(list[i] & 0xFFFFFF);
    return out;
}

// Catches bounds that are off by one, the unity gain of the wrong camera
// family, or the offset limit of the wrong depth: pixel 0 lies just below the
// low gain bound, 1 on it, 2 on the high bound, 3 just above it; pixel 4 has
// the largest offset allowed, pixel 5 one more.
TEST(FlawBounds, GainAndOffsetLimitsByFamilyAndDepth) {
    struct Case {
        const char* name;
        uint32_t ver;
        uint16_t bits;
        uint32_t levels;
        uint32_t gLow, gHigh, offsetLimit;
    };
    const uint32_t u42 = MapsCamera::GetUnityGainForTest(42);
    const Case cases[] = {
        // u x 0.25 and u x 4 - 1 (at most 65,534); 85 for 8-bit images.
        {"8-bit, unity gain of the camera", 42, 8, 256, u42 / 4, std::min(u42 * 4 - 1, 65534u), 85},
        // 16-bit images: the largest pixel value / 3.
        {"12-bit image", 42, 16, 4096, u42 / 4, std::min(u42 * 4 - 1, 65534u), 4095 / 3},
        // The oldest heads: fixed 256 and 3,072.
        {"oldest head", 5, 8, 256, 256, 3072, 85},
    };
    for (const Case& c : cases) {
        const uint32_t bits = c.bits == 8 ? 8 : 12;
        MapsCamera cam(kCn, c.ver, 16, 8, bits);   // offsets stored at the image's depth: read as they stand
        const uint16_t fine = static_cast<uint16_t>((c.gLow + c.gHigh) / 2);
        std::fill(cam.Gains().begin(), cam.Gains().end(), fine);
        cam.Gains()[0] = static_cast<uint16_t>(c.gLow - 1);
        cam.Gains()[1] = static_cast<uint16_t>(c.gLow);
        cam.Gains()[2] = static_cast<uint16_t>(c.gHigh);
        cam.Gains()[3] = static_cast<uint16_t>(c.gHigh + 1);
        cam.SetOffset(4, c.offsetLimit);
        cam.SetOffset(5, c.offsetLimit + 1);
        cam.BuildMaps(Header(16, 8, c.bits, c.levels));
        EXPECT_EQ(ListedIndices(), (std::vector<uint32_t>{0, 3, 5})) << c.name;
        EXPECT_EQ(cam.Ha().word[kHaFlawCount], 3u) << c.name;
    }
}

// Catches flaws of an absent head listed (and repaired from the black
// quarter), the quarters counted from the wrong end of the rows, or a
// four-head camera on FireWire not marking its absent heads' flaws with
// offset 255. Flaws at memory rows 2 and 12 (lower and upper half of the
// picture), columns 2 and 20 (left and right half): one in each quarter.
TEST(FlawBounds, FlawsOfAbsentHeadsAreNotListed) {
    const uint32_t W = 32, H = 16;
    const uint32_t lowerLeft = 2 * W + 2, lowerRight = 2 * W + 20, upperLeft = 12 * W + 2, upperRight = 12 * W + 20;
    {
        // Version 62: the head serials say which heads are there; head 1
        // (upper right) is absent.
        MapsCamera cam(kCn, 62, W, H);
        const uint32_t serials[4] = {11, 0, 13, 14};
        std::memcpy(CP[kCn].HeadSerial, serials, sizeof serials);
        for (uint32_t a : {lowerLeft, lowerRight, upperLeft, upperRight}) cam.Gains()[a] = 65535;
        cam.BuildMaps(Header(W, H, 8, 256));
        EXPECT_EQ(ListedIndices(), (std::vector<uint32_t>{lowerLeft, lowerRight, upperLeft}));
        // One head asked for: every flag set. Segment 2 of a picture as tall
        // as the sensor starts at (0, 0) as well, so the four flaws are there.
        cam.BuildMaps(Header(W, H, 8, 256), 2);
        EXPECT_EQ(ListedIndices(), (std::vector<uint32_t>{lowerLeft, lowerRight, upperLeft, upperRight}));
    }
    {
        // A multi-head host whose heads are four-head cameras: the head's
        // model decides, so its serials do as well (head 3, lower right, absent).
        MapsCamera cam(kCn, 39, W, H);
        CP[kCn].HeadCamVer = 62;
        const uint32_t serials[4] = {11, 12, 13, 0};
        std::memcpy(CP[kCn].HeadSerial, serials, sizeof serials);
        for (uint32_t a : {lowerLeft, lowerRight, upperLeft, upperRight}) cam.Gains()[a] = 65535;
        cam.BuildMaps(Header(W, H, 8, 256));
        EXPECT_EQ(ListedIndices(), (std::vector<uint32_t>{lowerLeft, upperLeft, upperRight}));
    }
    {
        // Version 6: a quarter of the full-frame gain map that is mostly bad
        // has no head. The upper right quarter of the picture is the second
        // half of the map's rows, right half of the columns.
        MapsCamera cam(kCn, 6, W, H);
        for (uint32_t r = H / 2; r < H; ++r)
            for (uint32_t col = W / 2; col < W; ++col) cam.Gains()[r * W + col] = 65535;
        cam.Gains()[lowerLeft] = 65535;
        cam.Gains()[upperLeft] = 65535;
        cam.BuildMaps(Header(W, H, 8, 256));
        EXPECT_EQ(ListedIndices(), (std::vector<uint32_t>{lowerLeft, upperLeft}));
        EXPECT_EQ(CP[kCn].pPixOffXfer[upperRight], 255);
        EXPECT_EQ(CP[kCn].pPixOffXfer[lowerLeft], 0);
    }
    {
        // Exactly W x H / 8 bad entries in a quarter: still no head (present
        // only while W x H / 8 is greater than the count); one fewer: present.
        for (const uint32_t bad : {W * H / 8, W * H / 8 - 1}) {
            MapsCamera cam(kCn, 6, W, H);
            uint32_t n = 0;
            for (uint32_t r = H / 2; r < H && n < bad; ++r)
                for (uint32_t col = W / 2; col < W && n < bad; ++col, ++n) cam.Gains()[r * W + col] = 65535;
            cam.BuildMaps(Header(W, H, 8, 256));
            EXPECT_EQ(CP[kCn].FlawCount, bad == W * H / 8 ? 0u : bad) << bad << " bad entries";
        }
    }
}

// Catches a flaw beyond a 24-bit index stored with its index cut to 24 bits,
// which would name (and later repair) another pixel: an image of 4,096 x
// 4,097 pixels lists its flaw at 2^24 - 1 and none of those above.
TEST(FlawBounds, FlawsBeyondA24BitIndexAreNotListed) {
    const uint32_t W = 4096, H = 4097;
    MapsCamera cam(kCn, 42, W, H);
    const uint32_t last = (1u << 24) - 1;
    for (const uint32_t a : {last, last + 1, last + 5, W * H - 1}) cam.Gains()[a] = 65535;
    cam.BuildMaps(Header(W, H, 8, 256));
    EXPECT_EQ(ListedIndices(), (std::vector<uint32_t>{last}));
    EXPECT_EQ(cam.Ha().word[kHaFlawCount], 1u);
}

// ---- repair modes and the overlay ----

constexpr int kCtrl = 0x11, kAlt = 0x12, kLeftShift = 0xA0, kRightShift = 0xA1;

class DebugKeys : public ::testing::Test {
protected:
    void Hold(std::initializer_list<int> keys) {
        for (int k : {kCtrl, kAlt, kLeftShift, kRightShift}) plat::SetKeyPressed(k, false);
        for (int k : keys) plat::SetKeyPressed(k, true);
    }
};

// Catches the keys read without the debug option, on monochrome images, or
// mapped to the wrong mode. A Bayer flaw at a red or blue site with code
// 0x0B takes Kernel8 of its eight neighbours two apart, whose four modes
// give four different values here: mean (355 + 4) >> 3 = 44; pairs:
// (L, R) differ least, (40 + 45) >> 1 = 42; trimmed (355 - 100 - 10 + 3) / 6
// = 41; rank: the fourth smallest, 40.
TEST_F(DebugKeys, KeysChooseTheKernelModeOnBayerImages) {
    const int w = 12, h = 12;
    const int m = 5, col = 5;   // picture row 6, column 5: not green for CFA 3
    const int a = m * w + col;
    auto image = [&] {
        std::vector<uint8_t> px(w * h, 0);
        const int nbs[8][3] = {{-2, 2, 10}, {0, 2, 20}, {2, 2, 30}, {-2, 0, 40},
                               {2, 0, 45},  {-2, -2, 50}, {0, -2, 60}, {2, -2, 100}};   // UL U UR L R DL D DR
        for (const auto& n : nbs) px[(m + n[1]) * w + col + n[0]] = static_cast<uint8_t>(n[2]);
        px[a] = 255;
        return px;
    };
    struct Case {
        uint32_t debug;
        std::vector<int> keys;
        uint32_t cfa;
        uint8_t want;
    };
    const Case cases[] = {
        {1, {}, 3, 44},
        {1, {kCtrl}, 3, 42},
        {1, {kAlt}, 3, 41},
        {1, {kCtrl, kAlt}, 3, 40},
        {0, {kCtrl}, 3, 44},           // no debug option: the keys mean nothing
        {1, {kCtrl, kAlt}, 0, 44},     // monochrome, distance 1: (the eight around it) >> 3
    };
    IH ih = Header(w, h, 8, 256);
    for (const Case& c : cases) {
        DebugOption = c.debug;
        Hold({});
        for (int k : c.keys) plat::SetKeyPressed(k, true);
        std::vector<uint8_t> px = image();
        if (c.cfa == 0) {
            // Monochrome neighbours one apart: give them the same values.
            const int nbs[8][3] = {{-1, 1, 10}, {0, 1, 20}, {1, 1, 30}, {-1, 0, 40},
                                   {1, 0, 45},  {-1, -1, 50}, {0, -1, 60}, {1, -1, 100}};
            std::fill(px.begin(), px.end(), 0);
            for (const auto& n : nbs) px[(m + n[1]) * w + col + n[0]] = static_cast<uint8_t>(n[2]);
        }
        uint32_t list[] = {0x0B000000u | static_cast<uint32_t>(a)};
        ASSERT_EQ(QvfRepairPix(&ih, c.cfa, 1, list, px.data()), 0);
        EXPECT_EQ(px[a], c.want) << "debug " << c.debug << " keys " << c.keys.size()
                                                         << " cfa " << c.cfa;
    }
    DebugOption = 0;
}

// Catches the overlay painting without the debug option or a Shift key, the
// wrong value for each Shift, a blink that does not alternate every four
// calls, or pixels of the wrong layout (one byte, one word, three of each).
TEST_F(DebugKeys, OverlayPaintsTheListedPixels) {
    struct Layout {
        uint16_t bits;
        uint32_t levels, white, samples;
    };
    const Layout layouts[] = {{8, 256, 255, 1}, {16, 4096, 4095, 1}, {24, 256, 255, 3}, {48, 4096, 4095, 3}};
    for (const Layout& l : layouts) {
        IH ih = Header(4, 2, l.bits, l.levels);
        const bool wide = l.bits == 16 || l.bits == 48;
        const size_t samples = 8 * l.samples;
        auto paint = [&](uint32_t debug, std::initializer_list<int> keys) {
            DebugOption = debug;
            Hold(keys);
            std::vector<uint16_t> words(samples, 77);
            std::vector<uint8_t> bytes(samples, 77);
            uint32_t list[] = {0x0B000001u, 6};
            QvfShowBadPixels(&ih, 2, list, wide ? static_cast<void*>(words.data()) : bytes.data());
            std::vector<uint32_t> got(samples);
            for (size_t i = 0; i < samples; ++i) got[i] = wide ? words[i] : bytes[i];
            return got;
        };
        auto expect = [&](uint32_t value) {
            std::vector<uint32_t> v(samples, 77);
            for (uint32_t a : {1u, 6u})
                for (uint32_t k = 0; k < l.samples; ++k) v[a * l.samples + k] = value;
            return v;
        };
        const std::string name = std::to_string(l.bits) + "-bit";
        EXPECT_EQ(paint(0, {kRightShift}), expect(77)) << name << ": no debug option";
        EXPECT_EQ(paint(1, {}), expect(77)) << name << ": no Shift";
        EXPECT_EQ(paint(1, {kCtrl}), expect(77)) << name << ": no Shift";
        EXPECT_EQ(paint(1, {kRightShift}), expect(l.white)) << name << ": right Shift";
        EXPECT_EQ(paint(1, {kLeftShift}), expect(0)) << name << ": left Shift";
        // Both: black for four calls, white for four, over and over.
        std::vector<bool> black;
        for (int call = 0; call < 16; ++call) {
            const std::vector<uint32_t> got = paint(1, {kLeftShift, kRightShift});
            ASSERT_TRUE(got == expect(0) || got == expect(l.white)) << name;
            black.push_back(got == expect(0));
        }
        for (int call = 0; call < 8; ++call) EXPECT_EQ(black[call], black[call + 8]) << name << " call " << call;
        int changes = 0;
        for (int call = 0; call < 8; ++call) changes += black[call] != black[(call + 1) % 8];
        EXPECT_EQ(changes, 2) << name << ": one run of black and one of white in eight calls";
        EXPECT_EQ(std::count(black.begin(), black.begin() + 8, true), 4) << name;
    }
    DebugOption = 0;
}

// Catches CFA-1 repair codes confined to 8-bit pixels: on 16-bit images the
// codes are chosen at the same positions as for 8-bit images (the values
// they write are checked code by code with the other tables).
TEST(PixelRepair, CfaOneCodesOn16BitImages) {
    const int w = 16, h = 10;
    std::vector<uint32_t> l8, l16;
    for (uint32_t a : {0u, 3u, 37u, 38u, 70u, 85u, 86u, 117u, 159u}) l8.push_back(a);
    l16 = l8;
    const IH ih8 = Header(w, h, 8, 256);
    IH ih16 = Header(w, h, 16, 4096);
    AssignRepairCodes(&ih8, 1, static_cast<uint32_t>(l8.size()), l8.data());
    AssignRepairCodes(&ih16, 1, static_cast<uint32_t>(l16.size()), l16.data());
    EXPECT_EQ(l16, l8);
}

}  // namespace
