// The answers of simulated and FireWire cameras, which come from the record
// and the model catalogue alone: one table per handler, each row a camera
// (kind, version, firmware) and what the caller must see.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "params/models.h"
#include "params/selectors.h"
#include "selectors_fixture.h"
#include "params/eth_selectors_read.h"

namespace {

using seltest::Render;
using seltest::SelectorTest;

struct LocalRow {
    const char* what;
    uint32_t camVer, fw;
    uint32_t sel;
    std::string value;   // as rendered by the selector's form
    ErrCode status;      // what QvGet answers (simulated warnings as 100)
    std::function<void(CameraRecord&)> prepare = nullptr;
};

class SelectorLocal : public SelectorTest {
protected:
    void Check(uint32_t kind, const std::vector<LocalRow>& rows) {
        for (const LocalRow& row : rows) {
            SCOPED_TRACE(testing::Message() << row.what << " (selector " << row.sel << ")");
            CameraRecord& r = Local(kind, row.camVer, row.fw);
            if (row.prepare) row.prepare(r);
            seltest::ValueBuffer b;
            EXPECT_EQ(QvGet(kCn, row.sel, b.data()), row.status);
            EXPECT_EQ(Render(row.sel, b.data()), row.value);
        }
    }
};

std::string ModelName(uint32_t camVer) {
    char t[QV_MODEL_NAME_SIZE] = "";
    QvGetCameraModel(camVer, t);
    return t;
}

// Each row catches a slip in one answer of the simulated table (a wrong
// field, a missing model, a lost fixed value) or in its status.
TEST_F(SelectorLocal, SimulatedAnswers) {
    const uint32_t ei4001 = DefaultBaseEI(4001, true);
    const std::vector<LocalRow> rows = {
        {"shutter feature on Qv16", 16001, 700, 1027, "1", 0},
        {"no shutter feature before Qv16", 7, 700, 1027, "0", 100},
        {"played cine", 16001, 700, 1033, "7", 0, [](CameraRecord& r) { r.Sim.selValues[kSimPlayCine] = 7; }},
        {"auto trigger present", 7, 700, 1040, "1", 0},
        {"f-number", 16001, 700, 1060, "1", 0},
        {"f-number range", 16001, 700, 1061, "1 64", 0},
        {"gain word", 16001, 700, 1067, "1.5", 0,
         [this](CameraRecord&) { const float g = 1.5f; std::memcpy(&hardAdj_.word[174], &g, 4); }},
        {"model name from the catalogue", 7, 700, 1069, ModelName(7), 0},
        {"address, first octet first", 16001, 700, 1070, "10.1.2.3", 0,
         [](CameraRecord& r) { r.CamIpAddr.sin_addr.s_addr = htonl(0x0A010203); }},
        {"base exposure index of a colour camera", 4001, 700, 1075, std::to_string(ei4001), 0,
         [this](CameraRecord&) { SetAt<uint32_t>(&setup_, 808, 3); }},
        {"trigger polarity from the Setup", 16001, 700, 1081, "1", 0,
         [this](CameraRecord&) { SetAt<uint32_t>(&setup_, 5692, 1); }},
        {"trigger filter in seconds", 16001, 700, 1082, "0.00025", 0,
         [this](CameraRecord&) { SetAt<uint32_t>(&setup_, 5696, 250); }},
        {"trigger delay in seconds", 16001, 700, 1083, "1.5e-05", 0,
         [](CameraRecord& r) { r.Sim.selValues[kSimTrigDelay] = 15; }},
        {"head serial of the 2501", 2501, 700, 1085, "4242", 0, [](CameraRecord& r) { r.Serial = 4242; }},
        {"no head serial elsewhere", 16001, 700, 1085, "0", 100},
        {"mode names of the x16 models", 4001, 700, 1087, "Rolling Global", 0},
        {"mode names of 30001", 30001, 700, 1087,
         "Standard NA Standard_Binned NA NA HS NA HS_Binned NA NA NA NA NA Bright_Field NA NA", 0},
        {"mode names of the binning models", 13001, 700, 1087, "Standard Binning", 0},
        {"no mode names", 16001, 700, 1087, "", 0},
        {"sensor mode as a flag", 4001, 700, 1088, "1", 0, [](CameraRecord& r) { r.SensorMode = 32; }},
        {"sensor mode as kept", 16001, 700, 1088, "2", 0, [](CameraRecord& r) { r.SensorMode = 2; }},
        {"tone index", 16001, 700, 1090, "3", 0, [](CameraRecord& r) { r.Sim.selValues[kSimToneIndex] = 3; }},
        {"no exposure indexes before Qv16", 7, 700, 1091, "0 0 0 0 0 0 0 0 0 0", 0},
        {"battery voltage", 2501, 700, 1104, "8.3", 0},
        {"up time", 16001, 700, 1120, "1", 0},
        {"start-up count is 1 with 136", 16001, 700, 1121, "1", 100},
        {"no 10-Gigabit path", 16001, 700, 2000, "0", 0},
        {"Qv16 flag", 16001, 700, 2001, "1", 0},
        {"Qv16 flag of an older model", 7, 700, 8000, "0", 0},
        {"platform class", 5, 700, 3000, "1", 0},
        {"unity gain of Qv16", 16001, 700, 3001, "16384", 0},
        {"unity gain of versions 4-6", 5, 700, 3001, "1024", 0},
        {"unity gain of others", 7, 700, 3001, "8192", 0},
        {"automatic flash save option", 16001, 700, 3003, "1", 0,
         [](CameraRecord& r) { r.Options.field[23] = 1; }},
        {"memory bit depth", 16001, 700, 3005, "12", 0, [this](CameraRecord&) { SetAt<uint32_t>(&setup_, 896, 12); }},
        {"range data", 16001, 700, 3006, "16", 0, [](CameraRecord& r) { r.Options.field[96] = 16; }},
        {"no temperature limit", 16001, 700, 3007, "0", 0},
        {"8001 always", 7, 100, 8001, "1", 0},
        {"8002 models", 831, 700, 8002, "1", 0},
        {"8002 other models", 16001, 700, 8002, "0", 0},
        {"8003 models", 2001, 700, 8003, "1", 0},
        {"SSD storage", 16001, 700, 8209, "0", 0},
        {"neither aux list", 16001, 700, 8215, "1", 0},
        {"aux list of an 8003 model", 2001, 700, 8215, "0", 0},
        {"sensor modes", 30001, 700, 8223, "1", 0},
        {"no sensor modes", 16001, 700, 8223, "0", 0},
        {"battery models", 2001, 700, 8224, "1", 0},
        {"second network models", 16003, 700, 8227, "1", 0},
        {"no second network", 16002, 700, 8227, "0", 0},
        {"calibration from release 671", 16001, 671, 9000, "1", 0},
        {"no calibration at 670", 16001, 670, 9000, "0", 0},
        {"live white balance above 322", 7, 323, 9007, "1", 0},
        {"no live white balance at 322", 7, 322, 9007, "0", 0},
        {"9018 is 8001", 7, 100, 9018, "1", 0},
        {"aux mode lists are empty", 2001, 700, 9020, "0:", 0},
        {"a flag not in the table", 16001, 700, 8216, "0", 100},
        {"the white-balance point", 16001, 700, 5000, "0", 100},
    };
    Check(kKindSimulated, rows);
}

// The exposure indexes of a simulated Qv16 camera: its base index times the
// third stops 1 to 5, each snapped, then 0. 4001 mono has base 400 in the
// catalogue when its table says so; the expectation is built from the base.
TEST_F(SelectorLocal, SimulatedExposureIndexes) {
    Local(kKindSimulated, 16001);
    const uint32_t base = DefaultBaseEI(16001, false);
    const double steps[] = {1.0, 1.25, 1.6, 2.0, 2.5, 3.2, 4.0, 5.0};
    std::string expected;
    for (double s : steps) expected += std::to_string(SnapExposureIndex(static_cast<uint32_t>(base * s))) + " ";
    expected += "0 0";
    seltest::ValueBuffer b;
    EXPECT_EQ(QvGet(kCn, 1091, b.data()), 0);
    EXPECT_EQ(Render(1091, b.data()), expected);
}

// Simulated sets: values the camera keeps come back through QvSet's
// read-back; the auto-trigger settings and the quiet mode are shared by all
// simulated cameras.
TEST_F(SelectorLocal, SimulatedSetsStoreAndShare) {
    Local(kKindSimulated, 16001);
    uint32_t threshold = 17;
    EXPECT_EQ(QvSet(kCn, 1041, &threshold), 0);
    int32_t rect[4] = {1, 2, 30, 40};
    EXPECT_EQ(QvSet(kCn, 1045, rect), 0);
    uint32_t quiet = 1;
    EXPECT_EQ(QvSet(kCn, 1074, &quiet), 0);

    emu::ResetRecord(2);
    CP[2].CameraKind = kKindSimulated;
    CP[2].SlotInUse = 1;
    uint32_t v = 0;
    EXPECT_EQ(QvGet(2, 1041, &v), 0);
    EXPECT_EQ(v, 17u);
    int32_t back[4] = {};
    EXPECT_EQ(QvGet(2, 1045, back), 0);
    EXPECT_EQ(std::vector<int32_t>(back, back + 4), (std::vector<int32_t>{1, 2, 30, 40}));
    EXPECT_EQ(QvGet(2, 1074, &v), 0);
    EXPECT_EQ(v, 1u);
    emu::ResetRecord(2);

    double delay = 0.0000155;   // kept in whole microseconds
    EXPECT_EQ(QvSet(kCn, 1083, &delay), 0);
    EXPECT_DOUBLE_EQ(delay, 0.000015);
    float gain = 2.25f;
    EXPECT_EQ(QvSet(kCn, 1067, &gain), 0);
    EXPECT_EQ(std::memcmp(&hardAdj_.word[174], &gain, 4), 0);
    uint32_t range = 16;
    EXPECT_EQ(QvSet(kCn, 3006, &range), 0);
    EXPECT_EQ(CP[kCn].Options.field[96], 16u);
    uint32_t tone = 5;
    EXPECT_EQ(QvSet(kCn, 1090, &tone), 0);
    EXPECT_EQ(CP[kCn].Sim.selValues[kSimToneIndex], 5);
}

// The battery selectors of a simulated camera: turning battery operation
// on clears the off bit, gives a power-off delay and sets the ready gate;
// the run-mode selectors read back as on only with their times set.
TEST_F(SelectorLocal, SimulatedBatteryModes) {
    CameraRecord& r = Local(kKindSimulated, 2501);
    ResetSimSelectorState(kCn);
    EXPECT_EQ(r.Sim.selValues[kSimBattMode], 2);   // 2501 starts off battery

    uint32_t on = 1;
    EXPECT_EQ(QvSet(kCn, 1100, &on), 0);
    EXPECT_EQ(on, 1u);
    EXPECT_EQ(r.Sim.selValues[kSimBattMode] & 2, 0);
    EXPECT_EQ(r.Sim.selValues[kSimPowerOffDelay], 10);
    EXPECT_EQ(r.Sim.selValues[kSimReadyGate], 1);
    EXPECT_EQ(r.Sim.selValues[kSimBattState] & 8, 8);

    uint32_t wtr = 1;
    EXPECT_EQ(QvSet(kCn, 1101, &wtr), 0);
    EXPECT_EQ(wtr, 1u);
    EXPECT_EQ(r.Sim.selValues[kSimArmDelay], 1);
    EXPECT_EQ(r.Sim.selValues[kSimWtrRunTime], 60);

    uint32_t preview = 1;
    EXPECT_EQ(QvSet(kCn, 1102, &preview), 0);
    EXPECT_EQ(preview, 1u);
    EXPECT_EQ(r.Sim.selValues[kSimPrvRunTime], 120);

    wtr = 0;
    EXPECT_EQ(QvSet(kCn, 1101, &wtr), 0);
    EXPECT_EQ(wtr, 0u);
    uint32_t off = 0;
    EXPECT_EQ(QvSet(kCn, 1100, &off), 0);
    EXPECT_EQ(off, 0u);
    uint32_t v = 9;
    EXPECT_EQ(QvGet(kCn, 1102, &v), 0);
    EXPECT_EQ(v, 0u);   // battery operation off: no preview run
    EXPECT_EQ(r.Sim.selValues[kSimReadyGate], 0);
}

// A simulated mode change stands for the camera's restart with a pause of
// the model's length, taken on the test's clock.
TEST_F(SelectorLocal, SimulatedSensorModeChange) {
    static std::vector<uint32_t> pauses;
    SetSensorModeClock({[](uint32_t ms) { pauses.push_back(ms); }, nullptr});
    struct Case {
        uint32_t camVer, mode, recordForm, pause;
        std::string readBack;
    };
    const Case cases[] = {{4001, 1, 16, 5000, "1"}, {12001, 1, 2, 1000, "1"}, {12001, 0, 0, 1000, "0"},
                          {30001, 7, 7, 5000, "7"}, {16001, 2, 2, 0, "2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.camVer);
        pauses.clear();
        CameraRecord& r = Local(kKindSimulated, c.camVer);
        uint32_t v = c.mode;
        EXPECT_EQ(QvSet(kCn, 1088, &v), 0);
        EXPECT_EQ(r.SensorMode, c.recordForm);
        EXPECT_EQ(std::to_string(v), c.readBack);
        EXPECT_EQ(pauses, c.pause ? std::vector<uint32_t>{c.pause} : std::vector<uint32_t>{});
    }
}

// FireWire cameras: the few answers the record gives, 0 for the flags they
// lack, and 136 for everything else (the network-only selectors included).
TEST_F(SelectorLocal, FireWireAnswers) {
    const std::vector<LocalRow> rows = {
        {"no played cine", 7, 700, 1033, "-1", 0},
        {"f-number", 7, 700, 1060, "1", 0},
        {"f-number range", 7, 700, 1061, "1 64", 0},
        {"model name", 7, 700, 1069, ModelName(7), 0},
        {"cine count for the caller", 7, 700, 1071, "16", 0, [](CameraRecord& r) { r.Caps.maxcines = 16; }},
        {"platform", 7, 700, 3000, "2", 0},
        {"memory bit depth", 7, 700, 3005, "10", 0, [this](CameraRecord&) { SetAt<uint32_t>(&setup_, 896, 10); }},
        {"8002 models", 81, 700, 8002, "1", 0},
        // The nested read of 1068 answers 136 here, and that becomes 8196's
        // status with its value set.
        {"extended dynamic range", 7, 700, 8196, QvfCheckSupportsCamVer(7, 8196) ? "1" : "0", 136},
        {"no quiet flag", 7, 700, 8214, "0", 0},
        {"8215 writes nothing", 7, 700, 8215, "0", 0},
        {"image formats write nothing", 7, 700, 9003, "", 0},
        {"calibration above 670", 16001, 671, 9000, "1", 0},
        {"no calibration at 670", 16001, 670, 9000, "0", 0},
        {"no storage card", 7, 700, 1900, "0", 136},
        {"no Qv16 flag", 7, 700, 8000, "0", 136},
        {"no 8001", 7, 700, 8001, "0", 136},
        {"white-balance point", 7, 700, 5000, "0", 114},
        {"network selector", 7, 700, 1055, "", 136},
    };
    Check(kKindFireWire, rows);
}

// FireWire sets: only the gain word is kept; the tables' 134, 136 and 114.
TEST_F(SelectorLocal, FireWireSets) {
    Local(kKindFireWire, 7);
    float gain = 1.25f;
    EXPECT_EQ(QvSet(kCn, 1067, &gain), 0);
    EXPECT_EQ(std::memcmp(&hardAdj_.word[174], &gain, 4), 0);
    struct Case {
        uint32_t sel;
        ErrCode status;
    };
    const Case cases[] = {{1025, 134}, {1075, 134}, {8229, 134}, {9024, 134}, {1081, 136}, {1120, 136},
                          {3011, 136}, {1046, 114}, {9019, 114}, {2003, 114}, {5000, 114}};
    for (const Case& c : cases) {
        uint32_t v = 0;
        EXPECT_EQ(QvSet(kCn, c.sel, &v), c.status) << c.sel;
    }
}

}  // namespace
