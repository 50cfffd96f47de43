// Cine parameters brought into the camera's limits before a write (every
// correction code, the last one returned) and repaired after a read (one row
// per reason), the resolution check of each list form, and the exposure snap
// of the camera that exposes fixed shares of its period.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/status_codes.h"
#include "params/capabilities.h"
#include "params/cine_checks.h"
#include "params/limits.h"
#include "params_fixture.h"

namespace {

using params_test::RecordTest;

// Limits are asked of the library for the simulated record instead of being written into the
// tests, so the write rows can stand one unit outside a bound, such as maxExp + 1, whatever the
// model's numbers are. SetUp finds the bounds, Clean builds parameters from them, and a test then
// spoils the one or two fields it is about.
class CineChecks : public RecordTest {
protected:
    // An Ethernet Qv16 camera at its full size, a rate and exposure inside
    // its limits: the baseline that no check corrects.
    void SetUp() override {
        // The base fixture is set up before Camera(16001) fills the record at index 0, which the
        // range calls below read through camera number 0.
        RecordTest::SetUp();
        CameraRecord& r = Camera(16001);
        r.FBMSize = 8192;
        // From here each value depends on the one before: the rate range needs the image size, and
        // the exposure range needs a rate. A fatal assertion on the way keeps the test body from
        // running with half-filled limits.
        width_ = r.Caps.xmax;
        height_ = r.Caps.ymax;
        ASSERT_GE(QvGetFrameRateRange(0, PackResolution(width_, height_), &minRate_, &maxRate_), 0);
        rate_ = (minRate_ + maxRate_) / 2;
        ASSERT_GE(QvGetExposureRange(0, rate_, &minExp_, &maxExp_), 0);
        // A range of a single value would put the midpoint used by Clean on the upper limit, and
        // the row with an EDR exposure one above the exposure would then also pass the range.
        ASSERT_LT(minExp_, maxExp_);
    }
    // Returns a fresh set that the write check accepts with code 0 and the read check with 1. The
    // memset matters: EDRExposure, SyncImaging, FRPSteps, FirstIm and the left and top of the
    // rectangle stay 0, so no profile step is active unless a row adds one. PTFrames is 100, which
    // makes 99 the last image number a step may start at.
    AcquiParams Clean() const {
        AcquiParams ap;
        std::memset(&ap, 0, sizeof ap);
        ap.Width = width_;
        ap.Height = height_;
        ap.FrameRateExact = rate_;
        ap.FrameRate = rate_;
        ap.Exposure = (minExp_ + maxExp_) / 2;
        ap.PTFrames = 100;
        ap.AutoExpLevel = 38;
        ap.AutoExpRect[2] = 100;
        ap.AutoExpRect[3] = 100;
        ap.Decimation = 1;
        ap.BitDepth = 12;
        ap.RecordedCount = ap.ImCount = 100;
        return ap;
    }

