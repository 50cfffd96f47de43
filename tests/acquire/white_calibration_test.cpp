// White calibration, gray check and forced bad pixels: the gain map of 16
// flat frames of the emulated camera's calibration scene against a
// reference worked out here from the procedure's rules, the bad pixels it
// finds, the camera put back on every exit, the gray check's dialog
// answered through the dialog hook, and the statistics rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "QvFile.h"
#include "acquire/calib_common.h"
#include "acquire/calib_scene_fixture.h"
#include "acquire/white_calibration.h"
#include "core/debug_files.h"
#include "imaging/calib_fixture.h"
#include "params/image_params.h"
#include "platform/dialog.h"

namespace {

using calib_scene::CalibCamera;

// ---- rules with their documented rows ----

TEST(HistoAnalyse, DocumentedRowsAndAnEmptyHistogram) {
    std::vector<uint32_t> h(32, 0);
    h[10] = 100;
    h[20] = 100;
    double mean = -1, dev = -1;
    uint32_t lo = 0, hi = 0, lo5 = 0, hi5 = 0;
    HistoAnalyse(h.data(), 32, &mean, &dev, &lo, &hi, &lo5, &hi5);
    EXPECT_EQ(mean, 15.0);
    EXPECT_EQ(dev, 5.0);
    EXPECT_EQ(lo, 10u);
    EXPECT_EQ(hi, 20u);
    EXPECT_EQ(lo5, 10u);
    EXPECT_EQ(hi5, 20u);

    std::vector<uint32_t> empty(64, 0);
    HistoAnalyse(empty.data(), 64, &mean, &dev, &lo, &hi, nullptr, nullptr);
    EXPECT_EQ(mean, 0.0);
    EXPECT_EQ(dev, 0.0);
    EXPECT_EQ(lo, 64u);
    EXPECT_EQ(hi, 0u);
}

TEST(WhiteCalibrationRules, ThresholdAndGainLimits) {
    EXPECT_EQ(GoodSignalThreshold(4095), 64u);   // 12-bit sensor
    EXPECT_EQ(GoodSignalThreshold(255), 4u);
    const GainLimits l = GainLimitsOf(8192, 8192, 100);
    EXPECT_EQ(l.minGain, 7592u);
    EXPECT_EQ(l.maxGain, 8792u);
    EXPECT_DOUBLE_EQ(l.maxdSHF, 8192 * 3.8 / 8792);
    // A wide spread: the limits stop at a quarter and four times unity.
    const GainLimits wide = GainLimitsOf(8192, 8192, 8000);
    EXPECT_EQ(wide.minGain, 2048u);
    EXPECT_EQ(wide.maxGain, 32768u);
}

// A four-head camera calibrated as a whole with one head capped: that
// head's quadrant keeps its gains; the others get theirs, and a bad pixel
// there is marked in both maps.
TEST(WhiteCalibrationRules, CappedHeadKeepsItsGains) {
    constexpr uint64_t w = 8, h = 4;
    std::vector<int16_t> offsets(w * h, 10);
    std::vector<uint16_t> gains(w * h, 5000);
    std::vector<uint32_t> signal(w * h, 100);
    std::vector<uint8_t> colour(w * h, 0);
    auto mem = [](uint64_t x, uint64_t pictureRow) { return (h - 1 - pictureRow) * w + x; };
    for (uint64_t y = 0; y < 2; ++y)
        for (uint64_t x = 4; x < 8; ++x) signal[mem(x, y)] = 1;   // quadrant 1, upper right: capped
    signal[mem(1, 3)] = 10;                                       // quadrant 2: a weak pixel
    const double average[3] = {100, 0, 0};
    for (bool whole : {true, false}) {
        std::vector<int16_t> off = offsets;
        std::vector<uint16_t> g = gains;
        const WhiteFrame frame{w, h, off.data(), g.data(), signal.data(), colour.data()};
        const WhiteGains out = ComputeWhiteGains(frame, average, 50, 8192, whole);
        EXPECT_EQ(out.capped[1], whole);
        EXPECT_FALSE(out.capped[0] || out.capped[2] || out.capped[3]);
        for (uint64_t y = 0; y < h; ++y)
            for (uint64_t x = 0; x < w; ++x) {
                const uint64_t i = mem(x, y);
                const bool inCapped = x >= 4 && y < 2;
                if (whole && inCapped) {
                    EXPECT_EQ(g[i], 5000) << x << "," << y;
                    EXPECT_FALSE(out.processed[i]);
                } else if (i == mem(1, 3) || inCapped) {
                    EXPECT_EQ(g[i], 65535) << x << "," << y;   // gain 10 or 100 is beyond 4
                    EXPECT_EQ(off[i], whole ? -1 : 10) << x << "," << y;
                } else {
                    EXPECT_EQ(g[i], 8192) << x << "," << y;
                }
            }
        EXPECT_EQ(out.highGains, whole ? 1u : 9u);
    }
}

// Mean 1000: the default range 800 to 1200 and the levels of both tables.
TEST(GrayCheckDialog, DefaultsAndTables) {
    std::vector<uint32_t> hist(65536, 0);
    hist[1000] = 90;
    hist[600] = 5;
    hist[1400] = 5;   // mean (5 x 600 + 90 x 1000 + 5 x 1400) / 100 = 1000
    const GrayDialog d = GrayDialogDefaults(hist, 100);
    EXPECT_EQ(d.mean, 1000u);
    EXPECT_EQ(d.low, 800u);
    EXPECT_EQ(d.high, 1200u);
    for (uint32_t k = 1; k <= 7; ++k) {
        EXPECT_EQ(d.below[k - 1].level, 1000 - 50 * k);
        EXPECT_EQ(d.above[k - 1].level, 1000 + 50 * k);
        EXPECT_EQ(d.below[k - 1].percent, 5 * k);
        EXPECT_EQ(d.below[k - 1].pixels, 5u);
        EXPECT_EQ(d.above[k - 1].pixels, 5u);
    }
    EXPECT_EQ(PixelsOutside(hist, d.low, d.high), 10u);
    const std::string text = GrayDialogText(d, 10);
    EXPECT_NE(text.find("950 (5%) \t 5\n"), std::string::npos);
    EXPECT_NE(text.find("1350 (35%) \t 5\n"), std::string::npos);
    EXPECT_NE(text.find("Bad Pixel Count (pixels outside the interval): 10"), std::string::npos);
    // Bright images: the mean is summed without wrapping.
    std::vector<uint32_t> bright(65536, 0);
    bright[60000] = 100000;
    EXPECT_EQ(GrayDialogDefaults(bright, 100000).mean, 60000u);
}

// ---- on the emulated camera ----

constexpr uint32_t kW = 128, kH = 32;
constexpr uint32_t kLevel = 100;

class WhiteCal : public CalibCamera {
protected:
    void Start(uint32_t depth) {
        StartScene(kW, kH, depth);
        scale_ = depth > 8 ? 1u << (depth - 8) : 1u;
        max_ = (1u << depth) - 1;
        // The offsets of the scene, as a black reference made them.
        for (uint32_t r = 0; r < kH; ++r)
            for (uint32_t c = 0; c < kW; ++c) offOrig_[Mem(r, c)] = static_cast<uint16_t>(calib_scene::Offset8(r, c) * scale_);
        ha_.word[kHaOffsetBits] = depth;
        cam_->SetVar("emu.calib.level", std::to_string(kLevel));
        gainsBefore_ = gainOrig_;
    }
    static size_t Mem(uint32_t r, uint32_t c) { return size_t{kH - 1 - r} * kW + c; }

