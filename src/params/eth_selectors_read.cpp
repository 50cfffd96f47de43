// Reading selectors of network cameras (Ethernet and streamer): the generic
// executor of the table rows, the irregular selectors, the exposure-index
// series and the match of the camera's tone curve against its presets.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "params/eth_selectors_read.h"

#include "diag/debug_log.h"
#include "core/caller_version.h"
#include "params/models.h"
#include "params/selector_tables.h"
#include "params/selectors.h"
#include "platform/format.h"
#include "core/camera_record.h"
#include "core/block_layout.h"
#include "core/record_blocks.h"
#include "transport/camera_vars.h"
#include "transport/command_channel.h"
#include "params/mem_depth.h"
#include "params/ei_presets.h"
#include "qvcon/acquire.h"
#include "params/tone_curve.h"
#include "transport/cmd_timeouts.h"
#include "params/sensor_mode.h"


namespace {

// Answers selector reads for cameras reached over the network, by a table row's generic action or
// by one of the Ip* handlers. GetSelValForConnectionIP hands the table and RunIpGetRow to the
// shared runner; RunIpGetRow writes the row's initial value, applies its gates, then performs the
// action or calls the handler. Handlers draw on camera variables, text commands, other capability
// selectors and the camera record in CP[cn], and some write back to that record. ReadEiPresets
// fills the preset slots there, and MatchTonePreset, IpEiPresets and IpTonePresets depend on them.
// Output goes through an untyped pVal, so the selector decides how many bytes the caller must
// supply.
constexpr uint32_t kP10 = 266;
// Index in the record's Options.field where IpRangeData keeps its last result.
constexpr int kOptRangeData = 96;

uint32_t& U32(void* p) { return *static_cast<uint32_t*>(p); }
int32_t& I32(void* p) { return *static_cast<int32_t*>(p); }
char* Text(void* p) { return static_cast<char*>(p); }

bool Qv16(uint32_t cn) { return QvfIsQv16Camera(CP[cn].CamVer); }
uint32_t Fw(uint32_t cn) { return CP[cn].FirmwareVersion; }

// The destination must hold QV_SEL_TEXT_SIZE bytes, whatever the length of the text.
void SetText(void* pVal, const char* text) { plat::Format(Text(pVal), QV_SEL_TEXT_SIZE, "%s", text); }

// Runs before the gates and the camera read, so a refused selector or a failed numeric read leaves
// this value with the caller. With SelInit::None the caller's own content stays.
void ApplyInit(SelInit init, void* pVal) {
    switch (init) {
        case SelInit::None: break;
        case SelInit::MinusOne: I32(pVal) = -1; break;
        case SelInit::One: U32(pVal) = 1; break;
        case SelInit::F64One: *static_cast<double*>(pVal) = 1.0; break;
        // Two doubles. IpLensRange replaces just the ones it finds in the lens text, so these
        // remain for a lens without an f-number.
        case SelInit::LensRange: {
            auto* d = static_cast<double*>(pVal);
            d[0] = 1.0;
            d[1] = 64.0;
            break;
        }
        case SelInit::P10: U32(pVal) = kP10; break;
    }
}

// Saturates instead of wrapping: -5 gives 0 and 5,000,000,000 gives 4,294,967,295.
uint32_t CapInt64(int64_t v) {
    if (v < 0) return 0;
    return v > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
}

// One command through the channel; the reply stays in the thread's buffer.
ErrCode Command(uint32_t cn, const char* command, const char** reply) {
    // The same buffer carries the command out and the reply back. The returned pointer is good
    // until the next Command call on this thread, so take what you need from one reply before
    // sending another command.
    static thread_local char buffer[kCmdBufferSize];
    plat::Format(buffer, sizeof buffer, "%s", command);
    const ErrCode st = WriteCmdGR(cn, buffer);
    // Terminates the text whatever the channel wrote, because callers search it with strstr.
    buffer[kCmdBufferSize - 1] = 0;
    *reply = buffer;
    return st;
}

// The number right after the first occurrence of a word, truncated; false
// when the word is missing.
bool NumberAfter(const char* text, const char* word, int32_t* out) {
    // A plain substring search: the word also matches inside a longer one. When it is missing,
    // *out is not written, and callers count on that to keep an earlier value.
    const char* at = std::strstr(text, word);
    if (!at) return false;
    *out = TruncI32(plat::ParseDouble(at + std::strlen(word)));
    return true;
}

// Order matters here: the initial value first, then the firmware flag, then the gates, and last
// the action. The gates' status is carried along, and the status of a later read is merged into
// it.
ErrCode RunIpGetRow(const SelRow& row, uint32_t cn, uint32_t sel, void* pVal) {
    CameraRecord& r = CP[cn];
    ApplyInit(row.init, pVal);
    // Handled ahead of the gates because the row's firmware number is the question here, not a
    // condition for asking it. With fw 500, firmware 500 gives 0 under FwGate::Above and 1
    // otherwise.
    if (row.act == SelAct::FwFlag) {
        const bool pass = row.fwGate == FwGate::Above ? Fw(cn) > row.fw : Fw(cn) >= row.fw;
        U32(pVal) = pass ? 1 : 0;
        return 0;
    }
    ErrCode status = 0;
    if (!PassSelGates(row, cn, pVal, true, &status)) return status;
    const char* name = SelVarName(row, sel, r.CamVer);
    switch (row.act) {
        case SelAct::Status:
            return row.status;
        case SelAct::Fixed:
            U32(pVal) = row.fixed;
            return status;
        case SelAct::Qv16Flag:
            U32(pVal) = Qv16(cn) ? 1 : 0;
            return status;
        case SelAct::Feature:
            // A row without a variable name for this camera version counts as lacking the feature.
            U32(pVal) = name && HasFeatureWord(cn, name) ? 1 : 0;
            return status;
        case SelAct::CamVerList:
            U32(pVal) = QvfCheckSupportsCamVer(r.CamVer, sel) ? 1 : 0;
            return status;
        case SelAct::Probe: {
            int32_t v = 0;
            // Whether the variable can be read is the answer. Its value is dropped, and a failed
            // read yields 0 without being reported as an error.
            U32(pVal) = ReadInt(cn, &v, name) == 0 ? 1 : 0;
            return status;
        }
        case SelAct::ReadInt:
        case SelAct::ReadUint: {
            // Read into a local so that a failure leaves the initial value in pVal. A negative
            // ReadInt result keeps its bit pattern: -1 is stored as 0xFFFFFFFF.
            uint32_t v = 0;
            const ErrCode st = row.act == SelAct::ReadInt ? ReadInt(cn, reinterpret_cast<int32_t*>(&v), name)
                                                          : ReadUint(cn, &v, name);
            if (st == 0) U32(pVal) = row.conv == SelConv::IsZero ? (v == 0 ? 1 : 0) : v;
            Merge(status, st);
            return status;
        }
        case SelAct::ReadInt64: {
            int64_t v = 0;
            const ErrCode st = ReadInt64(cn, &v, name);
            // The division comes before the cap, so large sizes survive: 8,589,934,592 becomes
            // 8,388,608, where capping first would have lost it.
            if (st == 0) U32(pVal) = CapInt64(row.conv == SelConv::KibiCapU32 ? v / 1024 : v);
            Merge(status, st);
            return status;
        }
        case SelAct::ReadDouble: {
            double v = 0;
            const ErrCode st = ReadDouble(cn, &v, name);
            // With the conversion, a camera value of 2500 is stored as 0.0025.
            if (st == 0) *static_cast<double*>(pVal) = row.conv == SelConv::MicrosToSeconds ? v * 1e-6 : v;
            Merge(status, st);
            return status;
        }
        case SelAct::ReadFloat: {
            float v = 0;
            const ErrCode st = ReadFloat(cn, &v, name);
            // Stores the four bytes of a float, not a double as ReadDouble rows do; the caller
            // must read it back with the matching type.
            if (st == 0) std::memcpy(pVal, &v, sizeof v);
            Merge(status, st);
            return status;
        }
        case SelAct::ReadString:
            Merge(status, ReadString(cn, Text(pVal), QV_SEL_TEXT_SIZE, name));
            return status;
        case SelAct::Handler:
            // The handler receives the selector too, so one function can serve several rows, as
            // IpModeLists and IpAuxPortMode do.
            Merge(status, row.fn(cn, sel, pVal));
            return status;
        default:
            // An action without a case is refused; pVal then holds just the initial value.
            return qv::kImproperArg;
    }
}

// The exposure-index series: 4, 5, 6, 8, each decade's third stops, then
// 1,000,000.
constexpr std::array<uint32_t, kEiSeriesCount> MakeSeries() {
    // Four leading values, five decades of ten steps and the final 1,000,000 make 55 entries,
    // which kEiSeriesCount must match. The order must stay ascending for the binary search in
    // SnapExposureIndex.
    std::array<uint32_t, kEiSeriesCount> s{};
    constexpr uint32_t kFirst[] = {4, 5, 6, 8};
    constexpr uint32_t kSteps[] = {100, 125, 160, 200, 250, 320, 400, 500, 640, 800};   // x 1/100
    size_t i = 0;
    for (uint32_t v : kFirst) s[i++] = v;
    // p runs from 10 to 100,000. Integer division truncates, so 10 x 125 / 100 gives 12, not 12.5.
    for (uint32_t p = 10; p <= 100000; p *= 10)
        for (uint32_t step : kSteps) s[i++] = p * step / 100;
    s[i] = 1000000;
    return s;
}
constexpr std::array<uint32_t, kEiSeriesCount> kEiSeries = MakeSeries();
// Pins the middle entry, the last entry and the truncated 12, so a change to the steps or the
// count fails at compile time.
static_assert(kEiSeries[27] == 2000 && kEiSeries[54] == 1000000 && kEiSeries[5] == 12);

// Clears the record before parsing, so text without a curve yields a count of 0. The cap at 32
// points limits the comparison in MatchTonePreset to 64 numbers.
void ParseCurve(ToneCurveRec* out, const char* text) {
    std::memset(out, 0, sizeof *out);
    ParseToneCurve(out, text);
    out->count = std::min<uint32_t>(out->count, 32);
}

}  // namespace

