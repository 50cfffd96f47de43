// The selector tables: one row per selector range with what answers it, for
// each interface kind and direction. Regular rows (a typed read or write of
// a camera variable, a feature word, a fixed value) are run by the generic
// executors; the irregular selectors are named functions that their rows
// point to.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "core/status_codes.h"

enum class SelAct : uint8_t {
    Status,       // answers `status`, writes nothing
    Fixed,        // writes `fixed` (u32)
    Qv16Flag,     // 1 on Qv16 cameras, else 0
    FwFlag,       // 1 when the firmware gate passes, else 0 (never 136)
    Feature,      // 1 when the selector's word occurs in the record's Features
    CamVerList,   // the catalogue's fixed list for (CamVer, selector)
    Probe,        // 1 when reading the selector's variable succeeds
    SimSlot,      // the simulated camera's selector slot `fixed`
    ReadInt,
    ReadUint,
    ReadInt64,
    ReadDouble,
    ReadFloat,
    ReadString,
    WriteInt,
    WriteUint,
    WriteString,
    Handler,
};

// Firmware gates: "from release n" and "above release n" are different
// comparisons; FromElseZero answers 0 with status 0 below the release.
enum class FwGate : uint8_t { None, From, Above, FromElseZero };
// Generation gates: Qv16 cameras only, others answer 136 or 0 with status 0.
enum class ModelGate : uint8_t { Any, Qv16Else136, Qv16ElseZero };
// How a capability selector's value must look for the row to go on.
enum class CapTest : uint8_t { None, IsOne, AboveZero, NonZero };
// Value conversions between the camera variable and the caller's value.
enum class SelConv : uint8_t {
    None,
    MicrosToSeconds,   // read: f64 microseconds x 1e-6
    SecondsToMicros,   // write: truncate(f64 seconds x 1e6 + 0.5), unsigned
    CapU32,            // read64: capped at 4,294,967,295
    KibiCapU32,        // read64: / 1024, capped at 4,294,967,295
    IsZero,            // read: 1 when the camera says 0, else 0
};
// The value's form in the caller's buffer (its size in bytes is fixed).
enum class SelForm : uint8_t { U32, F32, F64, F64Pair, Rect, I32Pair, EiList, Text, VideoList, ModeList };
// What the value holds before the gates: a gated or failed read leaves it.
enum class SelInit : uint8_t { None, MinusOne, One, F64One, LensRange, P10 };

using SelHandler = ErrCode (*)(uint32_t cn, uint32_t sel, void* pVal);
constexpr size_t kSelNames = 7;
using SelNames = std::array<const char*, kSelNames>;

struct SelRow {
    uint32_t lo, hi;                // selector range
    SelAct act;
    SelForm form = SelForm::U32;
    SelNames vars{};                // per selector from lo: variable or feature word (Qv16 name)
    SelNames oldVars{};             // older models' variables where they differ
    FwGate fwGate = FwGate::None;
    uint32_t fw = 0;                // release of the firmware gate
    ModelGate model = ModelGate::Any;
    uint32_t capSel = 0;            // capability selector asked first (0: none)
    CapTest capTest = CapTest::None;
    bool joinNested = false;        // the capability read's status joins the result
    bool capQuiet = false;          // a missing capability answers 0 without 136
    SelConv conv = SelConv::None;
    SelInit init = SelInit::None;
    ErrCode status = 0;             // Status rows
    uint32_t fixed = 0;             // Fixed value or SimSlot index
    SelHandler fn = nullptr;        // Handler rows
};

// A handler's table: its rows (looked up in order) and the answer for a
// selector that no row holds.
struct SelTable {
    std::array<std::span<const SelRow>, 4> parts;
    ErrCode fallback;
};

const SelRow* FindSelRow(const SelTable& table, uint32_t sel);
uint32_t SelFormSize(SelForm form);