    // The gain map the procedure's rules give for the scene's flat frames.
    struct Reference {
        std::vector<uint16_t> gains;
        uint32_t bad = 0;
    };
    Reference Expected(uint32_t cfa) const {
        const size_t n = size_t{kW} * kH;
        const double unity = 16384;
        std::vector<int32_t> off(n), signal(n);
        std::vector<uint32_t> colour(n, 0);
        IH ih = calib_test::Header(kW, kH, 8, 256);
        for (uint32_t r = 0; r < kH; ++r)
            for (uint32_t c = 0; c < kW; ++c) {
                const size_t i = Mem(r, c);
                off[i] = offOrig_[i];
                signal[i] = static_cast<int32_t>(calib_scene::Gain32(r, c) * kLevel / 32 * scale_);
                colour[i] = cfa ? QvfPixelColor(&ih, static_cast<uint8_t>(cfa), static_cast<uint32_t>(i)) : 0;
            }
        double om = 0, ov = 0;
        for (int32_t o : off) om += o;
        om /= n;
        for (int32_t o : off) ov += (o - om) * (o - om);
        const int64_t maxOffset = static_cast<int64_t>(om + 6 * std::sqrt(ov / n));
        const uint32_t threshold = (4 * max_ + 4) / 256;
        double sum[3] = {0, 0, 0};
        uint32_t count[3] = {0, 0, 0};
        for (size_t i = 0; i < n; ++i)
            if (signal[i] > int32_t(threshold) && off[i] != 0 && off[i] <= maxOffset) {
                sum[colour[i]] += signal[i];
                ++count[colour[i]];
            }
        Reference ref;
        ref.gains.assign(n, 0);
        for (size_t i = 0; i < n; ++i) {
            const double g = signal[i] ? std::min(sum[colour[i]] / count[colour[i]], double(max_)) / signal[i] : 1e300;
            const bool ok = off[i] != 0 && off[i] <= maxOffset && g >= 0.25 && g <= 4.0;
            ref.gains[i] = ok ? static_cast<uint16_t>(std::min(unity * g + 0.5, 65534.0)) : 65535;
        }
        double gm = 0, gv = 0, good = 0;
        for (uint16_t g : ref.gains)
            if (g != 65535) {
                gm += g;
                ++good;
            }
        gm /= good;
        for (uint16_t g : ref.gains)
            if (g != 65535) gv += (g - gm) * (g - gm);
        const double gd = std::sqrt(gv / good);
        const double minGain = std::max({std::round(gm - 6 * gd), 0.0, unity / 4});
        const double maxdSHF = unity * 3.8 / (gm + 6 * gd);
        for (size_t i = 0; i < n; ++i)
            if (off[i] < 1 || off[i] > maxOffset || ref.gains[i] < uint32_t(minGain)) ref.gains[i] = 65535;
        int64_t sat = max_;
        for (size_t i = 0; i < n; ++i)
            if (ref.gains[i] != 65535)
                sat = std::min<int64_t>(sat, std::min<int64_t>((int64_t(max_) - off[i]) * ref.gains[i] / 16384, max_));
        const double dSHF = std::min(double(max_) / double(sat), maxdSHF);
        for (uint16_t& g : ref.gains)
            if (g != 65535) g = static_cast<uint16_t>(std::min(g * dSHF + 0.5, 65534.0));
        // A Qv16 camera brings the mean of its good gains to unity.
        double total = 0;
        for (uint16_t g : ref.gains)
            if (g != 65535) total += g;
        const double scale = total / good / 16384;
        for (uint16_t& g : ref.gains)
            if (g != 65535) g = static_cast<uint16_t>(std::min(std::trunc(g / scale + 0.5), 65534.0));
        ref.bad = static_cast<uint32_t>(std::count(ref.gains.begin(), ref.gains.end(), 65535));
        return ref;
    }
    uint32_t scale_ = 1, max_ = 255;
    std::vector<uint16_t> gainsBefore_;
};

struct WhiteCase {
    uint32_t depth, cfa;
};
class WhiteCalDepth : public WhiteCal, public ::testing::WithParamInterface<WhiteCase> {};

// Catches gains that are not the scene's flat-field gains by the rules,
// planted defects that stay good, or a count of bad pixels that is not the
// map's.
TEST_P(WhiteCalDepth, GainsAndBadPixelsOfTheFlatFrames) {
    const WhiteCase c = GetParam();
    Start(c.depth);
    CP[kCn].CfaCode = c.cfa;
    uint32_t bad = 0;
    CalibStats stats;
    ASSERT_GE(QvfWhiteBalance(kCn, Progress(), &stats, &bad), 0);
    const Reference ref = Expected(c.cfa);
    EXPECT_EQ(gainOrig_, ref.gains);
    EXPECT_EQ(bad, ref.bad);
    EXPECT_GT(bad, 0u);   // the dead, weak and hot pixels
    EXPECT_EQ(ha_.word[kHaFlawCount], ref.bad);
    EXPECT_EQ(ha_.word[kHaGainUnit], 0x10000u);
    // A full-frame calibration is no current-session one: its bit is cleared.
    EXPECT_EQ(Flags(kCalibFlags) & kCalibWhite, 0u);
    EXPECT_EQ(Flags(kCalibWidth), kW);
    EXPECT_EQ(GetAt<uint32_t>(&setup_, kSetupWhiteCalBuild), 800u);
    EXPECT_EQ(stats.LowLimit, 0.25);
    EXPECT_EQ(stats.HighLimit, 4.0);
    EXPECT_GT(stats.Mean, 0.5);
    EXPECT_LT(stats.Mean, 2.0);
    for (const char* f : {"white.bmp", "wh-bl.bmp", "badpx.bmp"}) EXPECT_TRUE(InFolder(f)) << f;
}
INSTANTIATE_TEST_SUITE_P(Depths, WhiteCalDepth,
                         ::testing::Values(WhiteCase{8, 0}, WhiteCase{12, 0}, WhiteCase{8, 3}, WhiteCase{12, 4}));

// Catches a cancel that changes the gains or leaves the camera neutral.
class WhiteCalCancel : public WhiteCal, public ::testing::WithParamInterface<int64_t> {};
TEST_P(WhiteCalCancel, CancelChangesNothing) {
    Start(8);
    constexpr uint32_t items[3] = {600, 602, 300};
    const uint32_t client[3] = {0, 1, 9};
    for (int i = 0; i < 3; ++i) QvSetCineInfo(CP[kCn].hLiveCine, items[i], &client[i]);
    const std::string res = cam_->GetVar("defc.res").value_or("-");
    log_.stopAt = GetParam();
    EXPECT_EQ(QvfWhiteBalance(kCn, Progress(), nullptr, nullptr), 111);
    EXPECT_EQ(gainOrig_, gainsBefore_);
    for (int i = 0; i < 3; ++i) {
        uint32_t v = 99;
        QvGetCineInfo(CP[kCn].hLiveCine, items[i], &v);
        EXPECT_EQ(v, client[i]) << items[i];
    }
    EXPECT_EQ(cam_->GetVar("defc.res").value_or("-"), res);
    EXPECT_EQ(Flags(kCalibFlags), 0u);
}
INSTANTIATE_TEST_SUITE_P(Reports, WhiteCalCancel, ::testing::Values(0, 8, 15));

// Catches gains made from a level no pixel gave: dark frames, or a colour
// whose every site has a bad offset.
TEST_F(WhiteCal, NoGoodPixelsChangesNoMap) {
    Start(8);
    cam_->SetVar("emu.calib.level", "0");
    EXPECT_EQ(QvfWhiteBalance(kCn, 0, nullptr, nullptr), -262);
    EXPECT_EQ(gainOrig_, gainsBefore_);

    cam_->SetVar("emu.calib.level", std::to_string(kLevel));
    CP[kCn].CfaCode = 3;
    IH ih = calib_test::Header(kW, kH, 8, 256);
    for (uint32_t i = 0; i < kW * kH; ++i)
        if (QvfPixelColor(&ih, 3, i) == 0) offOrig_[i] = 0;   // every red site
    EXPECT_EQ(QvfWhiteBalance(kCn, 0, nullptr, nullptr), -262);
    EXPECT_EQ(gainOrig_, gainsBefore_);
    EXPECT_EQ(Flags(kCalibFlags), 0u);
}

// ---- gray check ----

class GrayCheck : public WhiteCal {
protected:
    void SetUp() override {
        WhiteCal::SetUp();
        Start(8);
        cam_->SetVar("emu.calib.noise", "0");   // every frame alike: their mean is one corrected image
    }
    void TearDown() override {
        plat::SetDialogValuesScript(nullptr);
        WhiteCal::TearDown();
    }
    // One image as the check reads it, under the neutral processing it gives
    // the live cine (eight 1.0 words, the rest zero).
    std::vector<uint8_t> CorrectedImage() {
        ImParams neutral{};
        neutral.WbRed = neutral.WbBlue = 1.0f;
        for (float& f : neutral.Spare) f = 1.0f;
        EXPECT_GE(cvQvSetCineImageParameters(kCn, -1, &neutral), 0);
        std::vector<uint8_t> px(size_t{kW} * kH);
        IH ih{};
        EXPECT_GE(GetImageAtMaxBPP(kCn, 0, &ih, px.data(), static_cast<uint32_t>(px.size())), 0);
        return px;
    }
};

// Catches pixels marked inside the confirmed range, or kept outside it.
TEST_F(GrayCheck, OkMarksExactlyThePixelsOutsideTheRange) {
    const std::vector<uint8_t> image = CorrectedImage();
    std::string shown;
    std::vector<int64_t> defaults;
    plat::SetDialogValuesScript([&](const std::string& name, const std::string& text, int, std::vector<int64_t>& v) {
        EXPECT_EQ(name, "Bad Pixel Definition");
        shown = text;
        defaults = v;
        v = {90, 140};
        return plat::kIdOk;
    });
    uint32_t result[4] = {9, 9, 9, 9};
    CalibStats stats;
    ASSERT_GE(QvfGrayCheck(kCn, 0, Progress(), &stats, result, -1), 0);
    ASSERT_EQ(defaults.size(), 2u);
    uint64_t total = 0;
    for (uint8_t v : image) total += v;
    const uint32_t mean = static_cast<uint32_t>(total / image.size());
    EXPECT_EQ(defaults[0], static_cast<int64_t>(mean * 0.8 + 0.5));
    EXPECT_EQ(defaults[1], static_cast<int64_t>(mean * 1.2 + 0.5));
    EXPECT_NE(shown.find("Min Pix:"), std::string::npos);
    uint32_t outside = 0;
    for (size_t i = 0; i < image.size(); ++i) {
        const bool out = image[i] < 90 || image[i] > 140;
        outside += out ? 1 : 0;
        EXPECT_EQ(gainOrig_[i], out ? 65535 : gainsBefore_[i]) << i;
    }
    EXPECT_GT(outside, 0u);
    EXPECT_EQ(result[0], outside);
    EXPECT_EQ(result[1], 0u);
    EXPECT_DOUBLE_EQ(stats.MeanSignal, stats.Mean);
    EXPECT_EQ(Flags(kCalibWidth), kW);
    EXPECT_EQ(GetAt<uint32_t>(&setup_, kSetupGrayCheckBuild), 800u);
}

TEST_F(GrayCheck, CancelMarksNothing) {
    plat::SetDialogValuesScript([](const std::string&, const std::string&, int, std::vector<int64_t>& v) {
        v = {200, 210};
        return plat::kIdCancel;
    });
    uint32_t result[4] = {9, 9, 9, 9};
    EXPECT_EQ(QvfGrayCheck(kCn, 0, Progress(), nullptr, result, -1), 111);
    EXPECT_EQ(gainOrig_, gainsBefore_);
    EXPECT_EQ(result[0], 0u);
    EXPECT_EQ(Flags(kCalibFlags), 0u);
}

// Catches a gray check cancelled during its reads that marks pixels, asks
// the operator, or leaves the camera's parameters changed.
class GrayCheckCancel : public GrayCheck, public ::testing::WithParamInterface<int64_t> {};
TEST_P(GrayCheckCancel, CancelDuringTheReads) {
    bool asked = false;
    plat::SetDialogValuesScript([&](const std::string&, const std::string&, int answer, std::vector<int64_t>&) {
        asked = true;
        return answer;
    });
    const std::string res = cam_->GetVar("defc.res").value_or("-");
    log_.stopAt = GetParam();
    uint32_t result[4] = {9, 9, 9, 9};
    EXPECT_EQ(QvfGrayCheck(kCn, 0, Progress(), nullptr, result, -1), 111);
    EXPECT_FALSE(asked);
    EXPECT_EQ(result[0], 0u);
    EXPECT_EQ(gainOrig_, gainsBefore_);
    EXPECT_EQ(cam_->GetVar("defc.res").value_or("-"), res);
}
INSTANTIATE_TEST_SUITE_P(Reports, GrayCheckCancel, ::testing::Values(0, 8, 15));

// The calibration bitmaps open in any viewer: an odd width gets its rows
// padded to four bytes, and deep sums are scaled to the largest.
TEST(CalibrationBitmap, OddWidthReadsBack) {
    struct Case {
        int32_t w, h;
        uint32_t bits;
    };
    for (const Case c : {Case{5, 3, 8}, Case{7, 2, 12}}) {
        alignas(8) uint8_t header[1064] = {};
        IH ih = calib_test::Header(c.w, c.h, 16, 4096);
        std::memcpy(header, &ih, 40);
        std::vector<uint32_t> sums(size_t(c.w) * c.h);
        for (size_t i = 0; i < sums.size(); ++i) sums[i] = static_cast<uint32_t>(i * 16);
        const std::string path = ::testing::TempDir() + "calib_odd.bmp";
        ASSERT_EQ(WriteGrayBmp(header, c.bits, sums.data(), 16, path.c_str()), 0);
        const calib_scene::Bmp bmp = calib_scene::ReadBmp(path);
        std::remove(path.c_str());
        ASSERT_TRUE(bmp.ok) << c.w;
        EXPECT_EQ(bmp.width, c.w);
        EXPECT_EQ(bmp.height, c.h);
        EXPECT_EQ(bmp.bits, 8);
        const size_t stride = (size_t(c.w) + 3) / 4 * 4;
        const uint32_t largest = static_cast<uint32_t>(sums.size() - 1);
        for (int32_t y = 0; y < c.h; ++y)
            for (int32_t x = 0; x < c.w; ++x) {
                const uint32_t mean = static_cast<uint32_t>(y * c.w + x);
                const uint32_t want = c.bits >= 9 ? mean * 255 / largest : mean;
                EXPECT_EQ(bmp.rows[y * stride + x], want) << c.w << " " << x << "," << y;
            }
    }
}

// ---- forced bad pixels ----

class ForceBad : public ::testing::Test {
protected:
    static constexpr uint32_t kCn = 2, kW2 = 10, kH2 = 6;
    calib_test::MapsCamera cam_{kCn, 16001, kW2, kH2};
    uint32_t Marked() const {
        return static_cast<uint32_t>(std::count(CP[kCn].pPixGainOrig, CP[kCn].pPixGainOrig + kW2 * kH2, 65535));
    }
};

// Catches a rectangle not cut to the sensor in place, marks outside it, or
// rows counted from the bottom.
TEST_F(ForceBad, RectanglesAreCutAndMarkedFromTheTop) {
    struct Case {
        int32_t rect[4];
        int32_t step;
        int32_t cut[4];
        std::vector<uint32_t> pixels;   // picture (x, y) as y * 100 + x
    };
    const Case cases[] = {
        {{-5, -5, 0, 0}, 1, {0, 0, 1, 1}, {0}},
        {{8, 4, 50, 50}, 1, {8, 4, 10, 6}, {408, 409, 508, 509}},
        {{0, 0, 7, 3}, 3, {0, 0, 7, 3}, {0, 3, 6}},
    };
    for (const Case& c : cases) {
        std::fill(cam_.Gains().begin(), cam_.Gains().end(), 16384);
        int32_t rect[4];
        std::memcpy(rect, c.rect, sizeof rect);
        EXPECT_GE(c.step == 1 ? QvfForceBadPixels(kCn, rect) : QvfForceBadPixelsInc(kCn, rect, c.step), 0);
        EXPECT_EQ(std::vector<int32_t>(rect, rect + 4), std::vector<int32_t>(c.cut, c.cut + 4));
        EXPECT_EQ(Marked(), c.pixels.size());
        for (uint32_t p : c.pixels) EXPECT_EQ(cam_.Gains()[(kH2 - p / 100 - 1) * kW2 + p % 100], 65535) << p;
    }
}

TEST_F(ForceBad, StepBelowOneMarksNothing) {
    int32_t rect[4] = {0, 0, 4, 4};
    EXPECT_EQ(QvfForceBadPixelsInc(kCn, rect, 0), 114);
    EXPECT_EQ(QvfForceBadPixelsInc(kCn, rect, -2), 114);
    EXPECT_EQ(Marked(), 0u);
    EXPECT_EQ(QvfForceBadPixelsInc(63, rect, 1), -292);
}

}  // namespace
