// QvGet and QvSet: the dispatch on the interface kind, the typed wrappers,
// the simulated and FireWire answers, the answers several kinds share and the
// option lists of the aux and genlock modes.
#include "params/selectors.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "diag/debug_log.h"
#include "core/caller_version.h"
#include "params/aux_ports.h"
#include "params/capabilities.h"
#include "params/cine_selector_keys.h"
#include "params/models.h"
#include "params/selector_tables.h"
#include "platform/format.h"
#include "core/camera_record.h"
#include "core/block_layout.h"
#include "core/record_blocks.h"
#include "transport/command_channel.h"
#include "transport/camera_vars.h"
#include "transport/tengig.h"
#include "transport/cmd_timeouts.h"
#include "params/eth_selectors_read.h"
#include "params/sensor_mode.h"
#include "params/eth_selectors_write.h"


// Answers and sets the numbered selectors of a camera. QvGet and QvSet check the pointer and
// camera number, then pass the call to the handler of the record's interface kind; for simulated
// and FireWire cameras that handler finds a table row, and RunLocalRow answers it directly or
// calls one of the named functions below. Capability questions go back through QvGet, so gates and
// handlers see the answers a caller would see. A simulated camera's state lies in its slots, its
// record and its Setup, except for the values in this block, which are one set for the whole
// process, whatever the camera number.
SimProcessValues SimShared;

namespace {

constexpr uint32_t kSelPixelTime = 1079;
constexpr uint32_t kSelPortCount = 1080;
constexpr uint32_t kSelHasPorts = 8221;
constexpr uint32_t kSelPlatform = 4000;
constexpr uint32_t kSelFocusMove = 1059;
constexpr uint32_t kSelAuxPulse = 10003;

// These two are indexes into the record's Options.field.
constexpr int kOptAutoSaveNVM = 23;
constexpr int kOptRangeData = 96;

// The mode bits live in the kSimBattMode slot. This one is inverted: a mode word of 0 reads as
// battery operation on.
constexpr uint32_t kBattModeOff = 1u << 1;      // battery operation off
constexpr uint32_t kBattModePreview = 1u << 3;  // preview-run mode
// Has the same value as kBattModePreview but belongs to another word, the kSimBattState slot.
constexpr uint32_t kBattStateOn = 1u << 3;

// Views the caller's buffer as the named type, so the buffer must be non-null and large enough: 4
// bytes here, 8 for F64.
uint32_t& U32(void* p) { return *static_cast<uint32_t*>(p); }
double& F64(void* p) { return *static_cast<double*>(p); }

// Returns a reference into the record, so the same call serves for reading and for storing.
// Neither cn nor slot is range-checked here.
uint32_t& SimSlotOf(uint32_t cn, uint32_t slot) {
    return reinterpret_cast<uint32_t&>(CP[cn].Sim.selValues[slot]);
}

// Zero and negative codes pass unchanged. A simulated camera's kNotSupported (136) therefore
// leaves QvGet as kSimulated.
ErrCode PositiveToSimulated(ErrCode st) { return st > 0 ? qv::kSimulated : st; }

// Runs a row of the simulated or FireWire tables (those hold no camera
// exchange of their own).
ErrCode RunLocalRow(const SelTable& table, uint32_t cn, uint32_t sel, void* pVal, bool set) {
    const SelRow* row = FindSelRow(table, sel);
    if (!row) return table.fallback;
    const CameraRecord& r = CP[cn];
    switch (row->act) {
        case SelAct::Status:
            return row->status;
        case SelAct::Fixed:
            U32(pVal) = row->fixed;
            return 0;
        case SelAct::Qv16Flag:
            U32(pVal) = QvfIsQv16Camera(r.CamVer) ? 1 : 0;
            return 0;
        case SelAct::CamVerList:
            U32(pVal) = QvfCheckSupportsCamVer(r.CamVer, sel) ? 1 : 0;
            return 0;
        case SelAct::SimSlot:
            // This is the one act that looks at the direction. Fixed and the flag acts write the
            // caller's buffer on a set as well.
            if (set)
                SimSlotOf(cn, row->fixed) = U32(pVal);
            else
                U32(pVal) = SimSlotOf(cn, row->fixed);
            return 0;
        case SelAct::Handler:
            return row->fn(cn, sel, pVal);
        default:
            // Acts without a case here, such as the typed reads and writes, end with the table's
            // fallback. PassSelGates is not called either, so gate fields in a row of these tables
            // have no effect.
            return table.fallback;
    }
}

void AddOption(OptionList* out, uint32_t v) {
    // Values past QV_MAX_VIDEO_SYSTEMS are dropped silently, so count never passes that limit.
    if (out->count < QV_MAX_VIDEO_SYSTEMS) out->values[out->count++] = v;
}

void SetOptions(OptionList* out, std::initializer_list<uint32_t> values) {
    // The list starts afresh, and a later AddOption appends behind these values.
    out->count = 0;
    for (uint32_t v : values) AddOption(out, v);
}

// Qv16 cameras whose aux modes can be chosen.
bool AuxModesGate(uint32_t cn) {
    const uint32_t v = CP[cn].CamVer;
    if (!QvfIsQv16Camera(v)) return false;
    // The capability is asked first; the two model rules admit a camera even when that answer is
    // not 1.
    return CapabilityValue(cn, 8003) == 1 || v == kQv16_4001CamVer || kAuxModeExtraRule.Holds(v);
}

// A camera without a Setup of its own is judged by DefaultSetup.
bool ColourCamera(uint32_t cn) { return GetAt<uint32_t>(SelSetup(cn), kSetupCfa) != 0; }

}  // namespace

