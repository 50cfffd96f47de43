// Cine selectors of simulated cameras: one store in the shared default Setup
// (what one simulated camera sets, another reads), the selectors only read or
// only written there, the record's own cine values, and two threads at once.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/block_layout.h"
#include "core/caller_version.h"
#include "core/camera_record.h"
#include "params/cine_params.h"
#include "params/cine_selector_sim.h"
#include "params/color_matrix.h"
#include "params/image_params.h"
#include "params/tone_curve.h"
#include "params/sim_cine_record.h"
#include "qvcon/params.h"
#include "transport/emu_fixture.h"

namespace {

constexpr uint32_t kA = 1, kB = 2;

class SimCines : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = CallerVersion;
        CallerVersion = 800;
        blocks_ = std::make_unique<AcquiParams[]>(kMaxCines);
        std::memset(blocks_.get(), 0, sizeof(AcquiParams) * kMaxCines);
        for (uint32_t cn : {kA, kB}) simcine::SimulatedCineRecord(cn, cn == kA ? blocks_.get() : DefaultCineParams);
        RecountCameras();
        ResetSimCineStoreForTest();
    }
    void TearDown() override {
        for (uint32_t cn : {kA, kB}) emu::ResetRecord(cn);
        RecountCameras();
        ResetSimCineStoreForTest();
        CallerVersion = saved_;
    }
    template <typename T>
    static ErrCode Get(uint32_t cn, int32_t cine, uint32_t sel, T* out) {
        alignas(8) uint8_t value[4200] = {};
        const ErrCode st = QvCineGet(cn, cine, sel, value);
        std::memcpy(out, value, sizeof *out);
        return st;
    }
    template <typename T>
    static ErrCode Set(uint32_t cn, int32_t cine, uint32_t sel, T v) {
        alignas(8) uint8_t value[4200] = {};
        std::memcpy(value, &v, sizeof v);
        return QvCineSet(cn, cine, sel, value);
    }
    static uint8_t* S() { return DefaultSetup.bytes; }

    std::unique_ptr<AcquiParams[]> blocks_;
    uint32_t saved_ = 0;
};

struct Text256 {
    char text[256];
};
Text256 Txt(const char* s) {
    Text256 t{};
    std::snprintf(t.text, sizeof t.text, "%s", s);
    return t;
}

// Catches a simulated value kept per camera (the second camera would not
// see it), a store in another Setup field than the one the image processing
// reads, and a status other than 100.
TEST_F(SimCines, OneStoreForEverySimulatedCamera) {
    struct FloatCase {
        uint32_t sel;
        size_t at;
    };
    constexpr FloatCase kFloats[] = {
        {5101, kSetupOffset},        {5102, kSetupGain},          {5103, kSetupGamma},
        {5104, kSetupSaturation},    {5105, kSetupHue},           {5106, kSetupRedPedestal},
        {5107, kSetupGreenPedestal}, {5108, kSetupBluePedestal},  {5111, kSetupImProc6036},
        {5112, kSetupImProc6052},    {5117, kSetupImProc7240},    {5118, kSetupImProc7244},
        {5119, kSetupImProc7248},    {5120, kSetupImProc7288},    {5121, kSetupImProc7292},
        {5123, kSetupImProc10120},   {4106, kSetupFStop},         {4107, kSetupFocalLength},
        {4111, 0},                   {4112, 0},
    };
    float v = 0.25f;
    for (const FloatCase& c : kFloats) {
        v += 1.0f;
        EXPECT_EQ(Set(kA, 1, c.sel, v), 100) << c.sel;
        float back = 0;
        EXPECT_EQ(Get(kB, -2, c.sel, &back), 100) << c.sel;
        EXPECT_EQ(back, v) << c.sel;
        if (c.at) {
            EXPECT_EQ(GetAt<float>(S(), c.at), v) << c.sel;
        }
    }
    struct WordCase {
        uint32_t sel;
        size_t at;
        uint32_t value;
    };
    constexpr WordCase kWords[] = {{4108, kSetupShutterOff, 1}, {5115, kSetupImProc6828, 3}, {5124, 0, 2},
                                   {5140, 0, 1}, {5146, 0, 2}, {5147, 0, 640}, {5148, 0, 480}};
    for (const WordCase& c : kWords) {
        EXPECT_EQ(Set(kA, 0, c.sel, c.value), 100) << c.sel;
        uint32_t back = 0;
        EXPECT_EQ(Get(kB, 1, c.sel, &back), 100) << c.sel;
        EXPECT_EQ(back, c.value) << c.sel;
        if (c.at) {
            EXPECT_EQ(GetAt<uint32_t>(S(), c.at), c.value) << c.sel;
        }
    }
    EXPECT_EQ(GetAt<float>(S(), kSetupImProc10124), 2.0f);   // the log word, as a float
    struct TextCase {
        uint32_t sel;
        size_t at;
    };
    constexpr TextCase kTexts[] = {{4098, kSetupCineName}, {4105, kSetupLens}, {4113, kSetupGps},
                                   {4114, kSetupUuid},     {4120, kSetupModel}};
    for (const TextCase& c : kTexts) {
        const std::string text = "text of " + std::to_string(c.sel);
        EXPECT_EQ(Set(kA, 1, c.sel, Txt(text.c_str())), 100);
        Text256 back{};
        EXPECT_EQ(Get(kB, 1, c.sel, &back), 100);
        EXPECT_STREQ(back.text, text.c_str());
        EXPECT_STREQ(reinterpret_cast<const char*>(S() + c.at), text.c_str());
    }
    // The cine name is also the camera name of the cine.
    Text256 name{};
    EXPECT_EQ(Get(kB, 1, 5132, &name), 100);
    EXPECT_STREQ(name.text, "text of 4098");
}