// Helpers the handlers of every kind share.
struct Setup;
struct HardAdj;
Setup* SelSetup(uint32_t cn);        // the record's Setup, or the default block
HardAdj* SelHardAdj(uint32_t cn);    // the record's HardAdj, or the default block
bool HasFeatureWord(uint32_t cn, const char* word);   // substring of Features
// A capability selector's value through QvGet (8-byte slot); its status in
// *status when given.
uint32_t CapabilityValue(uint32_t cn, uint32_t sel, ErrCode* status = nullptr);
// Truncation of a double into u32: negative and NaN give 0, overlarge values
// saturate.
uint32_t TruncU32(double v);
int32_t TruncI32(double v);
// The variable a row names for a selector on this camera's generation.
const char* SelVarName(const SelRow& row, uint32_t sel, uint32_t camVer);
// The gates of a row (model, firmware, capability): true to go on, else
// *status holds the answer; *status starts with the capability read's code
// when the row joins it. A gate that answers 0 writes that 0 when reading;
// a write never touches the caller's value here.
bool PassSelGates(const SelRow& row, uint32_t cn, void* pVal, bool reading, ErrCode* status);

// The six tables.
const SelTable& EthGetTable();
const SelTable& EthSetTable();
const SelTable& SimGetTable();
const SelTable& SimSetTable();
const SelTable& FwGetTable();
const SelTable& FwSetTable();