// ---- dispatch --------------------------------------------------------------------

ErrCode GetSelValForConnectionIP(uint32_t cn, uint32_t sel, void* pVal) {
    return RunNetworkSelector(EthGetTable(), RunIpGetRow, "GetSelValForConnectionIP", cn, sel, pVal);
}

// ---- exposure indexes and tone presets -------------------------------------------

std::span<const uint32_t, kEiSeriesCount> ExposureIndexSeries() { return kEiSeries; }

// Returns the nearest series entry. Values outside the series go to its ends: 0 gives 4 and
// 3,000,000 gives 1,000,000. Callers for whom 0 means "unknown" must therefore test it before
// calling.
uint32_t SnapExposureIndex(uint32_t v) {
    // A shortcut: 2000 is entry 27, the first one the search would probe.
    if (v == 2000) return 2000;
    uint32_t lo = 0, hi = kEiSeriesCount - 1;
    // Narrows to two neighbouring entries around v. The end entries 0 and 54 are not probed
    // themselves, which is why the two comparisons after the loop are needed.
    while (hi - lo > 1) {
        const uint32_t probe = lo + (hi - lo) / 2;
        if (kEiSeries[probe] == v) return v;
        if (v > kEiSeries[probe])
            lo = probe;
        else
            hi = probe;
    }
    const uint32_t a = kEiSeries[lo], b = kEiSeries[hi];
    if (v <= a) return a;
    if (v >= b) return b;
    // A value exactly halfway goes up: between 800 and 1000, 899 gives 800 and 900 gives 1000.
    return 2ull * v < static_cast<uint64_t>(a) + b ? a : b;
}