// ---- helpers the handlers share ----------------------------------------------------

Setup* SelSetup(uint32_t cn) { return CP[cn].pSetup ? CP[cn].pSetup : &DefaultSetup; }
// Cameras without a block of their own share the default one for writing too: a gain stored by
// SetHardAdjGain then holds for each camera that falls back to it.
HardAdj* SelHardAdj(uint32_t cn) { return CP[cn].pHardAdj ? CP[cn].pHardAdj : &DefaultHardAdj; }

bool HasFeatureWord(uint32_t cn, const char* word) {
    const char* f = CP[cn].Features;
    // strnlen keeps the search inside the array even when the text fills it without a terminator.
    // The match is a plain substring, so "aux2" is also found in "aux23".
    return std::string_view(f, strnlen(f, sizeof CP[cn].Features)).find(word) != std::string_view::npos;
}

uint32_t CapabilityValue(uint32_t cn, uint32_t sel, ErrCode* status) {
    // QvGet clears and fills as many bytes as the selector's form has, so only selectors of at
    // most 8 bytes may be asked this way. A read that writes nothing gives 0, which a caller
    // passing no status cannot tell from a real 0.
    uint64_t slot = 0;
    const ErrCode st = QvGet(cn, sel, &slot);
    if (status) *status = st;
    return static_cast<uint32_t>(slot);
}

