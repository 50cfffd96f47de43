// Black reference: the offsets of 16 dark frames of the emulated camera's
// calibration scene, the shutter closed and opened around them, the camera
// put back on every exit (a cancel included), the camera's own reference
// polled to its end or to a stall, and the statistics of the offsets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "QvFile.h"
#include "acquire/black_reference.h"
#include "acquire/calib_common.h"
#include "acquire/calib_scene_fixture.h"

namespace {

using calib_scene::CalibCamera;

constexpr uint32_t kW = 128, kH = 32;   // a size the model offers, so parameter writes are taken as they are

// The eight live-cine processing options, as a client left them.
constexpr uint32_t kOptionItems[8] = {600, 601, 602, 300, 1051, 1500, 1350, 1351};
constexpr uint32_t kClientOptions[8] = {0, 0, 1, 7, 1, 2, 3, 4};

TEST(BlackReference, OffsetIsTheRoundedMeanOfSixteen) {
    struct Case {
        uint32_t sum, offset;
    };
    for (const Case c : {Case{0, 0}, Case{7, 0}, Case{8, 1}, Case{23, 1}, Case{24, 2}}) EXPECT_EQ(MeanOf16(c.sum), c.offset);
}

// An all-zero offset map: every level 0, nothing above the threshold.
TEST(BlackReference, StatisticsOfAnAllZeroMap) {
    std::vector<uint32_t> hist(256, 0);
    hist[0] = kW * kH;
    CalibStats s;
    std::memset(&s, 0x55, sizeof s);
    OffsetStats(hist, &s);
    EXPECT_EQ(s.Lowest, 0.0);
    EXPECT_EQ(s.Highest, 0.0);
    EXPECT_EQ(s.Mean, 0.0);
    EXPECT_EQ(s.Deviation, 0.0);
    EXPECT_EQ(s.HighLimit, 0.0);
    EXPECT_EQ(s.LowLimit, 1.0);
    EXPECT_EQ(s.BelowLow, kW * kH);
    EXPECT_EQ(s.AboveHigh, 0u);
}

class BlackRef : public CalibCamera {
protected:
    void Start(uint32_t depth, uint32_t deepest = 0) {
        StartScene(kW, kH, depth, deepest);
        for (int i = 0; i < 8; ++i) ASSERT_EQ(QvSetCineInfo(CP[kCn].hLiveCine, kOptionItems[i], &kClientOptions[i]), 0);
        before_ = CameraParams();
    }
    bool OptionsAsTheClientLeftThem() const {
        for (int i = 0; i < 8; ++i) {
            uint32_t v = 99;
            QvGetCineInfo(CP[kCn].hLiveCine, kOptionItems[i], &v);
            if (v != kClientOptions[i]) return false;
        }
        return true;
    }
    // What the camera holds of the live settings a calibration changes.
    std::vector<std::string> CameraParams() const {
        std::vector<std::string> out;
        for (const char* v : {"defc.res", "defc.exp", "defc.edrexp", "defc.aexpmode", "c0.res"})
            out.push_back(cam_->GetVar(v).value_or("-"));
        return out;
    }
    bool Untouched() const { return std::all_of(offOrig_.begin(), offOrig_.end(), [](uint16_t v) { return v == 1; }); }
    std::vector<std::string> before_;
};

// Catches offsets that are not the rounded mean of the camera's dark frames,
// at 8 bits and at 12 bits in 16-bit transfers, a settings file not saved,
// or statistics not of the map made.
struct DepthCase {
    uint32_t depth, scale;
};
class BlackRefDepth : public BlackRef, public ::testing::WithParamInterface<DepthCase> {};
TEST_P(BlackRefDepth, FullBalanceStoresTheMeanOfSixteenDarkFrames) {
    const DepthCase c = GetParam();
    {
        Start(c.depth);
        cam_->SetVar("emu.calib.level", "0");   // lens capped: no shutter on this camera
        CalibStats stats;
        uint64_t context[2] = {5, 6};
        ASSERT_GE(QvfBlackBalance(kCn, Progress(), &stats, context), 0);
        EXPECT_EQ(Lines("img ").size(), 16u);
        const std::vector<uint16_t> want = ExpectedOffsets(0, c.scale);
        EXPECT_EQ(FullOffsets(), want);
        EXPECT_EQ(ha_.word[kHaOffsetBits], c.depth);
        EXPECT_EQ(context[0], 0u);
        EXPECT_EQ(context[1], 0u);
        EXPECT_TRUE(InFolder("21001.stg"));
        EXPECT_EQ(Flags(kCalibFlags) & kCalibBlackCi, 0u);
        EXPECT_EQ(GetAt<uint32_t>(&setup_, kSetupBlackRefBuild), 800u);
        EXPECT_TRUE(OptionsAsTheClientLeftThem());
        EXPECT_EQ(CameraParams(), before_);
        const std::vector<uint32_t> steps = {0, 6, 12, 18, 25, 31, 37, 43, 50, 56, 62, 68, 75, 81, 87, 93, 100};
        EXPECT_EQ(log_.percents, steps);

        // The statistics of the offsets, worked out from the expected map.
        double mean = 0;
        for (uint16_t v : want) mean += v;
        mean /= want.size();
        double var = 0;
        for (uint16_t v : want) var += (v - mean) * (v - mean);
        const double dev = std::sqrt(var / want.size());
        EXPECT_DOUBLE_EQ(stats.Lowest, *std::min_element(want.begin(), want.end()));
        EXPECT_DOUBLE_EQ(stats.Highest, *std::max_element(want.begin(), want.end()));
        EXPECT_NEAR(stats.Mean, mean, 1e-9);
        EXPECT_NEAR(stats.Deviation, dev, 1e-9);
        EXPECT_EQ(stats.LowLimit, 1.0);
        EXPECT_NEAR(stats.HighLimit, std::min(mean + 6 * dev, stats.Highest), 1e-9);
        const uint32_t above = static_cast<uint32_t>(
            std::count_if(want.begin(), want.end(), [&](uint16_t v) { return v > uint32_t(stats.HighLimit); }));
        EXPECT_EQ(stats.AboveHigh, above);
        EXPECT_GT(above, 0u);   // the scene's hot pixels

        const calib_scene::Bmp bmp = calib_scene::ReadBmp(Path("black.bmp"));
        EXPECT_TRUE(bmp.ok);
        EXPECT_EQ(bmp.width, int32_t(kW));
        EXPECT_EQ(bmp.height, int32_t(kH));
        EXPECT_EQ(bmp.bits, 8);
    }
}
INSTANTIATE_TEST_SUITE_P(Depths, BlackRefDepth, ::testing::Values(DepthCase{8, 1}, DepthCase{12, 16}));

// Catches a shutter left closed, opened before the reads, or frames read
// with light on the sensor.
TEST_F(BlackRef, ShutterClosesAroundTheReads) {
    Start(8);
    std::snprintf(CP[kCn].Features, sizeof CP[kCn].Features, "\"shtr bref\"");
    ASSERT_GE(QvfBlackBalance(kCn, 0, nullptr, nullptr), 0);
    std::vector<std::string> seq;
    for (const std::string& l : cam_->Requests())
        if (l.find("dark") != std::string::npos && l.rfind("set", 0) == 0) seq.push_back("dark " + l.substr(l.size() - 1));
        else if (l.rfind("img ", 0) == 0 && (seq.empty() || seq.back() != "img")) seq.push_back("img");
    EXPECT_EQ(seq, (std::vector<std::string>{"dark 1", "img", "dark 0"}));
    ASSERT_FALSE(calib_scene::gPauses.empty());
    EXPECT_EQ(calib_scene::gPauses.front(), kShutterSettleMs);
    EXPECT_EQ(FullOffsets(), ExpectedOffsets(0, 1));   // the frames were dark although the scene is lit
}

// Catches a cancel that leaves the camera neutral, dark, at another bit
// depth or with calibration parameters, or that changes the map or saves.
class BlackRefCancel : public BlackRef, public ::testing::WithParamInterface<int64_t> {};
TEST_P(BlackRefCancel, CancelPutsEverythingBack) {
    const int64_t stopAt = GetParam();
    {
        Start(8, 12);   // the full balance raises the memory depth to 12
        std::snprintf(CP[kCn].Features, sizeof CP[kCn].Features, "\"shtr\"");
        const std::string depthBefore = cam_->GetVar("cam.membpp").value_or("-");
        log_.stopAt = stopAt;
        EXPECT_EQ(QvfBlackBalance(kCn, Progress(), nullptr, nullptr), 111);
        EXPECT_EQ(Lines("img ").size(), static_cast<size_t>(stopAt));
        EXPECT_TRUE(Untouched());
        EXPECT_FALSE(InFolder("21001.stg"));
        EXPECT_FALSE(InFolder("black.bmp"));
        EXPECT_TRUE(OptionsAsTheClientLeftThem());
        EXPECT_EQ(cam_->GetVar("cam.dark").value_or("0"), "0");
        EXPECT_EQ(cam_->GetVar("cam.membpp").value_or("-"), depthBefore);
        EXPECT_EQ(CameraParams(), before_);
        EXPECT_EQ(log_.percents.back(), 100u);
    }
}
// The first, a middle and the last report of the 16 reads.
INSTANTIATE_TEST_SUITE_P(Reports, BlackRefCancel, ::testing::Values(0, 8, 15));

// Catches a current-session reference that the camera could make itself
// being made by the library, a poll that does not follow the camera's
// count, or a reference that saves the settings file.
TEST_F(BlackRef, CameraMakesTheCurrentSessionReference) {
    Start(8);
    cam_->SetVar("emu.bref.steps", "4");
    EXPECT_EQ(QvfBlackReferenceCI(kCn, Progress(), nullptr, nullptr), 132);
    std::vector<std::string> brefLines;
    for (const std::string& l : cam_->Requests())
        if (l == "bref" || l.find("bref_progress") != std::string::npos) brefLines.push_back(l);
    std::vector<std::string> want = {"bref"};
    for (int i = 0; i < 5; ++i) want.push_back("get auto.bref_progress");
    EXPECT_EQ(brefLines, want);
    EXPECT_TRUE(Lines("img ").empty());
    EXPECT_EQ(log_.percents, (std::vector<uint32_t>{0, 0, 25, 50, 75, 100, 100}));
    EXPECT_EQ(calib_scene::gPauses, (std::vector<uint32_t>(4, kBrefPollMs)));
    EXPECT_EQ(Flags(kCalibFlags) & kCalibBlackCi, kCalibBlackCi);
    uint32_t done = 0;
    EXPECT_EQ(QvfCSRPerformed(kCn, &done), 0);
    EXPECT_EQ(done, 1u);
    EXPECT_FALSE(InFolder("21001.stg"));
    EXPECT_TRUE(Untouched());
}

// Catches a current-session reference of a camera that cannot make its own
// being sent to the camera, saving the settings file, or not recording
// itself in CalibFlags.
TEST_F(BlackRef, HostMadeCurrentSessionReference) {
    StartScene(256, 64, 8, 0, 1030);   // a model that leaves its references to the library
    cam_->SetVar("emu.calib.level", "0");
    ASSERT_GE(QvfBlackReferenceCI(kCn, Progress(), nullptr, nullptr), 0);
    EXPECT_TRUE(Lines("bref").empty());
    EXPECT_EQ(Lines("img ").size(), 16u);
    EXPECT_EQ(FullOffsets(), ExpectedOffsets(0, 1));
    EXPECT_EQ(Flags(kCalibFlags) & kCalibBlackCi, kCalibBlackCi);
    EXPECT_FALSE(InFolder("21001.stg"));
    EXPECT_TRUE(InFolder("black_ci.bmp"));
}

// Catches a poll that waits for ever on a camera whose count stands still,
// or one that calls the camera lost for it.
TEST_F(BlackRef, StalledCameraReferenceEndsAfterThirtySeconds) {
    Start(8);
    cam_->SetVar("emu.bref.stall", "1");
    EXPECT_EQ(QvfBlackReferenceCI(kCn, Progress(), nullptr, nullptr), -285);
    uint64_t waited = 0;
    for (uint32_t p : calib_scene::gPauses) waited += p;
    EXPECT_GE(waited, kBrefStallMs);
    EXPECT_LT(waited, kBrefStallMs + 2 * kBrefPollMs);
    EXPECT_EQ(CP[kCn].Offline, 0u);
    EXPECT_EQ(Flags(kCalibFlags), 0u);
}

// The first report after "bref", a middle one and the last poll.
class BlackRefCameraCancel : public BlackRef, public ::testing::WithParamInterface<int64_t> {};
TEST_P(BlackRefCameraCancel, CancelledCameraReferenceGives111) {
    Start(8);
    log_.stopAt = GetParam();
    EXPECT_EQ(QvfBlackReferenceCI(kCn, Progress(), nullptr, nullptr), 111);
    EXPECT_EQ(Flags(kCalibFlags), 0u);
}
INSTANTIATE_TEST_SUITE_P(Reports, BlackRefCameraCancel, ::testing::Values(1, 3, 5));

// CalibFlags of any calibration (4: a gray check only) reports a
// current-session reference; the guards come first.
TEST_F(BlackRef, CsrPerformedFollowsTheFlags) {
    Start(8);
    uint32_t done = 7;
    for (const auto& [flags, want] : {std::pair{0u, 0u}, {4u, 1u}, {1u, 1u}}) {
        SetAt<uint32_t>(&setup_, kSetupCalibRecord, flags);
        EXPECT_EQ(QvfCSRPerformed(kCn, &done), 0);
        EXPECT_EQ(done, want) << flags;
    }
    EXPECT_EQ(QvfCSRPerformed(kCn, nullptr), -200);
    EXPECT_EQ(QvfCSRPerformed(63, &done), -292);
    EXPECT_EQ(QvBlackBalance(63, 0), -292);
    EXPECT_EQ(QvfBlackReference(63, 0, 0, nullptr, nullptr, -1), -292);
}

}  // namespace