// The selectors with their own forms: the white-balance pair and triple,
// the tone curve, both matrices, the time code, the comment and filter texts
// cut inside their fields, and the auto-exposure compensation kept as the
// 0-255 level.
TEST_F(SimCines, RecordsAndConversions) {
    EXPECT_EQ(Set(kA, 1, 5100, std::array<float, 2>{1.5f, 0.75f}), 100);
    double gains[3];
    EXPECT_EQ(Get(kB, 1, 5150, &gains), 100);
    EXPECT_EQ(gains[0], 1.5);
    EXPECT_EQ(gains[1], 1.0);
    EXPECT_EQ(gains[2], 0.75);
    // Gains against green: 3, 2, 1 are 1.5 and 0.5; a green of 0 is unity.
    EXPECT_EQ(Set(kA, 1, 5150, std::array<double, 3>{3, 2, 1}), 100);
    EXPECT_EQ(GetAt<float>(S(), kSetupWbGains), 1.5f);
    EXPECT_EQ(GetAt<float>(S(), kSetupWbGains + 4), 0.5f);
    EXPECT_EQ(Set(kA, 1, 5150, std::array<double, 3>{3, 0, 1}), 100);
    EXPECT_EQ(GetAt<float>(S(), kSetupWbGains), 1.0f);
    EXPECT_EQ(GetAt<float>(S(), kSetupWbGains + 4), 1.0f);
    EXPECT_EQ(Set(kA, 1, 5150, std::array<double, 3>{NAN, 1, 1}), 114);

    ToneCurveRec curve{};
    curve.count = 2;
    curve.points[2] = curve.points[3] = 1.0f;
    std::snprintf(curve.name, sizeof curve.name, "lin");
    EXPECT_EQ(Set(kA, 1, 5113, curve), 100);
    ToneCurveRec curveBack{};
    EXPECT_EQ(Get(kB, 1, 5113, &curveBack), 100);
    EXPECT_EQ(0, std::memcmp(&curve, &curveBack, sizeof curve));

    ColorMatrixRec m{};
    for (int i = 0; i < 9; ++i) m.m[i] = 0.1f * static_cast<float>(i);
    std::snprintf(m.name, sizeof m.name, "mine");
    EXPECT_EQ(Set(kA, 1, 5114, m), 100);
    EXPECT_EQ(Set(kA, 1, 5116, m), 100);
    ColorMatrixRec custom{}, calib{};
    EXPECT_EQ(Get(kB, 1, 5114, &custom), 100);
    EXPECT_EQ(Get(kB, 1, 5116, &calib), 100);
    EXPECT_EQ(0, std::memcmp(&custom, &m, sizeof m));
    EXPECT_EQ(0, std::memcmp(calib.m, m.m, sizeof m.m));
    EXPECT_STREQ(calib.name, "calibMatrix");

    const std::array<uint8_t, 8> code = {0x10, 0x56, 0x34, 0x12};
    EXPECT_EQ(Set(kA, 1, 4110, code), 100);
    std::array<uint8_t, 8> codeBack{};
    EXPECT_EQ(Get(kB, 1, 4110, &codeBack), 100);
    EXPECT_EQ(code, codeBack);

    // Level 38 is a compensation of 0, 76 of 1, level 0 of -10.
    struct AeCase {
        float set;
        uint32_t level;
        float back;
    };
    constexpr AeCase kAe[] = {{0.0f, 38, 0.0f}, {1.0f, 76, 1.0f}, {-10.0f, 0, -10.0f}};
    for (const AeCase& c : kAe) {
        EXPECT_EQ(Set(kA, 1, 4200, c.set), 100);
        EXPECT_EQ(GetAt<uint32_t>(S(), kSetupAutoExpLevel), c.level);
        float back = 99;
        EXPECT_EQ(Get(kB, 1, 4200, &back), 100);
        EXPECT_FLOAT_EQ(back, c.back);
    }

    // A comment without its end is cut inside the 4,096 bytes, a filter text
    // inside its 1,024.
    std::vector<char> longText(5000, 'c');
    EXPECT_EQ(QvCineSet(kA, 1, 4210, longText.data()), 100);
    EXPECT_EQ(strnlen(reinterpret_cast<const char*>(S() + kSetupDescription), 4096), 4095u);
    EXPECT_EQ(QvCineSet(kA, 1, 5122, longText.data()), 100);
    EXPECT_EQ(strnlen(reinterpret_cast<const char*>(S() + kSetupImText7296), 1024), 1023u);
    std::vector<char> out(5000, 'x');
    EXPECT_EQ(QvCineGet(kB, 1, 5122, out.data()), 100);
    EXPECT_EQ(strnlen(out.data(), out.size()), 1023u);
    EXPECT_EQ(out[1024], 'x');   // nothing past the filter's 1,024 bytes
}