    // Full image size, the rate range at that size and its midpoint, then the exposure range at
    // that midpoint. The exposure bounds hold for rate_ only; a test that moves the rate has to
    // ask for them again or pick an exposure short enough for both.
    uint32_t width_ = 0, height_ = 0, minRate_ = 0, maxRate_ = 0, rate_ = 0, minExp_ = 0, maxExp_ = 0;
};

// One write case: change spoils a clean set, code is the expected return of CheckParamsWrite, and
// corrected looks at the same set after the call, since the check rewrites it in place.
struct WriteRow {
    const char* what;
    std::function<void(AcquiParams&)> change;
    ErrCode code;
    std::function<bool(const AcquiParams&)> corrected;
};

// Catches a limit not enforced, the wrong code for a correction, or a code
// of an earlier correction winning over the last one.
TEST_F(CineChecks, WriteCorrectionsAndTheirCodes) {
    // The lambdas marked [&] hold references to these locals and, for members such as height_, the
    // fixture pointer. They stay valid because the rows are run inside this same test body.
    const uint32_t maxRate = maxRate_, minExp = minExp_, maxExp = maxExp_, rate = rate_;
    const std::vector<WriteRow> rows = {
        {"clean", [](AcquiParams&) {}, 0, [](const AcquiParams&) { return true; }},
        {"width off the step", [](AcquiParams& a) { a.Width = 1000; }, qv::kBadResolution,
         [](const AcquiParams& a) { return a.Width == 1024; }},
        {"rate above the range",
         [&](AcquiParams& a) {
             // A higher rate has a shorter period, in which the baseline exposure might no longer
             // fit. The shortest exposure keeps an exposure correction from replacing the expected
             // rate code, because the last correction decides the return value.
             a.FrameRateExact = maxRate + 1000.0;
             a.Exposure = minExp;
         },
         qv::kBadFrameRate,
         [&](const AcquiParams& a) { return a.FrameRateExact == maxRate && a.FrameRate == maxRate; }},
        {"rate below the range", [](AcquiParams& a) { a.FrameRateExact = 1; }, qv::kBadFrameRate,
         [&](const AcquiParams& a) { return a.FrameRateExact == minRate_; }},
        {"exposure above the range", [&](AcquiParams& a) { a.Exposure = maxExp + 1; }, qv::kBadExposure,
         [&](const AcquiParams& a) { return a.Exposure == maxExp; }},
        {"EDR above the exposure", [](AcquiParams& a) { a.EDRExposure = a.Exposure + 1; }, qv::kBadEDRExposure,
         [](const AcquiParams& a) { return a.EDRExposure == a.Exposure; }},
        {"no post-trigger frames", [](AcquiParams& a) { a.PTFrames = 0; }, qv::kBadPTFrames,
         [](const AcquiParams& a) { return a.PTFrames == 1; }},
        // Both corrected; the later one's code is returned.
        {"exposure above the range and no post-trigger frames",
         [&](AcquiParams& a) {
             a.Exposure = maxExp + 1;
             a.PTFrames = 0;
         },
         qv::kBadPTFrames, [&](const AcquiParams& a) { return a.Exposure == maxExp && a.PTFrames == 1; }},
        {"level above 255", [](AcquiParams& a) { a.AutoExpLevel = 300; }, qv::kAutoExpLevelRange,
         [](const AcquiParams& a) { return a.AutoExpLevel == 255; }},
        {"rectangle left of the image", [](AcquiParams& a) { a.AutoExpRect[0] = static_cast<uint32_t>(-5); },
         qv::kAutoExpRectBad, [](const AcquiParams& a) { return a.AutoExpRect[0] == 0; }},
        {"rectangle past the image", [&](AcquiParams& a) { a.AutoExpRect[3] = height_ + 7; }, qv::kAutoExpRectBad,
         [&](const AcquiParams& a) { return a.AutoExpRect[3] == height_; }},
        {"seventeen profile steps",
         [&](AcquiParams& a) {
             // Only the count is wrong. The 16 entries that remain after the cut get rising image
             // numbers 0 to 15, a rate inside the range and the cine's exposure, so no later step
             // check puts its own code in place of kFRPStepsTooLarge.
             a.FRPSteps = 17;
             for (uint32_t i = 0; i < 16; ++i) {
                 a.FRPImgNr[i] = i;
                 a.FRPRate[i] = rate;
                 a.FRPExp[i] = a.Exposure;
             }
         },
         qv::kFRPStepsTooLarge, [](const AcquiParams& a) { return a.FRPSteps == 16; }},
        {"a step before the first image",
         [&](AcquiParams& a) {
             a.FRPSteps = 1;
             // Stored as 4294967295, this has to be read as a signed -1 to end at 0; taken as a
             // large unsigned number it would be pulled down to 99 instead.
             a.FRPImgNr[0] = static_cast<uint32_t>(-1);
             a.FRPRate[0] = rate;
         },
         qv::kFRPImgNrRange, [](const AcquiParams& a) { return a.FRPImgNr[0] == 0; }},
        {"a step past the post-trigger frames",
         [&](AcquiParams& a) {
             a.FRPSteps = 1;
             // Images count from 0, so with 100 post-trigger frames the number 100 is the first
             // one too far and 99 the last that fits.
             a.FRPImgNr[0] = 100;
             a.FRPRate[0] = rate;
         },
         qv::kFRPImgNrRange, [](const AcquiParams& a) { return a.FRPImgNr[0] == 99; }},
        {"a step rate above the range",
         [&](AcquiParams& a) {
             a.FRPSteps = 1;
             // The step starts at image 0 through the memset. Its exposure is cut to the minimum
             // below, since one too long for the step's period would slow the step down and return
             // kBadExposure, as the next test shows.
             a.FRPRate[0] = maxRate + 1;
             a.Exposure = minExp;
         },
         qv::kBadFrameRate, [&](const AcquiParams& a) { return a.FRPRate[0] == maxRate; }},
        {"decimation 0", [](AcquiParams& a) { a.Decimation = 0; }, qv::kDecimationRange,
         [](const AcquiParams& a) { return a.Decimation == 1; }},
        {"decimation 17", [](AcquiParams& a) { a.Decimation = 17; }, qv::kDecimationRange,
         [](const AcquiParams& a) { return a.Decimation == 16; }},
        // Too narrow: no code, but two pixels each way.
        {"a point as rectangle",
         [](AcquiParams& a) {
             // Left, top, right and bottom all become 10, an empty rectangle. The check moves
             // right and bottom to 12 and leaves left and top where they are.
             for (uint32_t& e : a.AutoExpRect) e = 10;
         },
         0,
         [](const AcquiParams& a) {
             return a.AutoExpRect[0] == 10 && a.AutoExpRect[1] == 10 && a.AutoExpRect[2] == 12 &&
                    a.AutoExpRect[3] == 12;
         }},
    };
    // Every row starts from its own clean set, so a correction made for one row cannot hide or
    // cause one in the next.
    for (const WriteRow& row : rows) {
        SCOPED_TRACE(row.what);
        AcquiParams ap = Clean();
        row.change(ap);
        EXPECT_EQ(CheckParamsWrite(0, &ap), row.code);
        EXPECT_TRUE(row.corrected(ap));
        // Holds even with FRPSteps 0, and the comparison is with the exposure after its
        // correction: an exposure of maxExp + 1 has to show up as maxExp in these four entries
        // too.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(ap.FRPExp[i], ap.Exposure) << "the first steps take the exposure";
    }
}

// Catches an exposure that cannot fit a step's period kept at the step's
// rate: the step runs slower instead, at 10^9 / (dead time + exposure).
TEST_F(CineChecks, AStepTooFastForItsExposureSlowsDown) {
    AcquiParams ap = Clean();
    // The cine itself runs at the lowest rate with the longest exposure allowed there, which is
    // valid. Only the step, asked to run at the highest rate, has a period too short for that
    // exposure.
    ap.FrameRateExact = minRate_;
    uint32_t lo = 0, hi = 0;
    QvGetExposureRange(0, minRate_, &lo, &hi);
    ap.Exposure = hi;
    ap.FRPSteps = 1;
    ap.FRPRate[0] = maxRate_;
    EXPECT_EQ(CheckParamsWrite(0, &ap), qv::kBadExposure);
    // Nanoseconds per unit of expdead: 1 on Eth2 cameras, one clock period on the others, for
    // example 250 at 4 MHz.
    const uint64_t tick = QvfIsEth2Camera(CP[0].CamVer) ? 1 : 1000000000ull / CameraClock(0);
    // The expected rate is worked out from the exposure the check left in the step, so the two
    // must agree with each other. With a dead time of 460 ns and an exposure of 999,540 ns the sum
    // is 1,000,000 ns, which gives 1000 frames per second.
    EXPECT_EQ(ap.FRPRate[0], 1000000000ull / (uint64_t{CP[0].Caps.expdead} * tick + ap.FRPExp[0]));
}

// Catches a sync-2 rate left where the camera cannot lock it.
TEST_F(CineChecks, IrigLockedRateStaysInsideTheRange) {
    AcquiParams ap = Clean();
    // Only bounds are tested in this mode: the corrected rate need not equal the maximum, unlike
    // in the plain row for a rate above the range.
    ap.SyncImaging = 2;
    ap.FrameRateExact = maxRate_ + 5000.0;
    EXPECT_EQ(CheckParamsWrite(0, &ap), qv::kBadFrameRate);
    EXPECT_LE(ap.FrameRateExact, maxRate_);
    EXPECT_GE(ap.FrameRateExact, 100.0);
}

// One read case. The cine number is part of it because the checks differ by cine: 1 is an ordinary
// cine in camera memory, 1001 a flash cine. There is no code field, as CheckParamsRead only tells
// repaired (0) from clean (1) here.
struct ReadRow {
    const char* reason;
    int32_t cine;
    std::function<void(AcquiParams&)> change;
    std::function<bool(const AcquiParams&)> repaired;
};

// Catches a value no camera could give surviving the read, and a clean
// read reported as repaired.
TEST_F(CineChecks, ReadRepairsOneRowPerReason) {
    // The rows use a rate of 1 as too low, so minfrate must be above 1. They also expect a step
    // that is too fast to end at 100, which must not itself lie below minfrate.
    const uint32_t minRate = CP[0].Caps.minfrate;
    ASSERT_GT(minRate, 1u);
    ASSERT_LE(minRate, 100u);
    // A single valid step: image 0, 1000 frames per second, and 1000 ns of exposure in a period of
    // 1,000,000 ns. The rows call it first and then spoil one field; the other order would
    // overwrite the bad value.
    const auto step = [](AcquiParams& a) {
        a.FRPSteps = 1;
        a.FRPImgNr[0] = 0;
        a.FRPRate[0] = 1000;
        a.FRPExp[0] = 1000;
    };
    const std::vector<ReadRow> rows = {
        {"1 resolution", 1, [](AcquiParams& a) { a.Width = 1000; }, [](const AcquiParams& a) { return a.Width == 1024; }},
        {"2 rate below minfrate", 1, [](AcquiParams& a) { a.FrameRateExact = 1; },
         [&](const AcquiParams& a) { return a.FrameRateExact == minRate; }},
        {"3 rate above 10^7", 1, [](AcquiParams& a) { a.FrameRateExact = 2e7; },
         [](const AcquiParams& a) { return a.FrameRateExact == 1000.0; }},
        {"4 exposure below 11", 1, [](AcquiParams& a) { a.Exposure = 5; },
         [](const AcquiParams& a) { return a.Exposure == 11; }},
        {"5 exposure above a period at minfrate", 1,
         [](AcquiParams& a) {
             // Still fits 32 bits, yet is far longer than a period at minfrate. The repair takes
             // half the period at the cine's own rate, so the rate is fixed at 1000: 1,000,000,000
             // / 1000 / 2 = 500,000.
             a.Exposure = 4000000000u;
             a.FrameRateExact = 1000;
         },
         [](const AcquiParams& a) { return a.Exposure == 500000; }},
        {"6 EDR above exposure", 1, [](AcquiParams& a) { a.EDRExposure = a.Exposure + 1; },
         [](const AcquiParams& a) { return a.EDRExposure == a.Exposure; }},
        {"8 no post-trigger frames", 1, [](AcquiParams& a) { a.PTFrames = 0; },
         [](const AcquiParams& a) { return a.PTFrames == 1; }},
        {"9 level", 1, [](AcquiParams& a) { a.AutoExpLevel = 256; },
         [](const AcquiParams& a) { return a.AutoExpLevel == 255; }},
        {"10 third word", 1, [](AcquiParams& a) { a.AutoExpParam = 256; },
         [](const AcquiParams& a) { return a.AutoExpParam == 255; }},
        {"11 left", 1, [](AcquiParams& a) { a.AutoExpRect[0] = static_cast<uint32_t>(-3); },
         [](const AcquiParams& a) { return a.AutoExpRect[0] == 0; }},
        {"13 top", 1, [](AcquiParams& a) { a.AutoExpRect[1] = static_cast<uint32_t>(-3); },
         [](const AcquiParams& a) { return a.AutoExpRect[1] == 0; }},
        {"16 step before the cine", 1,
         [&](AcquiParams& a) {
             step(a);
             a.FRPImgNr[0] = static_cast<uint32_t>(-2);
         },
         [](const AcquiParams& a) { return a.FRPImgNr[0] == 0; }},
        {"17 step past the trigger", 1,
         [&](AcquiParams& a) {
             step(a);
             a.FRPImgNr[0] = 100;
         },
         [](const AcquiParams& a) { return a.FRPImgNr[0] == 99; }},
        {"18 step rate below minfrate", 1,
         [&](AcquiParams& a) {
             step(a);
             a.FRPRate[0] = 1;
         },
         [&](const AcquiParams& a) { return a.FRPRate[0] == minRate; }},
        {"19 step rate above 10^6", 1,
         [&](AcquiParams& a) {
             step(a);
             a.FRPRate[0] = 2000000;
         },
         [](const AcquiParams& a) { return a.FRPRate[0] == 100; }},
        {"20 step exposure below 11", 1,
         [&](AcquiParams& a) {
             step(a);
             a.FRPExp[0] = 3;
         },
         [](const AcquiParams& a) { return a.FRPExp[0] == 11; }},
        {"21 step exposure above a period", 1,
         [&](AcquiParams& a) {
             step(a);
             // Repaired like the cine's exposure but from the step's own rate of 1000, again
             // giving half of 1,000,000 ns.
             a.FRPExp[0] = 4000000000u;
         },
         [](const AcquiParams& a) { return a.FRPExp[0] == 500000; }},
        {"22 decimation", 1, [](AcquiParams& a) { a.Decimation = 0; },
         [](const AcquiParams& a) { return a.Decimation == 1; }},
        {"23 bit depth", 1, [](AcquiParams& a) { a.BitDepth = 17; }, [](const AcquiParams& a) { return a.BitDepth == 8; }},
        {"53 flash cine starting past the trigger", 1001, [](AcquiParams& a) { a.FirstIm = 100; },
         [](const AcquiParams& a) { return a.FirstIm == 99; }},
        // 8192 MB over 1280 x 800 pixels: 8,388.
        {"50 more frames than the memory holds", 1, [](AcquiParams& a) { a.RecordedCount = 9000; },
         [&](const AcquiParams& a) { return a.RecordedCount == 8192ull * 1024 * 1024 / (width_ * height_); }},
        {"52 a first image before the recording", 1, [](AcquiParams& a) { a.FirstIm = -1000; },
         [](const AcquiParams& a) { return a.FirstIm == 0; }},
    };
    for (const ReadRow& row : rows) {
        SCOPED_TRACE(row.reason);
        AcquiParams ap = Clean();
        ap.FirstIm = 0;
        row.change(ap);
        EXPECT_EQ(CheckParamsRead(0, row.cine, &ap), 0);
        EXPECT_TRUE(row.repaired(ap));
    }
    // The unchanged baseline must return 1 for both kinds of cine; otherwise the 0 expected in the
    // rows above would prove nothing.
    AcquiParams clean = Clean();
    clean.FirstIm = 0;
    EXPECT_EQ(CheckParamsRead(0, 1, &clean), 1);
    EXPECT_EQ(CheckParamsRead(0, 1001, &clean), 1);
    // The default, live and preview cines hold no recording of their own.
    clean.RecordedCount = 100000;
    // 100,000 frames are far more than the 8,388 that fit in memory, so a return of 1 shows that
    // the limit is not applied to cines 0 and -2.
    EXPECT_EQ(CheckParamsRead(0, 0, &clean), 1);
    EXPECT_EQ(CheckParamsRead(0, -2, &clean), 1);
}

// Catches a camera whose resolution list cannot be read rejecting every
// read, and flash cines judged by the live camera's resolutions.
TEST_F(CineChecks, AnUnavailableListRejectsNothing) {
    CP[0].CamVer = 999999;   // a model without resolutions: -216
    AcquiParams ap = Clean();
    ap.FirstIm = 0;
    ap.Width = 1001;
    uint32_t w = 1001, h = 7;
    // The answer is 0, but the size stays as it was. A refusal made with a list at hand would have
    // written an accepted size into both variables.
    EXPECT_EQ(IsResolutionOk(0, &w, &h), 0);
    EXPECT_EQ(w, 1001u);
    EXPECT_EQ(h, 7u);
    Camera(16001);
    ap.Width = 1000;
    // The same width of 1000 is repaired to 1024 for cine 1, because 1000 is no multiple of this
    // model's step of 128. For a flash cine it has to pass untouched.
    EXPECT_EQ(CheckParamsRead(0, 1001, &ap), 1);
    EXPECT_EQ(ap.Width, 1000u);
}

// Requested size, expected return of IsResolutionOk, and the size it leaves behind. For accepted
// rows the output equals the input.
struct ResolutionRow {
    uint32_t w, h;
    int accepted;
    uint32_t outW, outH;
};

// Catches each list form read the wrong way: the range form of continuously
// adjustable cameras, the lists of the FireWire heads and model 81's two.
TEST_F(CineChecks, ResolutionOfEachListForm) {
    // Max 1280 x 800, min 64 x 8, steps 16 x 8.
    CameraRecord& r = Camera(8001);
    r.Caps.xmax = 1280;
    r.Caps.ymax = 800;
    r.Caps.xinc = 16;
    r.Caps.yinc = 8;
    // Each side is treated separately: limited to the minimum and maximum, and moved to a step.
    // 1000 / 16 is 62.5 and goes up to 63 steps, 1008, while 801 is cut to 800.
    const ResolutionRow range[] = {
        {1000, 801, 0, 1008, 800}, {1280, 800, 1, 1280, 800}, {10, 4, 0, 64, 8},
        {1279, 799, 0, 1280, 800}, {64, 8, 1, 64, 8},
    };
    for (const ResolutionRow& k : range) {
        SCOPED_TRACE(testing::Message() << k.w << "x" << k.h);
        uint32_t w = k.w, h = k.h;
        EXPECT_EQ(IsResolutionOk(0, &w, &h), k.accepted);
        EXPECT_EQ(w, k.outW);
        EXPECT_EQ(h, k.outH);
    }
    // Lists do not round to the nearest entry. 256 x 32 is accepted as 1024 / 4 by 1024 / 32, but
    // 1000 x 256 falls back to the full 1024 x 1024 although 1024 x 256 is in the list.
    Camera(5, 700, kKindFireWire);   // 1024 / 2^i by 1024 / 2^j
    for (const ResolutionRow& k : {ResolutionRow{1024, 256, 1, 1024, 256}, ResolutionRow{256, 32, 1, 256, 32},
                                   ResolutionRow{1000, 256, 0, 1024, 1024}}) {
        uint32_t w = k.w, h = k.h;
        EXPECT_EQ(IsResolutionOk(0, &w, &h), k.accepted) << k.w << "x" << k.h;
        EXPECT_EQ(w, k.outW);
        EXPECT_EQ(h, k.outH);
    }
    // The fallback is again the first and largest entry: 320 x 240 becomes 640 x 480, not the
    // closer 480 x 360.
    Camera(81);   // (640, 480), (480, 360)
    for (const ResolutionRow& k : {ResolutionRow{480, 360, 1, 480, 360}, ResolutionRow{320, 240, 0, 640, 480}}) {
        uint32_t w = k.w, h = k.h;
        EXPECT_EQ(IsResolutionOk(0, &w, &h), k.accepted) << k.w << "x" << k.h;
        EXPECT_EQ(w, k.outW);
        EXPECT_EQ(h, k.outH);
    }
}

// Catches a snap that rounds to the wrong share of the period.
TEST(SnapExposure, SharesOfTheFramePeriod) {
    // At rate 1000 the period is 1,000,000 ns, and the rows cover its shares 1, 1/2, 1/4, 1/10,
    // 1/20 and 1/100, each being the one nearest to the exposure given. An exposure of 20,000 goes
    // down to 10,000 because 50,000 is farther away. In the last row the period is 1,000,000,000
    // ns, and even an exposure of 1 is raised to the smallest share, 10,000,000.
    const struct {
        uint32_t rate, exposure, snapped;
    } rows[] = {
        {1000, 800000, 1000000}, {1000, 400000, 500000}, {1000, 200000, 250000}, {1000, 100000, 100000},
        {1000, 40000, 50000},    {1000, 20000, 10000},   {0, 1, 10000000},       // rate 0 counts as 1
    };
    for (const auto& row : rows) {
        uint32_t e = row.exposure;
        SnapExposureToPeriod(row.rate, &e);
        EXPECT_EQ(e, row.snapped) << row.rate << " " << row.exposure;
    }
}

}  // namespace
