// Adding a camera: the identity read of network cameras against emulated
// cameras on loopback (exact request transcripts, firmware gates, the stop
// rule), the fatal steps, the settings-file checks, the clock check, the
// presets, the port descriptors and the FireWire identity registers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "QvInt.h"
#include "acquire/cine_status.h"
#include "core/caller_version.h"
#include "core/library_state.h"
#include "platform/dialog.h"
#include "platform/files.h"
#include "pool/add_camera.h"
#include "core/camera_record.h"
#include "qvcon/diag.h"
#include "core/record_blocks.h"
#include "settings/stg_file.h"
#include "transport/emu_fixture.h"
#include "transport/firewire_registers.h"
#include "pool/record_lifecycle.h"
#include "params/ei_presets.h"
#include "pool/port_descriptors.h"

namespace {

using Requests = std::vector<std::string>;

bool Has(const Requests& requests, const std::string& line) {
    return std::find(requests.begin(), requests.end(), line) != requests.end();
}

// Record cn as the pool leaves a network camera before adding it: connected,
// pointing at the library's default blocks.
class AddCameraTest : public emu::EmuTest {
protected:
    void SetUp() override {
        EmuTest::SetUp();
        CallerVersion = 800;
        EnableDllMessages = 0;
        DebugOption = 0;
        InitDefaultCameraRecords(16001, 5);
        const char* root = std::getenv("QVCON_TEST_ROOT");
        std::snprintf(RepositoryPath, sizeof RepositoryPath, "%s/repo_%s", root ? root : "/tmp",
                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        plat::MakeDirectories(RepositoryPath);
        plat::SetDialogScript([this](const std::string& caption, const std::string& text, int answer) {
            boxes_.push_back(caption + ": " + text);
            return answer;
        });
    }
    void TearDown() override {
        plat::SetDialogScript({});
        EnableDllMessages = 0;
        for (uint32_t cn : used_) RemoveCamera(cn);
        EmuTest::TearDown();
    }

    qvcam::Camera& Start(uint32_t model, uint32_t firmware, uint32_t storedImages = 1000) {
        qvcam::Config c;
        c.address = "127.0.0." + std::to_string(2 + cams_.size());
        c.model = model;
        c.firmware = firmware;
        c.serial = 21001;
        c.storedImages = storedImages;
        cams_.push_back(std::make_unique<qvcam::Camera>(c));
        if (!cams_.back()->Start()) ADD_FAILURE() << "emulated camera did not start on " << c.address;
        return *cams_.back();
    }

    void Connect(uint32_t cn, qvcam::Camera& cam) {
        Attach(cn, cam);
        CameraRecord& r = CP[cn];
        r.pSetup = &DefaultSetup;
        r.pHardAdj = &DefaultHardAdj;
        r.CineParams = DefaultCineParams;
        r.Options = DefaultCameraOptions;
        r.BaseCmdTimeOut = 6000;   // what the connection set-up leaves
        cam.ClearRequests();
    }

    // A camera of the model started, connected as CN 0 and added.
    ErrCode AddOne(qvcam::Camera& cam, uint32_t cn = 0) {
        Connect(cn, cam);
        return AddCamera(cn, 0, 0);
    }

    std::vector<std::string> boxes_;
};

// The requests adding a camera sends, in order, for the two emulated
// generations; any change of order, gate or variable name shows here.
struct GoldenCase {
    uint32_t model;
    Requests requests;
};

Requests Cat(std::initializer_list<Requests> parts) {
    Requests all;
    for (const Requests& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The capability variables, from the count of cines to the frame rates and
// memory depths.
const Requests kCapabilityReads = {
    "get info.maxcines", "get info.kernsz", "get info.xmax", "get info.ymax", "get info.xinc", "get info.yinc",
    "get info.xblock", "get info.yblock", "get info.pixps", "get info.rotps", "get info.fotps", "get info",
    "get info.minfrate", "get info.maxrate", "get info.mdepths"};

// The camera options of each generation, read once while adding and once
// more when the record is brought up to date.
const Requests kOptionTail = {
    "get video.osd_ut", "get cam.trigpol", "get cam.trigfilt", "get cam.memgateen", "get cam.startonacq",
    "get cam.rtoen", "get cam.tsformat", "get auto.flashsave", "get auto.filesave", "get auto.format",
    "get auto.videoplay", "get auto.acqrestart", "get auto.loops", "get auto.firstframe", "get auto.lastframe"};
const Requests kPanReads = {"get video.uzoom", "get video.pax", "get video.pay", "get video.osddis",
                            "get mag.runstop", "get video.paox", "get video.paoy"};
const Requests kQv16Options =
    Cat({{"get video.system"}, kOptionTail, {"get cam.longready", "get cam.membpp"}, kPanReads});
const Requests kOlderOptions = Cat(
    {{"get video.system", "get video.detail", "get video.color", "get video.opaque_bg", "get video.left_margin",
      "get video.top_margin", "get video.bottom_margin", "get video.image_x", "get video.image_y",
      "get video.bg_color", "get video.wtr_color", "get video.trg_color", "get video.cst_color",
      "get video.pre_color", "get video.id_color", "get video.acq_color", "get video.stat_color", "get cam.modirig",
      "get auto.file"},
     kOptionTail,
     {"get c1.profile.atrig", "get hw.j4cserial", "get hw.j4cver", "get hw.j4pos", "get hw.j4slices",
      "get hw.longready", "get cam.membpp", "get video.adj.tone"},
     kPanReads});

// The sensor voltages, the same on both generations.
const Requests kVoltageReads = {"get hw.vmemh",  "get hw.vmeml",  "get hw.vresh",   "get hw.vresds", "get hw.vpix",
                                "get hw.vpixl",  "get hw.dcblack", "get hw.bbias",  "get hw.tbias",  "get hw.brbias",
                                "get hw.trbias", "get hw.smppw",  "get hw.prepw",   "get hw.presmpd"};

// The factory parameters; the minimum exposure has a variable of each
// generation.
Requests FactoryReads(const std::string& minExposure) {
    return {"get info.cfa", "get info.sensor", "get info.serial", "get hw.mcode", "get " + minExposure,
            "get eth.ip",   "get eth.netmask", "get eth.broadcast", "get eth.gateway"};
}

// Cine 0 of a Qv16 camera: the default cine with the camera, identity and
// colour groups as its members; its comment and live white balance by cine
// selector (each after the cine states); the image count, sync mode and
// frame delay of a cine without a recording.
const Requests kQv16CineZero = {"cstats", "get defc.*", "get cam", "get info", "get video.adj", "cstats",
                                "get meta.comment", "get defc.frcount", "cstats", "cstats", "cstats",
                                "get cam.syncimg", "get cam.frdelay"};

// An older camera's live white balance by cine selector, then the sync mode
// and frame delay.
const Requests kOlderBalance = {"cstats", "get video.adj.red", "cstats", "get video.adj.green",
                                "cstats", "get video.adj.blue", "get cam.syncimg", "get cam.frdelay"};
const Requests kOlderCineZero = Cat({{"get c0.*", "get defc.frcount"}, kOlderBalance});

const GoldenCase kGolden[] = {
    {16001,
     Cat({{"get info.hwver", "get info.swver", "get info.fver", "get info.xver", "get info.kernel", "get info.memsz",
           "get mag.state",  // the model may have a magazine: its state decides the NVM size
           "get info.serial", "get info.name", "get info.cfa", "get video.osd_ut", "get info.imgformats"},
          kCapabilityReads,
          {"get info.minexp", "get info.expdead",
           // back in the identity read
           "get info.kernsz", "get info.features", "get info.port1", "get info.port2", "get info.baseei",
           "get preset", "get info.sensor", "get cam.mode",
           "get mag.size", "get mag.state"},  // the NVM step: an empty magazine slot, so no status to read
          kQv16Options,
          {"cstats",  // the partition count
           // adding: 10-Gigabit address, clock (unless the time code locks it), magazine run/stop
           "get eth.xip"},
          kVoltageReads, FactoryReads("info.minexp"),
          {"get irig.flags", "get irig.sec",
           "get irig.sec", "get irig.flags", "get cam.timezone",  // the camera's zone against the host's
           "get mag.runstop",
           "cstats"},  // the cine states, before the cine parameter caches
          kQv16CineZero,
          {"get c1.*"},  // the stored cine 1
          // Cine 0's parameters twice more as adding brings the record's Setup
          // up to date: the default cine stands for a cine without a recording.
          kQv16CineZero, kQv16Options, kQv16CineZero})},
    {7,
     Cat({{"get info.hwver", "get info.swver", "get info.xver", "get info.kernel", "get info.memsz",
           "get info.flashsz", "get info.serial", "get info.name", "get info.cfa", "get video.osd_ut",
           "get info.imgformats"},
          kCapabilityReads,
          {"get hw.minexp", "get info.membpp", "get info.framround", "get info.maxheads", "get hw.expdead",
           "set hw.pivtrshd:20", "get info.kernsz", "get info.features", "get info.sensor"},
          kOlderOptions,
          {"cstats", "get eth.xip",
           // the flash copy's header: once for its HardAdj word 137, once more
           // because no settings file exists and the camera's copy is read
           "rdset {addr:0, len:88}", "rdset {addr:0, len:88}"},
          kVoltageReads, FactoryReads("hw.minexp"),
          {"get irig.sec", "get irig.flags", "get hw.rtctime.tz",  // the camera's zone against the host's
           "get mag.runstop", "cstats",
           // The default cine; its comment and live white balance by cine
           // selector; the image count, sync mode and frame delay.
           "get defc.*", "cstats", "get meta.comment", "get defc.frcount"},
          kOlderBalance,
          // The preview cine, which takes the DEF word of a single partition.
          {"get c0.*", "get defc.frcount", "get c0.state", "set c0.state {  DEF }"}, kOlderBalance,
          {"get c1.*", "get c1.state", "set c1.state {STR TRG  DEF }"},  // the stored cine 1, DEF too
          // Cine 0's parameters twice more as adding brings the record's Setup up to date.
          kOlderCineZero, kOlderOptions, kOlderCineZero})},
};

TEST_F(AddCameraTest, GoldenTranscriptOfEachGeneration) {
    for (const GoldenCase& g : kGolden) {
        SCOPED_TRACE(g.model);
        qvcam::Camera& cam = Start(g.model, 700);
        // A fresh camera holds zone 0; the host's zone at the camera's clock
        // is written right after it is read wherever the two differ, so a
        // host outside universal time sees one request more.
        const std::string zoneVar = g.model == 16001 ? "cam.timezone" : "hw.rtctime.tz";
        const int32_t zone = QvfGetTimeZoneDiffUT(static_cast<uint32_t>(std::stoul(cam.GetVar("irig.sec").value())));
        Requests expected = g.requests;
        const auto zoneRead = std::find(expected.begin(), expected.end(), "get " + zoneVar);
        ASSERT_NE(zoneRead, expected.end());
        if (zone != 0) expected.insert(zoneRead + 1, "set " + zoneVar + ":" + std::to_string(zone));
        const ErrCode status = AddOne(cam);
        EXPECT_EQ(cam.Requests(), expected);
        EXPECT_EQ(cam.GetVar(zoneVar).value_or(""), std::to_string(zone));
        // A Qv16 camera without a settings file only warns (110); the older
        // one reports its empty flash copy (-255) but is added all the same.
        EXPECT_EQ(status, g.model == 16001 ? 110 : -255);
        EXPECT_EQ(CP[0].CameraKind, kKindEthernet);
        RemoveCamera(0);
    }
}

// The identity lands in the record fields the rest of the library reads.
TEST_F(AddCameraTest, IdentityOfAQv16CameraInTheRecord) {
    qvcam::Camera& cam = Start(16001, 700);
    cam.SetVar("info.name", "\"A name longer than fifteen\"");
    cam.SetVar("info.cfa", "5");
    cam.SetVar("info.sensor", "77");
    AddOne(cam);
    const CameraRecord& r = CP[0];
    EXPECT_EQ(r.CamVer, 16001u);
    EXPECT_EQ(r.FirmwareVersion, 700u);
    EXPECT_EQ(r.FpgaVersion, 700u);
    EXPECT_EQ(r.ExtraVersion, 12u);
    EXPECT_EQ(r.KernelVersion, 3u);
    EXPECT_EQ(r.FBMSize, 8192u);
    EXPECT_EQ(r.FlashSize, 0u);   // Qv16 cameras have no flash memory of their own
    EXPECT_EQ(r.Serial, 21001u);
    EXPECT_STREQ(r.Name, "A name longer t");   // 15 characters
    EXPECT_EQ(r.CfaCode, 5u);
    EXPECT_STREQ(r.ImgFormats, "8 8R 16 16R P10 P12L");
    EXPECT_EQ(r.KernelSize, 128u);
    EXPECT_STREQ(r.Features, "aexp edr ramp modes genlock ports 2");
    ASSERT_EQ(r.PortCount, 2u);
    EXPECT_STREQ(r.PortDescriptor[0], "iodhv 0 trigger");
    EXPECT_EQ(r.PortNumber[1], 1u);
    EXPECT_EQ(r.PortSignalCount[1], 2u);
    EXPECT_EQ(GetAt<uint32_t>(r.pSetup, 1564), 77u);   // sensor code
    // Base 1000 and the camera's first three presets: 1.25, 1.6 and 2.0 times it.
    EXPECT_EQ(r.EiPresets[0].value, 1000u);
    EXPECT_EQ(r.EiPresets[1].value, 1250u);
    EXPECT_STREQ(r.EiPresets[1].text, "0.082 0.100 0.344 0.400 0.702 0.800");
    EXPECT_EQ(r.EiPresets[3].value, 2000u);
    EXPECT_EQ(r.EiPresets[4].value, 0u);
    EXPECT_EQ(r.BaseCmdTimeOut, 3000u);
    EXPECT_DOUBLE_EQ(r.DataSpeed, 100000.0);
    EXPECT_EQ(r.Caps.xmax, 1280u);
    EXPECT_EQ(r.DriverDevice, -1);
    EXPECT_NE(r.pSetup, &DefaultSetup);   // the camera got blocks of its own
}

// Each gate reads its variable from the named release on, never before.
struct GateCase {
    uint32_t model, firmware;
    const char* request;
    bool sent;
};

const GateCase kGates[] = {
    {16001, 567, "get info.features", false},  // features from release 568
    {16001, 568, "get info.features", true},
    {16001, 294, "get video.osd_ut", false},   // UT display from release 295
    {16001, 295, "get video.osd_ut", true},
    {16001, 239, "get info.maxcines", false},  // capability variables from release 240
    {16001, 240, "get info.maxcines", true},
    {7, 459, "get mag.runstop", false},        // magazine run/stop from release 460
    {7, 460, "get mag.runstop", true},
    {7, 247, "alloc", false},                  // the first recording: releases 248 to 655
    {7, 248, "alloc", true},
    {7, 655, "alloc", true},
    {7, 656, "alloc", false},
    {91, 419, "get hw.half", false},           // half clock on models 91, 10, 52 from 420
    {91, 420, "get hw.half", true},
    {52, 420, "get hw.half", true},
    {7, 420, "get hw.half", false},
    {16001, 700, "get info.flashsz", false},   // only older models have their own flash
    {7, 700, "get info.flashsz", true},
    {7, 700, "get preset", false},             // presets are a Qv16 matter
};

TEST_F(AddCameraTest, FirmwareAndModelGates) {
    for (const GateCase& g : kGates) {
        SCOPED_TRACE(std::to_string(g.model) + " fw " + std::to_string(g.firmware) + " " + g.request);
        qvcam::Camera& cam = Start(g.model, g.firmware, 0);
        cam.SetVar("hw.half", "0");
        AddOne(cam);
        EXPECT_EQ(Has(cam.Requests(), g.request), g.sent);
        RemoveCamera(0);
    }
}

// A negative code stops the identity read; a warning does not. The camera
// is added either way, with the failure in the status.
struct StopCase {
    const char* failing;      // request answered with the reply below
    const char* reply;
    const char* lastRead;     // still sent
    const char* notSent;      // no longer sent
    ErrCode status;           // the status adding returns
    bool added = true;        // the camera stays in the pool
};

const StopCase kStops[] = {
    {"get info.swver", "ERR: name", "get info.swver", "get info.xver", -321},
    // The colour code and the serial are factory data too: a camera that
    // never answers them fails the factory step, which no camera survives.
    {"get info.cfa", "ERR: name", "get info.cfa", "get info.imgformats", -321, false},
    {"get info.serial", "ERR: name", "get info.cfa", "get info.features", -321, false},
    {"get info.fver", "ERR: name", "get info.maxcines", "get info.features", -321},
    // "not clean" is a warning: everything is read
    {"get info.xver", "ERR: not clean", "get cam.mode", "", 110},
};

TEST_F(AddCameraTest, OnlyNegativeCodesStopTheIdentityRead) {
    for (const StopCase& c : kStops) {
        SCOPED_TRACE(c.failing);
        qvcam::Camera& cam = Start(16001, 700);
        cam.SetErrorReply(c.failing, c.reply);
        const ErrCode status = AddOne(cam);
        const Requests sent = cam.Requests();
        EXPECT_TRUE(Has(sent, c.lastRead));
        if (*c.notSent) {
            EXPECT_FALSE(Has(sent, c.notSent));
        }
        EXPECT_EQ(status, c.status);
        if (c.added) {
            EXPECT_EQ(CP[0].CameraKind, kKindEthernet) << "the camera must stay in the pool";
        }
        RemoveCamera(0);
    }
}

// Stopping at the firmware read keeps the capabilities the record had (the
// model defaults) instead of half-read values.
TEST_F(AddCameraTest, StoppedReadKeepsTheModelDefaults) {
    qvcam::Camera& cam = Start(16001, 700);
    cam.SetErrorReply("get info.swver", "ERR: name");
    Connect(0, cam);
    const Capabilities before = CP[0].Caps;
    EXPECT_LT(FillCacheIDs(0), 0);
    EXPECT_EQ(std::memcmp(&CP[0].Caps, &before, sizeof before), 0);
    EXPECT_EQ(cam.Requests(), (Requests{"get info.hwver", "get info.swver"}));
}

// A fatal step takes the camera out of the pool again and frees its record.
TEST_F(AddCameraTest, FatalStepRemovesTheCamera) {
    // Turbo option of model 73 from release 450: its read fails.
    qvcam::Camera& cam = Start(73, 450);
    cam.SetErrorReply("get hw.reslong", "ERR: name");
    Connect(0, cam);
    CP[1].CameraKind = kKindSimulated;
    CP[1].SlotInUse = 1;
    RecountCameras();
    ASSERT_EQ(CameraCount, 2u);
    EXPECT_LT(AddCamera(0, 0, 0), 0);
    EXPECT_EQ(CP[0].CameraKind, 0u);
    EXPECT_EQ(CP[0].pSetup, &DefaultSetup);
    EXPECT_EQ(CP[0].pHardAdj, &DefaultHardAdj);
    EXPECT_FALSE(SocketIsSet(CP[0].ComSock));
    EXPECT_EQ(CameraCount, 1u);
    CP[1].SlotInUse = 0;
}

// The buffers and calibration maps are sized by the image a camera reports:
// one that reports more than its model can have (20000 x 20000 once made the
// add allocate 3 GB) stays out of the pool with -219, its record freed. The
// model's own size, and a binning model's full sensor, are taken.
TEST_F(AddCameraTest, CameraReportingMoreThanItsModelStaysOut) {
    struct Case {
        uint32_t model;
        const char* xmax;
        const char* ymax;
        bool added;
    };
    const Case cases[] = {
        {16001, "1280", "800", true},      // the catalogue's size of the model
        {16001, "20000", "20000", false},
        {16001, "1281", "800", false},
        {16001, "1280", "16384", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.xmax) + " x " + c.ymax);
        qvcam::Camera& cam = Start(c.model, 700);
        cam.SetVar("info.xmax", c.xmax);
        cam.SetVar("info.ymax", c.ymax);
        const ErrCode added = AddOne(cam);
        if (c.added) {
            EXPECT_GE(added, 0);
            EXPECT_EQ(CP[0].CameraKind, kKindEthernet);
        } else {
            EXPECT_EQ(added, qv::kImageSizeBeyondModel);
            EXPECT_EQ(CP[0].CameraKind, 0u);
            EXPECT_EQ(CP[0].pSetup, &DefaultSetup);
            EXPECT_FALSE(SocketIsSet(CP[0].ComSock));
        }
        RemoveCamera(0);
        cam.Stop();
    }
}

// Later steps read the HardAdj: a record without one cannot be added.
TEST_F(AddCameraTest, MissingHardAdjIsFatal) {
    qvcam::Camera& cam = Start(16001, 700);
    Connect(0, cam);
    CP[0].pHardAdj = nullptr;
    EXPECT_EQ(AddCamera(0, 0, 1), -200);
    EXPECT_EQ(CP[0].CameraKind, 0u);
}

// A record that keeps its blocks while the camera now reports more cines
// gets blocks for them before the cine caches are filled.
TEST_F(AddCameraTest, KeptBlocksGrowWithTheCameraCineCount) {
    qvcam::Camera& cam = Start(16001, 700);
    cam.SetVar("info.maxcines", "64");
    Connect(0, cam);
    CameraRecord& r = CP[0];
    r.Caps.maxcines = 16;
    auto* blocks = static_cast<AcquiParams*>(std::malloc(sizeof(AcquiParams) * 16));
    ASSERT_NE(blocks, nullptr);
    for (uint32_t i = 0; i < 16; ++i) blocks[i] = DefaultCineParams[i];
    r.CineParams = blocks;
    InitCamera(0, 1);
    ASSERT_EQ(CineCountForCaller(0), 64u);
    EXPECT_EQ(std::memcmp(&r.CineParams[63], &DefaultCineParams[63], sizeof(AcquiParams)), 0);
    r.PartitionCnt = 63;
    FillCineParamsCaches(0);   // writes up to block 63
}

// The word after "ports" gives the port count, capped at 20.
TEST(PortCount, FromFeatures) {
    const struct {
        const char* features;
        uint32_t count;
    } cases[] = {
        {"", 0},
        {"aexp edr ramp modes genlock ports 2", 2},
        {"ports 25", 20},
        {"ports 20", 20},
        {"ports 0", 0},
        {"ports -1", 20},
        {"ports 99999999999999999999999", 20},
        {"ports", 0},
        {"nports 3", 0},   // only the word itself
        {"aexp", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(PortCountFromFeatures(c.features), c.count) << c.features;
    EXPECT_EQ(PortCountFromFeatures(nullptr), 0u);
}

// 25 ports named: 20 descriptors read, never a 21st into the record.
TEST_F(AddCameraTest, PortCountIsCappedBeforeTheDescriptorsAreRead) {
    qvcam::Camera& cam = Start(16001, 700);
    cam.SetVar("info.features", "\"ports 25\"");
    AddOne(cam);
    const Requests sent = cam.Requests();
    EXPECT_TRUE(Has(sent, "get info.port20"));
    EXPECT_FALSE(Has(sent, "get info.port21"));
    EXPECT_EQ(CP[0].PortCount, 20u);
    EXPECT_FALSE(Has(sent, "get cam.mode"));   // no "modes" in these features
}

// Version 4001 without presets in its reply: the seven built-in presets.
TEST_F(AddCameraTest, Version4001FallsBackToTheBuiltInPresets) {
    // The emulated 16001 answering as a 4001.
    qvcam::Camera& cam = Start(16001, 700);
    cam.SetVar("info.hwver", "4001");
    for (const char* p : {"preset.ei1", "preset.ei2", "preset.ei3"}) cam.RemoveVar(p);
    AddOne(cam);
    const CameraRecord& r = CP[0];
    const uint32_t expected[] = {1000, 1250, 1600, 2000, 2500, 3200, 4000, 5000, 0, 0};
    for (uint32_t i = 0; i < kEiPresetSlots; ++i) EXPECT_EQ(r.EiPresets[i].value, expected[i]) << "slot " << i;
    EXPECT_STREQ(r.EiPresets[7].text, "0.024 0.100 0.056 0.200 0.134 0.400 0.224 0.600 0.271 0.700 0.600 0.960");
    EXPECT_STREQ(r.EiPresets[8].text, "");
    EXPECT_EQ(r.BaseCmdTimeOut, 6000u);   // this model answers slowly
}

// The preset reader: factors, texts and its stops, on small replies.
TEST(EiPresets, ParseReplies) {
    EiPreset slots[kEiPresetSlots] = {};
    ParseEiPresets(1000, kBuiltInPresetReply, slots);
    EXPECT_EQ(slots[5].value, 3200u);
    EXPECT_STREQ(slots[5].text, "0.037 0.100 0.082 0.200 0.187 0.400 0.300 0.600 0.359 0.700 0.810 0.980");
    EXPECT_EQ(slots[8].value, 0u);   // ei8 holds no preset
    EXPECT_EQ(slots[9].value, 0u);

    // Snapped products: 400 x 1.25 = 500; 400 x 1.6 = 640; 400 x 3 = 1200 -> 1250.
    EiPreset b[kEiPresetSlots] = {};
    ParseEiPresets(400, "a : \"ei1.25 x\", b : \"ei1.6 y\", c : \"ei3 z\"", b);
    EXPECT_EQ(b[1].value, 500u);
    EXPECT_EQ(b[2].value, 640u);
    EXPECT_EQ(b[3].value, 1250u);
    EXPECT_STREQ(b[3].text, "z");

    // A factor of 0 ends the presets; nothing follows it.
    EiPreset c[kEiPresetSlots] = {};
    ParseEiPresets(1000, "a : \"ei2 x\", b : \"ei0 y\", c : \"ei4 z\"", c);
    EXPECT_EQ(c[1].value, 2000u);
    EXPECT_EQ(c[2].value, 0u);
    EXPECT_EQ(c[3].value, 0u);

    // No base, no presets; an over-long text is cut to 127 characters.
    EiPreset d[kEiPresetSlots] = {};
    ParseEiPresets(0, kBuiltInPresetReply, d);
    EXPECT_EQ(d[1].value, 0u);
    const std::string longText = "a : \"ei2 " + std::string(300, 'x') + "\"";
    ParseEiPresets(1000, longText, d);
    EXPECT_EQ(std::strlen(d[1].text), kEiPresetTextSize - 1);

    // More than eight items: slot 9 stays empty.
    std::string many;
    for (int i = 0; i < 10; ++i) many += ": \"ei2 t\", ";
    EiPreset e[kEiPresetSlots] = {};
    ParseEiPresets(1000, many, e);
    EXPECT_EQ(e[8].value, 2000u);
    EXPECT_EQ(e[9].value, 0u);

    // A reply that ends right after an item's factor gives a preset with an
    // empty text, copied from nowhere (these bytes once handed memcpy a null
    // source).
    EiPreset f[kEiPresetSlots] = {};
    const char cutAfterFactor[] = "\xf6:\x0e\x00&\x09\xf6&\x09\xf6:: \"ei1";
    ParseEiPresets(0x0926000Eu, std::string_view(cutAfterFactor, sizeof cutAfterFactor - 1), f);
    EXPECT_NE(f[1].value, 0u);
    EXPECT_STREQ(f[1].text, "");
    EXPECT_EQ(f[2].value, 0u);

    EXPECT_TRUE(HasPresetItem("ei1 : \"ei1.25 0.1\""));
    EXPECT_FALSE(HasPresetItem("ei8 : \"\""));
}

// Simulated cameras of the port-carrying models get the descriptor table.
TEST_F(AddCameraTest, SimulatedPortSets) {
    const struct {
        uint32_t version;
        uint32_t ports;
        bool port3Empty;
    } cases[] = {{30001, 6, false}, {7001, 6, false}, {7002, 6, true}, {12002, 6, true}, {16001, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        emu::ResetRecord(2);
        CameraRecord& r = CP[2];
        ::Setup setup = DefaultSetup;
        SetAt<uint32_t>(&setup, 792, c.version);
        SetAt<uint32_t>(&setup, 743, 4242);
        r.pSetup = &setup;
        r.pHardAdj = &DefaultHardAdj;
        r.CineParams = DefaultCineParams;
        EXPECT_EQ(FillCacheIDs(2), 100);
        EXPECT_EQ(r.PortCount, c.ports);
        EXPECT_STREQ(r.Name, "Sim_4242");
        if (c.ports) {
            EXPECT_STREQ(r.PortDescriptor[0], "iodhv 0 trigger");
            EXPECT_EQ(r.PortDescriptor[3][0] == 0, c.port3Empty);
            EXPECT_EQ(r.PortNumber[2], 1u);   // "io 1 strobe ..."
            EXPECT_EQ(r.PortSignalCount[2], 20u);
            EXPECT_EQ(r.PortNumber[4], 2u);   // "iod 2 ready ..."
        }
        emu::ResetRecord(2);
    }
}

// A simulated camera is added with status 100 whatever its missing file says.
TEST_F(AddCameraTest, SimulatedCameraIsAddedWith100) {
    InitDefaultCameraRecords(30001, 3);
    CameraRecord& r = CP[2];
    r.SlotInUse = 1;
    used_.push_back(2);
    EXPECT_EQ(AddCamera(2, 0, 0), 100);
    EXPECT_EQ(r.CamVer, 30001u);
    EXPECT_EQ(r.PortCount, 6u);
    EXPECT_NE(r.pHardAdj, &DefaultHardAdj);
    EXPECT_TRUE(boxes_.empty());
}

// ---- settings file against the camera's flash copy ------------------------------

// A settings image as a file or the flash holds it: header, Setup (size
// bytes), HardAdj, no maps. Markers, sizes and checksums are those of a good
// image, so that a full check accepts it.
std::string StgImage(uint32_t setupSize, uint32_t serial, uint32_t camVer, uint32_t word137) {
    std::string image(kStgHeaderSize + setupSize + sizeof(HardAdj), '\0');
    auto* p = reinterpret_cast<uint8_t*>(image.data());
    p[0] = 'S', p[1] = 'T', p[2] = 'X', p[3] = 0;
    SetAt<uint16_t>(p, 4, static_cast<uint16_t>(camVer));
    uint8_t* setup = p + kStgHeaderSize;
    SetAt<uint16_t>(setup, 140, 0x5453);
    SetAt<uint16_t>(setup, 142, static_cast<uint16_t>(setupSize));
    SetAt<uint32_t>(setup, 743, serial);
    SetAt<uint32_t>(setup, 792, camVer);
    uint8_t* ha = setup + setupSize;
    SetAt<uint16_t>(ha, 0, 0x5248);
    SetAt<uint16_t>(ha, 2, static_cast<uint16_t>(sizeof(HardAdj)));
    SetAt<uint32_t>(ha, 4 * 137, word137);
    const auto sum = [](const uint8_t* b, size_t n) {
        uint8_t s = 0;
        for (size_t i = 0; i < n; ++i) s = static_cast<uint8_t>(s + b[i]);
        return s;
    };
    const uint32_t haOffset = kStgHeaderSize + setupSize;
    SetAt<uint32_t>(p, 28, kStgHeaderSize);
    SetAt<uint32_t>(p, 32, setupSize);
    p[36] = sum(setup, setupSize);
    SetAt<uint32_t>(p, 40, haOffset);
    SetAt<uint32_t>(p, 44, sizeof(HardAdj));
    p[48] = sum(ha, sizeof(HardAdj));
    const uint32_t mapsAt = haOffset + sizeof(HardAdj);
    SetAt<uint32_t>(p, 52, mapsAt);
    SetAt<uint32_t>(p, 64, mapsAt);
    SetAt<uint32_t>(p, 76, mapsAt);
    return image;
}

struct SettingsCase {
    int fileWord137;          // -1: no settings file
    int flashWord137;         // -1: no settings image in the flash
    ErrCode status;
    uint32_t word137After;    // the record's HardAdj word 137 after adding
};

const SettingsCase kSettings[] = {
    {3, 5, 115, 5},     // the flash copy is newer: its settings are taken
    {5, 5, 0, 5},       // the file is as new: it stays
    {7, 5, 0, 7},
    {-1, 5, 110, 5},    // no file: the flash copy
    {5, -1, -255, 5},   // an empty flash does not touch the settings of the file
};

TEST_F(AddCameraTest, SettingsFileOrFlashCopy) {
    for (const SettingsCase& c : kSettings) {
        SCOPED_TRACE(std::to_string(c.fileWord137) + " / " + std::to_string(c.flashWord137));
        qvcam::Camera& cam = Start(7, 700);
        if (c.flashWord137 >= 0) cam.SetFlashBytes(0, StgImage(6984, 21001, 7, c.flashWord137));
        const std::string path = std::string(RepositoryPath) + "/21001.stg";
        plat::DeleteFile(path);
        if (c.fileWord137 >= 0) {
            const std::string file = StgImage(10416, 21001, 7, c.fileWord137);
            ASSERT_TRUE(plat::WriteWholeFile(path, file.data(), file.size()));
        }
        boxes_.clear();
        EXPECT_EQ(AddOne(cam), c.status);
        EXPECT_EQ(CP[0].pHardAdj->word[137], c.word137After);
        EXPECT_TRUE(boxes_.empty()) << "no box while user-visible messages are off";
        RemoveCamera(0);
    }
}

// With user-visible messages on, a camera without a usable file announces
// itself once; a failing flash read says so too.
TEST_F(AddCameraTest, NewCameraBoxesWithMessagesOn) {
    EnableDllMessages = kMsgErrorBoxes;
    qvcam::Camera& cam = Start(7, 700);
    AddOne(cam);   // no file, empty flash
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_EQ(boxes_[0].rfind("Warning: Quorvan has detected a new camera or head", 0), 0u) << boxes_[0];
    EXPECT_NE(boxes_[1].find("Problems reading the settings from the camera NVM.\nMessage: -255"), std::string::npos)
        << boxes_[1];
}

// ---- clock ---------------------------------------------------------------------

// A camera clock more than 5 years off is set, and the camera's status
// history records it; 5 years off is left alone. A clock that cannot be read
// is not a clock at 1970: nothing is set and the status history stays as it
// was.
TEST_F(AddCameraTest, ClockYearsOffOrUnreadable) {
    using namespace std::chrono;
    const int thisYear = static_cast<int>(year_month_day{floor<days>(system_clock::now())}.year());
    const struct {
        int off;            // years from now
        bool unreadable;    // "get irig.sec" answers an error
    } cases[] = {{-5, false}, {5, false}, {6, false}, {0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unreadable ? std::string("unreadable") : std::to_string(c.off));
        qvcam::Camera& cam = Start(16001, 700);
        if (c.unreadable) {
            cam.SetErrorReply("get irig.sec", "ERR: broken");
        } else {
            const sys_days day{year{thisYear + c.off} / July / 1};
            cam.SetVar("irig.sec", std::to_string(duration_cast<seconds>(day.time_since_epoch()).count()));
        }
        Connect(0, cam);
        CP[0].FirmwareVersion = 700;
        // A status history of its own.
        CP[0].Serial = c.unreadable ? 31100u : static_cast<uint32_t>(31000 + c.off);
        const ErrCode checked = CheckCameraTime(0);
        if (!c.unreadable) {
            EXPECT_EQ(checked, 0);
        }
        const bool set = !c.unreadable && (c.off < -5 || c.off > 5);
        EXPECT_TRUE(Has(cam.Requests(), "get irig.sec"));
        EXPECT_EQ(Has(cam.Requests(), "get irig.yearbegin"), set);
        EXPECT_EQ(Has(cam.Requests(), "get info.uptime"), set);
        char history[2048] = "";
        QvfGetCamStatusRegistryValues(0, history, sizeof history);
        EXPECT_EQ(std::string(history).find("= 175") != std::string::npos, set) << history;
        RemoveCamera(0);
    }
}

// Older cameras are not checked at all.
TEST_F(AddCameraTest, ClockOfOlderCamerasIsNotChecked) {
    qvcam::Camera& cam = Start(7, 700);
    cam.SetVar("irig.sec", "0");
    Connect(0, cam);
    CP[0].CamVer = 7;
    EXPECT_EQ(CheckCameraTime(0), 0);
    EXPECT_TRUE(cam.Requests().empty());
}

// ---- the first recording -----------------------------------------------------------

// An active cine is never interrupted by the first recording.
TEST_F(AddCameraTest, FirstRecordingNeverWhileACineIsActive) {
    for (uint32_t active : {0u, 1u, 2u}) {
        SCOPED_TRACE(active);
        qvcam::Camera& cam = Start(7, 500, 0);
        cam.SetVar("c" + std::to_string(active) + ".state", "{ACT }");
        // The camera's one partition ends its list at cine 2: a camera that
        // says cine 2 is active names it in a reply of its own.
        if (active == 2) cam.SetRawReply("cstats", "c0 : { }, c1 : { }, c2 : {ACT }, c3 : {INV }\r\n");
        Connect(0, cam);
        AddCamera(0, 0, 0);
        EXPECT_FALSE(Has(cam.Requests(), "alloc"));
        RemoveCamera(0);
    }
}

// ---- FireWire identity -------------------------------------------------------------

// A FireWire camera answering from a register table.
struct FwRegisters {
    uint32_t version = 0x00050123, serial = 0x58009, memSize = 512, flashCode = 0x0300, cfa = 2;
    char name[17] = "FW camera name!!";
    static int32_t Read(void* ctx, uint32_t, uint8_t* block) {
        const auto* s = static_cast<FwRegisters*>(ctx);
        const uint32_t offset = GetAt<uint32_t>(block, 16) - 0xFF000000u;
        const uint32_t length = GetAt<uint32_t>(block, 20);
        uint8_t* data = block + kFwBlockHeader;
        const auto put = [data](uint32_t at, uint32_t v) {   // camera byte order
            for (int i = 0; i < 4; ++i) data[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
        };
        if (offset == kFwRegName && length == 16) {
            for (uint32_t w = 0; w < 4; ++w) {
                uint32_t v;
                std::memcpy(&v, s->name + 4 * w, 4);
                put(4 * w, v);
            }
            return 0;
        }
        const uint32_t v = offset == 0x00 ? s->version
                         : offset == 0x84 ? s->serial
                         : offset == 0xD4 ? s->memSize
                         : offset == 0xD0 ? s->flashCode
                         : offset == 0xCC ? s->cfa
                                          : 0;
        put(0, v);
        return 0;
    }
    static int32_t Write(void*, uint32_t, uint8_t*) { return 0; }
    static void Pause(void*, uint32_t) {}
    static uint32_t Tick(void*) { return 0; }
};

TEST(FireWireIdentity, FromTheRegisters) {
    const struct {
        uint32_t version, serial;
        uint32_t camVer, firmware, recordSerial;
        ErrCode status;
    } cases[] = {
        {0x00050123, 0x58009, 5, 0x123, 9, 0},
        {0x00030001, 0x58009, 4, 1, 9, 0},           // versions below 5 are model 4
        {0x00050123, 0x12345, 5, 0x123, 0, -215},    // a serial outside the factory range
    };
    for (const auto& c : cases) {
        FwRegisters regs;
        regs.version = c.version;
        regs.serial = c.serial;
        const FwBackend backend{FwRegisters::Read, FwRegisters::Write, FwRegisters::Pause, FwRegisters::Tick, &regs};
        SetFwBackend(&backend);
        FireWireBlockSize = kFwDefaultBlockSize;
        PoolValid = 0;
        emu::ResetRecord(3);
        CameraRecord& r = CP[3];
        r.CameraKind = kKindFireWire;
        r.pSetup = &DefaultSetup;
        r.pHardAdj = &DefaultHardAdj;
        EXPECT_EQ(FillCacheIDs(3), c.status);
        EXPECT_EQ(r.CamVer, c.camVer);
        EXPECT_EQ(r.FirmwareVersion, c.firmware);
        EXPECT_EQ(r.Serial, c.recordSerial);
        EXPECT_EQ(r.FBMSize, 512u);
        EXPECT_EQ(r.FlashSize, 3u << 7);
        EXPECT_EQ(r.CfaCode, 2u);
        EXPECT_STREQ(r.Name, "FW camera name!");
        SetFwBackend(nullptr);
        emu::ResetRecord(3);
    }
}

}  // namespace