// Selectors a simulated camera only reads or only takes, and those it keeps
// in the camera's record.
TEST_F(SimCines, ReadOnlyWriteOnlyAndTheRecord) {
    SetAt<float>(S(), kSetupImProc6028, 0.3f);
    EXPECT_EQ(Set(kA, 1, 5109, 0.9f), 100);   // red gamma: read only
    float rg = 0;
    EXPECT_EQ(Get(kA, 1, 5109, &rg), 100);
    EXPECT_EQ(rg, 0.3f);

    SetAt<uint32_t>(S(), kSetupCamVer, 16001);
    SetAt<uint16_t>(S(), kSetupImWidth, 1280);
    SetAt<uint16_t>(S(), kSetupImHeight, 800);
    uint32_t camVer = 0;
    EXPECT_EQ(Get(kA, 1, 5130, &camVer), 100);
    EXPECT_EQ(camVer, 16001u);
    int32_t res[2] = {};
    EXPECT_EQ(Get(kA, 1, 5131, &res), 100);
    EXPECT_EQ(res[0], 1280);
    EXPECT_EQ(res[1], 800);
    // No crop: the whole image, centred.
    const int32_t crop[4] = {0, 0, 1280, 800};
    for (uint32_t i = 0; i < 4; ++i) {
        int32_t v = -1;
        EXPECT_EQ(Get(kA, 1, 5142 + i, &v), 100);
        EXPECT_EQ(v, crop[i]) << 5142 + i;
        EXPECT_EQ(Set(kA, 1, 5142 + i, 5), 136) << 5142 + i;
    }

    // The recorded flag and trigger time of the cine's block; the default
    // and live cines read entry 0.
    blocks_[0].Recorded = 0;
    blocks_[0].TrigTime = {7, 70};
    blocks_[1].Recorded = 1;
    blocks_[1].TrigTime = {5, 50};
    struct RecordCase {
        int32_t cine;
        uint32_t recorded, seconds;
    };
    constexpr RecordCase kRecord[] = {{1, 1, 50}, {0, 0, 70}, {-1, 0, 70}, {-2, 0, 70}};
    for (const RecordCase& c : kRecord) {
        uint32_t recorded = 9;
        Time64 t{};
        EXPECT_EQ(Get(kA, c.cine, 4101, &recorded), 100);
        EXPECT_EQ(Get(kA, c.cine, 4109, &t), 100);
        EXPECT_EQ(recorded, c.recorded) << c.cine;
        EXPECT_EQ(t.seconds, c.seconds) << c.cine;
    }

    // In and out points: the record's simulated cine range, per camera.
    EXPECT_EQ(Set(kA, 1, 4099, -40), 100);
    EXPECT_EQ(Set(kA, 1, 4100, 59), 100);
    int32_t in = 0, out = 0, otherIn = 1;
    EXPECT_EQ(Get(kA, 1, 4099, &in), 100);
    EXPECT_EQ(Get(kA, 1, 4100, &out), 100);
    EXPECT_EQ(Get(kB, 1, 4099, &otherIn), 100);
    EXPECT_EQ(in, -40);
    EXPECT_EQ(out, 59);
    EXPECT_EQ(otherIn, 0);

    // The curve and matrix numbers and the camera's curves are none; a set
    // of them stores nothing and hands back 0.
    for (uint32_t sel : {3002u, 4097u, 5004u, 5007u}) {
        uint32_t v = 9;
        EXPECT_EQ(Get(kA, 1, sel, &v), 100) << sel;
        EXPECT_EQ(v, 0u) << sel;
    }
    for (uint32_t sel : {4097u, 5004u, 5007u}) {
        alignas(8) uint8_t value[256] = {7, 7, 7, 7};
        EXPECT_EQ(QvCineSet(kA, 1, sel, value), 100) << sel;
        EXPECT_EQ(GetAt<uint32_t>(value, 0), 0u) << sel;
    }
}