// Yields the exposure index that describes the camera's current tone curve, or 0 when the curve is
// not one of the presets. The preset slots in the record must have been read beforehand; they are
// not refreshed here.
int32_t MatchTonePreset(uint32_t cn) {
    if (cn >= kMaxCameras) return 0;
    const CameraRecord& r = CP[cn];
    static thread_local char reply[kCmdBufferSize];
    plat::Format(reply, sizeof reply, "get video.adj.tone");
    // A failure is logged and not returned, since the result is an index and has no room for a
    // status.
    if (ErrCode st = WriteCmdGRTimeOut(cn, reply, AdjustCmdTimeOut(cn, 0))) LogErr(st, "WriteCmdGR");
    reply[kCmdBufferSize - 1] = 0;

    ToneCurveRec a, b;
    // Skips eight characters, the length of the text tone : " before the curve. The length test
    // keeps the pointer from passing the end of a shorter reply.
    ParseCurve(&a, strnlen(reply, 9) > 8 ? reply + 8 : "");
    static constexpr char kMark[] = "tone : \"ExpIndex";
    const char* mark = std::strstr(reply, kMark);
    // Without an ExpIndex label, a curve with points is a custom one and gives 0; no points at all
    // means the base exposure index from slot 0 applies.
    if (!mark) return a.count ? 0 : static_cast<int32_t>(r.EiPresets[0].value);
    const int32_t n = std::atoi(mark + std::strlen(kMark));
    // Parsed again from the label's actual position and with the ExpIndex word included, so this
    // text has the same form as the one built from the preset below.
    ParseCurve(&a, mark + std::strlen("tone : \""));

    uint32_t k = 0;
    // Starts at 1 because slot 0 is the base, and stops at the first zero because the presets are
    // stored without gaps.
    for (uint32_t i = 1; i < 10 && r.EiPresets[i].value != 0; ++i)
        if (static_cast<int32_t>(r.EiPresets[i].value) == n) {
            k = i;
            break;
        }
    // The camera names an index that no stored preset has, so its own number is passed on without
    // comparing curves.
    if (k == 0) return n;
    const EiPreset& slot = r.EiPresets[k];
    char text[sizeof slot.text + 32];
    // Puts back the label that the slot does not store: value 1250 with text "0.082 0.100" becomes
    // "ExpIndex1250 0.082 0.100". The 32 extra bytes cover the label, the digits, the blank and
    // the terminator, and the precision bounds the read of the slot.
    plat::Format(text, sizeof text, "ExpIndex%d %.*s", static_cast<int>(slot.value), static_cast<int>(sizeof slot.text),
                 slot.text);
    ParseCurve(&b, text);
    if (a.count != b.count) return static_cast<int32_t>(slot.value);
    // Each point takes two numbers, hence twice the count. They are compared exactly, without
    // tolerance; one difference marks the curve as edited and gives 0.
    for (uint32_t i = 0; i < 2 * a.count; ++i)
        if (a.points[i] != b.points[i]) return 0;
    return static_cast<int32_t>(slot.value);
}

// ---- camera parameters -------------------------------------------------------------

ErrCode IpSensorTemperature(uint32_t cn, uint32_t, void* pVal) {
    // This one version takes the temperature from the "sysmon" text; the others have a variable
    // for it. If the text lacks the label, pVal is left as it was.
    if (CP[cn].CamVer != kQv16_2501CamVer) return ReadInt(cn, &I32(pVal), "info.snstemp");
    const char* reply = nullptr;
    const ErrCode st = Command(cn, "sysmon", &reply);
    int32_t t = 0;
    if (st == 0 && NumberAfter(reply, "snstemp", &t)) I32(pVal) = t;
    return st;
}

