// Model defaults of the capabilities record, the time base and the width
// rounding (no camera traffic).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "params/capabilities.h"
#include "params/capability_tables.h"
#include "params/models.h"
#include "params_fixture.h"

using params_test::FirstOverlap;
using params_test::RecordTest;

namespace {

class CapabilityDefaults : public RecordTest {};

// The fields of the record in their order (spares not included).
std::vector<uint32_t> Fields(const Capabilities& c) {
    return {c.maxcines, c.kernsz, c.membpp, c.framround, c.xmax,   c.ymax,     c.xinc,    c.yinc,
            c.xinc_cam, c.xblock, c.yblock, c.pixps,     c.rotps,  c.fotps,    c.lineps,  c.minfrate,
            c.maxrate,  c.maxheads, c.expdead, c.mdepths, c.pairword};
}

// The documented rows, with the rules that complete them at caller version
// 800 (maxcines 64 unless fixed, maxrate 10,000,000, pairword by model).
TEST_F(CapabilityDefaults, DocumentedRows) {
    struct Row {
        uint32_t code, firmware;
        std::vector<uint32_t> fields;
    };
    const uint32_t M = 10000000;
    const Row rows[] = {
        {4, 200, {2, 1, 8, 1, 512, 512, 512, 512, 512, 8, 2, 50000, 400000, 7000000, 0, 20, M, 0, 10, 256, 0x00010001}},
        {7, 700, {64, 64, 12, 64, 800, 600, 16, 8, 16, 8, 8, 25000, 200000, 5000000, 0, 10, M, 0, 20, 4096, 0x00020001}},
        {650, 700, {64, 64, 16, 64, 4096, 2440, 16, 8, 2048, 16, 2, 20833, 416667, 5749915, 0, 4, M, 0, 24, 21760,
                    0x00010001}},
        {130, 700, {64, 64, 8, 64, 2560, 1600, 32, 4, 256, 32, 4, 17857, 160713, 640713, 0, 24, M, 0, 660, 4352,
                    0x00020001}},
        {7011, 700, {64, 64, 8, 64, 2560, 1600, 128, 8, 128, 32, 4, 17857, 249998, 1910699, 0, 24, M, 0, 1677, 4096,
                     0x00020001}},
        {2201, 700, {64, 24, 8, 64, 1920, 1080, 1920, 4, 1920, 8, 4, 12500, 100000, 6850000, 0, 50, M, 0, 62, 1024,
                     0x00010001}},
        {16001, 700, {64, 128, 8, 64, 1280, 800, 128, 16, 128, 32, 16, 23809, 280000, 440000, 0, 100, M, 0, 460, 4096,
                      0x00020002}},
        {40001, 700, {64, 256, 8, 64, 1280, 800, 256, 32, 256, 24, 32, 9523, 0, 47615, 523765, 100, M, 0, 266, 4096,
                      0x00020002}},
        {0x40000208, 700, {2, 256, 8, 64, 2560, 1600, 128, 4, 128, 1, 1, 100, 0, 1, 0, 30, M, 0, 5000, 4352,
                           0x00020002}},
    };
    for (const Row& r : rows) {
        Capabilities caps;
        std::memset(&caps, 0xCD, sizeof caps);
        const uint32_t mdepths = QvfFillCapabilities(r.code, r.firmware, &caps);
        EXPECT_EQ(Fields(caps), r.fields) << "code " << r.code;
        EXPECT_EQ(mdepths, caps.mdepths);
        for (uint32_t s : caps.spare) EXPECT_EQ(s, 0u);
        EXPECT_EQ(caps.spareD, 0.0);
    }
}

// The rules that hold across the table, and model 4's firmware rule that
// codes outside the table inherit.
TEST_F(CapabilityDefaults, RulesAcrossModels) {
    Capabilities c;
    struct Cines {
        uint32_t code, caller, maxcines;
    };
    for (const Cines& k : {Cines{16001, 639, 16}, Cines{16001, 640, 64}, Cines{82, 800, 5}, Cines{802, 800, 5},
                           Cines{81, 800, 2}, Cines{0x400001F4, 800, 2}, Cines{99999, 800, 2}}) {
        CallerVersion = k.caller;
        QvfFillCapabilities(k.code, 700, &c);
        EXPECT_EQ(c.maxcines, k.maxcines) << k.code << " at caller " << k.caller;
    }
    CallerVersion = 800;
    struct Fw {
        uint32_t code, firmware, fotps, expdead;
    };
    for (const Fw& f : {Fw{4, 100, 12000000, 17}, Fw{4, 200, 7000000, 10}, Fw{4, 155, 12000000, 17},
                        Fw{4, 156, 7000000, 10}, Fw{4, 0, 7000000, 17}, Fw{99999, 100, 12000000, 17}}) {
        QvfFillCapabilities(f.code, f.firmware, &c);
        EXPECT_EQ(c.fotps, f.fotps) << f.code << " at firmware " << f.firmware;
        EXPECT_EQ(c.expdead, f.expdead) << f.code << " at firmware " << f.firmware;
    }
    // An unknown code is model 4 throughout.
    Capabilities four;
    QvfFillCapabilities(4, 100, &four);
    QvfFillCapabilities(99999, 100, &c);
    EXPECT_EQ(Fields(c), Fields(four));

    QvfFillCapabilities(6, 700, &c);
    EXPECT_EQ(c.maxheads, 4u);
    QvfFillCapabilities(62, 700, &c);
    EXPECT_EQ(c.maxheads, 4u);
    QvfFillCapabilities(1030, 700, &c);
    EXPECT_EQ(c.framround, 192u);
    QvfFillCapabilities(8012, 700, &c);
    EXPECT_EQ(c.framround, 24u);

    EXPECT_EQ(FoldMdepths(0x15500), 0x5500u);
    EXPECT_EQ(FoldMdepths(0x8000), 0x4000u);
    EXPECT_EQ(FoldMdepths(0x7FFF), 0x7FFFu);
    EXPECT_EQ(QvfFillCapabilities(16001, 700, nullptr), 0u);
}

// Every catalogue model (the J4 virtual camera included) has a geometry and
// a timing row, and no default divisor is 0.
TEST_F(CapabilityDefaults, EveryModelHasRowsWithUsableDivisors) {
    const std::vector<uint32_t> codes = CatalogueCodes();
    for (uint32_t code : codes) {
        bool geometry = false, timing = false;
        for (const auto& row : kGeometryRows) geometry |= InCodeSet(row.codes, code);
        for (const auto& row : kTimingRows) timing |= InCodeSet(row.codes, code);
        EXPECT_TRUE(geometry) << code;
        EXPECT_TRUE(timing) << code;
        Capabilities c;
        QvfFillCapabilities(code, 700, &c);
        for (uint32_t v : {c.kernsz, c.framround, c.xinc, c.yinc, c.xinc_cam, c.xblock, c.yblock, c.pixps,
                           c.minfrate, c.xmax, c.ymax})
            EXPECT_NE(v, 0u) << code;
        EXPECT_EQ(c.mdepths, FoldMdepths(c.mdepths)) << code;
    }
    // Timing rows exist only for models with geometry rows.
    for (const auto& row : kTimingRows)
        for (const CodeRange& r : row.codes)
            for (uint32_t code = r.lo; code <= r.hi; code++) {
                bool geometry = false;
                for (const auto& g : kGeometryRows) geometry |= InCodeSet(g.codes, code);
                EXPECT_TRUE(geometry) << code;
            }
}

// Geometry rows of several shapes (steps larger than the sensor, step of
// one row, J4 units sharing a row).
TEST_F(CapabilityDefaults, GeometryRows) {
    struct G {
        uint32_t code, xmax, ymax, xinc, yinc, xinc_cam, kernsz;
    };
    const G rows[] = {
        {1030, 128, 128, 16, 8, 16, 8},       {0x400001FF, 640, 480, 64, 1, 64, 256},
        {81, 640, 480, 160, 120, 160, 16},    {5, 1024, 1024, 1024, 1024, 1024, 1},
        {12002, 1280, 960, 80, 12, 80, 128},  {802, 2048, 1088, 16, 2, 16, 8},
        {310, 2400, 1800, 16, 8, 96, 32},     {101, 2400, 1800, 16, 8, 96, 48},
        {13001, 2048, 1952, 256, 8, 256, 144}, {7502, 4096, 2304, 2048, 4, 2048, 64},
    };
    for (const G& g : rows) {
        Capabilities c;
        QvfFillCapabilities(g.code, 700, &c);
        EXPECT_EQ((std::vector<uint32_t>{c.xmax, c.ymax, c.xinc, c.yinc, c.xinc_cam, c.kernsz}),
                  (std::vector<uint32_t>{g.xmax, g.ymax, g.xinc, g.yinc, g.xinc_cam, g.kernsz}))
            << g.code;
    }
}

TEST_F(CapabilityDefaults, TableRowsDoNotOverlap) {
    EXPECT_EQ(FirstOverlap(kGeometryRows), "") << "geometry";
    EXPECT_EQ(FirstOverlap(kTimingRows), "") << "timing";
    EXPECT_EQ(FirstOverlap(kFixedMaxCinesTable.rows), "") << "maxcines";
    EXPECT_EQ(FirstOverlap(kMembppTable.rows), "") << "membpp";
    EXPECT_EQ(FirstOverlap(kFramroundTable.rows), "") << "framround";
    EXPECT_EQ(FirstOverlap(kPairwordTable.rows), "") << "pairword";
}

class TimeBase : public RecordTest {};

// Eth2 cameras derive their clock from the pixel time, rounded to whole MHz;
// the others have fixed clocks. A pixel time the camera reports as 0 or too
// large to give a clock must not leave a zero divisor behind.
TEST_F(TimeBase, ClockFromModelAndRecord) {
    EXPECT_EQ(CameraClockForVer(130), 56000000u);
    EXPECT_EQ(CameraClockForVer(5), 1000000u);
    EXPECT_EQ(CameraClockForVer(7), 4000000u);
    EXPECT_EQ(CameraClockForVer(16001), 42000000u);
    CameraRecord& r = Camera(16001);
    r.Caps.pixps = 17857;
    EXPECT_EQ(CameraClock(0), 56000000u);
    r.Caps.pixps = 0;
    EXPECT_EQ(CameraClock(0), 1000000000000u);
    EXPECT_EQ(r.Caps.pixps, 1u);
    r.Caps.pixps = 3000000;   // rounds to 0 MHz: the model's clock stands in
    EXPECT_EQ(CameraClock(0), 42000000u);
    Camera(7).Caps.pixps = 0;   // older models ignore the pixel time
    EXPECT_EQ(CameraClock(0), 4000000u);
}

// Width rounding to the camera's frame step, and full sensor lines for the
// models that store them.
TEST_F(TimeBase, WidthRounding) {
    CameraRecord& r = Camera(16001);
    ASSERT_EQ(r.Caps.xinc_cam, 128u);
    EXPECT_EQ(QvfCamImWidthForImDim(0, 1000), 1024u);
    EXPECT_EQ(QvfCamImWidthForImDim(0, 1024), 1024u);
    EXPECT_EQ(QvfCamImWidthForImDim(0, 0), 0u);
    EXPECT_EQ(QvfCamImWidthForImDim(0, 0xFFFFFFFFu), 0xFFFFFF80u);   // no wrap past 32 bits
    EXPECT_EQ(MemImWidthForImDim(0, 1000), 1024u);
    r.Caps.xinc_cam = 0;
    EXPECT_EQ(QvfCamImWidthForImDim(0, 1000), 1000u);
    Camera(5);
    EXPECT_EQ(QvfCamImWidthForImDim(0, 1000), 1000u);   // FireWire: unchanged
    EXPECT_EQ(MemImWidthForImDim(0, 1000), 1000u);
    Camera(4001);
    EXPECT_EQ(MemImWidthForImDim(0, 16), 4096u);
    EXPECT_EQ(MemImWidthForImDim(0, 4000), 4096u);
}

TEST_F(TimeBase, MagazineStateWithoutNetwork) {
    Camera(16001, 700, kKindSimulated);
    EXPECT_EQ(ReadMagState(0), 4);
    Camera(16001, 700, kKindFireWire);
    EXPECT_EQ(ReadMagState(0), 4);
    EXPECT_EQ(ReadMagState(63), 0);
}

// Interface kinds without a camera to ask keep their record copy and get it
// copied out; CN guard and null buffer are refused.
TEST_F(TimeBase, ReadCapabilitiesWithoutNetwork) {
    CameraRecord& r = Camera(16001, 700, kKindSimulated);
    r.Caps.xmax = 640;
    Capabilities out;
    EXPECT_EQ(QvfReadCapabilities(0, &out), 0);
    EXPECT_EQ(out.xmax, 640u);
    EXPECT_EQ(QvfReadCapabilities(63, &out), -292);
    EXPECT_EQ(QvfReadCapabilities(0, nullptr), -200);
}

}  // namespace
