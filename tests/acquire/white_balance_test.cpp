// White balance and CFA colour: the square around the operator's point, the
// channel sums of raw and colour images, the saturation count, the colour
// table, and the measurement over averaged live images of the emulated
// camera with the camera's own gains held at 1.0 and put back.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "acquire/white_balance.h"
#include "core/block_layout.h"
#include "core/camera_record.h"
#include "imaging/calib_fixture.h"
#include "qvcon/calibration.h"
#include "transport/emu_data_fixture.h"

namespace {

using calib_test::Header;

// An image in memory order whose picture pixel (x, y) the test sets.
struct Picture {
    IH ih;
    std::vector<uint16_t> wide;
    std::vector<uint8_t> narrow;
    int samples;
    Picture(int32_t w, int32_t h, uint16_t bits, uint32_t levels = 0) : ih(Header(w, h, bits, levels)) {
        samples = (bits == 24 || bits == 48) ? 3 : 1;
        const size_t n = size_t(w) * h * samples;
        if (bits == 16 || bits == 48) wide.assign(n, 0);
        else narrow.assign(n, 0);
    }
    size_t At(int32_t x, int32_t y, int k) const {
        return (size_t(ih.biHeight - y - 1) * ih.biWidth + x) * samples + k;
    }
    void Set(int32_t x, int32_t y, int k, uint32_t v) {
        if (!wide.empty()) wide[At(x, y, k)] = uint16_t(v);
        else narrow[At(x, y, k)] = uint8_t(v);
    }
    void Fill(uint32_t v) {
        for (int32_t y = 0; y < ih.biHeight; ++y)
            for (int32_t x = 0; x < ih.biWidth; ++x)
                for (int k = 0; k < samples; ++k) Set(x, y, k, v);
    }
    const void* Pixels() const { return wide.empty() ? static_cast<const void*>(narrow.data()) : wide.data(); }
};

// The table of colours as documented, one row per CFA code; the lookup by
// memory index counts picture rows from the top (memory rows are bottom-up).
TEST(CfaColor, TableAndPixelLookupFollowTheLayouts) {
    const char* rows[7] = {"RRRRRRRR", "GBRGRGGB", "BGGRGRBG", "GBGBRGRG", "RGRGGBGB", "GRGRBGBG", "BGBGGRGR"};
    for (uint32_t code = 0; code < 7; ++code)
        for (uint32_t k = 0; k < 8; ++k)
            EXPECT_EQ(CfaColorTable[code * 8 + k], std::string("RGB").find(rows[code][k])) << code << " " << k;

    const IH ih = Header(4, 2, 8, 256);
    EXPECT_EQ(QvfPixelColor(&ih, 3, 0), 0u);   // bottom picture row is row 1 (odd): red
    EXPECT_EQ(QvfPixelColor(&ih, 3, 4), 1u);   // top row, column 0: green
    EXPECT_EQ(QvfPixelColor(&ih, 3, 5), 2u);   // top row, column 1: blue
    const IH none = Header(0, 2, 8, 256);
    EXPECT_EQ(QvfPixelColor(&none, 3, 5), 0u);
    EXPECT_EQ(QvfPixelColor(&ih, 7, 5), 0u);
    EXPECT_EQ(QvfPixelColor(&ih, 255, 5), 0u);
    EXPECT_EQ(QvfPixelColor(nullptr, 3, 5), 0u);
}

// The documented edge cases of the measurement on an image the caller holds.
TEST(ComputeWB, EdgeCases) {
    struct Case {
        const char* name;
        int32_t w, h;
        uint16_t bits;
        uint32_t levels;
        uint32_t fill;
        QvWbPoint point;
        int32_t side;
        uint32_t cfa;
        QvWbPoint pointAfter;
        WbSquare square;
        float red, blue;
        uint32_t saturated;
    };
    const Case cases[] = {
        // Monochrome code: no sums, gains 1.0; the clipped pixels are counted all the same.
        {"cfa 0", 16, 16, 8, 0, 255, {8, 8}, 4, 0, {8, 8}, {6, 6, 10, 10}, 1.0f, 1.0f, 16},
        // A uniform CFA-3 square: red, blue and halved green sums are equal.
        {"uniform cfa 3", 16, 16, 16, 4096, 1000, {8, 8}, 8, 3, {8, 8}, {4, 4, 12, 12}, 1.0f, 1.0f, 0},
        {"raw point aligned", 32, 32, 8, 0, 50, {13, 7}, 8, 3, {12, 6}, {8, 2, 16, 10}, 1.0f, 1.0f, 0},
        {"colour point kept", 32, 32, 24, 0, 50, {13, 7}, 8, 3, {13, 7}, {9, 3, 17, 11}, 1.0f, 1.0f, 0},
        {"square cut at the right", 640, 8, 8, 0, 50, {636, 4}, 32, 3, {636, 4}, {608, 0, 640, 8}, 1.0f, 1.0f, 0},
        {"square wider than the image", 640, 8, 8, 0, 50, {636, 4}, 800, 3, {636, 4}, {0, 0, 640, 8}, 1.0f, 1.0f, 0},
        {"side 0", 16, 16, 8, 0, 0, {8, 8}, 0, 3, {8, 8}, {8, 8, 8, 8}, 1.0f, 1.0f, 0},
    };
    for (const Case& c : cases) {
        Picture pic(c.w, c.h, c.bits, c.levels);
        pic.Fill(c.fill);
        QvWbPoint p = c.point;
        const WbSquare sq = SquareAroundPoint(&pic.ih, &p, c.side);
        EXPECT_EQ(p.x, c.pointAfter.x) << c.name;
        EXPECT_EQ(p.y, c.pointAfter.y) << c.name;
        EXPECT_EQ(sq.left, c.square.left) << c.name;
        EXPECT_EQ(sq.top, c.square.top) << c.name;
        EXPECT_EQ(sq.right, c.square.right) << c.name;
        EXPECT_EQ(sq.bottom, c.square.bottom) << c.name;
        p = c.point;
        QvWbGains g{0, 0};
        uint32_t sat = 99;
        ASSERT_EQ(QvComputeWB(&pic.ih, pic.Pixels(), &p, c.side, c.cfa, &g, &sat), 0) << c.name;
        EXPECT_EQ(p.x, c.pointAfter.x) << c.name;
        EXPECT_EQ(g.red, c.red) << c.name;
        EXPECT_EQ(g.blue, c.blue) << c.name;
        EXPECT_EQ(sat, c.saturated) << c.name;
    }
}

TEST(ComputeWB, NullArgumentsWriteNothing) {
    Picture pic(8, 8, 8);
    QvWbPoint p{3, 3};
    QvWbGains g{7, 7};
    uint32_t sat = 7;
    EXPECT_EQ(QvComputeWB(nullptr, pic.Pixels(), &p, 4, 3, &g, &sat), -200);
    EXPECT_EQ(QvComputeWB(&pic.ih, nullptr, &p, 4, 3, &g, &sat), -200);
    EXPECT_EQ(QvComputeWB(&pic.ih, pic.Pixels(), nullptr, 4, 3, &g, &sat), -200);
    EXPECT_EQ(p.x, 3);
    EXPECT_EQ(g.red, 7.0f);
    EXPECT_EQ(sat, 7u);
    EXPECT_EQ(QvComputeWB(&pic.ih, pic.Pixels(), &p, 4, 3, nullptr, nullptr), 0);
}

// Saturation is 0 or at least the format's largest level, in any sample.
TEST(ComputeWB, SaturationCountsZeroAndFullScaleOnly) {
    Picture colour(2, 1, 24);
    colour.Fill(100);
    colour.Set(0, 0, 0, 0);   // (0, 100, 100) counts
    EXPECT_EQ(CountSaturated(&colour.ih, colour.Pixels(), {0, 0, 2, 1}), 1u);

    Picture raw(4, 1, 16, 4096);   // 12 significant bits: level 4095
    raw.Fill(2000);
    raw.Set(1, 0, 0, 4095);
    raw.Set(2, 0, 0, 4094);
    EXPECT_EQ(CountSaturated(&raw.ih, raw.Pixels(), {0, 0, 4, 1}), 1u);
}

// CFA 6: even rows add samples 0 and 2 to blue, 1 and 3 to green; odd rows
// 0 and 2 to green, 1 and 3 to red.
TEST(ComputeWB, Cfa6GroupsGoToTheirColours) {
    Picture pic(4, 2, 8);
    const uint32_t even[4] = {10, 20, 30, 40}, odd[4] = {1, 2, 3, 4};
    for (int x = 0; x < 4; ++x) {
        pic.Set(x, 0, 0, even[x]);
        pic.Set(x, 1, 0, odd[x]);
    }
    const ChannelSums s = SumCfaChannels(&pic.ih, pic.Pixels(), {0, 0, 4, 2}, 6);
    EXPECT_EQ(s.blue, 10u + 30u);
    EXPECT_EQ(s.red, 2u + 4u);
    EXPECT_EQ(s.green, (20u + 40u + 1u + 3u) >> 1);
}

// The raw sums against a plain loop over the square's pixels by their
// colour lookup: squares aligned and not, cut at every edge, 8 and 16 bits.
TEST(ComputeWB, RawSumsMatchAPerPixelLoop) {
    std::mt19937 rng(7);
    struct Shape {
        int32_t w, h;
        uint16_t bits;
    };
    for (const Shape shape : {Shape{36, 20, 8}, Shape{37, 21, 16}}) {
        Picture pic(shape.w, shape.h, shape.bits, 65536);
        for (int32_t y = 0; y < shape.h; ++y)
            for (int32_t x = 0; x < shape.w; ++x) pic.Set(x, y, 0, rng() % (shape.bits == 8 ? 256 : 65536));
        for (uint32_t cfa = 0; cfa <= 7; ++cfa)
            for (const WbSquare sq : {WbSquare{0, 0, shape.w, shape.h}, WbSquare{4, 2, 12, 10}, WbSquare{3, 1, 10, 6},
                                      WbSquare{shape.w - 7, shape.h - 5, shape.w, shape.h}}) {
                uint64_t want[3] = {0, 0, 0};
                if (cfa >= 1 && cfa <= 6)
                    for (int32_t y = sq.top; y < sq.bottom; ++y)
                        for (int32_t x = sq.left; x < sq.right; ++x) {
                            const uint32_t index = uint32_t(shape.h - y - 1) * shape.w + x;
                            const size_t at = pic.At(x, y, 0);
                            want[QvfPixelColor(&pic.ih, uint8_t(cfa), index)] +=
                                pic.wide.empty() ? pic.narrow[at] : pic.wide[at];
                        }
                const ChannelSums s = SumCfaChannels(&pic.ih, pic.Pixels(), sq, cfa);
                EXPECT_EQ(s.red, want[0]) << cfa << " " << sq.left;
                EXPECT_EQ(s.green, want[1] >> 1) << cfa << " " << sq.left;
                EXPECT_EQ(s.blue, want[2]) << cfa << " " << sq.left;
            }
    }
}

// A square of any size over a bright 16-bit image: the sums do not wrap, so
// the gains are those of the picture.
TEST(ComputeWB, LargeBrightSquaresDoNotWrap) {
    Picture pic(1024, 1024, 16, 65536);
    for (int32_t y = 0; y < 1024; ++y)
        for (int32_t x = 0; x < 1024; ++x) pic.Set(x, y, 0, CfaColorAt(3, x, y) == kColorRed ? 30000 : 60000);
    QvWbPoint p{512, 512};
    QvWbGains g{};
    ASSERT_EQ(QvComputeWB(&pic.ih, pic.Pixels(), &p, 1024, 3, &g, nullptr), 0);
    EXPECT_FLOAT_EQ(g.red, 2.0f);
    EXPECT_FLOAT_EQ(g.blue, 1.0f);
}

// ---- The measurement on the emulated camera ----

constexpr uint32_t kW = 128, kH = 16;   // a size the model offers, so the parameter read needs no repair

struct ProgressLog {
    std::vector<uint32_t> percents;
    std::vector<float> gainsSeen;   // the camera's first white-balance gain at each report
    uint32_t stopAt = 1000;         // the report that answers stop
};
ProgressLog* gProgress = nullptr;
uint32_t gProgressCn = 0;

int32_t RecordProgress(uint32_t cn, uint32_t percent) {
    gProgress->percents.push_back(percent);
    gProgress->gainsSeen.push_back(GetAt<float>(CP[cn].pSetup, kSetupWbGains));
    return gProgress->percents.size() - 1 == gProgress->stopAt ? 0 : 1;
}

class MeasureWB : public emu::LiveCineDataTest {
protected:
    void SetUp() override {
        LiveCineDataTest::SetUp();
        StartLive(kW, kH);
        std::memset(&setup_, 0, sizeof setup_);
        CP[kLiveCn].pSetup = &setup_;
        CP[kLiveCn].Caps.xmax = kW;
        CP[kLiveCn].Caps.ymax = kH;
        CP[kLiveCn].CfaCode = 3;
        for (uint32_t i = 0; i < 8; ++i) SetAt<float>(&setup_, kSetupWbGains + 4 * i, 1.5f + i);
        gProgress = &log_;
        gProgressCn = kLiveCn;
    }
    void TearDown() override {
        gProgress = nullptr;
        LiveCineDataTest::TearDown();
    }
    bool GainsAsBefore() const {
        for (uint32_t i = 0; i < 8; ++i)
            if (GetAt<float>(&setup_, kSetupWbGains + 4 * i) != 1.5f + i) return false;
        return true;
    }
    static ProgressCallback Progress() { return reinterpret_cast<ProgressCallback>(&RecordProgress); }