// ---- named functions of irregular selectors ---------------------------------
// Network cameras, reading (eth_selectors_read.cpp).
ErrCode IpSensorTemperature(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpPlayCine(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpPlaySpeed(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpAutoTrigRect(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpCardHasCapacity(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpLensRange(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpFocusState(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpGenlockStatus(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpSensorGain(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpModelName(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpAux1ModeOld(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpBaseEI(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpHeadSerial(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpSysmonTemps(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpModeNames(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpTonePreset(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpEiPresets(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpInterfaceAddress(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpBatteryOn(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpWaitToRecord(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpPreviewRun(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpAutoExpNoLock(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpMemBpp(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpRangeData(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpAuxPortMode(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpMagFormat(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpGenlock(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpEdr(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpAutoExposure(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpLongResRegister(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpNot135(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpDualVideo(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpRampByModel(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpRamp(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpVideoSystems(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpVsync(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpTimeCodeCapable(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpProRes(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpSensorModes(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpBattery(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpTonePresets(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpRampOlderModels(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpImageFormats(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpToeSupported(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpWhiteBalanceLive(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpModeLists(uint32_t cn, uint32_t sel, void* pVal);

// Network cameras, writing (eth_selectors_write.cpp).
ErrCode IpSetAutoTrigRect(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpSetFocus(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpSetFStop(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpSetSensorGain(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpSetLongRes(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpSetAux1ModeOld(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpSetWidescreen(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpSetSensorMode(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpSetTonePreset(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpSetBatteryOn(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpSetWaitToRecord(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpSetPreviewRun(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpSetOcclusion(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpSetRangeData(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpSetAuxPortMode(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpSetMagFormat(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpSetWhiteBalancePoint(uint32_t cn, uint32_t sel, void* pVal);

// Answers several kinds share (selectors.cpp).
ErrCode CameraAddressText(uint32_t cn, uint32_t sel, void* pVal);
ErrCode MaxCineCountAnswer(uint32_t cn, uint32_t sel, void* pVal);
ErrCode SensorModeAnswer(uint32_t cn, uint32_t sel, void* pVal);
ErrCode TenGigPathAnswer(uint32_t cn, uint32_t sel, void* pVal);
ErrCode PlatformAnswer(uint32_t cn, uint32_t sel, void* pVal);
ErrCode UnityGainAnswer(uint32_t cn, uint32_t sel, void* pVal);
ErrCode Is8002Model(uint32_t cn, uint32_t sel, void* pVal);
ErrCode Selector8003Answer(uint32_t cn, uint32_t sel, void* pVal);
ErrCode DataTimeOutAnswer(uint32_t cn, uint32_t sel, void* pVal);
ErrCode DoesCalibrationAnswer(uint32_t cn, uint32_t sel, void* pVal);
ErrCode Aux1ModeListAnswer(uint32_t cn, uint32_t sel, void* pVal);
ErrCode NeitherAuxAnswer(uint32_t cn, uint32_t sel, void* pVal);
ErrCode CalibInCameraAnswer(uint32_t cn, uint32_t sel, void* pVal);
ErrCode LiveSelFlagAnswer(uint32_t cn, uint32_t sel, void* pVal);
ErrCode LiveToneCurveFlag(uint32_t cn, uint32_t sel, void* pVal);
ErrCode HeadSerialReadOnly(uint32_t cn, uint32_t sel, void* pVal);
ErrCode FNumberOne(uint32_t cn, uint32_t sel, void* pVal);
ErrCode LensRangeDefault(uint32_t cn, uint32_t sel, void* pVal);
ErrCode HardAdjGainAnswer(uint32_t cn, uint32_t sel, void* pVal);
ErrCode SetHardAdjGain(uint32_t cn, uint32_t sel, void* pVal);
ErrCode CatalogueModelName(uint32_t cn, uint32_t sel, void* pVal);
ErrCode DefaultBaseEIAnswer(uint32_t cn, uint32_t sel, void* pVal);
ErrCode SetupMemBppAnswer(uint32_t cn, uint32_t sel, void* pVal);
ErrCode RecordRangeDataAnswer(uint32_t cn, uint32_t sel, void* pVal);
ErrCode EdrFromLongRes(uint32_t cn, uint32_t sel, void* pVal);
ErrCode CatalogueVideoSystems(uint32_t cn, uint32_t sel, void* pVal);
ErrCode CatalogueImageFormats(uint32_t cn, uint32_t sel, void* pVal);

// Simulated cameras (selectors.cpp).
ErrCode SimShutterFeature(uint32_t cn, uint32_t sel, void* pVal);
ErrCode SimAutoTrig(uint32_t cn, uint32_t sel, void* pVal);
ErrCode SimAutoTrigRect(uint32_t cn, uint32_t sel, void* pVal);
ErrCode SimQuiet(uint32_t cn, uint32_t sel, void* pVal);
ErrCode SimTrigPol(uint32_t cn, uint32_t sel, void* pVal);
ErrCode SimTrigFilter(uint32_t cn, uint32_t sel, void* pVal);
ErrCode SimTrigDelay(uint32_t cn, uint32_t sel, void* pVal);
ErrCode SimHeadSerial(uint32_t cn, uint32_t sel, void* pVal);
ErrCode SimModeNames(uint32_t cn, uint32_t sel, void* pVal);
ErrCode SimSensorMode(uint32_t cn, uint32_t sel, void* pVal);
ErrCode SimEiList(uint32_t cn, uint32_t sel, void* pVal);
ErrCode SimBatteryOn(uint32_t cn, uint32_t sel, void* pVal);
ErrCode SimWaitToRecord(uint32_t cn, uint32_t sel, void* pVal);
ErrCode SimPreviewRun(uint32_t cn, uint32_t sel, void* pVal);
ErrCode SimBatteryVoltage(uint32_t cn, uint32_t sel, void* pVal);
ErrCode SimStartups(uint32_t cn, uint32_t sel, void* pVal);
ErrCode SimAutoSaveNVM(uint32_t cn, uint32_t sel, void* pVal);
ErrCode SimSsd(uint32_t cn, uint32_t sel, void* pVal);
ErrCode SimSensorModes(uint32_t cn, uint32_t sel, void* pVal);
ErrCode SimBatteryModels(uint32_t cn, uint32_t sel, void* pVal);
ErrCode SimXNetModels(uint32_t cn, uint32_t sel, void* pVal);
ErrCode SimLiveWhiteBalance(uint32_t cn, uint32_t sel, void* pVal);
ErrCode SimSetAutoTrig(uint32_t cn, uint32_t sel, void* pVal);
ErrCode SimSetAutoTrigRect(uint32_t cn, uint32_t sel, void* pVal);
ErrCode SimSetQuiet(uint32_t cn, uint32_t sel, void* pVal);
ErrCode SimSetTrigPol(uint32_t cn, uint32_t sel, void* pVal);
ErrCode SimSetTrigFilter(uint32_t cn, uint32_t sel, void* pVal);
ErrCode SimSetTrigDelay(uint32_t cn, uint32_t sel, void* pVal);
ErrCode SimSetRangeData(uint32_t cn, uint32_t sel, void* pVal);
ErrCode SimSetSensorMode(uint32_t cn, uint32_t sel, void* pVal);
ErrCode SimSetBatteryOn(uint32_t cn, uint32_t sel, void* pVal);
ErrCode SimSetWaitToRecord(uint32_t cn, uint32_t sel, void* pVal);
ErrCode SimSetPreviewRun(uint32_t cn, uint32_t sel, void* pVal);