ErrCode IpPlayCine(uint32_t cn, uint32_t, void* pVal) {
    int32_t live = 0, mag = 0, cine = 0;
    ErrCode status = ReadInt(cn, &live, "video.play.live");
    if (status) return status;
    // Live play is cine 0, and the other two variables are then not asked for.
    if (live != 0) {
        I32(pVal) = 0;
        return 0;
    }
    Merge(status, ReadInt(cn, &mag, "video.play.mag"));
    Merge(status, ReadInt(cn, &cine, "video.play.cine"));
    // Flash cines are numbered after the RAM cines, so with mag set, cine 2 becomes
    // FirstFlashCine() + 2.
    if (status == 0) I32(pVal) = cine + (mag != 0 ? FirstFlashCine() : 0);
    return status;
}

// Play speed in mHz from the camera's speed and step: a step of 1 plays one
// image per `speed` video frames, other steps `abs(step)` images per frame.
int32_t PlaySpeedMilliHz(uint32_t videoMilliHz, int32_t speed, int32_t step) {
    // With video at 30,000 mHz, speed 3 and step 1 give 10,000, step -4 gives 120,000 whatever the
    // speed, and step 0 gives 0. The 64-bit arithmetic holds the product until it is clamped.
    int64_t v = 0;
    // A speed of 0 is taken as 1, which avoids a division by zero.
    if (step == 1)
        v = static_cast<int64_t>(videoMilliHz) / (speed == 0 ? 1 : speed);
    else if (step != 0)
        v = static_cast<int64_t>(videoMilliHz) * std::abs(static_cast<int64_t>(step));
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

ErrCode IpPlaySpeed(uint32_t cn, uint32_t, void* pVal) {
    int32_t speed = 0, step = 0;
    ErrCode status = ReadInt(cn, &speed, "video.play.speed");
    Merge(status, ReadInt(cn, &step, "video.play.step"));
    // Both variables are needed for the formula, so nothing is stored if either read fails.
    if (status) return status;
    I32(pVal) = PlaySpeedMilliHz(QvfVideoFrequency(cn), speed, step);
    return 0;
}

ErrCode IpAutoTrigRect(uint32_t cn, uint32_t, void* pVal) {
    int32_t x = 0, y = 0, w = 0, h = 0;
    ErrCode status = ReadInt(cn, &x, "auto.trigger.x");
    Merge(status, ReadInt(cn, &y, "auto.trigger.y"));
    Merge(status, ReadInt(cn, &w, "auto.trigger.w"));
    Merge(status, ReadInt(cn, &h, "auto.trigger.h"));
    if (status) return status;
    const int64_t W = GetAt<uint16_t>(SelSetup(cn), kSetupImWidth), H = GetAt<uint16_t>(SelSetup(cn), kSetupImHeight);
    // The camera gives the rectangle's centre as an offset from the image centre; the caller gets
    // corners. For a 1280 x 800 image with x 10, y -20, w 200 and h 100, left is 640 - 100 + 10 =
    // 550 and top is 400 - 50 - 20 = 330.
    const int64_t left = (W >> 1) - (w >> 1) + x, top = (H >> 1) - (h >> 1) + y;
    auto clampI32 = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    auto* rect = static_cast<int32_t*>(pVal);
    rect[0] = clampI32(left);
    rect[1] = clampI32(top);
    // The right and bottom edges are inclusive, hence the -1: the same example ends at 749 and
    // 429.
    rect[2] = clampI32(left + w - 1);
    rect[3] = clampI32(top + h - 1);
    return 0;
}

ErrCode IpCardHasCapacity(uint32_t cn, uint32_t, void* pVal) {
    U32(pVal) = CapabilityValue(cn, 1900) > 0 ? 1 : 0;
    return 0;
}

ErrCode IpLensRange(uint32_t cn, uint32_t, void* pVal) {
    char lens[QV_SEL_TEXT_SIZE] = "";
    const ErrCode st = ReadString(cn, lens, sizeof lens, "meta.lens");
    if (st) return st;
    auto* d = static_cast<double*>(pVal);
    // A lens text containing " f2.8-16" gives 2.8 and 16. Without a dash after the f-number just
    // the first value is replaced, and without " f" neither is.
    if (const char* f = std::strstr(lens, " f")) {
        d[0] = plat::ParseDouble(f + 2);
        if (const char* dash = std::strchr(f + 2, '-')) d[1] = plat::ParseDouble(dash + 1);
    }
    return 0;
}

ErrCode IpFocusState(uint32_t cn, uint32_t sel, void* pVal) {
    const char* reply = nullptr;
    const ErrCode st = Command(cn, "focus", &reply);
    // Selector 1063 asks about "progress", any other about "limit". A reply that does not begin
    // with "Ok!" leaves pVal alone.
    if (std::strncmp(reply, "Ok!", 3) == 0) U32(pVal) = std::strstr(reply, sel == 1063 ? "progress" : "limit") ? 1 : 0;
    return st;
}

ErrCode IpGenlockStatus(uint32_t cn, uint32_t, void* pVal) {
    int32_t s = 0;
    const ErrCode st = ReadInt(cn, &s, "info.genlockstatus");
    if (st) return st;
    // The cast turns negative codes into large numbers, so they end in the last branch and are
    // reported without a number.
    const uint32_t u = static_cast<uint32_t>(s);
    if (u == 8 || u == 10)
        plat::Format(Text(pVal), QV_SEL_TEXT_SIZE, "Locked, %u", u);
    else if (u < 11)
        plat::Format(Text(pVal), QV_SEL_TEXT_SIZE, "Not Locked, %u", u);
    else
        SetText(pVal, "Not Locked");
    return 0;
}

ErrCode IpSensorGain(uint32_t cn, uint32_t, void* pVal) {
    ErrCode status = 0;
    HardAdj* h = SelHardAdj(cn);
    // Cameras with this capability refresh the stored gain first; for the others, or after a
    // failed read, the stored gain is what gets returned.
    if (CapabilityValue(cn, 9000, &status) != 0) {
        int32_t g = 0;
        const ErrCode st = ReadInt(cn, &g, "hw.igain");
        Merge(status, st);
        if (st == 0) {
            // The camera counts in 1/1024 steps. Adding 0.0005 before the cut rounds to three
            // decimals: 1500 is 1.46484, which becomes 1.465.
            const double cut = static_cast<double>(TruncI32((g * 0.0009765625 + 0.0005) * 1000)) / 1000;
            const float gain = static_cast<float>(cut);
            // The record keeps the gain as float bits inside a 32-bit word, so what lands in pVal
            // must be read as a float.
            std::memcpy(&h->word[kHaGain], &gain, sizeof gain);
        }
    }
    U32(pVal) = h->word[kHaGain];
    return status;
}

ErrCode IpModelName(uint32_t cn, uint32_t, void* pVal) {
    // Firmware below 593 is not asked; the name is derived from the camera version instead.
    if (Fw(cn) < 593) return QvGetCameraModel(CP[cn].CamVer, Text(pVal));
    return ReadString(cn, Text(pVal), QV_SEL_TEXT_SIZE, "info.model");
}

ErrCode IpAux1ModeOld(uint32_t cn, uint32_t, void* pVal) {
    int32_t m = 0;
    if (Qv16(cn)) {
        if (CapabilityValue(cn, 8003) == 0) return qv::kNotSupported;
        const ErrCode st = ReadInt(cn, &m, "cam.aux1mode");
        // Modes 1 to 3 are reported as 2 to 4. Anything else, including a failed read, becomes 0.
        U32(pVal) = st == 0 && m >= 1 && m <= 3 ? static_cast<uint32_t>(m) + 1 : 0;
        return st;
    }
    if (Fw(cn) < 495 || !SupportsIrigOutOnAux(cn)) return qv::kNotSupported;
    const ErrCode st = ReadInt(cn, &m, "cam.irigouten");
    U32(pVal) = st == 0 && m == 1 ? 1 : 0;
    return st;
}

ErrCode IpBaseEI(uint32_t cn, uint32_t, void* pVal) {
    // This default is the answer for cameras that are not Qv16 and have firmware below 713; the
    // rest are asked.
    U32(pVal) = DefaultBaseEI(CP[cn].CamVer, GetAt<uint32_t>(SelSetup(cn), kSetupCfa) != 0);
    if (Qv16(cn) || Fw(cn) >= 713) return ReadUint(cn, &U32(pVal), "info.baseei");
    return 0;
}

ErrCode IpHeadSerial(uint32_t cn, uint32_t, void* pVal) {
    if (CP[cn].CamVer != kQv16_2501CamVer) return qv::kNotSupported;
    U32(pVal) = CP[cn].HeadSerial[0];
    return 0;
}

ErrCode IpSysmonTemps(uint32_t cn, uint32_t, void* pVal) {
    if (CP[cn].CamVer != kQv16_2501CamVer) return qv::kNotSupported;
    const char* reply = nullptr;
    const ErrCode st = Command(cn, "sysmon", &reply);
    if (st) return st;
    auto* t = static_cast<int32_t*>(pVal);
    // The two temperatures are independent: a missing label leaves its own element unchanged, and
    // the status is still 0.
    NumberAfter(reply, "snstemp", &t[0]);
    NumberAfter(reply, "fpgatemp", &t[1]);
    return 0;
}

ErrCode IpModeNames(uint32_t cn, uint32_t, void* pVal) {
    // Cameras without modes give an empty text and success, not an error.
    if (CapabilityValue(cn, 8223) != 1) {
        Text(pVal)[0] = 0;
        return 0;
    }
    if (IsBinningModeModel(CP[cn].CamVer)) {
        SetText(pVal, "Standard Binning");
        return 0;
    }
    return ReadString(cn, Text(pVal), QV_SEL_TEXT_SIZE, "info.modes");
}

ErrCode IpTonePreset(uint32_t cn, uint32_t, void* pVal) {
    I32(pVal) = MatchTonePreset(cn);
    return 0;
}

ErrCode IpEiPresets(uint32_t cn, uint32_t, void* pVal) {
    // Refreshes the slots in the record as a side effect, which also changes what MatchTonePreset
    // compares against. Cameras without presets get whatever the record holds.
    if (HasEiPresets(CP[cn].CamVer)) ReadEiPresets(cn);
    auto* out = static_cast<uint32_t*>(pVal);
    // pVal must have room for ten 32-bit values: the base, then the preset slots, with 0 for an
    // empty one.
    for (uint32_t i = 0; i < 10; ++i) out[i] = CP[cn].EiPresets[i].value;
    return 0;
}

ErrCode IpInterfaceAddress(uint32_t cn, uint32_t, void* pVal) {
    const char* reply = nullptr;
    const ErrCode st = Command(cn, "ifconfig", &reply);
    Text(pVal)[0] = 0;
    // Skips the ten characters of the label and takes at most 15 more up to white space, enough
    // for a dotted IPv4 address. With the terminator that needs 16 bytes in pVal.
    if (const char* at = std::strstr(reply, "inet addr:")) std::sscanf(at + 10, "%15s", Text(pVal));
    return st;
}

namespace {

// While this bit is set, IpBatteryOn, IpWaitToRecord and IpPreviewRun all answer 0, whatever the
// other settings are.
constexpr uint32_t kBattModeOff = 1u << 1;
constexpr uint32_t kBattModePreview = 1u << 3;

}  // namespace

ErrCode IpBatteryOn(uint32_t cn, uint32_t, void* pVal) {
    int32_t m = 0;
    const ErrCode st = ReadInt(cn, &m, "cam.battmode");
    if (st == 0) U32(pVal) = (static_cast<uint32_t>(m) & kBattModeOff) ? 0 : 1;
    return st;
}

ErrCode IpWaitToRecord(uint32_t cn, uint32_t, void* pVal) {
    int32_t m = 0, w = 0, a = 0;
    ErrCode status = ReadInt(cn, &m, "cam.battmode");
    Merge(status, ReadInt(cn, &w, "cam.wtrruntime"));
    Merge(status, ReadInt(cn, &a, "cam.armdelay"));
    // Needs the off bit clear and both times non-zero; a single zero among them gives 0.
    if (status == 0) U32(pVal) = (static_cast<uint32_t>(m) & kBattModeOff) || w == 0 || a == 0 ? 0 : 1;
    return status;
}

ErrCode IpPreviewRun(uint32_t cn, uint32_t, void* pVal) {
    int32_t m = 0, a = 0, p = 0;
    ErrCode status = ReadInt(cn, &m, "cam.battmode");
    Merge(status, ReadInt(cn, &a, "cam.armdelay"));
    Merge(status, ReadInt(cn, &p, "cam.prvruntime"));
    const uint32_t mode = static_cast<uint32_t>(m);
    // Unlike the wait-to-record check this also needs the preview bit: with both times non-zero,
    // mode 8 gives 1, while mode 10 has the off bit as well and gives 0.
    if (status == 0) U32(pVal) = (mode & kBattModeOff) || !(mode & kBattModePreview) || p == 0 || a == 0 ? 0 : 1;
    return status;
}

// ---- storage, paths and miscellaneous -------------------------------------------

ErrCode IpAutoExpNoLock(uint32_t cn, uint32_t, void* pVal) {
    if (!Qv16(cn)) return 0;
    int32_t v = 0;
    const ErrCode st = ReadInt(cn, &v, "cam.aexpnolock");
    // Being able to read the variable is the answer, as with a Probe row, but here the read's
    // status is returned too.
    U32(pVal) = st == 0 ? 1 : 0;
    return st;
}

ErrCode IpMemBpp(uint32_t cn, uint32_t, void* pVal) {
    U32(pVal) = GetCineMemBpp(cn, -1);
    return 0;
}

ErrCode IpRangeData(uint32_t cn, uint32_t, void* pVal) {
    CameraRecord& r = CP[cn];
    const Setup* s = SelSetup(cn);
    ErrCode st = 0;
    // The record's own range setting wins. Without it, firmware below 485 has no range data, and
    // later firmware reports 16 when bit 1 of the time-stamp format is set.
    if (GetAt<uint32_t>(s, kSetupRangeType) == 2) {
        U32(pVal) = GetAt<uint32_t>(s, kSetupRangeSize);
    } else if (Fw(cn) < 485) {
        U32(pVal) = 0;
    } else {
        int32_t t = 0;
        st = ReadInt(cn, &t, "cam.tsformat");
        if (st) return st;
        U32(pVal) = (static_cast<uint32_t>(t) & 2) ? 16 : 0;
    }
    // Kept in the record as well. A failed "cam.tsformat" read returns earlier and leaves the
    // previously stored value.
    r.Options.field[kOptRangeData] = U32(pVal);
    return st;
}

ErrCode IpAuxPortMode(uint32_t cn, uint32_t sel, void* pVal) {
    const CameraRecord& r = CP[cn];
    int32_t m = 0;
    if (!Qv16(cn)) {
        if (sel != 3010) {
            U32(pVal) = 0;
            return 0;
        }
        if (Fw(cn) < 495 || !SupportsIrigOutOnAux(cn)) return qv::kNotSupported;
        const ErrCode st = ReadInt(cn, &m, "cam.irigouten");
        // The sense is the reverse of IpAux1ModeOld: IRIG output switched on gives 0 here, and 1
        // there.
        U32(pVal) = st == 0 && m == 1 ? 0 : 1;
        return st;
    }
    // Selector 3009 depends on capability 8003 on every model but version 4001; for the other
    // selectors the extra models are excused too.
    const bool modelGate = sel == 3009 || !IsAuxModeExtraModel(cn);
    if (CapabilityValue(cn, 8003) == 0 && r.CamVer != kQv16_4001CamVer && modelGate) return qv::kNotSupported;
    char name[16];
    // The port number comes from the selector: 3009 reads "cam.aux2mode" and 3010 reads
    // "cam.aux3mode".
    plat::Format(name, sizeof name, "cam.aux%umode", sel - 3007);
    const ErrCode st = ReadInt(cn, &m, name);
    if (st) {
        U32(pVal) = 0;
        // Negative statuses pass through unchanged; a positive one is turned into "not supported".
        return st < 0 ? st : qv::kNotSupported;
    }
    I32(pVal) = m;
    return 0;
}

ErrCode IpMagFormat(uint32_t cn, uint32_t, void* pVal) {
    if (!Qv16(cn)) return 0;
    int32_t f = 0;
    if (CapabilityValue(cn, 8219) & 1) {
        const ErrCode st = ReadInt(cn, &f, "mag.format");
        if (st == 0) I32(pVal) = f;
        return st;
    }
    // Without the capability bit, a streamer is still tried, but a failure is ignored and pVal
    // keeps its value.
    if (CP[cn].CameraKind == kKindStreamer && ReadInt(cn, &f, "mag.format") == 0) I32(pVal) = f;
    return 0;
}

// ---- capability flags ------------------------------------------------------------

ErrCode IpGenlock(uint32_t cn, uint32_t sel, void* pVal) {
    U32(pVal) = (Qv16(cn) ? HasFeatureWord(cn, "genlock") : QvfCheckSupportsCamVer(CP[cn].CamVer, sel)) ? 1 : 0;
    return 0;
}

ErrCode IpEdr(uint32_t cn, uint32_t sel, void* pVal) {
    if (Qv16(cn)) {
        char features[sizeof CP[cn].Features] = "";
        // Asks the camera for its feature list here, so a failed read can be returned as the
        // status along with a 0.
        const ErrCode st = ReadString(cn, features, sizeof features, "info.features");
        U32(pVal) = st == 0 && std::strstr(features, "edr") ? 1 : 0;
        return st;
    }
    ErrCode status = 0;
    const uint32_t longRes = CapabilityValue(cn, 1068, &status);
    U32(pVal) = longRes == 0 && QvfCheckSupportsCamVer(CP[cn].CamVer, sel) ? 1 : 0;
    return status;
}

ErrCode IpAutoExposure(uint32_t cn, uint32_t, void* pVal) {
    const uint32_t v = CP[cn].CamVer;
    if (Qv16(cn)) {
        U32(pVal) = HasFeatureWord(cn, "aexp") ? 1 : 0;
        return 0;
    }
    U32(pVal) = 0;
    if (CapabilityValue(cn, 1068) != 0) return 0;
    const uint32_t setupFw = GetAt<uint32_t>(SelSetup(cn), kSetupFirmware);
    // Setup firmware 101 to 159, ends included, rules this out for versions past the FireWire
    // ones; the other test excludes particular models at any firmware.
    if ((v > kFireWireCamVerLast && setupFw >= 101 && setupFw <= 159) || LacksAutoExposure(v)) return 0;
    U32(pVal) = v != kVamo802CamVer || setupFw >= 770 ? 1 : 0;
    return 0;
}

ErrCode IpLongResRegister(uint32_t cn, uint32_t, void* pVal) {
    U32(pVal) = Fw(cn) >= 450 && CP[cn].CamVer == kE73CamVer ? 1 : 0;
    return 0;
}

ErrCode IpNot135(uint32_t cn, uint32_t, void* pVal) {
    U32(pVal) = CP[cn].CamVer != kX135CamVer ? 1 : 0;
    return 0;
}

ErrCode IpDualVideo(uint32_t cn, uint32_t, void* pVal) {
    U32(pVal) = HasFeatureWord(cn, "x2vid") || HasFeatureWord(cn, "dualp") ? 1 : 0;
    return 0;
}

ErrCode IpRampByModel(uint32_t cn, uint32_t, void* pVal) {
    ErrCode status = 0;
    // Without the capability pVal is not written, so the row's initial value is the answer.
    if (CapabilityValue(cn, 8207, &status) == 0) return status;
    if (Qv16(cn)) {
        U32(pVal) = 1;
        return status;
    }
    U32(pVal) = !LacksRamp(CP[cn].CamVer) && Fw(cn) >= 565 ? 1 : 0;
    return status;
}

ErrCode IpRamp(uint32_t cn, uint32_t, void* pVal) {
    if (Qv16(cn))
        U32(pVal) = HasFeatureWord(cn, "ramp") ? 1 : 0;
    else
        U32(pVal) = Fw(cn) >= 217 && CP[cn].CamVer != kVamo802CamVer ? 1 : 0;
    return 0;
}

ErrCode IpVideoSystems(uint32_t cn, uint32_t sel, void* pVal) {
    if (Fw(cn) < 716) return CatalogueVideoSystems(cn, sel, pVal);
    auto* out = static_cast<OptionList*>(pVal);
    out->count = 0;
    char list[QV_SEL_TEXT_SIZE] = {};
    const ErrCode st = ReadString(cn, list, sizeof list, "info.videosystems");
    char* p = list;
    while (out->count < QV_MAX_VIDEO_SYSTEMS) {
        p += std::strspn(p, " \t\n");
        if (!*p) break;
        char* end = nullptr;
        const long v = std::strtol(p, &end, 10);
        const size_t wordLen = std::strcspn(p, " \t\n");
        // A number must fill its whole word. "1 2 5x 7" therefore gives 1 and 2 and stops, since
        // the parse of "5x" ends before the word does.
        if (end == p || static_cast<size_t>(end - p) != wordLen) break;   // not a number
        out->values[out->count++] = static_cast<uint32_t>(v);
        p += wordLen;
    }
    // The read's status is returned after parsing, so the caller gets a valid count even when the
    // read failed.
    return st;
}

ErrCode IpVsync(uint32_t cn, uint32_t, void* pVal) {
    U32(pVal) = Qv16(cn) || HasFeatureWord(cn, "vsync") ? 1 : 0;
    return 0;
}

ErrCode IpTimeCodeCapable(uint32_t cn, uint32_t, void* pVal) {
    U32(pVal) = !IsStreamerCamVer(CP[cn].CamVer) && Fw(cn) >= 706 ? 1 : 0;
    return 0;
}

ErrCode IpProRes(uint32_t cn, uint32_t, void* pVal) {
    if (!Qv16(cn) || !HasFeatureWord(cn, "prores")) return 0;
    int32_t type = 0;
    // Magazine types 1 to 499 and 600 upward qualify. Type 0, 500 to 599, or a failed read give
    // the lower answer 1.
    const bool magazine = ReadInt(cn, &type, "mag.type") == 0 && ((type >= 1 && type <= 499) || type >= 600);
    U32(pVal) = magazine ? 3 : 1;
    return 0;
}

ErrCode IpSensorModes(uint32_t cn, uint32_t, void* pVal) {
    U32(pVal) = Qv16(cn) && (HasFeatureWord(cn, "modes") || HasFeatureWord(cn, "bin2")) ? 1 : 0;
    return 0;
}

ErrCode IpBattery(uint32_t cn, uint32_t, void* pVal) {
    if (!Qv16(cn) || !HasFeatureWord(cn, "batt")) return 0;
    int32_t v = 0;
    // The feature word is not enough: the preview run time must be readable too, though its value
    // does not matter.
    U32(pVal) = ReadInt(cn, &v, "cam.prvruntime") == 0 ? 1 : 0;
    return 0;
}

ErrCode IpTonePresets(uint32_t cn, uint32_t, void* pVal) {
    // Looks at the record without asking the camera, so it answers 0 until ReadEiPresets has
    // filled slot 1.
    U32(pVal) = Qv16(cn) && CP[cn].EiPresets[1].value != 0 ? 1 : 0;
    return 0;
}

// ---- flags and lists ---------------------------------------------------------------

ErrCode IpRampOlderModels(uint32_t cn, uint32_t, void* pVal) {
    ErrCode status = 0;
    const uint32_t ramp = CapabilityValue(cn, 8207, &status);
    U32(pVal) = ramp != 0 && !Qv16(cn) ? 1 : 0;
    return status;
}

ErrCode IpImageFormats(uint32_t cn, uint32_t sel, void* pVal) {
    // Non-Qv16 cameras with firmware below 646 are not asked for their formats; the catalogue
    // answers for them.
    if (!Qv16(cn) && Fw(cn) < 646) return CatalogueImageFormats(cn, sel, pVal);
    return ReadString(cn, Text(pVal), QV_SEL_TEXT_SIZE, "info.imgformats");
}

ErrCode IpToeSupported(uint32_t cn, uint32_t, void* pVal) {
    U32(pVal) = Qv16(cn) && Fw(cn) >= 9541 ? 1 : 0;
    return 0;
}

ErrCode IpWhiteBalanceLive(uint32_t cn, uint32_t, void* pVal) {
    // The two bounds differ in kind: Qv16 firmware 10416 itself qualifies, while on the others 322
    // does not and 323 does.
    U32(pVal) = (Qv16(cn) ? Fw(cn) >= 10416 : Fw(cn) > 322) ? 1 : 0;
    return 0;
}

ErrCode IpModeLists(uint32_t cn, uint32_t sel, void* pVal) {
    auto* out = static_cast<OptionList*>(pVal);
    switch (sel) {
        case 9020: FillAux1Modes(cn, out); break;
        case 9021: FillAux2Modes(cn, out); break;
        case 9022: FillAux3Modes(cn, out); break;
        // Any selector other than the three aux ones gets the genlock list, so a new row pointing
        // here needs its own case.
        default: FillGenlockModes(cn, out); break;
    }
    return 0;
}