    // The gains of the mean of images 0 .. n-1 of the pattern as sent live.
    static QvWbGains Expected(uint32_t n, QvWbPoint p, int32_t side) {
        Picture mean(kW, kH, 8);
        for (uint32_t r = 0; r < kH; ++r)
            for (uint32_t c = 0; c < kW; ++c) {
                uint32_t sum = 0;
                for (uint32_t i = 0; i < n; ++i) sum += emu::Pattern(0, r, c) & 0xFF;
                mean.Set(c, r, 0, (sum + n / 2) / n);
            }
        QvWbGains g{};
        EXPECT_EQ(QvComputeWB(&mean.ih, mean.Pixels(), &p, side, 3, &g, nullptr), 0);
        return g;
    }

    ::Setup setup_;
    ProgressLog log_;
};

// Catches a measurement that reads with the camera's gains applied, leaves
// them at 1.0 afterwards, or reads another number of images.
TEST_F(MeasureWB, AveragesLiveImagesWithNeutralGainsAndPutsThemBack) {
    struct Case {
        uint32_t count, reads;
        std::vector<uint32_t> percents;
    };
    const Case cases[] = {{0, 1, {0}}, {4, 4, {0, 25, 50, 75}}};
    for (const Case& c : cases) {
        log_ = ProgressLog{};
        cam_->ClearRequests();
        QvWbPoint p{13, 9};
        QvWbGains g{};
        uint32_t sat = 99;
        // The cine read may warn about what it repaired in the emulator's
        // reply; the measurement itself must not fail.
        ASSERT_GE(QvMeasureWB(kLiveCn, &p, 8, c.count, 0, Progress(), &g, &sat), 0) << c.count;
        EXPECT_EQ(ImageRequests(*cam_).size(), c.reads) << c.count;
        EXPECT_EQ(log_.percents, c.percents) << c.count;
        for (float seen : log_.gainsSeen) EXPECT_EQ(seen, 1.0f) << c.count;
        EXPECT_TRUE(GainsAsBefore()) << c.count;
        EXPECT_EQ(p.x, 12);
        EXPECT_EQ(p.y, 8);
        const QvWbGains want = Expected(c.count ? c.count : 1, QvWbPoint{12, 8}, 8);
        EXPECT_EQ(g.red, want.red) << c.count;
        EXPECT_EQ(g.blue, want.blue) << c.count;
        EXPECT_EQ(CP[kLiveCn].CalibCacheKey[1], 1u);
    }
}

// Catches a stop that leaves the camera's gains at 1.0 (the settings file
// would keep them) or reports gains from a half-made mean.
TEST_F(MeasureWB, StopGivesNeutralGainsAndRestoresTheCamera) {
    for (uint32_t stopAt : {0u, 2u, 3u}) {   // the first, a middle and the last of four reports
        log_ = ProgressLog{};
        log_.stopAt = stopAt;
        QvWbPoint p{12, 8};
        QvWbGains g{3, 3};
        EXPECT_EQ(QvMeasureWB(kLiveCn, &p, 8, 4, 0, Progress(), &g, nullptr), 111) << stopAt;
        EXPECT_EQ(g.red, 1.0f);
        EXPECT_EQ(g.blue, 1.0f);
        EXPECT_TRUE(GainsAsBefore()) << stopAt;
    }
}

// Catches checks made after the camera was changed, and a count whose
// per-pixel sums would wrap.
TEST_F(MeasureWB, RefusalsChangeNothing) {
    QvWbGains g{3, 3};
    QvWbPoint p{13, 9};
    EXPECT_EQ(QvMeasureWB(kLiveCn, nullptr, 8, 1, 0, 0, &g, nullptr), -200);
    EXPECT_EQ(QvMeasureWB(63, &p, 8, 1, 0, 0, &g, nullptr), -292);
    EXPECT_EQ(QvMeasureWB(kLiveCn, &p, 8, 16843010, 0, 0, &g, nullptr), 114);
    EXPECT_EQ(g.red, 3.0f);
    EXPECT_TRUE(GainsAsBefore());
    EXPECT_TRUE(ImageRequests(*cam_).empty());
}

// Catches a live image larger than the buffer the measurement made for the
// camera's largest format being written past it.
TEST_F(MeasureWB, ImageLargerThanTheCameraIsRefused) {
    CP[kLiveCn].Caps.xmax = kW / 2;
    QvWbPoint p{4, 4};
    QvWbGains g{};
    EXPECT_EQ(QvMeasureWB(kLiveCn, &p, 4, 1, 0, 0, &g, nullptr), -308);
    EXPECT_TRUE(GainsAsBefore());
}

}  // namespace
