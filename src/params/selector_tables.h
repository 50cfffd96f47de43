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
    std::array<std::span<const SelRow>, 5> parts;
    ErrCode fallback;
};

const SelRow* FindSelRow(const SelTable& table, uint32_t sel);
// The entry of the network tables, reading and writing alike: the caller's
// value and camera number are checked, the row for `sel` runs through `run`
// (no row: the table's fallback) and the result is logged under `who`.
using SelRowRunner = ErrCode (*)(const SelRow& row, uint32_t cn, uint32_t sel, void* pVal);
ErrCode RunNetworkSelector(const SelTable& table, SelRowRunner run, const char* who, uint32_t cn, uint32_t sel,
                           void* pVal);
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

// Network cameras, writing (eth_selectors_write.cpp).

// Answers several kinds share (selectors.cpp).
// A flag that follows from the camera version alone: 1 when `holds` says
// so of the record's CamVer, else 0; the template makes one handler a rule.
ErrCode AnswerModelFlag(uint32_t cn, void* pVal, bool (*holds)(uint32_t camVer));
template <bool (*Holds)(uint32_t camVer)>
ErrCode ModelFlagAnswer(uint32_t cn, uint32_t, void* pVal) {
    return AnswerModelFlag(cn, pVal, Holds);
}
ErrCode CameraAddressText(uint32_t cn, uint32_t sel, void* pVal);
ErrCode MaxCineCountAnswer(uint32_t cn, uint32_t sel, void* pVal);
ErrCode SensorModeAnswer(uint32_t cn, uint32_t sel, void* pVal);
ErrCode TenGigPathAnswer(uint32_t cn, uint32_t sel, void* pVal);
ErrCode PlatformAnswer(uint32_t cn, uint32_t sel, void* pVal);
ErrCode UnityGainAnswer(uint32_t cn, uint32_t sel, void* pVal);
ErrCode DataTimeOutAnswer(uint32_t cn, uint32_t sel, void* pVal);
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
