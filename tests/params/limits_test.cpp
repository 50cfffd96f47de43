// Resolutions, bit depths, frame-rate and exposure limits computed from the
// record (no camera traffic).
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "params/limits.h"
#include "params/models.h"
#include "params_fixture.h"

using params_test::FirstOverlap;
using params_test::RecordTest;

namespace {

constexpr uint64_t Res(uint32_t w, uint32_t h) { return PackResolution(w, h); }

std::vector<std::pair<int, int>> Pairs(const QvResolution* list, uint32_t n) {
    std::vector<std::pair<int, int>> out;
    for (uint32_t i = 0; i < n; i++) out.push_back({list[i].x, list[i].y});
    return out;
}

class Resolutions : public RecordTest {
protected:
    QvResolution list_[20];
    void Fill() { std::memset(list_, 0x5A, sizeof list_); }
};

// The FireWire lists are generated: 15 entries, (side / 2^i, side / 2^j);
// the larger model adds (256, 32) only when there is room for it.
TEST_F(Resolutions, GeneratedFireWireLists) {
    Camera(4);
    uint32_t count = 16;
    Fill();
    EXPECT_EQ(QvGetResolutions(0, list_, &count, nullptr, nullptr), 0);
    ASSERT_EQ(count, 15u);
    EXPECT_EQ(Pairs(list_, 5), (std::vector<std::pair<int, int>>{{512, 512}, {512, 256}, {512, 128}, {512, 64}, {512, 32}}));
    EXPECT_EQ(Pairs(list_ + 14, 1)[0], std::make_pair(128, 32));
    EXPECT_EQ(list_[15].x, 0x5A5A5A5A);   // nothing past the entries

    count = 10;
    Fill();
    EXPECT_EQ(QvGetResolutions(0, list_, &count, nullptr, nullptr), 107);
    EXPECT_EQ(count, 10u);
    EXPECT_EQ(list_[10].x, 0x5A5A5A5A);   // room respected

    Camera(5);
    count = 16;
    EXPECT_EQ(QvGetResolutions(0, list_, &count, nullptr, nullptr), 0);
    ASSERT_EQ(count, 16u);
    EXPECT_EQ(Pairs(list_ + 15, 1)[0], std::make_pair(256, 32));
    EXPECT_EQ(Pairs(list_, 1)[0], std::make_pair(1024, 1024));
    count = 15;
    EXPECT_EQ(QvGetResolutions(0, list_, &count, nullptr, nullptr), 0);
    EXPECT_EQ(count, 15u);

    Camera(81);
    count = 16;
    EXPECT_EQ(QvGetResolutions(0, list_, &count, nullptr, nullptr), 0);
    EXPECT_EQ(Pairs(list_, count), (std::vector<std::pair<int, int>>{{640, 480}, {480, 360}}));
}

// The CAR form: max, min and step, with the minimum each model row gives.
TEST_F(Resolutions, CarForm) {
    struct Case {
        uint32_t code;
        std::vector<std::pair<int, int>> entries;
    };
    const Case cases[] = {
        {16001, {{1280, 800}, {128, 16}, {128, 16}}},   // fixed minimum
        {2001, {{1280, 1024}, {64, 8}, {64, 8}}},       // minimum is the step
        {4001, {{4096, 2304}, {2048, 16}, {2048, 4}}},  // minimum (xinc, 16)
        {7, {{800, 600}, {32, 8}, {16, 8}}},
        {95, {{1920, 1080}, {48, 4}, {16, 4}}},
    };
    for (const Case& c : cases) {
        Camera(c.code);
        uint32_t count = 16, car = 7, adc = 0;
        EXPECT_EQ(QvGetResolutions(0, list_, &count, &car, &adc), 0) << c.code;
        EXPECT_EQ(car, 1u);
        EXPECT_EQ(Pairs(list_, count), c.entries) << c.code;
    }
    Camera(16001);
    uint32_t count = 2, car = 0;
    Fill();
    EXPECT_EQ(QvGetResolutions(0, list_, &count, &car, nullptr), 107);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(list_[2].x, 0x5A5A5A5A);
}

// Standard lists: chosen by head model, sensor mode and the "lowexp"
// feature; entry 0 is the camera's full size.
TEST_F(Resolutions, StandardListChoice) {
    struct Case {
        uint32_t code, sensorMode;
        const char* features;
        uint32_t index;
        std::pair<int, int> entry;
    };
    const Case cases[] = {
        {40001, 2, "gps lowexp", 15, {128, 64}},   {40001, 2, "", 15, {128, 128}},
        {40001, 2, "", 10, {256, 320}},           {40001, 0, "lowexp", 15, {256, 32}},
        {40001, 0, "", 15, {256, 64}},            {100002, 0, "", 1, {1280, 768}},
        {13001, 3, "", 1, {1024, 768}},           {13001, 7, "", 15, {256, 16}},
        {13001, 1, "", 1, {2048, 1536}},          {30001, 0, "", 15, {256, 8}},
        {12001, 2, "", 1, {640, 360}},            {12002, 3, "", 1, {1280, 804}},
        {16003, 0, "", 15, {128, 16}},            {0x400001F6, 0, "", 6, {3840, 2160}},
        {831, 0, "", 15, {32, 32}},               {2301, 0, "", 12, {640, 1080}},
    };
    for (const Case& c : cases) {
        CameraRecord& r = Camera(c.code);
        r.SensorMode = c.sensorMode;
        std::strcpy(r.Features, c.features);
        uint32_t count = 16;
        EXPECT_EQ(QvGetCameraResolutions(0, list_, &count), 0) << c.code;
        ASSERT_EQ(count, 16u);
        EXPECT_EQ(Pairs(list_ + c.index, 1)[0], c.entry) << c.code << " mode " << c.sensorMode << " " << c.features;
    }
    // Entry 0 follows the camera's size, whatever the list starts with.
    CameraRecord& r = Camera(16001);
    r.Caps.xmax = 1024;
    r.Caps.ymax = 768;
    uint32_t count = 16;
    EXPECT_EQ(QvGetCameraResolutions(0, list_, &count), 0);
    EXPECT_EQ(Pairs(list_, 2), (std::vector<std::pair<int, int>>{{1024, 768}, {1280, 720}}));
}

// A model without a standard list (J4 slice) answers its full size and 15
// zeroed entries, never what the caller's buffer held before.
TEST_F(Resolutions, SliceWithoutStandardListIsZeroed) {
    CameraRecord& r = Camera(31);
    r.SourceCN = 0;
    uint32_t count = 16;
    Fill();
    EXPECT_EQ(QvGetCameraResolutions(0, list_, &count), 0);
    ASSERT_EQ(count, 16u);
    EXPECT_EQ(Pairs(list_, 1)[0], std::make_pair(2400, 1800));
    for (uint32_t i = 1; i < 16; i++) EXPECT_EQ(Pairs(list_ + i, 1)[0], std::make_pair(0, 0)) << i;
    EXPECT_EQ(list_[16].x, 0x5A5A5A5A);
}

// Status rules: unknown model, simulated camera, missing outputs, CN guard.
TEST_F(Resolutions, StatusRules) {
    Camera(99999);
    uint32_t count = 16, car = 9, adc = 0;
    EXPECT_EQ(QvGetResolutions(0, list_, &count, &car, &adc), -216);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(car, 1u);
    EXPECT_EQ(adc, 8u);   // 12-bit converter, but only 8-bit memory

    Camera(16001, 700, kKindSimulated);
    count = 16;
    EXPECT_EQ(QvGetResolutions(0, list_, &count, nullptr, nullptr), 100);
    EXPECT_EQ(QvGetResolutions(0, nullptr, nullptr, &car, &adc), 0);
    EXPECT_EQ(QvGetResolutions(63, list_, &count, nullptr, nullptr), -292);
}

// ADC bits are capped by the deepest memory bit depth.
TEST_F(Resolutions, AdcBitsFollowBitDepths) {
    struct Case {
        uint32_t code, word172, mdepths, car, adc;
    };
    const Case cases[] = {
        {650, 1, 0x5500, 1, 14}, {650, 1, 0x0500, 1, 10}, {650, 0, 0x5500, 1, 8},
        {4, 1, 0x5500, 0, 8},    {802, 1, 0x1100, 1, 10}, {0x400001FE, 1, 0x1100, 0, 10},
    };
    for (const Case& c : cases) {
        CameraRecord& r = Camera(c.code);
        r.Caps.mdepths = c.mdepths;
        hardAdj_.word[172] = c.word172;
        uint32_t car = 99, adc = 99;
        QvGetResolutions(0, nullptr, nullptr, &car, &adc);
        EXPECT_EQ(car, c.car) << c.code;
        EXPECT_EQ(adc, c.adc) << c.code << " mdepths " << c.mdepths;
    }
}

TEST_F(Resolutions, MaxResolution) {
    struct Case {
        uint32_t code;
        std::pair<int, int> size;
        ErrCode status;
    };
    const Case cases[] = {
        {13001, {2048, 1952}, 107}, {12002, {1280, 960}, 107}, {100002, {1280, 800}, 107},
        {0x40000208, {4096, 2304}, 107}, {4, {512, 512}, 107},
    };
    for (const Case& c : cases) {
        Camera(c.code);
        QvResolution res{};
        EXPECT_EQ(QvfGetMaxResolution(0, &res, nullptr), c.status) << c.code;
        EXPECT_EQ(std::make_pair(res.x, res.y), c.size) << c.code;
    }
    EXPECT_EQ(QvfGetMaxResolution(0, nullptr, nullptr), -200);
}

// The standard-list rows with conditions: for any sensor mode and feature
// set at most one row holds a code.
TEST_F(Resolutions, TablesDoNotOverlap) {
    EXPECT_EQ(FirstOverlap(kCarAdcTable.rows), "") << "CAR and ADC";
    EXPECT_EQ(FirstOverlap(kResListTable.rows), "") << "list kinds";
    for (uint32_t mode : {0u, 1u, 2u, 3u, 6u})
        for (bool lowexp : {false, true}) {
            std::set<uint32_t> seen;
            for (const StandardListRow& row : kStandardListRows) {
                if (!ModeCondHolds(row.mode, mode)) continue;
                if (row.lowexp == LowExpCond::Present && !lowexp) continue;
                if (row.lowexp == LowExpCond::Absent && lowexp) continue;
                for (const CodeRange& r : row.codes)
                    for (uint32_t c = r.lo; c <= r.hi; c++)
                        EXPECT_TRUE(seen.insert(c).second) << "code " << c << " mode " << mode << " lowexp " << lowexp;
            }
        }
    // Every model with a CAR row but the J4 slices has a standard list.
    for (const auto& row : kResListTable.rows) {
        if (row.value.kind < ResListKind::CarMinStep) continue;
        for (const CodeRange& r : row.codes)
            for (uint32_t c = r.lo; c <= r.hi; c++) {
                if (c == 31 || c == 32) continue;
                EXPECT_NE(FindStandardList(c, 0, false), nullptr) << c;
            }
    }
}

class BitDepths : public RecordTest {};

TEST_F(BitDepths, FromMemoryMask) {
    struct Case {
        uint32_t code, word172, mdepths;
        std::vector<uint32_t> depths;
    };
    const Case cases[] = {
        {650, 1, 0x5500, {8, 10, 12, 14}},
        {650, 0, 0x5500, {8}},   // the camera may not store more than 8 bits
        {7, 0, 0x0100, {12}},
        {16001, 1, 0, {8}},
        {16001, 1, 0xFFFFFFFF, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},   // bounded
    };
    for (const Case& c : cases) {
        CameraRecord& r = Camera(c.code);
        r.Caps.mdepths = c.mdepths;
        hardAdj_.word[172] = c.word172;
        uint32_t count = 99, depths[QV_MAX_BIT_DEPTHS + 4];
        std::fill(std::begin(depths), std::end(depths), 0xEEEEEEEEu);
        EXPECT_EQ(QvGetBitDepths(0, &count, depths), 0);
        EXPECT_EQ(std::vector<uint32_t>(depths, depths + count), c.depths) << c.code;
        EXPECT_EQ(depths[QV_MAX_BIT_DEPTHS], 0xEEEEEEEEu);
    }
    EXPECT_EQ(QvGetBitDepths(63, nullptr, nullptr), -292);
    uint32_t count;
    EXPECT_EQ(QvGetBitDepths(0, &count, nullptr), -200);
    EXPECT_EQ(QvfLimitBPP(16), 14u);
    EXPECT_EQ(QvfLimitBPP(12), 12u);
}

class FrameRates : public RecordTest {};

// The timing model, worked by hand from the model defaults:
// 16001 at 1280x800: row 40 x 23809 + 280000 = 1,232,360 ps, frame 440,000 +
// 50 rows = 62,058,000 ps, 10^12 / frame = 16113. At 128x16 the exposure term
// (1000 + 460) x 1000 ps is the longer one: 684931.
// 7 at 800x600 (4 MHz, tick 250 ns): row 2,700,000 ps, r = 2700 x 600 / 8 =
// 202,500 ns, f = 5000 + r = 207,500, + f / 256 = 208,310, up to 208,500:
// 10^9 / f = 4796.
TEST_F(FrameRates, TimingModel) {
    struct Case {
        uint32_t code;
        uint64_t res;
        uint32_t minExposure, min, max;
    };
    const Case cases[] = {
        {16001, Res(1280, 800), 1000, 100, 16113},
        {16001, Res(1000, 800), 1000, 100, 19035},   // width 1000 taken as 1024, the frame step
        {16001, Res(128, 16), 1000, 100, 684931},
        {7, Res(800, 600), 0, 10, 4796},
    };
    for (const Case& c : cases) {
        CameraRecord& r = Camera(c.code);
        r.MinExposure = c.minExposure;
        uint32_t lo = 0, hi = 0;
        EXPECT_EQ(QvGetFrameRateRange(0, c.res, &lo, &hi), 0) << c.code;
        EXPECT_EQ(lo, c.min) << c.code;
        EXPECT_EQ(hi, c.max) << c.code;
    }
}

// Model caps: 120 by its factory minimum exposure (else 1,000,000), 125 at
// 500,000, maxrate over all. The record is set so that the model alone would
// give 10^12 / 100,008 ps = 9,999,200.
TEST_F(FrameRates, ModelCaps) {
    struct Case {
        uint32_t code, factoryMin, maxrate, max;
    };
    const Case cases[] = {
        {120, 0, 10000000, 1000000}, {120, 999, 10000000, 1000000},
        {120, 2000, 10000000, 495049},   // 10^9 / (2000 + 0 + 20)
        {125, 0, 10000000, 500000},      {130, 0, 10000000, 9999200},
        {130, 0, 20000, 20000},
    };
    for (const Case& c : cases) {
        CameraRecord& r = Camera(c.code);
        r.Caps.fotps = 100000;
        r.Caps.rotps = 0;
        r.Caps.pixps = 1;
        r.Caps.lineps = 0;
        r.Caps.xblock = 16;
        r.Caps.yblock = 8;
        r.Caps.expdead = 0;
        r.Caps.xinc_cam = 128;
        r.Caps.maxrate = c.maxrate;
        hardAdj_.word[229] = c.factoryMin;
        uint32_t lo = 0, hi = 0;
        EXPECT_EQ(QvGetFrameRateRange(0, Res(128, 8), &lo, &hi), 0);
        EXPECT_EQ(hi, c.max) << c.code << " factory min " << c.factoryMin;
    }
}

// Model 81 runs fixed rates: 480 x 360 computes 12195 frames/s and snaps to
// 1000, 640 x 480 computes 7259 and snaps to 500; the minimum 10 snaps to 50.
TEST_F(FrameRates, Model81Snaps) {
    Camera(81);
    uint32_t lo = 0, hi = 0;
    EXPECT_EQ(QvGetFrameRateRange(0, Res(480, 360), &lo, &hi), 0);
    EXPECT_EQ(hi, 1000u);
    EXPECT_EQ(lo, 50u);
    EXPECT_EQ(QvGetFrameRateRange(0, Res(640, 480), &lo, &hi), 0);
    EXPECT_EQ(hi, 500u);
}

// A simulated camera: the adjustment words slow the pixels (pixps doubled)
// and set the frame overhead to 1,500,000 ps: row 40 x 47618 + 280000,
// frame 1,500,000 + 50 rows = 110,736,000 ps: 9030. Status 100.
TEST_F(FrameRates, SimulatedCamera) {
    Camera(16001, 700, kKindSimulated);
    hardAdj_.word[230] = 1;
    hardAdj_.word[231] = 1;
    uint32_t lo = 0, hi = 0;
    EXPECT_EQ(QvGetFrameRateRange(0, Res(1280, 800), &lo, &hi), 100);
    EXPECT_EQ(hi, 9030u);
    EXPECT_EQ(QvGetFrameRateRange(0, Res(1280, 800), nullptr, &hi), -200);
    EXPECT_EQ(QvGetFrameRateRange(63, Res(1280, 800), &lo, &hi), -292);
}

// Zero divisors in the record (a camera that answered 0) fall back to the
// model's values instead of dividing by zero: 16001 with xblock, yblock and
// pixps 0 computes with 32, 16 and 1 (row 280,040 ps): 69242. The older model
// gives its normal 4796.
TEST_F(FrameRates, ZeroDivisorsFromTheCamera) {
    CameraRecord& a = Camera(16001);
    a.MinExposure = 1000;
    a.Caps.xblock = a.Caps.yblock = a.Caps.pixps = 0;
    uint32_t lo = 0, hi = 0;
    EXPECT_EQ(QvGetFrameRateRange(0, Res(1280, 800), &lo, &hi), 0);
    EXPECT_EQ(hi, 69242u);
    CameraRecord& b = Camera(7);
    b.Caps.xblock = b.Caps.yblock = 0;
    EXPECT_EQ(QvGetFrameRateRange(0, Res(800, 600), &lo, &hi), 0);
    EXPECT_EQ(hi, 4796u);
    // Huge camera values saturate instead of overflowing.
    CameraRecord& c = Camera(16001);
    c.Caps.pixps = c.Caps.rotps = c.Caps.fotps = c.Caps.lineps = 0xFFFFFFFFu;
    c.Caps.xblock = c.Caps.yblock = 1;
    EXPECT_EQ(QvGetFrameRateRange(0, Res(0xFFFFFFFFu, 0xFFFFFFFFu), &lo, &hi), 0);
    EXPECT_EQ(hi, 0u);
}

class ExactRates : public RecordTest {};

// The documented rows: model 7 (4 MHz) at 3000 frames/s takes k = 1333
// (3000.75); locked to IRIG, k drops to 1250, a divisor of 40,000; Eth2
// models lock to whole hundreds.
TEST_F(ExactRates, Rows) {
    struct Case {
        uint32_t code, sync;
        double rate;
        bool integerForm;
        double expected;
    };
    const Case cases[] = {
        {7, 0, 3000, true, 4000000.0 / 1333},  {7, 2, 3000, true, 3200.0},
        {7, 0, 3000.5, false, 4000000.0 / 1333}, {16001, 2, 1234, true, 1300.0},
        {16001, 2, 1234.9, false, 1300.0},     {5, 2, 50, true, 100.0},   // k 20,000 above n 10,000
        {81, 0, 700, true, 500.0},             // snapped to 500 first
        {7, 0, 5000000, true, 4000000.0},      // k at least 1
    };
    for (const Case& c : cases) {
        double out = 0;
        const ErrCode e = c.integerForm
                              ? QvGetExactFrameRate(c.code, c.sync, static_cast<uint32_t>(c.rate), &out)
                              : QvGetExactFrameRateDouble(c.code, c.sync, c.rate, &out);
        EXPECT_EQ(e, 0);
        EXPECT_DOUBLE_EQ(out, c.expected) << c.code << " sync " << c.sync << " rate " << c.rate;
    }
}

TEST_F(ExactRates, ZeroRatesAndNullOutput) {
    double out = 0;
    EXPECT_EQ(QvGetExactFrameRate(7, 0, 0, &out), 114);
    EXPECT_EQ(out, 1.0);
    out = 0;
    EXPECT_EQ(QvGetExactFrameRateDouble(7, 0, 0.5, &out), 114);
    EXPECT_EQ(out, 1.0);
    EXPECT_EQ(QvGetExactFrameRate(7, 0, 100, nullptr), -200);
    EXPECT_EQ(QvGetExactFrameRateCNDouble(63, 0, 100, &out), -292);
}

// The CN forms use the camera's own clock: pixps 17857 gives 56 MHz.
TEST_F(ExactRates, CameraClock) {
    Camera(16001).Caps.pixps = 17857;
    double out = 0;
    EXPECT_EQ(QvGetExactFrameRateCN(0, 0, 3000, &out), 0);
    EXPECT_DOUBLE_EQ(out, 56000000.0 / 18666);
    EXPECT_EQ(QvGetExactFrameRateCNDouble(0, 0, 1000.0, &out), 0);
    EXPECT_DOUBLE_EQ(out, 1000.0);
}

class Exposures : public RecordTest {};

// Exposure ranges worked by hand:
// 16001 (Eth2, dead 460 ns, 42 MHz: 23 ns steps) at 1000 frames/s:
//   1,000,000 - 460 = 999,540, down to 999,534.
// 7 (4 MHz: 250 ns ticks, dead 20 ticks = 5000 ns, min raised to the factory
//   3000) at 1000: 995,000; at 200,000 the period 5000 leaves only the min.
// 81 at 1000: min is a hundredth of the period, 10,000.
TEST_F(Exposures, Rows) {
    struct Case {
        uint32_t code, minExposure, factoryMin;
        double rate;
        bool integerForm;
        uint32_t min, max;
    };
    const Case cases[] = {
        {16001, 1000, 5000, 1000, true, 1000, 999534},  // Eth2 ignores the factory minimum
        {7, 2000, 3000, 1000, true, 3000, 995000},
        {7, 2000, 3000, 200000, true, 3000, 3000},
        {7, 2000, 3000, 0, true, 3000, 999995000},      // rate 0 counts as 1
        {81, 0, 0, 1000, true, 10000, 995000},
        {16001, 1000, 0, 0.0, false, 1000, 999999520},
        {81, 0, 0, 3.0, false, 3333333, 333328250},
        {16001, 1000, 0, -5.0, false, 1000, 999999520},  // unusable rate counts as 1
    };
    for (const Case& c : cases) {
        CameraRecord& r = Camera(c.code);
        r.MinExposure = c.minExposure;
        hardAdj_.word[229] = c.factoryMin;
        uint32_t lo = 0, hi = 0;
        const ErrCode e = c.integerForm ? QvGetExposureRange(0, static_cast<uint32_t>(c.rate), &lo, &hi)
                                        : QvGetExposureRangeDouble(0, c.rate, &lo, &hi);
        EXPECT_EQ(e, 0) << c.code;
        EXPECT_EQ(lo, c.min) << c.code << " at " << c.rate;
        EXPECT_EQ(hi, c.max) << c.code << " at " << c.rate;
    }
    Camera(16001, 700, kKindSimulated);
    uint32_t lo = 0, hi = 0;
    EXPECT_EQ(QvGetExposureRange(0, 1000, &lo, &hi), 100);
    EXPECT_EQ(QvGetExposureRange(0, 1000, &lo, nullptr), -200);
    EXPECT_EQ(QvGetExposureRangeDouble(63, 1000, &lo, &hi), -292);
}

// Snapping to a 56 MHz clock: 17 ns steps above 1 µs, 17,857 ps below.
TEST_F(Exposures, SnapToClock) {
    Camera(130).Caps.pixps = 17857;
    for (auto [in, out] : {std::pair{1000000u, 999991u}, {10u, 10u}, {500u, 499u}, {17u, 17u}, {18u, 17u}, {1000u, 986u}}) {
        uint32_t e = in;
        SnapExposureToClock(0, &e);
        EXPECT_EQ(e, out) << in;
    }
    SnapExposureToClock(0, nullptr);
}

TEST(SnapRate81, Thresholds) {
    struct Case {
        uint32_t w, h, rate, snapped;
    };
    const Case cases[] = {
        {640, 480, 990, 500}, {480, 360, 990, 1000}, {480, 360, 980, 500}, {480, 360, 981, 1000},
        {640, 480, 481, 500}, {640, 480, 480, 480},  {640, 480, 251, 480}, {640, 480, 250, 250},
        {640, 480, 241, 250}, {640, 480, 240, 240},  {640, 480, 121, 240}, {640, 480, 120, 120},
        {640, 480, 101, 120}, {640, 480, 100, 100},  {640, 480, 61, 100},  {640, 480, 60, 60},
        {640, 480, 51, 60},   {640, 480, 50, 50},    {640, 480, 0, 50},
    };
    for (const Case& c : cases) {
        uint32_t r = c.rate;
        SnapRate81(PackResolution(c.w, c.h), &r);
        EXPECT_EQ(r, c.snapped) << c.w << "x" << c.h << " at " << c.rate;
    }
    SnapRate81(PackResolution(480, 360), nullptr);
}

}  // namespace
