// QvGet and QvSet: the checks before any handler, the dispatch by interface
// kind, the simulated cameras' 100, the read-back rule of every set, the
// typed wrappers, and the bytes each selector may write into the caller's
// buffer.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <functional>
#include <string>

#include "params/aux_ports.h"
#include "params/selectors.h"
#include "selectors_fixture.h"

namespace {

using seltest::SelectorTest;
using seltest::ValueBuffer;

class SelectorDispatch : public SelectorTest {};

// A null buffer must be refused before anything else, even before a camera
// number that is out of range (a check in the wrong order would dereference
// the buffer or answer -292).
TEST_F(SelectorDispatch, NullBufferIsRefusedFirst) {
    Local(kKindSimulated, 16001);
    for (uint32_t cn : {kCn, 70u}) {
        EXPECT_EQ(QvGet(cn, 1025, nullptr), -200);
        EXPECT_EQ(QvSet(cn, 1090, nullptr), -200);
        EXPECT_EQ(QvGet(cn, 4000, nullptr), -200);
    }
}

// Every selector that reads a record checks the camera number first, also
// the ones answered without asking the camera; 4000 names a camera version,
// so no camera number is checked.
TEST_F(SelectorDispatch, CameraNumberIsCheckedBeforeRecordAnswers) {
    Local(kKindSimulated, 16001).PortCount = 3;
    PoolValid = 1;   // records 0 and 1 exist: the count is 2
    CP[0].SlotInUse = 1;
    RecountCameras();
    struct Case {
        uint32_t cn, sel;
        ErrCode status;
    };
    const Case cases[] = {
        {5, 1079, -292}, {5, 1080, -292}, {5, 8221, -292}, {5, 1025, -292}, {63, 1080, -292},
        {kCn, 1080, 0},  {0, 1080, 0},    {5, 4000, 0},    {1000, 4000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "cn " << c.cn << " sel " << c.sel);
        uint64_t v = 0;
        EXPECT_EQ(QvGet(c.cn, c.sel, &v), c.status);
    }
    uint32_t v = 1;
    EXPECT_EQ(QvSet(5, 1090, &v), -292);
    PoolValid = 0;
    CP[0].SlotInUse = 0;
}

// The platform class of selector 4000 comes from the first argument taken as
// a camera version (5 -> 1, 831 -> 2), whatever the camera count is.
TEST_F(SelectorDispatch, PlatformClassOfAVersionCode) {
    struct Case {
        uint32_t version, cls;
    };
    const Case cases[] = {{31, 0}, {32, 0}, {4, 1}, {5, 1}, {6, 1}, {7, 2}, {9, 2}, {62, 2},
                          {831, 2}, {0, 3}, {8, 3}, {16001, 3}, {0xFFFFFFFFu, 3}};
    for (const Case& c : cases) {
        uint32_t v = 99;
        EXPECT_EQ(QvGet(c.version, 4000, &v), 0) << c.version;
        EXPECT_EQ(v, c.cls) << c.version;
        EXPECT_EQ(GetCamVerPlatform(c.version), c.cls) << c.version;
    }
}

// 1079, 1080 and 8221 come from the record on every kind: pixel time as f64
// seconds, the port count, whether there are ports.
TEST_F(SelectorDispatch, RecordAnswersOfEveryKind) {
    for (uint32_t kind : {kKindSimulated, kKindFireWire, kKindEthernet}) {
        CameraRecord& r = Local(kind, 16001);
        r.Caps.pixps = 25000;
        r.PortCount = 0;
        double t = 0;
        uint32_t n = 7, has = 7;
        EXPECT_EQ(QvGet(kCn, 1079, &t), 0);
        EXPECT_DOUBLE_EQ(t, 25e-9);
        EXPECT_EQ(QvGet(kCn, 8221, &has), 0);
        EXPECT_EQ(has, 0u);
        r.PortCount = 2;
        EXPECT_EQ(QvGet(kCn, 1080, &n), 0);
        EXPECT_EQ(n, 2u);
        EXPECT_EQ(QvGet(kCn, 8221, &has), 0);
        EXPECT_EQ(has, 1u);
    }
}

// A simulated camera's positive code reaches QvGet's caller as 100 (the
// value stays written); QvSet keeps the set table's own code.
TEST_F(SelectorDispatch, SimulatedWarningsBecome100OnGetOnly) {
    Local(kKindSimulated, 16001);
    uint32_t v = 5;
    EXPECT_EQ(GetSelValForConnectionSim(kCn, 8216, &v), 136);
    EXPECT_EQ(QvGet(kCn, 8216, &v), 100);
    EXPECT_EQ(QvGet(kCn, 1121, &v), 100);
    EXPECT_EQ(v, 1u);   // value 1 with 136
    EXPECT_EQ(QvGet(kCn, 5000, &v), 100);   // 114 inside

    struct Case {
        uint32_t sel;
        ErrCode status;
    };
    // Read only keeps 134 and not supported 136 over the read-back's
    // warning; unknown selectors 114.
    const Case sets[] = {{1025, 134}, {8001, 134}, {9010, 134}, {1031, 136}, {3011, 136},
                         {9019, 114}, {1046, 114}, {20000, 114}};
    for (const Case& c : sets) {
        uint32_t x = 0;
        EXPECT_EQ(QvSet(kCn, c.sel, &x), c.status) << c.sel;
    }
}

// The read-back's code wins when it is negative, or when it is positive and
// the set succeeded; a failed set survives a positive read-back.
TEST(SelectorReadBack, RuleOfEverySet) {
    struct Case {
        ErrCode set, back, result;
    };
    const Case cases[] = {{0, 0, 0},       {0, 136, 136},   {0, -285, -285}, {134, 136, 134},
                          {134, -260, -260}, {-321, 136, -321}, {-321, -285, -285}, {114, 0, 114}};
    for (const Case& c : cases) EXPECT_EQ(JoinReadBack(c.set, c.back), c.result) << c.set << " " << c.back;
}

// QvSet reads the value back into the caller's buffer: what the caller sees
// is what the camera keeps (the simulated 1082 stores whole microseconds).
TEST_F(SelectorDispatch, SetReadsTheValueBack) {
    Local(kKindSimulated, 16001);
    double seconds = 0.0002509;
    EXPECT_EQ(QvSet(kCn, 1082, &seconds), 0);
    EXPECT_DOUBLE_EQ(seconds, 0.00025);
    EXPECT_EQ(GetAt<uint32_t>(&setup_, 5696), 250u);
}

// The typed wrappers hand the getter 8 bytes: a selector with a larger value
// is refused without asking the camera, instead of overrunning the slot.
TEST_F(SelectorDispatch, TypedWrappersRefuseLargeValues) {
    CameraRecord& r = Network(16001);
    Shape(r, 16001, 700, "wide");
    r.PortCount = 1;
    r.PortSignalCount[0] = 3;
    r.PortNumber[0] = 1;
    cam_->ClearRequests();
    EXPECT_EQ(QviGet(kCn, 1055), 0u);       // text
    EXPECT_EQ(QviGet(kCn, 1045), 0u);       // rectangle
    EXPECT_EQ(QvdGet(kCn, 1061), 0.0);      // two doubles
    EXPECT_EQ(QvvGet(kCn, 8208), 0u);       // option list
    EXPECT_EQ(QviGet1(kCn, 10003, 1), 0u);  // aux pulse
    EXPECT_EQ(QviCineGet(kCn, 1, 4098), 0u);
    EXPECT_TRUE(cam_->Requests().empty()) << seltest::Joined(cam_->Requests());

    cam_->SetVar("cam.trigfilt", "250");
    EXPECT_DOUBLE_EQ(QvdGet(kCn, 1082), 0.00025);
    EXPECT_EQ(QviGet(kCn, 8217), 1u);
    EXPECT_EQ(QviGet1(kCn, 10001, 1), 3u);
}

// A failed read gives 0 through the wrappers (the status is dropped).
TEST_F(SelectorDispatch, TypedWrappersGiveZeroOnFailure) {
    CameraRecord& r = Network(16001);
    Shape(r, 16001, 700, "");
    cam_->SetErrorReply("get info.camtemp", "ERR: busy");
    EXPECT_EQ(QviGet(kCn, 1029), 0u);
    EXPECT_EQ(QviGet(kCn, 1030), 40u);
}

// Some handlers put a starting value into the slot before their gate or
// camera read fails; the typed forms must still give 0, since their caller
// never sees the status. Each row's QvGet leaves that starting value (the
// read tests show it), so a wrapper that passed the slot on would show it.
struct WrapperFailure {
    const char* what;
    uint32_t camVer, fw;
    const char* features;
    seltest::Vars vars;
    uint32_t sel;
    bool f64;   // through QvdGet, else QviGet
    std::function<void(CameraRecord&, ::Setup&)> prepare = nullptr;
};

TEST_F(SelectorDispatch, TypedWrappersDropAFailedReadsStartingValue) {
    const WrapperFailure rows[] = {
        {"live play read fails after -1", 16001, 700, "", {{"video.play.live", "-"}}, 1033, false},
        {"start-up count read fails after -1", 16001, 700, "", {{"info.startups", "-"}}, 1121, false},
        {"no occlusion detection after 1", 16001, 700, "", {{"cam.occdis", "-"}}, 1130, false},
        {"magazine format read fails after 266", 16001, 700, "prores", {{"mag.type", "0"}, {"mag.format", "-"}},
         3011, false},
        {"f-number before its release after 1.0", 16001, 655, "", {}, 1060, true},
    };
    Network(16001);
    for (const WrapperFailure& row : rows) {
        SCOPED_TRACE(row.what);
        ArrangeRow(row);
        ValueBuffer b;
        EXPECT_NE(QvGet(kCn, row.sel, b.data()), 0);   // the row's read does fail
        ArrangeRow(row);
        if (row.f64)
            EXPECT_EQ(QvdGet(kCn, row.sel), 0.0);
        else
            EXPECT_EQ(QviGet(kCn, row.sel), 0u);
    }
}

// A simulated camera that lacks a parameter answers 100 after writing its
// value (1 for the start-up count): the typed form gives 0.
TEST_F(SelectorDispatch, TypedWrappersOfASimulatedCameraThatLacksTheParameter) {
    Local(kKindSimulated, 16001);
    ValueBuffer b;
    EXPECT_EQ(QvGet(kCn, 1121, b.data()), 100);
    EXPECT_EQ(QviGet(kCn, 1121), 0u);
    EXPECT_EQ(QvdGet(kCn, 1104), 8.3);   // a parameter it has keeps its value
}

// The value forms bound what a handler writes: no selector of any table
// writes past the size the interface header documents for it, and texts end
// within it. A handler writing a longer list or an unbounded text would show
// here.
TEST_F(SelectorDispatch, NothingWrittenPastTheDocumentedForm) {
    auto sweep = [&](const char* what) {
        for (uint32_t sel = 1000; sel <= 10010; ++sel) {
            if (sel == 1088) continue;   // the sensor-mode refresh has its own tests
            ValueBuffer b;
            QvGet(kCn, sel, b.data());
            const uint32_t size = SelValueSize(sel);
            ASSERT_EQ(b.WrittenPast(size), -1) << what << " selector " << sel << " size " << size;
        }
    };
    Local(kKindSimulated, 30001).Caps.maxcines = 16;
    sweep("simulated");
    Local(kKindFireWire, 7);
    sweep("FireWire");

    CameraRecord& r = Network(16001);
    Shape(r, 16001, 20000, "aexp edr ramp modes genlock batt quiet ximg audio wide prores aux2 aux23 ports 2");
    cam_->SetVar("info.videosystems", std::string("\"") + std::string(300, '7') + " 1 2 3\"");
    cam_->SetVar("info.modes", std::string("\"") + std::string(400, 'M') + "\"");
    cam_->SetVar("meta.lens", std::string("\"") + std::string(400, 'L') + "\"");
    cam_->SetVar("cam.occdis", "0");
    cam_->SetVar("cam.prvruntime", "1");
    sweep("network");
}

// Selector 1059 moves the focus: QvSet sends the command and reads nothing
// back (a read-back would send "focus" and report its state instead).
TEST_F(SelectorDispatch, FocusMoveIsNotReadBack) {
    CameraRecord& r = Network(16001);
    Shape(r, 16001, 700, "");
    cam_->ClearRequests();
    int32_t steps = -5;
    EXPECT_EQ(QvSet(kCn, 1059, &steps), 0);
    EXPECT_EQ(cam_->Requests(), (seltest::Requests{"focus -5"}));
    EXPECT_EQ(steps, -5);
}

// QvSet(5000) sends the white-balance point and then answers 114: the point
// cannot be read back, and the read-back's 114 wins over the success.
TEST_F(SelectorDispatch, WhiteBalancePointAnswers114AfterSuccess) {
    CameraRecord& r = Network(16001);
    Shape(r, 16001, 700, "");
    cam_->ClearRequests();
    int32_t point[2] = {320, 200};
    EXPECT_EQ(QvSet(kCn, 5000, point), 114);
    EXPECT_EQ(cam_->Requests(), (seltest::Requests{"wbal {x:320, y:200}"}));
}

// Kinds other than 0, 2 and 3 take the FireWire answers.
TEST_F(SelectorDispatch, OtherKindsTakeTheFireWireAnswers) {
    Local(7, 16001);
    uint32_t v = 0;
    EXPECT_EQ(QvGet(kCn, 1033, &v), 0);
    EXPECT_EQ(v, 0xFFFFFFFFu);
    EXPECT_EQ(QvGet(kCn, 8001, &v), 136);
}

}  // namespace