uint32_t TruncU32(double v) {
    // Written as a negation so that NaN, for which every ordering comparison is false, also ends
    // here. Casting NaN or an out-of-range double to an integer is undefined, hence the checks
    // before the cast.
    if (!(v > 0)) return 0;
    if (v >= 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(v);
}

int32_t TruncI32(double v) {
    // NaN needs its own test: it would fail both range comparisons below and reach the cast.
    if (std::isnan(v)) return 0;
    if (v <= -2147483648.0) return INT32_MIN;
    if (v >= 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(v);
}

const char* SelVarName(const SelRow& row, uint32_t sel, uint32_t camVer) {
    // Position of the name: lo 1041 and sel 1043 give 2. For a selector below lo the subtraction
    // wraps, so the next line tests sel itself as well as the index.
    const uint32_t i = sel - row.lo;
    if (sel < row.lo || i >= kSelNames) return nullptr;
    // An older model uses the Qv16 name wherever the row gives no older one.
    if (!QvfIsQv16Camera(camVer) && row.oldVars[i]) return row.oldVars[i];
    return row.vars[i];
}

// The gates run in the order model, firmware, capability. The first two need only the record, so
// the nested QvGet runs just for cameras that passed them.
bool PassSelGates(const SelRow& row, uint32_t cn, void* pVal, bool reading, ErrCode* status) {
    const CameraRecord& r = CP[cn];
    *status = 0;
    if (row.model != ModelGate::Any && !QvfIsQv16Camera(r.CamVer)) {
        if (row.model == ModelGate::Qv16Else136)
            *status = qv::kNotSupported;
        else if (reading)
            U32(pVal) = 0;
        return false;
    }
    switch (row.fwGate) {
        case FwGate::From:
            // With fw 568, From lets release 568 through, while Above begins at 569.
            if (r.FirmwareVersion < row.fw) *status = qv::kNotSupported;
            break;
        case FwGate::Above:
            if (r.FirmwareVersion <= row.fw) *status = qv::kNotSupported;
            break;
        case FwGate::FromElseZero:
            if (r.FirmwareVersion < row.fw) {
                if (reading) U32(pVal) = 0;
                // This gate refuses with status 0, which the status test after the switch would
                // take as a pass, so it has to return here.
                return false;
            }
            break;
        case FwGate::None:
            break;
    }
    if (*status) return false;
    // A capability selector without a test, or a test without a selector, is no gate.
    if (row.capSel == 0 || row.capTest == CapTest::None) return true;
    ErrCode nested = 0;
    // This re-enters QvGet, so a row's capability selector must not lead back to the row itself
    // through its own gates.
    const uint32_t v = CapabilityValue(cn, row.capSel, &nested);
    // A joined code stays in *status even when the gate passes, so a caller that gets true must
    // still merge *status into its result.
    if (row.joinNested) *status = nested;
    bool present = false;
    switch (row.capTest) {
        case CapTest::IsOne: present = v == 1; break;
        // Compared as signed: 0xFFFFFFFF, which is -1, counts as absent here, while NonZero would
        // accept it.
        case CapTest::AboveZero: present = static_cast<int32_t>(v) > 0; break;
        case CapTest::NonZero: present = v != 0; break;
        case CapTest::None: present = true; break;
    }
    if (present) return true;
    if (!row.capQuiet)
        Merge(*status, qv::kNotSupported);
    else if (reading)
        U32(pVal) = 0;
    return false;
}

// ---- QvGet and QvSet ---------------------------------------------------------

QVAPI ErrCode QvGet(uint32_t CN, uint32_t Sel, void* pVal) {
    if (DebOn(16)) Debprintf("\nQvGet Sel: %d CN: %d pVal:0x%p", Sel, CN, pVal);
    if (!pVal) return LogErr(qv::kNullPointer, "QvGet");
    // This test must stay ahead of CheckCN, which would judge the version as if it were a camera
    // number.
    if (Sel == kSelPlatform) {
        // The first argument is a camera version here, not a camera number.
        U32(pVal) = GetCamVerPlatform(CN);
        return 0;
    }
    if (ErrCode st = CheckCN(CN)) return LogErr(st, "QvGet");
    const CameraRecord& r = CP[CN];
    // These selectors are answered from the record for every interface kind, before any table is
    // asked.
    switch (Sel) {
        case kSelPixelTime:
            F64(pVal) = static_cast<double>(r.Caps.pixps) / 1e12;
            return 0;
        case kSelPortCount:
            U32(pVal) = std::min(r.PortCount, kMaxPorts);
            return 0;
        case kSelHasPorts:
            U32(pVal) = r.PortCount > 0 ? 1 : 0;
            return 0;
        default:
            break;
    }
    // The whole documented form starts cleared, so a gated or failed read
    // leaves no stale bytes in a wider value.
    std::memset(pVal, 0, SelValueSize(Sel));
    ErrCode status;
    if (IsNetworkKind(r.CameraKind)) {
        status = GetSelValForConnectionIP(CN, Sel, pVal);
    } else if (r.CameraKind == kKindSimulated) {
        if (DebOn(0)) Debprintf("\nQvGet / Sim");
        // Converting here and not in the handler matters to QvSet, whose read-back calls the
        // handler directly and so sees the original code.
        status = PositiveToSimulated(GetSelValForConnectionSim(CN, Sel, pVal));
    } else {
        // Any kind that is neither network nor simulated is treated as FireWire.
        status = GetSelValForConnectionFW(CN, Sel, pVal);
    }
    return LogErr(status, "QvGet");
}

QVAPI ErrCode QvSet(uint32_t CN, uint32_t Sel, void* pVal) {
    if (DebOn(16)) Debprintf("\nQvSet Sel: %d CN: %d pVal:0x%p", Sel, CN, pVal);
    if (!pVal) return LogErr(qv::kNullPointer, "QvSet");
    if (ErrCode st = CheckCN(CN)) return LogErr(st, "QvSet");
    // Shows the first four bytes as an integer whatever the value's type, so a double prints as
    // part of its bit pattern.
    if (DebOn(16)) Debprintf(" Val: %d", *static_cast<const int32_t*>(pVal));
    const uint32_t kind = CP[CN].CameraKind;
    // Setter and getter are chosen as a pair, so that the read-back comes from the same kind as
    // the write.
    ErrCode (*set)(uint32_t, uint32_t, void*) = SetSelValForConnectionFW;
    ErrCode (*get)(uint32_t, uint32_t, void*) = GetSelValForConnectionFW;
    if (IsNetworkKind(kind)) {
        set = SetSelValForConnectionIP;
        get = GetSelValForConnectionIP;
    } else if (kind == kKindSimulated) {
        set = SetSelValForConnectionSim;
        get = GetSelValForConnectionSim;
    }
    ErrCode status = set(CN, Sel, pVal);
    // The getter writes into the caller's buffer, which must therefore hold the selector's whole
    // read form and may come back changed. It runs even when the write failed, and JoinReadBack
    // settles the result. Unlike QvGet, nothing is cleared first, so a read that writes nothing
    // leaves the value that was passed in.
    if (Sel != kSelFocusMove) status = JoinReadBack(status, get(CN, Sel, pVal));
    return LogErr(status, "QvSet");
}

uint32_t SelValueSize(uint32_t sel) {
    // 5000 is set only: reading it writes nothing beyond the first word.
    if (sel == kSelPixelTime) return 8;
    if (sel == kSelAuxPulse) return sizeof(AuxPulse);
    // The network read table gives the size for every interface kind. A selector with no row there
    // counts as 4 bytes, and both the clearing in QvGet and the size limit of the typed forms rely
    // on this result.
    if (const SelRow* row = FindSelRow(EthGetTable(), sel)) return SelFormSize(row->form);
    return 4;
}

// ---- typed wrappers --------------------------------------------------------------

namespace {

// The getter's 8-byte slot; selectors with larger values are refused. Only a
// read that answered gives its value: a handler may have put a starting value
// in the slot (-1, 1, 266, 1.0) before its gate or its camera read failed, and
// the caller of a typed form cannot see the status that says so. A simulated
// camera's cine reads answer 100 with the value taken, so the cine forms keep
// that value too.
template <typename T, typename Get>
T TypedGet(uint32_t size, const char* name, Get get, ErrCode alsoAnswered = qv::kOk) {
    static_assert(sizeof(T) <= 8);
    // The getter is not called at all for a wider value, because it would write past the end of
    // the 8-byte slot.
    if (size > 8) {
        LogErr(qv::kImproperArg, name);
        return T{};
    }
    uint64_t slot = 0;
    const ErrCode st = get(&slot);
    // Without alsoAnswered only kOk counts. A simulated camera's kNotSupported arrives from QvGet
    // as kSimulated and thus gives 0 in the plain forms.
    if (st != qv::kOk && st != alsoAnswered) return T{};
    T v;
    std::memcpy(&v, &slot, sizeof v);
    return v;
}

// Only the comparison with 8 matters to TypedGet; 9 stands for any size that is too large.
uint32_t CineSlotSize(uint32_t sel) { return CineValueFits8(sel) ? 8 : 9; }

}  // namespace

// A refused or failed read gives 0, the same as a true 0. A caller that must tell them apart needs
// QvGet and its status.
QVAPI uint32_t QviGet(uint32_t CN, uint32_t Sel) {
    return TypedGet<uint32_t>(SelValueSize(Sel), "QviGet", [&](void* p) { return QvGet(CN, Sel, p); });
}
QVAPI uint32_t QvvGet(uint32_t CN, uint32_t Sel) {
    return TypedGet<uint32_t>(SelValueSize(Sel), "QvvGet", [&](void* p) { return QvGet(CN, Sel, p); });
}
// The bytes are taken as a double without conversion, so this suits selectors of form F64 only. A
// u32 answer of 1 would come back as about 4.9e-324, not 1.0.
QVAPI double QvdGet(uint32_t CN, uint32_t Sel) {
    return TypedGet<double>(SelValueSize(Sel), "QvdGet", [&](void* p) { return QvGet(CN, Sel, p); });
}
// The size is checked by the selector alone, before QvGet1 sees the port.
QVAPI uint32_t QviGet1(uint32_t CN, uint32_t Sel, uint32_t Port) {
    return TypedGet<uint32_t>(SelValueSize(Sel), "QviGet1", [&](void* p) { return QvGet1(CN, Sel, Port, p); });
}
QVAPI double QvdGet1(uint32_t CN, uint32_t Sel, uint32_t Port) {
    return TypedGet<double>(SelValueSize(Sel), "QvdGet1", [&](void* p) { return QvGet1(CN, Sel, Port, p); });
}
QVAPI uint32_t QviCineGet(uint32_t CN, int32_t Cine, uint32_t Sel) {
    return TypedGet<uint32_t>(
        CineSlotSize(Sel), "QviCineGet", [&](void* p) { return QvCineGet(CN, Cine, Sel, p); }, qv::kSimulated);
}
QVAPI uint32_t QvvCineGet(uint32_t CN, int32_t Cine, uint32_t Sel) {
    return TypedGet<uint32_t>(
        CineSlotSize(Sel), "QvvCineGet", [&](void* p) { return QvCineGet(CN, Cine, Sel, p); }, qv::kSimulated);
}
QVAPI double QvdCineGet(uint32_t CN, int32_t Cine, uint32_t Sel) {
    return TypedGet<double>(
        CineSlotSize(Sel), "QvdCineGet", [&](void* p) { return QvCineGet(CN, Cine, Sel, p); }, qv::kSimulated);
}

// ---- per-kind handlers of simulated and FireWire cameras -------------------------

ErrCode GetSelValForConnectionSim(uint32_t cn, uint32_t sel, void* pVal) {
    // QvSet calls this handler directly for its read-back, and it can be entered without QvGet, so
    // it checks its own arguments. The camera number is only tested against the array bound, not
    // with CheckCN.
    if (!pVal) return LogErr(qv::kNullPointer, "GetSelValForConnectionSim");
    if (cn >= kMaxCameras) return LogErr(qv::kBadCameraNumber, "GetSelValForConnectionSim");
    return LogErr(RunLocalRow(SimGetTable(), cn, sel, pVal, false), "GetSelValForConnectionSim");
}

ErrCode SetSelValForConnectionSim(uint32_t cn, uint32_t sel, void* pVal) {
    if (!pVal) return LogErr(qv::kNullPointer, "SetSelValForConnectionSim");
    if (cn >= kMaxCameras) return LogErr(qv::kBadCameraNumber, "SetSelValForConnectionSim");
    return LogErr(RunLocalRow(SimSetTable(), cn, sel, pVal, true), "SetSelValForConnectionSim");
}

ErrCode GetSelValForConnectionFW(uint32_t cn, uint32_t sel, void* pVal) {
    if (!pVal) return LogErr(qv::kNullPointer, "GetSelValForConnectionFW");
    if (cn >= kMaxCameras) return LogErr(qv::kBadCameraNumber, "GetSelValForConnectionFW");
    return LogErr(RunLocalRow(FwGetTable(), cn, sel, pVal, false), "GetSelValForConnectionFW");
}

ErrCode SetSelValForConnectionFW(uint32_t cn, uint32_t sel, void* pVal) {
    if (!pVal) return LogErr(qv::kNullPointer, "SetSelValForConnectionFW");
    if (cn >= kMaxCameras) return LogErr(qv::kBadCameraNumber, "SetSelValForConnectionFW");
    return LogErr(RunLocalRow(FwSetTable(), cn, sel, pVal, true), "SetSelValForConnectionFW");
}

uint32_t GetCamVerPlatform(uint32_t camVer) {
    return CamVerPlatform(camVer);
}

// ---- answers several kinds share ----------------------------------------------------

ErrCode AnswerModelFlag(uint32_t cn, void* pVal, bool (*holds)(uint32_t camVer)) {
    U32(pVal) = holds(CP[cn].CamVer) ? 1 : 0;
    return 0;
}

ErrCode CameraAddressText(uint32_t cn, uint32_t, void* pVal) {
    // After ntohl the first part of the address is the top byte on any host, so the shifts by 24,
    // 16 and 8 print the parts in reading order. The buffer must hold QV_SEL_TEXT_SIZE characters.
    const uint32_t ip = ntohl(CP[cn].CamIpAddr.sin_addr.s_addr);
    plat::Format(static_cast<char*>(pVal), QV_SEL_TEXT_SIZE, "%d.%d.%d.%d", static_cast<int>(ip >> 24),
                 static_cast<int>((ip >> 16) & 255), static_cast<int>((ip >> 8) & 255), static_cast<int>(ip & 255));
    return 0;
}

ErrCode MaxCineCountAnswer(uint32_t cn, uint32_t, void* pVal) {
    U32(pVal) = CineCountForCaller(cn);
    return 0;
}

ErrCode SensorModeAnswer(uint32_t cn, uint32_t, void* pVal) { return ReadSensorMode(cn, &U32(pVal)); }

ErrCode TenGigPathAnswer(uint32_t cn, uint32_t, void* pVal) {
    U32(pVal) = Get10gPath(cn);
    return 0;
}

ErrCode PlatformAnswer(uint32_t cn, uint32_t, void* pVal) {
    U32(pVal) = GetCamVerPlatform(CP[cn].CamVer);
    return 0;
}

ErrCode UnityGainAnswer(uint32_t cn, uint32_t, void* pVal) {
    U32(pVal) = GetUnityGain(cn);
    return 0;
}

ErrCode DataTimeOutAnswer(uint32_t cn, uint32_t, void* pVal) {
    U32(pVal) = DataTimeOut(cn, 1048576);
    return 0;
}

ErrCode Aux1ModeListAnswer(uint32_t cn, uint32_t, void* pVal) {
    FillAux1ModeList(cn, static_cast<OptionList*>(pVal));
    return 0;
}

ErrCode NeitherAuxAnswer(uint32_t cn, uint32_t, void* pVal) {
    // No status is asked for, so a capability read that fails and leaves 0 counts as an absent
    // port too.
    U32(pVal) = CapabilityValue(cn, 8002) == 0 && CapabilityValue(cn, 8003) == 0 ? 1 : 0;
    return 0;
}

ErrCode CalibInCameraAnswer(uint32_t cn, uint32_t, void* pVal) {
    U32(pVal) = CP[cn].FirmwareVersion >= 671 && QvfCameraDoesCalibration(CP[cn].CamVer) ? 1 : 0;
    return 0;
}

ErrCode LiveSelFlagAnswer(uint32_t cn, uint32_t sel, void* pVal) {
    // 9008-9016 in this order; 9019 answers as 9016.
    static constexpr uint32_t kCineSel[] = {5101, 5102, 5103, 5104, 5105, 5111, 5106, 5117, 5109};
    // 9010 gives position 2, hence 5103. Selector 9017 gives 9, and one below 9008 wraps to a huge
    // number; both fail the size test and answer 0.
    const uint32_t i = sel == 9019 ? 8 : sel - 9008;
    U32(pVal) = i < std::size(kCineSel) && LiveSelSupported(cn, kCineSel[i]) ? 1 : 0;
    return 0;
}

ErrCode LiveToneCurveFlag(uint32_t cn, uint32_t, void* pVal) {
    const CameraRecord& r = CP[cn];
    // Qv16 cameras are judged by live selector 5113, older ones by firmware alone, with 367 the
    // first release that answers 1.
    U32(pVal) = QvfIsQv16Camera(r.CamVer) ? (LiveSelSupported(cn, 5113) ? 1 : 0) : (r.FirmwareVersion > 366 ? 1 : 0);
    return 0;
}

ErrCode HeadSerialReadOnly(uint32_t cn, uint32_t, void*) {
    // Nothing is written in either case. The code only tells the one model for which SimHeadSerial
    // has a value apart from the models that lack it.
    return CP[cn].CamVer == kQv16_2501CamVer ? qv::kReadOnly : qv::kNotSupported;
}

ErrCode FNumberOne(uint32_t, uint32_t, void* pVal) {
    F64(pVal) = 1.0;
    return 0;
}

ErrCode LensRangeDefault(uint32_t, uint32_t, void* pVal) {
    auto* d = static_cast<double*>(pVal);
    d[0] = 1.0;
    d[1] = 64.0;
    return 0;
}

ErrCode HardAdjGainAnswer(uint32_t cn, uint32_t, void* pVal) {
    U32(pVal) = SelHardAdj(cn)->word[kHaGain];
    return 0;
}

ErrCode SetHardAdjGain(uint32_t cn, uint32_t, void* pVal) {
    SelHardAdj(cn)->word[kHaGain] = U32(pVal);
    return 0;
}

ErrCode CatalogueModelName(uint32_t cn, uint32_t, void* pVal) {
    return QvGetCameraModel(CP[cn].CamVer, static_cast<char*>(pVal));
}

ErrCode DefaultBaseEIAnswer(uint32_t cn, uint32_t, void* pVal) {
    U32(pVal) = DefaultBaseEI(CP[cn].CamVer, ColourCamera(cn));
    return 0;
}

ErrCode SetupMemBppAnswer(uint32_t cn, uint32_t, void* pVal) {
    U32(pVal) = GetAt<uint32_t>(SelSetup(cn), kSetupMemBpp);
    return 0;
}

ErrCode RecordRangeDataAnswer(uint32_t cn, uint32_t, void* pVal) {
    U32(pVal) = CP[cn].Options.field[kOptRangeData];
    return 0;
}

ErrCode EdrFromLongRes(uint32_t cn, uint32_t, void* pVal) {
    uint64_t longRes = 0;
    const ErrCode st = QvGet(cn, 1068, &longRes);
    // The answer is written even when the read failed. A failed read can leave longRes at 0 and so
    // still give 1, and only the returned status shows it.
    U32(pVal) = static_cast<uint32_t>(longRes) == 0 && QvfCheckSupportsCamVer(CP[cn].CamVer, 8196) ? 1 : 0;
    return st;
}

ErrCode CatalogueImageFormats(uint32_t cn, uint32_t, void* pVal) {
    // No size is passed along, so the caller's buffer must have room for the whole catalogue text.
    QvfFillImgFormats(CP[cn].CamVer, static_cast<char*>(pVal));
    return 0;
}

ErrCode CatalogueVideoSystems(uint32_t cn, uint32_t, void* pVal) {
    VideoSystemList list{};
    const ErrCode st = FillVideoSystems(cn, &list);
    auto* out = static_cast<OptionList*>(pVal);
    out->count = 0;
    // The loop is bounded by the source array and AddOption by the output list. Codes collected
    // before a failure are still delivered along with its status.
    for (uint32_t i = 0; i < list.count && i < kMaxVideoSystems; ++i) AddOption(out, list.codes[i]);
    return st;
}

// ---- simulated cameras -----------------------------------------------------------

ErrCode SimShutterFeature(uint32_t cn, uint32_t, void* pVal) {
    if (!QvfIsQv16Camera(CP[cn].CamVer)) return qv::kNotSupported;
    U32(pVal) = 1;
    return 0;
}

ErrCode SimAutoTrig(uint32_t, uint32_t sel, void* pVal) {
    // The array starts at selector 1041. There is no check here, so the table row that points to
    // this function must keep its range within the array.
    U32(pVal) = SimShared.autoTrig[sel - 1041];
    return 0;
}

ErrCode SimAutoTrigRect(uint32_t, uint32_t, void* pVal) {
    std::memcpy(pVal, SimShared.autoTrigRect, sizeof SimShared.autoTrigRect);
    return 0;
}

ErrCode SimQuiet(uint32_t, uint32_t, void* pVal) {
    U32(pVal) = SimShared.quiet;
    return 0;
}

ErrCode SimTrigPol(uint32_t cn, uint32_t, void* pVal) {
    U32(pVal) = GetAt<uint32_t>(SelSetup(cn), kSetupTrigPol);
    return 0;
}

ErrCode SimTrigFilter(uint32_t cn, uint32_t, void* pVal) {
    // Setup holds microseconds and the caller gets seconds: a stored 5 reads as 0.000005.
    F64(pVal) = GetAt<uint32_t>(SelSetup(cn), kSetupTrigFilter) * 1e-6;
    return 0;
}

ErrCode SimTrigDelay(uint32_t cn, uint32_t, void* pVal) {
    F64(pVal) = SimSlotOf(cn, kSimTrigDelay) * 1e-6;
    return 0;
}

ErrCode SimHeadSerial(uint32_t cn, uint32_t, void* pVal) {
    if (CP[cn].CamVer != kQv16_2501CamVer) return qv::kNotSupported;
    U32(pVal) = CP[cn].Serial;
    return 0;
}

ErrCode SimModeNames(uint32_t cn, uint32_t, void* pVal) {
    const uint32_t v = CP[cn].CamVer;
    const char* text = "";
    if (IsModeTimes16Model(v))
        text = "Rolling Global";
    else if (v == kQv16_30001CamVer)
        text = "Standard NA Standard_Binned NA NA HS NA HS_Binned NA NA NA NA NA Bright_Field NA NA";
    else if (IsBinningModeModel(v))
        text = "Standard Binning";
    // A model that matches none of the tests gets an empty text with status 0, not an error.
    plat::Format(static_cast<char*>(pVal), QV_SEL_TEXT_SIZE, "%s", text);
    return 0;
}

ErrCode SimSensorMode(uint32_t cn, uint32_t, void* pVal) {
    const CameraRecord& r = CP[cn];
    const bool flag = IsModeTimes16Model(r.CamVer) || IsBinningModeModel(r.CamVer);
    // Undoes the encoding of SimSetSensorMode: on the models flagged here the stored 16 or 2 reads
    // as 1. Other models get the stored number as it is.
    U32(pVal) = flag && r.SensorMode != 0 ? 1 : r.SensorMode;
    return 0;
}

ErrCode SimEiList(uint32_t cn, uint32_t, void* pVal) {
    auto* out = static_cast<uint32_t*>(pVal);
    // The answer is ten words long, but there are only eight steps, so the last two stay 0. An
    // older model gets ten zeros with status 0.
    std::fill(out, out + 10, 0u);
    if (!QvfIsQv16Camera(CP[cn].CamVer)) return 0;
    static constexpr double kSteps[] = {1.0, 1.25, 1.6, 2.0, 2.5, 3.2, 4.0, 5.0};
    const uint32_t base = DefaultBaseEI(CP[cn].CamVer, ColourCamera(cn));
    // With a base of 500 the products are 500, 625, 800 and so on up to 2500, before
    // SnapExposureIndex adjusts each one.
    for (size_t i = 0; i < std::size(kSteps); ++i) out[i] = SnapExposureIndex(TruncU32(base * kSteps[i]));
    return 0;
}

ErrCode SimBatteryOn(uint32_t cn, uint32_t, void* pVal) {
    U32(pVal) = (SimSlotOf(cn, kSimBattMode) & kBattModeOff) ? 0 : 1;
    return 0;
}

ErrCode SimWaitToRecord(uint32_t cn, uint32_t, void* pVal) {
    const bool off = SimSlotOf(cn, kSimBattMode) & kBattModeOff;
    // Wait-to-record has no mode bit of its own: it is on when battery operation is on and both
    // times are nonzero.
    U32(pVal) = off || SimSlotOf(cn, kSimWtrRunTime) == 0 || SimSlotOf(cn, kSimArmDelay) == 0 ? 0 : 1;
    return 0;
}

ErrCode SimPreviewRun(uint32_t cn, uint32_t, void* pVal) {
    const uint32_t m = SimSlotOf(cn, kSimBattMode);
    // Unlike wait-to-record, preview run also needs its own mode bit, besides battery operation
    // and the two nonzero times.
    const bool on = !(m & kBattModeOff) && (m & kBattModePreview) && SimSlotOf(cn, kSimPrvRunTime) != 0 &&
                    SimSlotOf(cn, kSimArmDelay) != 0;
    U32(pVal) = on ? 1 : 0;
    return 0;
}

ErrCode SimBatteryVoltage(uint32_t, uint32_t, void* pVal) {
    F64(pVal) = 8.3;
    return 0;
}

ErrCode SimStartups(uint32_t, uint32_t, void* pVal) {
    // The value is given together with a refusal: a QvGet caller finds 1 in the buffer, while
    // QviGet sees a status other than kOk and returns 0.
    U32(pVal) = 1;
    return qv::kNotSupported;
}

ErrCode SimAutoSaveNVM(uint32_t cn, uint32_t, void* pVal) {
    U32(pVal) = CP[cn].Options.field[kOptAutoSaveNVM];
    return 0;
}

ErrCode SimSsd(uint32_t, uint32_t, void* pVal) {
    U32(pVal) = 0;
    if (DebOn(0)) Debprintf("\nGetSetValForConnectionSim  / Sim  supports SSD : 0");
    return 0;
}

ErrCode SimLiveWhiteBalance(uint32_t cn, uint32_t, void* pVal) {
    // Among older models, release 323 is the first that answers 1.
    U32(pVal) = QvfIsQv16Camera(CP[cn].CamVer) || CP[cn].FirmwareVersion > 322 ? 1 : 0;
    return 0;
}

ErrCode SimSetAutoTrig(uint32_t, uint32_t sel, void* pVal) {
    SimShared.autoTrig[sel - 1041] = U32(pVal);
    return 0;
}

ErrCode SimSetAutoTrigRect(uint32_t, uint32_t, void* pVal) {
    std::memcpy(SimShared.autoTrigRect, pVal, sizeof SimShared.autoTrigRect);
    return 0;
}

ErrCode SimSetQuiet(uint32_t, uint32_t, void* pVal) {
    SimShared.quiet = U32(pVal);
    return 0;
}

ErrCode SimSetTrigPol(uint32_t cn, uint32_t, void* pVal) {
    SetAt<uint32_t>(SelSetup(cn), kSetupTrigPol, U32(pVal));
    return 0;
}

ErrCode SimSetTrigFilter(uint32_t cn, uint32_t, void* pVal) {
    // Truncates without the added 0.5 of SecondsToMicros: 0.0000027 s is stored as 2. Negative and
    // NaN input is stored as 0.
    SetAt<uint32_t>(SelSetup(cn), kSetupTrigFilter, TruncU32(F64(pVal) * 1e6));
    return 0;
}

ErrCode SimSetTrigDelay(uint32_t cn, uint32_t, void* pVal) {
    SimSlotOf(cn, kSimTrigDelay) = TruncU32(F64(pVal) * 1e6);
    return 0;
}

ErrCode SimSetRangeData(uint32_t cn, uint32_t, void* pVal) {
    CP[cn].Options.field[kOptRangeData] = U32(pVal);
    return 0;
}

ErrCode SimSetSensorMode(uint32_t cn, uint32_t, void* pVal) {
    CameraRecord& r = CP[cn];
    const uint32_t v = U32(pVal);
    // Models that neither branch below re-encodes keep the caller's number unchanged.
    r.SensorMode = v;
    // The pauses stand for the restart a real camera goes through.
    if (IsModeTimes16Model(r.CamVer)) {
        // Mode 1 is held as 16 and mode 0 as 0; SimSensorMode turns any nonzero value back into 1.
        r.SensorMode = v * 16;
        SensorModePause(5000);
    } else if (IsBinningModeModel(r.CamVer)) {
        // Yields only 0 or 2: 0 gives 0, 1 and 2 give 2, and 3 gives 0 again.
        r.SensorMode = (v + 1) & 2;
        SensorModePause(1000);
    } else if (r.CamVer == kQv16_30001CamVer) {
        SensorModePause(5000);
    }
    return 0;
}

ErrCode SimSetBatteryOn(uint32_t cn, uint32_t, void* pVal) {
    uint32_t& mode = SimSlotOf(cn, kSimBattMode);
    uint32_t& state = SimSlotOf(cn, kSimBattState);
    if (U32(pVal) != 0) {
        mode &= ~kBattModeOff;
        // The default of 10 fills in only a missing delay, so one set earlier is kept.
        if (SimSlotOf(cn, kSimPowerOffDelay) == 0) SimSlotOf(cn, kSimPowerOffDelay) = 10;
        state |= kBattStateOn;
        SimSlotOf(cn, kSimReadyGate) = 1;
    } else {
        // The power-off delay is left alone, so it survives switching battery operation off and
        // on.
        mode |= kBattModeOff;
        state &= ~kBattStateOn;
        SimSlotOf(cn, kSimReadyGate) = 0;
    }
    return 0;
}

ErrCode SimSetWaitToRecord(uint32_t cn, uint32_t, void* pVal) {
    if (U32(pVal) != 0) {
        // SimWaitToRecord answers 1 only when both times are nonzero, so missing ones get defaults
        // and given ones stay. Battery operation is not switched on here; while it is off, the
        // read still answers 0.
        if (SimSlotOf(cn, kSimArmDelay) == 0) SimSlotOf(cn, kSimArmDelay) = 1;
        if (SimSlotOf(cn, kSimWtrRunTime) == 0) SimSlotOf(cn, kSimWtrRunTime) = 60;
    } else {
        // Clearing the run time is enough to turn this off. The arm delay stays because preview
        // run depends on it too.
        SimSlotOf(cn, kSimWtrRunTime) = 0;
    }
    return 0;
}

ErrCode SimSetPreviewRun(uint32_t cn, uint32_t, void* pVal) {
    uint32_t& mode = SimSlotOf(cn, kSimBattMode);
    if (U32(pVal) != 0) {
        mode |= kBattModePreview;
        if (SimSlotOf(cn, kSimArmDelay) == 0) SimSlotOf(cn, kSimArmDelay) = 1;
        if (SimSlotOf(cn, kSimPrvRunTime) == 0) SimSlotOf(cn, kSimPrvRunTime) = 120;
    } else {
        // Only the bit goes; the run time is kept and used again when preview run is next turned
        // on.
        mode &= ~kBattModePreview;
    }
    return 0;
}

void ResetSimSelectorState(uint32_t cn) {
    if (cn >= kMaxCameras) return;
    CameraRecord& r = CP[cn];
    // Clears just the first kSimSlotsUsed slots of this camera. The values in SimShared belong to
    // the whole process and are left as they are.
    std::fill(std::begin(r.Sim.selValues), std::begin(r.Sim.selValues) + kSimSlotsUsed, 0);
    // Must follow the clearing, since a mode of 0 would mean battery operation on; a camera with a
    // battery thus starts with it off.
    if (HasBattery(r.CamVer)) SimSlotOf(cn, kSimBattMode) = kBattModeOff;
    r.SensorMode = 0;
    ClearSimAuxPulses(cn);
}

// ---- option lists --------------------------------------------------------------

void FillAux1ModeList(uint32_t cn, OptionList* out) {
    if (!out) return;
    // Emptied before any check, so a bad camera number or an unsupported mode leaves a valid empty
    // list.
    out->count = 0;
    if (cn >= kMaxCameras) return;
    const uint32_t v = CP[cn].CamVer;
    if (QvfIsQv16Camera(v)) {
        if (CapabilityValue(cn, 8003) == 1) {
            // These codes are not those of FillAux1Modes: with "aux2" among the features this list
            // is 0, 2, 3, 4 and that one 0, 1, 2, 3.
            SetOptions(out, {0, 2, 3});
            if (HasFeatureWord(cn, "aux2")) AddOption(out, 4);
        }
    } else if (CapabilityValue(cn, 8002) == 1 && !LacksAuxIrigOut(v)) {
        SetOptions(out, {0, 1});
    }
}

void FillAux1Modes(uint32_t cn, OptionList* out) {
    if (!out) return;
    out->count = 0;
    if (cn >= kMaxCameras || !AuxModesGate(cn)) return;
    SetOptions(out, {0, 1, 2});
    if (HasFeatureWord(cn, "aux2")) AddOption(out, 3);
}

void FillAux2Modes(uint32_t cn, OptionList* out) {
    if (!out) return;
    out->count = 0;
    if (cn >= kMaxCameras || !AuxModesGate(cn) || CP[cn].FirmwareVersion < 568) return;
    // Starts as an empty string, so the search below finds a terminated text even if the read
    // stores nothing.
    char features[QV_SEL_TEXT_SIZE * 4] = "";
    // Asks the camera for its features instead of using the record's copy. Only a negative status
    // ends the search; a positive one goes on with the text received.
    if (ReadString(cn, features, sizeof features, "info.features") < 0) return;
    if (!std::strstr(features, "aux2")) return;
    if (CP[cn].CamVer == kQv16_4001CamVer)
        SetOptions(out, {0, 1, 2});
    else
        SetOptions(out, {0, 1});
}

void FillAux3Modes(uint32_t cn, OptionList* out) {
    if (!out) return;
    out->count = 0;
    if (cn >= kMaxCameras || !AuxModesGate(cn)) return;
    // The longer word is required here, so a camera whose features hold only "aux2" gets an empty
    // list.
    if (HasFeatureWord(cn, "aux23")) SetOptions(out, {0, 1});
}

void FillGenlockModes(uint32_t cn, OptionList* out) {
    if (!out) return;
    out->count = 0;
    if (cn >= kMaxCameras || CapabilityValue(cn, 8195) != 1) return;
    if (QvfIsQv16Camera(CP[cn].CamVer))
        SetOptions(out, {0, 1, 3});
    else
        SetOptions(out, {0, 1});
}

uint32_t SupportsIrigOutOnAux(uint32_t cn) {
    // The same two conditions as the older-model branch of FillAux1ModeList, but without a test of
    // the camera's generation.
    if (cn >= kMaxCameras || CapabilityValue(cn, 8002) != 1) return 0;
    return LacksAuxIrigOut(CP[cn].CamVer) ? 0 : 1;
}
