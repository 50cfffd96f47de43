// Camera identity queries: record answers, the camera reads behind serial,
// name, versions, description and the shutter accessory (emulated camera),
// the FireWire serial and name registers (scripted host side), and the J4
// relations of a record group.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "camera/camera_identity.h"
#include "core/camera_record.h"
#include "transport/emu_fixture.h"
#include "transport/firewire_registers.h"

namespace {

constexpr uint32_t kCn = 1;

class Identity : public emu::EmuTest {
protected:
    void SetUp() override {
        EmuTest::SetUp();
        ResetParamsChangedForTest();
        cam_ = &StartCamera("127.0.0.5", 21001, 16001);
        Attach(kCn, *cam_);
        CP[kCn].FirmwareVersion = 700;
        std::strcpy(CP[kCn].Name, "Cached");
        cam_->ClearRequests();
    }
    void TearDown() override {
        for (uint32_t cn : extra_) emu::ResetRecord(cn);
        RecountCameras();
        EmuTest::TearDown();
    }
    // A record without hardware at cn.
    CameraRecord& Record(uint32_t cn, uint32_t kind, uint32_t camVer) {
        emu::ResetRecord(cn);
        CP[cn].CameraKind = kind;
        CP[cn].CamVer = camVer;
        CP[cn].SlotInUse = 1;
        CP[cn].VirtualCN = -1;
        extra_.push_back(cn);
        RecountCameras();
        return CP[cn];
    }
    qvcam::Camera* cam_ = nullptr;
    std::vector<uint32_t> extra_;
};

// A network camera that cannot be asked answers from its record: the marked
// name keeps at most 15 characters (a 15-character name loses its first),
// the cached serial comes with -214, and nothing goes to the camera.
TEST_F(Identity, OfflineNetworkCameraAnswersFromItsRecord) {
    struct Case {
        const char* cached;
        const char* marked;
    };
    const Case cases[] = {
        {"QvEmu", "QvEmu*"},
        {"ABCDEFGHIJKLMN", "ABCDEFGHIJKLMN*"},    // 14 characters: nothing dropped
        {"ABCDEFGHIJKLMNO", "BCDEFGHIJKLMNO*"},   // 15 characters: the first dropped
        {"", "*"},
    };
    CP[kCn].Offline = 1;
    CP[kCn].Serial = 4242;
    for (const Case& c : cases) {
        std::memset(CP[kCn].Name, 0, sizeof CP[kCn].Name);
        std::memcpy(CP[kCn].Name, c.cached, std::strlen(c.cached));
        uint32_t serial = 0;
        EXPECT_EQ(QvGetCameraID(kCn, &serial, nullptr), qv::kCannotReadSerial) << c.cached;
        EXPECT_EQ(serial, 4242u);
        char name[16];
        std::memset(name, 'x', sizeof name);
        EXPECT_LT(QvGetCameraID(kCn, nullptr, name), 0) << c.cached;
        EXPECT_STREQ(name, c.marked);
        // Both at once: still negative, both answers from the record.
        EXPECT_LT(QvGetCameraID(kCn, &serial, name), 0);
        EXPECT_EQ(serial, 4242u);
        EXPECT_STREQ(name, c.marked);
    }
    EXPECT_TRUE(cam_->Requests().empty());
}

// Online, serial and name are the camera's; a name the camera refuses falls
// back to the marked record name with the read's code.
TEST_F(Identity, OnlineNetworkCameraIsAsked) {
    uint32_t serial = 0;
    char name[16] = {};
    EXPECT_EQ(QvGetCameraID(kCn, &serial, name), 0);
    EXPECT_EQ(serial, 21001u);
    EXPECT_STREQ(name, "QvEmu");
    cam_->SetErrorReply("get info.name", "ERR: name");
    EXPECT_EQ(QvGetCameraID(kCn, nullptr, name), qv::kCmdUnknown);
    EXPECT_STREQ(name, "Cached*");
}

// Simulated records: the cached name, marked only for an offline placeholder
// of a listed camera; status 100.
TEST_F(Identity, SimulatedRecordNames) {
    CameraRecord& r = Record(2, kKindSimulated, 16001);
    std::strcpy(r.Name, "Sim_7");
    r.Serial = 7;
    char name[16];
    uint32_t serial = 0;
    EXPECT_EQ(QvGetCameraID(2, &serial, name), qv::kSimulated);
    EXPECT_STREQ(name, "Sim_7");
    EXPECT_EQ(serial, 7u);
    r.Offline = 1;
    EXPECT_EQ(QvGetCameraID(2, nullptr, name), qv::kSimulated);
    EXPECT_STREQ(name, "Sim_7");
    r.OfflinePlaceholder = 1;
    EXPECT_EQ(QvGetCameraID(2, nullptr, name), qv::kSimulated);
    EXPECT_STREQ(name, "Sim_7*");
}

// ---- FireWire registers ----

struct FwRegs {
    std::map<uint32_t, uint32_t> words;   // register offset -> value
    bool fail = false;
    static int32_t Read(void* ctx, uint32_t, uint8_t* block) {
        auto* s = static_cast<FwRegs*>(ctx);
        if (s->fail) return 1;
        const uint32_t off = GetAt<uint32_t>(block, 16) - 0xFF000000u, len = GetAt<uint32_t>(block, 20);
        for (uint32_t i = 0; i < len; i += 4) {
            const uint32_t v = s->words[off + i];
            for (int b = 0; b < 4; ++b) block[kFwBlockHeader + i + b] = static_cast<uint8_t>(v >> (24 - 8 * b));
        }
        return 0;
    }
    static int32_t Write(void* ctx, uint32_t, uint8_t* block) {
        auto* s = static_cast<FwRegs*>(ctx);
        if (s->fail) return 1;
        const uint32_t off = GetAt<uint32_t>(block, 16) - 0xFF000000u, len = GetAt<uint32_t>(block, 20);
        for (uint32_t i = 0; i < len; i += 4) {
            const uint8_t* p = block + kFwBlockHeader + i;
            s->words[off + i] = uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
        }
        return 0;
    }
    static void Pause(void*, uint32_t) {}
    static uint32_t Tick(void*) { return 0; }
};

class IdentityFireWire : public ::testing::Test {
protected:
    void SetUp() override {
        PoolValid = 0;
        emu::ResetRecord(kCn);
        CP[kCn].CameraKind = kKindFireWire;
        const FwBackend b{FwRegs::Read, FwRegs::Write, FwRegs::Pause, FwRegs::Tick, &regs_};
        SetFwBackend(&b);
        FireWireBlockSize = kFwDefaultBlockSize;
    }
    void TearDown() override {
        SetFwBackend(nullptr);
        emu::ResetRecord(kCn);
    }
    FwRegs regs_;
};

// The serial register: the valid range, the factory form of models 4 to 6,
// and the codes of an unreadable or out-of-range value (-215 wins).
TEST_F(IdentityFireWire, SerialRegister) {
    struct Case {
        uint32_t camVer, reg;
        bool fail;
        ErrCode status;
        uint32_t serial;
    };
    const Case cases[] = {
        {5, 0x58123, false, 0, 0x123},     {4, 0x58FFF, false, 0, 0xFFF}, {6, 0x58000, false, 0, 0},
        {7, 0x58123, false, 0, 0x58123},   // other models keep the register value
        {5, 0x57FFF, false, -215, 0},      {5, 0x59000, false, -215, 0},
        {5, 0x58123, true, -215, 0},       // unreadable: the cleared value is out of range too
    };
    for (const Case& c : cases) {
        CP[kCn].CamVer = c.camVer;
        regs_.words[kFwRegSerial] = c.reg;
        regs_.fail = c.fail;
        uint32_t serial = 99;
        EXPECT_EQ(QvGetCameraID(kCn, &serial, nullptr), c.status) << std::hex << c.reg;
        EXPECT_EQ(serial, c.serial) << std::hex << c.reg;
    }
}

// The name is 16 bytes of registers in both directions, always terminated
// when read; the record keeps the first 15 characters.
TEST_F(IdentityFireWire, NameRegistersRoundTrip) {
    EXPECT_EQ(QvSetCameraName(kCn, "Quorvan Lab 1234567"), 0);
    EXPECT_STREQ(CP[kCn].Name, "Quorvan Lab 123");
    char name[16];
    EXPECT_EQ(QvGetCameraID(kCn, nullptr, name), 0);
    EXPECT_STREQ(name, "Quorvan Lab 123");   // 16 register bytes, the last replaced by the terminator
    EXPECT_EQ(QvSetCameraName(kCn, "Bay"), 0);
    EXPECT_EQ(QvGetCameraID(kCn, nullptr, name), 0);
    EXPECT_STREQ(name, "Bay");
    // A refused write keeps the cached name.
    regs_.fail = true;
    EXPECT_EQ(QvSetCameraName(kCn, "Other"), qv::kAsyncWrite);
    EXPECT_STREQ(CP[kCn].Name, "Bay");
}

// ---- Names and descriptions sent to the camera ----

// A name cannot end the camera's string or line early: quotes become
// apostrophes and line breaks blanks. The record keeps the name the camera
// got (what a lost camera is shown by), not the caller's text; a refused
// write keeps the cached name.
TEST_F(Identity, SetCameraNameSendsSafeText) {
    EXPECT_EQ(QvSetCameraName(kCn, "Say \"hi\"\r\nnow, longer than 15"), 0);
    EXPECT_EQ(cam_->Requests().back(), "set info.name:\"Say 'hi'  now, longer than 15\"");
    EXPECT_EQ(cam_->GetVar("info.name").value_or(""), "\"Say 'hi'  now, longer than 15\"");
    EXPECT_STREQ(CP[kCn].Name, "Say 'hi'  now, ");
    cam_->SetErrorReply("set info.name", "ERR: read only");
    EXPECT_EQ(QvSetCameraName(kCn, "Refused"), qv::kCmdErrReply);
    EXPECT_STREQ(CP[kCn].Name, "Say 'hi'  now, ");
    EXPECT_EQ(QvSetCameraName(kCn, nullptr), qv::kNullPointer);
    Record(2, kKindSimulated, 16001);
    EXPECT_EQ(QvSetCameraName(2, "SimName"), qv::kSimulated);
    EXPECT_STREQ(CP[2].Name, "SimName");
}

// The description lives in the setup and, from firmware 410, in the camera's
// "meta.comment"; older firmware and simulated cameras keep only the setup.
TEST_F(Identity, DescriptionFollowsFirmwareGate) {
    ::Setup setup{};
    CP[kCn].pSetup = &setup;
    EXPECT_EQ(QvSetDescription(kCn, "Run 7\r\nsecond line"), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(setup.bytes + 1596), "Run 7\r\nsecond line");
    EXPECT_EQ(cam_->Requests().back(), "set meta.comment \"Run 7\\nsecond line\"");
    std::vector<char> text(4096, 'x');
    std::memset(setup.bytes + 1596, 0, 4096);
    EXPECT_EQ(QvGetDescription(kCn, text.data()), 0);
    EXPECT_STREQ(text.data(), "Run 7\r\nsecond line");   // from the camera, not the cleared setup

    CP[kCn].FirmwareVersion = 409;
    cam_->ClearRequests();
    EXPECT_EQ(QvSetDescription(kCn, "old"), 0);
    EXPECT_EQ(QvGetDescription(kCn, text.data()), 0);
    EXPECT_STREQ(text.data(), "old");
    EXPECT_TRUE(cam_->Requests().empty());

    // The longest stored description is cut to 4,095 characters.
    CP[kCn].CameraKind = kKindSimulated;
    const std::string lng(5000, 'd');
    EXPECT_EQ(QvSetDescription(kCn, lng.c_str()), qv::kSimulated);
    EXPECT_EQ(QvGetDescription(kCn, text.data()), qv::kSimulated);
    EXPECT_EQ(std::strlen(text.data()), 4095u);
    CP[kCn].CameraKind = kKindEthernet;
    CP[kCn].pSetup = nullptr;
}

// ---- Versions ----

// Each selector's source; a swapped record field, a wrong gate or a lost
// library build shows in one row.
TEST_F(Identity, VersionSelectorRows) {
    CameraRecord& r = CP[kCn];
    r.CamVer = 16001;
    r.FirmwareVersion = 700;
    r.ExtraVersion = 33;    // "info.xver"
    r.FpgaVersion = 88;     // "info.fver"
    r.CfaCode = 5;
    r.KernelVersion = 66;
    r.SensorId = 0x1234;
    cam_->SetVar("mag.version", "4");
    struct Row {
        int32_t selector;
        uint32_t value;
    };
    const Row rows[] = {{1, 16001}, {2, 700}, {3, 33}, {4, 800}, {5, 5},  {6, 66},  {7, 4}, {8, 88},
                        {9, 0},     {10, 0},  {11, 0x1234}, {12, 0x0205}, {13, 0}, {14, 0}, {0, 0}, {-1, 0}};
    for (const Row& row : rows) {
        uint32_t v = 0xDEAD;
        EXPECT_EQ(QvGetVersion(kCn, row.selector, &v), 0) << row.selector;
        EXPECT_EQ(v, row.value) << row.selector;
    }
    EXPECT_EQ(QvGetVersion(kCn, 4, nullptr), 0);

    // The magazine is asked only from firmware 476.
    r.FirmwareVersion = 475;
    cam_->ClearRequests();
    uint32_t v = 9;
    EXPECT_EQ(QvGetVersion(kCn, 7, &v), 0);
    EXPECT_EQ(v, 0u);
    EXPECT_TRUE(cam_->Requests().empty());

    uint32_t camVer, fw, build, cfa;
    EXPECT_EQ(QvGetVersions(kCn, &camVer, &fw, &build, &cfa), 0);
    EXPECT_EQ(build, 800u);
    EXPECT_EQ(QvGetVersions(kCn, nullptr, nullptr, nullptr, nullptr), 0);
}

// Model 2501's version register: low and high halves of the hex number in an
// "Ok:" reply, nothing without one.
TEST_F(Identity, VersionRegisterHalves) {
    CP[kCn].CamVer = 2501;
    cam_->SetRawReply("cxprd 0x00006154", "Ok: 0x12345678\r\n");
    uint32_t lo = 0, hi = 0;
    EXPECT_EQ(QvGetVersion(kCn, 9, &lo), 0);
    EXPECT_EQ(QvGetVersion(kCn, 10, &hi), 0);
    EXPECT_EQ(lo, 0x5678u);
    EXPECT_EQ(hi, 0x1234u);
    cam_->SetRawReply("cxprd 0x00006154", "ERR: busy\r\n");
    EXPECT_EQ(QvGetVersion(kCn, 9, &lo), qv::kCmdErrReply);
    EXPECT_EQ(lo, 0u);
}

// A simulated camera answers with 100, also for unknown selectors; the J4
// virtual camera, simulated too, answers with 0.
TEST_F(Identity, SimulatedVersionsAnswer100) {
    Record(2, kKindSimulated, 16001);
    Record(3, kKindSimulated, 310);
    uint32_t v = 1;
    EXPECT_EQ(QvGetVersion(2, 4, &v), qv::kSimulated);
    EXPECT_EQ(v, 800u);
    EXPECT_EQ(QvGetVersion(2, 77, &v), qv::kSimulated);
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(QvGetVersion(3, 1, &v), 0);
    EXPECT_EQ(v, 310u);
    EXPECT_EQ(QvGetVersions(2, &v, nullptr, nullptr, nullptr), qv::kSimulated);
    // The accessory of a camera without a console is never asked.
    EXPECT_EQ(QvGetVersion(2, 12, &v), qv::kSimulated);
    EXPECT_EQ(v, 65535u);
}

// ---- Changed parameters ----

// "ERR: not clean" after "clean" is one change; the next call is clean again.
// A revived camera counts as changed once; a lost one cannot say.
TEST_F(Identity, ParamsChangedFromAnotherConnection) {
    uint32_t changed = 7;
    EXPECT_EQ(QvParamsChanged(kCn, &changed), 0);
    EXPECT_EQ(changed, 0u);
    cam_->MarkNotClean();
    EXPECT_GE(QvParamsChanged(kCn, &changed), 0);
    EXPECT_EQ(changed, 1u);
    EXPECT_EQ(QvParamsChanged(kCn, &changed), 0);
    EXPECT_EQ(changed, 0u);
    CP[kCn].Revived = 1;
    EXPECT_GE(QvParamsChanged(kCn, &changed), 0);
    EXPECT_EQ(changed, 1u);
    EXPECT_EQ(CP[kCn].Revived, 0u);
    size_t cleans = 0;
    for (const std::string& r : cam_->Requests()) cleans += r == "clean";
    EXPECT_EQ(cleans, 4u);
    CP[kCn].Offline = 1;
    EXPECT_EQ(QvParamsChanged(kCn, &changed), qv::kCmdTimeout);
    EXPECT_EQ(changed, 0u);
    EXPECT_EQ(QvParamsChanged(kCn, nullptr), qv::kNullPointer);
}

// Models whose colour-filter code follows a change get it copied into the
// setup; others do not (a transcription slip in the model lists shows here).
TEST_F(Identity, ParamsChangedCopiesCfaForListedModels) {
    struct Case {
        uint32_t camVer;
        bool copied;
    };
    for (const Case& c : {Case{12001, true}, Case{100002, true}, Case{7501, false}, Case{16001, false}}) {
        ::Setup setup{};
        CP[kCn].pSetup = &setup;
        CP[kCn].CamVer = c.camVer;
        CP[kCn].CfaCode = 3;
        CP[kCn].Revived = 1;
        uint32_t changed = 0;
        QvParamsChanged(kCn, &changed);
        EXPECT_EQ(changed, 1u) << c.camVer;
        EXPECT_EQ(GetAt<uint32_t>(setup.bytes, 808), c.copied ? 3u : 0u) << c.camVer;
        CP[kCn].pSetup = nullptr;
    }
}

// Cameras that cannot be asked answer "changed" once each, not once for the
// whole library; firmware below 480 is not asked either.
TEST_F(Identity, ParamsChangedFirstAnswerPerCamera) {
    Record(2, kKindSimulated, 16001);
    Record(3, kKindSimulated, 16001);
    CP[kCn].FirmwareVersion = 479;
    struct Step {
        uint32_t cn, changed;
        ErrCode status;
    };
    const Step steps[] = {{2, 1, 100}, {2, 0, 100}, {3, 1, 100}, {3, 0, 100}, {kCn, 1, 0}, {kCn, 0, 0}};
    for (const Step& s : steps) {
        uint32_t changed = 9;
        EXPECT_EQ(QvParamsChanged(s.cn, &changed), s.status) << s.cn;
        EXPECT_EQ(changed, s.changed) << s.cn;
    }
    EXPECT_TRUE(cam_->Requests().empty());
}

// ---- Shutter accessory ----

// The console sequence around the accessory's query, its lines in the
// documented order and the BCD version of "vshutter sw: 2.5".
TEST_F(Identity, ShutterInfoOverTheConsole) {
    uint32_t version = 0;
    char text[256];
    EXPECT_EQ(QvfGetVShutterInfo(kCn, &version, text, sizeof text), 0);
    EXPECT_EQ(version, 0x0205u);
    EXPECT_STREQ(text, "vshutter sw: 2.5\nvshutter id: 7\nproduct: QvShutter\ns/n: 1234\nrev: B\nboard: QSB2\n");
    EXPECT_EQ(cam_->Requests(), (std::vector<std::string>{"console 5", "lens \"si\"", "console 0"}));
}

// The parse of the accessory's lines: last occurrence of each, the text after
// "SERRCV: " up to the line feed, at most 49 characters; the BCD version.
TEST(ShutterInfoParse, LinesAndVersion) {
    struct Case {
        const char* reply;
        const char* sw;
        uint32_t version;
    };
    const Case cases[] = {
        {"SERRCV: vshutter sw: 1.23\n\r", "vshutter sw: 1.23", 0x0123},
        {"SERRCV: vshutter sw: 1.0\nSERRCV: vshutter sw: 3.14\n\r", "vshutter sw: 3.14", 0x0314},
        {"SERRCV: vshutter sw: 12", "vshutter sw: 12", 0x1200},   // no '.', no line feed
        {"SERRCV: vshutter sw: 9.99\n", "vshutter sw: 9.99", 0x0999},
        {"SERRCV: product: none\n\r", "", 65535},                // no sw line
    };
    for (const Case& c : cases) {
        const ShutterInfo info = ParseShutterInfo(c.reply);
        EXPECT_EQ(info.text[ShutterInfo::kSw], c.sw) << c.reply;
        EXPECT_EQ(ShutterVersion(info.text[ShutterInfo::kSw]), c.version) << c.reply;
    }
    const std::string longLine = "SERRCV: board: " + std::string(80, 'b') + "\n";
    EXPECT_EQ(ParseShutterInfo(longLine).text[ShutterInfo::kBoard].size(), 49u);

    ShutterInfo info;
    info.text[ShutterInfo::kSw] = "sw: 1.2";
    info.text[ShutterInfo::kBoard] = "board: X";
    char text[64];
    FormatShutterInfo(info, text, sizeof text);
    EXPECT_STREQ(text, "sw: 1.2\n\n\n\n\nboard: X\n");
    char small[6];
    FormatShutterInfo(info, small, sizeof small);
    EXPECT_STREQ(small, "sw: 1");
}

// The Q4KLMCEF lens asks a second time with the other port selected, takes
// the board from there and, for a Q4KFCON board, everything else too.
TEST_F(Identity, ShutterInfoOfTheTwoPortLens) {
    cam_->SetVar("lens.product", "\"Q4KLMCEF\"");
    cam_->SetVar("lens.board", "\"Q4KFCON\"");
    cam_->SetVar("lens.sw", "\"4.2\"");
    uint32_t version = 0;
    char text[256];
    EXPECT_EQ(QvfGetVShutterInfo(kCn, &version, text, sizeof text), 0);
    EXPECT_EQ(version, 0x0402u);
    EXPECT_NE(std::string(text).find("board: Q4KFCON"), std::string::npos) << text;
    EXPECT_EQ(cam_->Requests(), (std::vector<std::string>{"console 5", "lens \"si\"", "lens \"sj 0\"", "lens \"si\"",
                                                           "lens \"sj 1\"", "console 0"}));
}

// Firmware up to 655 has no accessory query: 136 and 65535, nothing sent.
TEST_F(Identity, ShutterInfoNeedsFirmwareAbove655) {
    CP[kCn].FirmwareVersion = 655;
    uint32_t version = 0;
    EXPECT_EQ(QvfGetVShutterInfo(kCn, &version, nullptr, 0), qv::kNotSupported);
    EXPECT_EQ(version, 65535u);
    EXPECT_TRUE(cam_->Requests().empty());
}

// ---- Pool lookups and the camera-number guard ----

TEST_F(Identity, FindCameraNumberAndSerialFree) {
    Record(2, kKindSimulated, 16001).Serial = 500;
    Record(3, kKindSimulated, 16001).Serial = 500;
    CP[kCn].Serial = 21001;
    int32_t cn = 0;
    EXPECT_EQ(QvFindCameraNumber(500, &cn), 0);
    EXPECT_EQ(cn, 2);   // the lower of two
    EXPECT_EQ(QvFindCameraNumber(12345, &cn), qv::kSerialNotFound);
    EXPECT_EQ(cn, -1);
    EXPECT_EQ(QvFindCameraNumber(500, nullptr), qv::kNullPointer);
    // The network camera's serial is asked of the camera.
    EXPECT_FALSE(IsSerialFree(21001));
    EXPECT_FALSE(IsSerialFree(500));
    EXPECT_TRUE(IsSerialFree(12345));
    uint32_t count = 0;
    EXPECT_EQ(QvGetCameraCount(&count), 0);
    EXPECT_EQ(count, CameraCount);
    EXPECT_EQ(QvGetCameraCount(nullptr), qv::kNullPointer);
}

// Camera numbers outside the pool are refused by every call, the two
// predicates answering 0; 63 and above never index the record array.
TEST_F(Identity, CameraNumberGuard) {
    CP[kCn].Offline = 1;
    PoolValid = 1;
    CameraCount = 2;
    uint32_t v = 0;
    for (uint32_t cn : {2u, 40u, 63u, 0xFFFFFFFFu}) {
        EXPECT_EQ(QvIsSimulated(cn), 0u) << cn;
        EXPECT_EQ(QvOffline(cn), 0u) << cn;
        EXPECT_EQ(QvfIsJ4Device(cn), 0u) << cn;
        EXPECT_EQ(QvFindSourceCamera(cn, &v), qv::kBadCameraNumber) << cn;
        EXPECT_EQ(QvGetJ4Info(cn, 1, &v), qv::kBadCameraNumber) << cn;
        EXPECT_EQ(QvGetCameraID(cn, &v, nullptr), qv::kBadCameraNumber) << cn;
    }
    EXPECT_EQ(QvOffline(kCn), 1u);
    EXPECT_EQ(QvIsSimulated(kCn), 0u);
    CP[kCn].Offline = 0;
    CP[kCn].RevivePending = 1;
    EXPECT_EQ(QvOffline(kCn), 1u);
    CP[kCn].RevivePending = 0;
    PoolValid = 0;
    EXPECT_EQ(QvFindSourceCamera(63, &v), qv::kBadCameraNumber);
}

// ---- J4 relations ----

// A J4 group: source 2 (model 91), slices 3 and 4 (model 31), memory unit 5,
// virtual camera 6; camera 1 is an ordinary camera.
class J4Group : public Identity {
protected:
    void SetUp() override {
        Identity::SetUp();
        CameraRecord& src = Record(2, kKindSimulated, 91);
        src.SliceCnt = 2;
        src.MemExtCnt = 3;
        src.UnitCN[0] = 3;
        src.UnitCN[1] = 4;
        src.UnitCN[2] = 5;
        src.VirtualCN = 6;
        src.Caps.maxcines = 64;
        for (uint32_t cn : {3u, 4u}) Record(cn, kKindSimulated, 31).SourceCN = 2;
        Record(5, kKindSimulated, 13).SourceCN = 2;
        CameraRecord& virt = Record(6, kKindSimulated, 310);
        virt.SourceCN = 2;
        virt.SliceCnt = 2;
        virt.UnitCN[0] = 3;
    }
};

TEST_F(J4Group, SelectorAnswers) {
    struct Case {
        uint32_t cn, selector;
        ErrCode status;
        uint32_t value;
    };
    const Case cases[] = {
        {3, 1, 0, 2},       {5, 1, 0, 2},      {6, 1, 0, 2},
        {2, 2, 0, 2},       {2, 4, 0, 6},      {3, 4, -290, 0xFFFFFFFFu},
        {2, 5, 0, 5},       {3, 5, 0, 0xFFFFFFFFu},
        {kCn, 6, 0, 16001}, {2, 6, 0, 91},     // not J4 devices: their own version
        {3, 6, 0, 91},      {6, 6, 0, 91},     // slices and the virtual camera: the source's
        {5, 6, 0, 9},                          // the memory unit
        {2, 1000, 0, 64},   {2, 7, 114, 0},    {2, 1001, 114, 0},
    };
    for (const Case& c : cases) {
        uint32_t v = 0;
        EXPECT_EQ(QvGetJ4Info(c.cn, c.selector, &v), c.status) << c.cn << "/" << c.selector;
        if (c.status <= 0) {
            EXPECT_EQ(v, c.value) << c.cn << "/" << c.selector;
        }
    }
    uint32_t slices[17] = {};
    slices[2] = 77;
    EXPECT_EQ(QvGetJ4Info(2, 3, slices), 0);
    EXPECT_EQ(slices[0], 3u);
    EXPECT_EQ(slices[1], 4u);
    EXPECT_EQ(slices[2], 77u);   // only SliceCnt values written
    EXPECT_EQ(QvGetJ4Info(2, 1, nullptr), qv::kNullPointer);
}

// Selector 1 on an ordinary camera answers its own number and records it as
// its source.
TEST_F(J4Group, OrdinaryCameraBecomesItsOwnSource) {
    CP[kCn].SourceCN = 9;
    uint32_t v = 0;
    EXPECT_EQ(QvGetJ4Info(kCn, 1, &v), 0);
    EXPECT_EQ(v, kCn);
    EXPECT_EQ(CP[kCn].SourceCN, kCn);
    EXPECT_EQ(QvFindSourceCamera(kCn, &v), 0);
    EXPECT_EQ(v, kCn);
}

TEST_F(J4Group, DevicePredicatesAndSources) {
    struct Case {
        uint32_t cn, device, slice, source;
    };
    const Case cases[] = {{kCn, 0, 0, kCn}, {2, 0, 0, 2}, {3, 1, 1, 2}, {5, 1, 0, 2}, {6, 1, 0, 6}};
    for (const Case& c : cases) {
        EXPECT_EQ(QvfIsJ4Device(c.cn), c.device) << c.cn;
        EXPECT_EQ(QvfIsJ4Slice(c.cn), c.slice) << c.cn;
        uint32_t s = 99;
        EXPECT_EQ(QvFindSourceCamera(c.cn, &s), 0) << c.cn;
        EXPECT_EQ(s, c.source) << c.cn;
    }
}

// Multi-head hosts: a model-39 record names its head in HeadCamVer; any
// other record's head comes from the J4 head version.
TEST_F(Identity, MultiheadHeads) {
    struct Case {
        uint32_t camVer, headCamVer;
        bool multihead, v62;
    };
    const Case cases[] = {{39, 62, true, true}, {39, 6, true, false}, {39, 0, false, false}, {6, 0, true, false},
                          {62, 0, true, true},  {16001, 62, false, false}};
    for (const Case& c : cases) {
        CameraRecord& r = Record(2, kKindSimulated, c.camVer);
        r.HeadCamVer = c.headCamVer;
        EXPECT_EQ(IsMultiheadCamera(2), c.multihead) << c.camVer << "/" << c.headCamVer;
        EXPECT_EQ(IsMultiheadVersion62(2), c.v62) << c.camVer << "/" << c.headCamVer;
    }
}

TEST_F(Identity, StructurePointers) {
    ::Setup setup{};
    HardAdj adj{};
    uint16_t gain[4] = {};
    CP[kCn].pSetup = &setup;
    CP[kCn].pHardAdj = &adj;
    CP[kCn].pPixGainOrig = gain;
    ::Setup* s = nullptr;
    HardAdj* h = nullptr;
    void* off = &adj;
    uint16_t* g = nullptr;
    EXPECT_EQ(QvfGetStrPointers(kCn, &s, &h, &off, &g), 0);
    EXPECT_EQ(s, &setup);
    EXPECT_EQ(h, &adj);
    EXPECT_EQ(off, nullptr);
    EXPECT_EQ(g, gain);
    EXPECT_EQ(QvfGetStrPointers(kCn, nullptr, nullptr, nullptr, nullptr), 0);
    CP[kCn].pSetup = nullptr;
    CP[kCn].pHardAdj = nullptr;
    CP[kCn].pPixGainOrig = nullptr;
}

}  // namespace