// The active partition's capacity: partition 1 when the camera has one
// partition, whatever cine is marked active; else the active one's.
TEST_F(SimCines, ActiveCapacity) {
    CameraRecord& r = CP[kA];
    r.ActiveCineSim = 2;
    blocks_[2].ImCount = 222;
    auto one = std::make_unique<AcquiParams>();
    ASSERT_GE(cvQvGetCineParams(kA, 1, one.get(), nullptr), 0);
    EXPECT_EQ(QvfActiveCineCapacity(kA), one->ImCount);
    EXPECT_NE(QvfActiveCineCapacity(kA), 222u);
    r.PartitionCnt = 2;
    auto two = std::make_unique<AcquiParams>();
    ASSERT_GE(cvQvGetCineParams(kA, 2, two.get(), nullptr), 0);
    EXPECT_EQ(QvfActiveCineCapacity(kA), two->ImCount);
}

// Two clients at once, each on its own simulated camera: the shared store
// takes them one at a time (ThreadSanitizer sees no race), and every read
// gives a value one of them wrote.
TEST_F(SimCines, TwoThreads) {
    constexpr int kRounds = 300;
    std::thread writer([] {
        for (int i = 0; i < kRounds; ++i) {
            const float v = static_cast<float>(i % 2);
            QvCineSet(kA, 1, 5101, const_cast<float*>(&v));
            const float pair[2] = {1.0f + v, 2.0f};
            QvCineSet(kA, 1, 5100, const_cast<float*>(pair));
            Text256 t = Txt(i % 2 ? "odd" : "even");
            QvCineSet(kA, 1, 4098, t.text);
        }
    });
    bool allKnown = true;
    for (int i = 0; i < kRounds; ++i) {
        float v = -1;
        Get(kB, 1, 5101, &v);
        allKnown = allKnown && (v == 0.0f || v == 1.0f || i == 0);
        Text256 t{};
        Get(kB, 1, 4098, &t);
        const std::string name = t.text;
        allKnown = allKnown && (name.empty() || name == "odd" || name == "even");
        ImParams p{};
        cvQvGetCineImageParameters(kB, 1, &p);
    }
    writer.join();
    EXPECT_TRUE(allKnown);
}

}  // namespace
