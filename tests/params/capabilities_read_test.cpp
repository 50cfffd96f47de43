// Reading the capabilities from an emulated camera: the exact order of the
// variables asked, their firmware gates, the corrections of the answers, and
// what a failure part-way leaves in the record and in the caller's copy.
// Also the limits that ask the camera ("maxfr", streamer maxima, magazine).
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/caller_version.h"
#include "params/capabilities.h"
#include "params/limits.h"
#include "params/models.h"
#include "transport/emu_fixture.h"

namespace {

// Camera answers that differ from every model default, so each read shows.
const std::map<std::string, std::string> kAnswers = {
    {"info.maxcines", "1000"},  {"info.kernsz", "100"},      {"info.xmax", "1024"},
    {"info.ymax", "768"},       {"info.xinc", "64"},         {"info.yinc", "8"},
    {"info.xblock", "16"},      {"info.yblock", "8"},        {"info.pixps", "20000"},
    {"info.rotps", "100000"},   {"info.fotps", "200000"},    {"info", "{ maxcines: 1000, lineps: 7000 }"},
    {"info.lineps", "7000"},    {"info.minfrate", "50"},     {"info.maxrate", "40000"},
    {"info.mdepths", "15500"},  {"info.minexp", "5"},        {"hw.minexp", "11"},
    {"info.expdead", "300"},    {"info.membpp", "16"},       {"info.framround", "32"},
    {"info.maxheads", "0"},     {"hw.expdead", "250"},       {"info.cfa", "3"},
    {"defc.bin", "0"},
};

const std::vector<std::string> kCommonReads = {
    "get info.maxcines", "get info.kernsz", "get info.xmax",  "get info.ymax",  "get info.xinc", "get info.yinc",
    "get info.xblock",   "get info.yblock", "get info.pixps", "get info.rotps", "get info.fotps", "get info",
    "get info.lineps",   "get info.minfrate"};

std::vector<std::string> Reads(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

class CapabilityReads : public emu::EmuTest {
protected:
    void SetUp() override {
        EmuTest::SetUp();
        savedCaller_ = CallerVersion;
        CallerVersion = 800;
    }
    void TearDown() override {
        CallerVersion = savedCaller_;
        EmuTest::TearDown();
    }

    // Record 0 connected to an emulated camera of the model, holding the
    // model defaults, with the request log cleared.
    qvcam::Camera& Connect(uint32_t model, uint32_t firmware) {
        qvcam::Camera& cam = StartCamera("127.0.6.1", 21001, model);
        for (const auto& [name, value] : kAnswers) cam.SetVar(name, value);
        Attach(0, cam);
        Use(cam, model, firmware);
        return cam;
    }
    // The same connection taken for another model or firmware: the rules
    // follow the record, the camera answers the same variables.
    void Use(qvcam::Camera& cam, uint32_t model, uint32_t firmware) {
        CP[0].CamVer = model;
        CP[0].FirmwareVersion = firmware;
        CP[0].MinExposure = 0;
        QvfFillCapabilities(model, firmware, &CP[0].Caps);
        cam.ClearRequests();
    }

private:
    uint32_t savedCaller_ = 0;
};

// A Qv16 camera reads "info." names only, takes its memory layout as fixed,
// and corrects the answers: maxcines 1000 to 512, hexadecimal 15500 folded to
// 0x5500, a minimum exposure of 5 taken as 5 µs, xinc set to xinc_cam.
TEST_F(CapabilityReads, Qv16OrderAndCorrections) {
    qvcam::Camera& cam = Connect(16001, 700);
    Capabilities out;
    ASSERT_EQ(QvfReadCapabilities(0, &out), 0);
    EXPECT_EQ(cam.Requests(), Reads({kCommonReads,
                                     {"get info.maxrate", "get info.mdepths", "get info.minexp", "get info.expdead"}}));
    const Capabilities& c = CP[0].Caps;
    EXPECT_EQ(c.maxcines, 512u);
    EXPECT_EQ(c.kernsz, 100u);
    EXPECT_EQ(c.xmax, 1024u);
    EXPECT_EQ(c.ymax, 768u);
    EXPECT_EQ(c.xinc_cam, 128u);   // not reported: the model's
    EXPECT_EQ(c.xinc, 128u);
    EXPECT_EQ(c.yinc, 8u);
    EXPECT_EQ(c.pixps, 20000u);
    EXPECT_EQ(c.lineps, 7000u);
    EXPECT_EQ(c.minfrate, 50u);
    EXPECT_EQ(c.maxrate, 40000u);
    EXPECT_EQ(c.mdepths, 0x5500u);
    EXPECT_EQ(c.membpp, 8u);
    EXPECT_EQ(c.framround, 64u);
    EXPECT_EQ(c.maxheads, 0u);
    EXPECT_EQ(c.expdead, 300u);
    EXPECT_EQ(CP[0].MinExposure, 5000u);
    EXPECT_EQ(std::memcmp(&out, &c, sizeof out), 0);
}

// An older model at the firmware gates: "info.mdepths" from 331, "info.maxrate"
// from 636, and from 304 the dead time is written back as "hw.pivtrshd".
TEST_F(CapabilityReads, OlderModelAtFirmwareGates) {
    const std::vector<std::string> older = {"get hw.minexp", "get info.membpp", "get info.framround",
                                            "get info.maxheads", "get hw.expdead"};
    struct Case {
        uint32_t firmware;
        std::vector<std::string> middle, tail;
    };
    const Case cases[] = {
        {303, {}, {}},
        {304, {}, {"set hw.pivtrshd:250"}},
        {330, {}, {"set hw.pivtrshd:250"}},
        {331, {"get info.mdepths"}, {"set hw.pivtrshd:250"}},
        {635, {"get info.mdepths"}, {"set hw.pivtrshd:250"}},
        {636, {"get info.maxrate", "get info.mdepths"}, {"set hw.pivtrshd:250"}},
    };
    qvcam::Camera& cam = Connect(7, 700);
    for (const Case& k : cases) {
        SCOPED_TRACE("firmware " + std::to_string(k.firmware));
        Use(cam, 7, k.firmware);
        cam.RemoveVar("hw.pivtrshd");
        Capabilities out;
        ASSERT_EQ(QvfReadCapabilities(0, &out), 0);
        EXPECT_EQ(cam.Requests(), Reads({kCommonReads, k.middle, older, k.tail}));
        const Capabilities& c = CP[0].Caps;
        EXPECT_EQ(c.membpp, 16u);
        EXPECT_EQ(c.framround, 32u);
        EXPECT_EQ(c.expdead, 250u);
        EXPECT_EQ(c.xinc, 64u);   // older models keep the reported step
        EXPECT_EQ(c.mdepths, k.firmware >= 331 ? 0x5500u : 4096u);
        EXPECT_EQ(c.maxrate, k.firmware >= 636 ? 40000u : 10000000u);
        EXPECT_EQ(CP[0].MinExposure, 11u);   // above 10: already ns
        EXPECT_EQ(cam.GetVar("hw.pivtrshd").has_value(), k.firmware >= 304);
    }
}

// A read that fails part-way stops the sequence: the record keeps what was
// read before, the caller's copy holds the model defaults, and the pixel time
// is never left at 0.
TEST_F(CapabilityReads, FailurePartWay) {
    qvcam::Camera& cam = Connect(16001, 700);
    cam.RemoveVar("info.pixps");
    CP[0].Caps.pixps = 0;
    Capabilities out;
    std::memset(&out, 0xCD, sizeof out);
    EXPECT_EQ(QvfReadCapabilities(0, &out), -321);
    const std::vector<std::string> upToPixps(kCommonReads.begin(), kCommonReads.begin() + 9);
    EXPECT_EQ(cam.Requests(), upToPixps);
    Capabilities defaults;
    QvfFillCapabilities(16001, 700, &defaults);
    EXPECT_EQ(std::memcmp(&out, &defaults, sizeof out), 0);
    const Capabilities& c = CP[0].Caps;
    EXPECT_EQ(c.xmax, 1024u);    // read before the failure
    EXPECT_EQ(c.yblock, 8u);
    EXPECT_EQ(c.pixps, 1u);      // 0 becomes 1 even when the read failed
    EXPECT_EQ(c.rotps, defaults.rotps);   // never read
}

// A camera whose "info" group does not list lineps has none, whatever the
// model default; the binnable models read the CFA and the binning last, and
// binned readout changes the geometry and drops the colour.
TEST_F(CapabilityReads, LinepsAbsentAndBinnedReadout) {
    qvcam::Camera& cam = Connect(40001, 700);
    cam.SetVar("info", "{ maxcines: 16 }");
    cam.SetVar("defc.bin", "2");
    ASSERT_EQ(CP[0].Caps.lineps, 523765u);
    Capabilities out;
    ASSERT_EQ(QvfReadCapabilities(0, &out), 0);
    std::vector<std::string> withoutLineps = kCommonReads;
    withoutLineps.erase(withoutLineps.begin() + 12);
    EXPECT_EQ(cam.Requests(),
              Reads({withoutLineps, {"get info.maxrate", "get info.mdepths", "get info.minexp", "get info.expdead",
                                     "get info.cfa", "get defc.bin"}}));
    const Capabilities& c = out;
    EXPECT_EQ(c.lineps, 0u);
    EXPECT_EQ(CP[0].SensorMode, 2u);
    EXPECT_EQ(CP[0].CfaCode, 0u);
    EXPECT_EQ(c.xmax, 640u);
    EXPECT_EQ(c.ymax, 384u);
    EXPECT_EQ(c.xinc, 128u);       // xinc_cam 256, halved
    EXPECT_EQ(c.xinc_cam, 128u);
    EXPECT_EQ(c.yinc, 16u);
    EXPECT_EQ(c.xblock, 8u);
    EXPECT_EQ(c.yblock, 16u);

    // Unbinned: the camera's CFA stays.
    cam.SetVar("defc.bin", "1");
    ASSERT_EQ(QvfReadCapabilities(0, &out), 0);
    EXPECT_EQ(CP[0].SensorMode, 0u);
    EXPECT_EQ(CP[0].CfaCode, 3u);
    EXPECT_EQ(out.xmax, 1024u);
}

// Models with their own corrections: the four-head model reports one head,
// model 1030 always stores 12 bits, and two models are not asked at all.
TEST_F(CapabilityReads, ModelSpecificRules) {
    qvcam::Camera& cam = Connect(62, 700);
    Capabilities out;
    ASSERT_EQ(QvfReadCapabilities(0, &out), 0);
    EXPECT_EQ(out.xmax, 2048u);
    EXPECT_EQ(out.ymax, 1536u);
    EXPECT_EQ(out.yinc, 16u);
    EXPECT_EQ(out.xinc_cam, 64u);   // the model's 32, doubled
    EXPECT_EQ(out.xblock, 64u);

    Use(cam, 1030, 700);
    ASSERT_EQ(QvfReadCapabilities(0, &out), 0);
    EXPECT_EQ(out.mdepths, 4096u);

    for (uint32_t model : {3001u, 0x40000BB9u}) {
        Use(cam, model, 700);
        CP[0].Caps.xmax = 7;
        EXPECT_EQ(QvfReadCapabilities(0, &out), 0);
        EXPECT_TRUE(cam.Requests().empty()) << model;
        EXPECT_EQ(CP[0].Caps.xmax, 7u) << model;   // record untouched
        EXPECT_EQ(out.xmax, 4096u) << model;       // caller gets the defaults
    }
}

// Zero divisors from the camera become the model's values (or 1 for the
// pixel time and the minimum rate); the limits computed afterwards run
// without a division by zero.
TEST_F(CapabilityReads, ZeroDivisorsFromTheCamera) {
    qvcam::Camera& cam = Connect(7, 700);
    for (const char* name : {"info.kernsz", "info.xblock", "info.yblock", "info.pixps", "info.minfrate",
                             "info.framround", "info.xinc", "info.yinc"})
        cam.SetVar(name, "0");
    Capabilities defaults;
    QvfFillCapabilities(7, 700, &defaults);
    ASSERT_EQ(QvfReadCapabilities(0, &CP[0].Caps), 0);   // the record itself as the buffer
    const Capabilities& c = CP[0].Caps;
    EXPECT_EQ(c.kernsz, defaults.kernsz);
    EXPECT_EQ(c.xblock, defaults.xblock);
    EXPECT_EQ(c.yblock, defaults.yblock);
    EXPECT_EQ(c.framround, defaults.framround);
    EXPECT_EQ(c.pixps, 1u);
    EXPECT_EQ(c.minfrate, 1u);
    uint32_t lo = 0, hi = 0;
    EXPECT_EQ(QvGetFrameRateRange(0, PackResolution(800, 600), &lo, &hi), 0);
    EXPECT_GT(hi, 0u);
    EXPECT_EQ(lo, 1u);
    EXPECT_EQ(QvGetExposureRange(0, 1000, &lo, &hi), 0);
    uint32_t count = 3, car = 0;
    QvResolution list[3];
    EXPECT_EQ(QvGetResolutions(0, list, &count, &car, nullptr), 0);
    EXPECT_EQ(list[2].x, 0);   // the camera's zero step is passed on, not divided by
}

// The camera's "maxfr" replaces the computed range for the models that ask
// it; a reply without "Ok!" leaves the computed one. The extended form names
// binning and shutter.
TEST_F(CapabilityReads, FrameRateRangeFromCamera) {
    qvcam::Camera& cam = Connect(40001, 700);
    cam.SetRawReply("maxfr {x: 1280, y: 800}", "Ok! { minfr: 12.9, maxfr: 3456.7 }\r\n");
    cam.SetRawReply("maxfr {x: 1280, y: 800, bin", "Ok! { minfr: 20, maxfr: 5000 }\r\n");
    const uint64_t res = PackResolution(1280, 800);
    uint32_t lo = 0, hi = 0;
    EXPECT_EQ(QvGetFrameRateRange(0, res, &lo, &hi), 0);
    EXPECT_EQ(lo, 12u);
    EXPECT_EQ(hi, 3456u);
    EXPECT_EQ(QvGetFrameRateRangeEx(0, res, 1, 1, &lo, &hi), 0);
    EXPECT_EQ(lo, 20u);
    EXPECT_EQ(hi, 5000u);
    EXPECT_EQ(cam.Requests(), (std::vector<std::string>{"maxfr {x: 1280, y: 800}", "maxfr {x: 1280, y: 800}",
                                                        "maxfr {x: 1280, y: 800, bin: 2, shoff: 1}"}));

    // No "Ok!": the timing model's range stays (and the error is reported).
    cam.ClearRawReplies();
    cam.SetErrorReply("maxfr", "ERR: busy");
    EXPECT_LT(QvGetFrameRateRange(0, res, &lo, &hi), 0);
    EXPECT_EQ(lo, 100u);
    EXPECT_GT(hi, 5000u);
    // A model that does not ask the camera sends nothing.
    Use(cam, 16001, 700);
    EXPECT_EQ(QvGetFrameRateRangeEx(0, res, 1, 1, &lo, &hi), 0);
    EXPECT_TRUE(cam.Requests().empty());
}

// A camera that refuses the plain "maxfr" still answers the binned or
// shutter-off one: the extended form asks it and takes its range, and the
// plain query's error stays in the status. Bad arguments send nothing.
TEST_F(CapabilityReads, ExtendedFrameRateRangeAfterAFailedPlainQuery) {
    qvcam::Camera& cam = Connect(40001, 700);
    cam.SetErrorReply("maxfr {x: 1280, y: 800}", "ERR: busy");
    cam.SetRawReply("maxfr {x: 1280, y: 800, bin", "Ok! { minfr: 20, maxfr: 5000 }\r\n");
    const uint64_t res = PackResolution(1280, 800);
    uint32_t lo = 0, hi = 0;
    EXPECT_LT(QvGetFrameRateRangeEx(0, res, 1, 0, &lo, &hi), 0);
    EXPECT_EQ(lo, 20u);
    EXPECT_EQ(hi, 5000u);
    EXPECT_EQ(cam.Requests(),
              (std::vector<std::string>{"maxfr {x: 1280, y: 800}", "maxfr {x: 1280, y: 800, bin: 2, shoff: 0}"}));

    cam.ClearRequests();
    EXPECT_EQ(QvGetFrameRateRangeEx(0, res, 1, 0, nullptr, &hi), -200);
    EXPECT_EQ(QvGetFrameRateRangeEx(0, res, 1, 0, &lo, nullptr), -200);
    EXPECT_EQ(QvGetFrameRateRangeEx(70, res, 1, 0, &lo, &hi), -292);
    EXPECT_TRUE(cam.Requests().empty());
}

TEST_F(CapabilityReads, MagazineState) {
    qvcam::Camera& cam = Connect(16001, 700);
    cam.SetVar("mag.state", "3");
    EXPECT_EQ(ReadMagState(0), 3);
    cam.RemoveVar("mag.state");
    EXPECT_EQ(ReadMagState(0), 0);
}

}  // namespace
