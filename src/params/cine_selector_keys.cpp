// Cine selectors: the key table, the support table and the cine numbering.
#include "params/cine_selector_keys.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/caller_version.h"
#include "core/camera_record.h"
#include "diag/debug_log.h"
#include "params/cine_params.h"
#include "params/selector_tables.h"
#include "platform/format.h"
#include "qvcon/params.h"
#include "transport/camera_vars.h"

namespace {

using LP = LivePrefix;

// Value bytes of the forms the interface header documents.
constexpr uint16_t kNum = 4;
// These sizes feed CineSelValueBytes, so they must match what a caller's buffer holds for the
// selector. Eight bytes is the largest size CineValueFits8 accepts; the text and record sizes
// below it all fail that test.
constexpr uint16_t kTime = 8;
constexpr uint16_t kText = 256;
constexpr uint16_t kLongText = 4096;
constexpr uint16_t kFilterText = 1024;
constexpr uint16_t kToneRecord = 516;
constexpr uint16_t kMatrixRecord = 292;

constexpr uint8_t kOnly = kKeyCineOnly;
constexpr uint8_t kSpec = kKeySpecial;
constexpr uint8_t kSet = kKeySettable;
constexpr uint8_t kStSet = kKeyStoredSettable;
// The two set permissions are separate bits, and HasFlag tests one at a time. A row marked kBoth
// answers 1 to CineSelSettable and to StoredCineSelSettable, while one with kSet alone, such as
// 4102, answers 1 only to the first.
constexpr uint8_t kBoth = kKeySettable | kKeyStoredSettable;

// Every cine selector, in number order: suffix (and the Qv16 one where it
// differs), live form, type on older and on Qv16 cameras, flags, value bytes.
constexpr CineSelKey kKeys[] = {
    {3002, "adj.matrix", nullptr, LP::Video, 2, 2, kBoth, kNum},
    {4097, "adj.tone", nullptr, LP::Video, 2, 2, kBoth, kNum},
    {4098, "meta.name", nullptr, LP::None, 3, 3, kBoth, kText},
    {4099, "in", nullptr, LP::Defc, 2, 2, kOnly | kStSet, kNum},
    {4100, "out", nullptr, LP::Defc, 2, 2, kOnly | kStSet, kNum},
    {4101, "state", nullptr, LP::None, 3, 3, kOnly | kSpec, kNum},
    {4102, "hqenable", nullptr, LP::Defc, 2, 2, kOnly | kSet, kNum},
    {4103, "bcount", nullptr, LP::Defc, 1, 1, kOnly | kSet, kNum},
    {4104, "bperiod", nullptr, LP::Defc, 1, 1, kOnly | kSet, kNum},
    {4105, "meta.lens", nullptr, LP::None, 3, 3, 0, kText},
    {4106, "meta.fstop", nullptr, LP::None, 5, 5, 0, kNum},
    {4107, "meta.flen", nullptr, LP::None, 5, 5, 0, kNum},
    {4108, "shoff", nullptr, LP::None, 1, 1, kOnly | kSet, kNum},
    {4109, "trigtime", nullptr, LP::None, 4, 4, kOnly, kTime},
    {4110, "meta.trigtc", nullptr, LP::None, 3, 3, kOnly | kSpec, kTime},
    {4111, "meta.pbrate", nullptr, LP::None, 5, 5, kOnly | kSpec, kNum},
    {4112, "meta.tcrate", nullptr, LP::None, 5, 5, kOnly | kSpec, kNum},
    {4113, "meta.gps", nullptr, LP::Irig, 3, 3, 0, kText},
    {4114, "meta.uuid", nullptr, LP::None, 3, 3, kOnly, kText},
    {4120, "info.model", nullptr, LP::None, 3, 3, 0, kText},
    {4200, "aexpcomp", nullptr, LP::None, 5, 5, kOnly | kSet, kNum},
    {4210, "meta.comment", nullptr, LP::None, 9, 9, 0, kLongText},
    {5001, "adj.red", "adj.wbred", LP::Video, 2, 5, kBoth, kNum},
    {5002, "adj.green", nullptr, LP::Video, 2, 5, kBoth, kNum},
    {5003, "adj.blue", "adj.wbblue", LP::Video, 2, 5, kBoth, kNum},
    {5004, "info.tone1", nullptr, LP::None, 3, 3, kBoth, kText},
    {5005, "info.tone2", nullptr, LP::None, 3, 3, kBoth, kText},
    {5006, "info.tone3", nullptr, LP::None, 3, 3, kBoth, kText},
    {5007, "info.tone4", nullptr, LP::None, 3, 3, kBoth, kText},
    {5008, "info.matrix1", nullptr, LP::None, 3, 3, kSpec | kSet, kMatrixRecord},
    {5009, "info.matrix2", nullptr, LP::None, 3, 3, kSpec | kSet, kMatrixRecord},
    {5010, "info.matrix3", nullptr, LP::None, 3, 3, kSpec | kSet, kMatrixRecord},
    {5011, "info.matrix4", nullptr, LP::None, 3, 3, kSpec | kSet, kMatrixRecord},
    {5100, nullptr, nullptr, LP::None, 0, 0, 0, 2 * 4},   // red and blue against green, two f32
    {5101, "adj.offset", nullptr, LP::Video, 2, 5, kBoth, kNum},
    {5102, "adj.gain", nullptr, LP::Video, 2, 5, kBoth, kNum},
    {5103, "adj.gamma", nullptr, LP::Video, 2, 5, kBoth, kNum},
    {5104, "adj.sat", nullptr, LP::Video, 2, 5, kBoth, kNum},
    {5105, "adj.hue", nullptr, LP::Video, 2, 5, kBoth, kNum},
    {5106, "adj.rped", nullptr, LP::Video, 2, 5, kBoth, kNum},
    {5107, "adj.gped", nullptr, LP::Video, 2, 5, kBoth, kNum},
    {5108, "adj.bped", nullptr, LP::Video, 2, 5, kBoth, kNum},
    {5109, "adj.rgamma", nullptr, LP::Video, 2, 5, kBoth, kNum},
    {5110, "adj.bgamma", nullptr, LP::Video, 2, 5, kBoth, kNum},
    {5111, "adj.flare", nullptr, LP::Video, 2, 5, kBoth, kNum},
    {5112, "adj.chroma", nullptr, LP::Video, 2, 5, kBoth, kNum},
    {5113, "adj.tone", nullptr, LP::Video, 3, 3, kBoth, kToneRecord},
    {5114, "adj.umatrix", nullptr, LP::Video, 3, 3, kSpec | kBoth, kMatrixRecord},
    {5115, "adj.matrix", nullptr, LP::Video, 2, 2, kBoth, kNum},
    {5116, "adj.cmatrix", nullptr, LP::Video, 3, 3, kSpec, kMatrixRecord},
    {5117, "adj.red", nullptr, LP::Video, 5, 5, kBoth, kNum},
    {5118, "adj.green", nullptr, LP::Video, 5, 5, kBoth, kNum},
    {5119, "adj.blue", nullptr, LP::Video, 5, 5, kBoth, kNum},
    {5120, "adj.wbtemp", nullptr, LP::Video, 5, 5, kBoth, kNum},
    {5121, "adj.wbcc", nullptr, LP::Video, 5, 5, kBoth, kNum},
    {5122, "adj.filter", nullptr, LP::Video, 3, 3, kBoth, kFilterText},
    {5123, "adj.toe", nullptr, LP::Video, 5, 5, kBoth, kNum},
    {5124, "adj.log", nullptr, LP::Video, 1, 1, kBoth, kNum},
    {5130, "info.hwver", nullptr, LP::None, 1, 1, 0, kNum},
    {5131, "res", nullptr, LP::None, 6, 6, kSpec, 2 * 4},   // width and height, two i32
    {5132, "info.name", nullptr, LP::None, 3, 3, 0, kText},
    {5140, "meta.crop", nullptr, LP::Defc, 2, 2, kOnly | kBoth, kNum},
    {5142, "meta.ox", nullptr, LP::Defc, 2, 2, kOnly | kBoth, kNum},
    {5143, "meta.oy", nullptr, LP::Defc, 2, 2, kOnly | kBoth, kNum},
    {5144, "meta.w", nullptr, LP::Defc, 2, 2, kOnly | kBoth, kNum},
    {5145, "meta.h", nullptr, LP::Defc, 2, 2, kOnly | kBoth, kNum},
    {5146, "meta.resize", nullptr, LP::Defc, 2, 2, kOnly | kBoth, kNum},
    {5147, "meta.ow", nullptr, LP::Defc, 2, 2, kOnly | kBoth, kNum},
    {5148, "meta.oh", nullptr, LP::Defc, 2, 2, kOnly | kBoth, kNum},
    {5149, "adj", nullptr, LP::Video, 7, 8, kBoth, 3 * 4},   // gamma, red and blue gamma
    {5150, nullptr, nullptr, LP::None, 0, 0, 0, 3 * 8},      // red, green, blue gains, three f64
    {5160, "format", nullptr, LP::None, 1, 1, kOnly, kNum},
    {5161, "frsize", nullptr, LP::None, 1, 1, kOnly | kSpec, kNum},
};

// A gate is a kind followed by two operands, a and b. These three kinds use neither operand, so
// both stay 0.
constexpr SupportGate kNever{Gate::Never, 0, 0};
constexpr SupportGate kAlways{Gate::Always, 0, 0};
constexpr SupportGate kQv16{Gate::Qv16, 0, 0};
// Strictly greater: Above(580) refuses firmware 580 and accepts 581, whereas AtLeast(428) already
// accepts 428. Swapping one for the other moves the limit by one version.
constexpr SupportGate Above(uint32_t n) { return {Gate::Above, n, 0}; }
constexpr SupportGate AtLeast(uint32_t n) { return {Gate::AtLeast, n, 0}; }
// The NotQv16 gates refuse a Qv16 camera whatever its firmware number, so a high version there
// does not open the selector.
constexpr SupportGate NotQv16Above(uint32_t n) { return {Gate::NotQv16Above, n, 0}; }
constexpr SupportGate NotQv16AtLeast(uint32_t n) { return {Gate::NotQv16AtLeast, n, 0}; }
// Here the operand is a capability selector handed to CapabilityOn, not a firmware number, so it
// must not be compared with one.
constexpr SupportGate Cap(uint32_t sel) { return {Gate::Capability, sel, 0}; }

// Where each form exists, by firmware ("above n" and ">= n" kept apart) and
// model; selectors in no row exist in neither form.
constexpr CineSupportRow kSupport[] = {
    {3002, 3002, NotQv16Above(580), NotQv16AtLeast(428)},
    {4097, 4097, NotQv16Above(580), NotQv16Above(366)},
    {4098, 4098, Above(550), Above(550)},
    {4099, 4100, Above(546), kNever},
    {4101, 4101, kAlways, kNever},
    {4102, 4102, Above(667), Above(667)},
    {4103, 4104, Cap(8199), Cap(8199)},
    {4105, 4107, AtLeast(654), AtLeast(654)},
    {4108, 4108, Cap(8200), Cap(8200)},
    {4109, 4109, kAlways, kNever},
    {4110, 4110, AtLeast(698), kNever},
    {4111, 4112, AtLeast(529), kNever},
    {4113, 4113, Cap(8211), Cap(8211)},
    {4114, 4114, {Gate::Qv16OrAtLeast, 716, 0}, {Gate::Qv16OrAtLeast, 716, 0}},
    {4120, 4120, AtLeast(593), AtLeast(593)},
    {4200, 4200, kQv16, kQv16},
    {4210, 4210, Above(529), Above(410)},
    {5001, 5001, {Gate::Qv16AtLeastElseAbove, 10416, 583}, Cap(9007)},
    {5002, 5002, NotQv16Above(583), NotQv16Above(322)},
    {5003, 5003, {Gate::Qv16AtLeastElseAbove, 10416, 583}, Cap(9007)},
    {5004, 5007, NotQv16Above(580), NotQv16Above(366)},
    {5008, 5011, NotQv16Above(580), NotQv16AtLeast(428)},
    {5101, 5104, Above(583), Above(322)},
    {5105, 5105, Above(583), Above(440)},
    {5106, 5108, Above(583), Above(366)},
    {5109, 5110, Above(583), AtLeast(524)},
    {5111, 5111, Above(675), Above(675)},
    {5112, 5112, Above(583), Above(379)},
    {5113, 5113, Above(580), Above(366)},
    {5114, 5115, Above(580), AtLeast(428)},
    {5116, 5122, kQv16, kQv16},
    {5123, 5123, Cap(9004), Cap(9004)},
    {5124, 5124, Cap(9005), Cap(9005)},
    {5130, 5132, kAlways, kAlways},
    {5140, 5140, AtLeast(708), kNever},
    {5142, 5148, AtLeast(708), kNever},
    {5149, 5149, Above(583), AtLeast(524)},
    {5160, 5161, kAlways, kNever},
};

// The range test comes first because the camera number indexes CP. A number out of range counts as
// an older camera, so callers such as CineSelTypeOf fall back to the older column instead of
// failing.
bool IsQv16(uint32_t cn) { return cn < kMaxCameras && QvfIsQv16Camera(CP[cn].CamVer); }

// Evaluates one gate against the camera's record. An out-of-range camera supports nothing, not
// even an Always row, and the test must stay ahead of the CP read that follows it.
bool Holds(const SupportGate& g, uint32_t cn) {
    if (cn >= kMaxCameras) return false;
    const uint32_t fw = CP[cn].FirmwareVersion;
    switch (g.kind) {
        case Gate::Never: return false;
        case Gate::Always: return true;
        case Gate::Above: return fw > g.a;
        case Gate::AtLeast: return fw >= g.a;
        case Gate::Qv16: return IsQv16(cn);
        case Gate::NotQv16Above: return !IsQv16(cn) && fw > g.a;
        case Gate::NotQv16AtLeast: return !IsQv16(cn) && fw >= g.a;
        case Gate::Qv16OrAtLeast: return IsQv16(cn) || fw >= g.a;
        case Gate::Capability: return CapabilityOn(cn, g.a);
        // Two thresholds, one for each family, with different comparisons. For selector 5001 the
        // operands are 10416 and 583: a Qv16 camera needs firmware 10416 or later, any other
        // camera needs 584 or later.
        case Gate::Qv16AtLeastElseAbove: return IsQv16(cn) ? fw >= g.a : fw > g.b;
    }
    // Reached only by a kind that has no case above; such a gate counts as closed.
    return false;
}

// Scans for the first row whose inclusive range holds the selector, so ranges must not overlap or
// the later row is never seen. Selector 5010 finds the row 5008 to 5011; 5100 lies between two
// rows and gets null, which both support queries report as 0.
const CineSupportRow* FindSupport(uint32_t sel) {
    for (const CineSupportRow& row : kSupport)
        if (sel >= row.lo && sel <= row.hi) return &row;
    return nullptr;
}

// Reduces a flag to exactly 1 or 0 rather than the raw bit. A selector without a key row has no
// flags, so it is neither cine-only nor special nor settable.
uint32_t HasFlag(uint32_t sel, uint8_t flag) {
    const CineSelKey* k = FindCineSelKey(sel);
    return k && (k->flags & flag) ? 1 : 0;
}

// The returned text includes the trailing dot, since GetSzCineStr joins prefix and suffix with
// nothing between them. None gives an empty string, leaving the bare suffix.
const char* LivePrefixText(LivePrefix p) {
    switch (p) {
        case LivePrefix::Video: return "video.";
        case LivePrefix::Defc: return "defc.";
        case LivePrefix::Irig: return "irig.";
        case LivePrefix::None: break;
    }
    return "";
}

}  // namespace

std::span<const CineSelKey> CineSelKeyTable() { return kKeys; }

// A capability read that did not answer counts as 0.
bool CapabilityOn(uint32_t cn, uint32_t sel) {
    // The value counts only with a status of kOk or kSimulated, so a simulated camera's answer is
    // accepted too. Any other status turns the capability off even if the value is nonzero.
    ErrCode st = 0;
    const uint32_t v = CapabilityValue(cn, sel, &st);
    return (st == qv::kOk || st == qv::kSimulated) && v != 0;
}
std::span<const CineSupportRow> CineSupportTable() { return kSupport; }

const CineSelKey* FindCineSelKey(uint32_t sel) {
    // The binary search relies on kKeys being in ascending selector order; a row added out of
    // place could make it and others unfindable. lower_bound gives the first row not below the
    // selector, hence the equality test: 5141 lands on 5142 and must return null.
    const auto* it = std::lower_bound(std::begin(kKeys), std::end(kKeys), sel,
                                      [](const CineSelKey& k, uint32_t s) { return k.sel < s; });
    return it != std::end(kKeys) && it->sel == sel ? it : nullptr;
}

uint32_t CineSelTypeOf(uint32_t sel, uint32_t cn) {
    const CineSelKey* k = FindCineSelKey(sel);
    if (!k) return kCineNoType;
    // The two columns can differ for one selector: 5101 is type 2 on older cameras and 5 on Qv16
    // ones. Rows without a camera variable of their own, 5100 and 5150, give 0, which is distinct
    // from having no row.
    return IsQv16(cn) ? k->qv16Type : k->type;
}

uint32_t IsCineOnlySel(uint32_t sel) { return HasFlag(sel, kKeyCineOnly); }
uint32_t IsSpecialCineSel(uint32_t sel) { return HasFlag(sel, kKeySpecial); }
uint32_t CineSelSettable(uint32_t sel) { return HasFlag(sel, kKeySettable); }
uint32_t StoredCineSelSettable(uint32_t sel) { return HasFlag(sel, kKeyStoredSettable); }

// Asks about the form addressed through a cine, and LiveSelSupported about the live one. The
// answers can differ: 4109 always exists on a cine and never live.
uint32_t CineSelSupported(uint32_t cn, uint32_t sel) {
    const CineSupportRow* row = FindSupport(sel);
    return row && Holds(row->cine, cn) ? 1 : 0;
}

uint32_t LiveSelSupported(uint32_t cn, uint32_t sel) {
    const CineSupportRow* row = FindSupport(sel);
    return row && Holds(row->live, cn) ? 1 : 0;
}

uint32_t CineSelValueBytes(uint32_t sel) {
    const CineSelKey* k = FindCineSelKey(sel);
    // Zero means the selector has no key row, so callers must not take it for an empty value.
    return k ? k->valueBytes : 0;
}

bool CineValueFits8(uint32_t sel) {
    const uint32_t bytes = CineSelValueBytes(sel);
    // The lower bound keeps unknown selectors out, as their size is 0. The pair at 5100 takes 8
    // bytes and fits; the triple at 5149 takes 12 and does not.
    return bytes > 0 && bytes <= 8;
}

// Builds the variable name as prefix plus suffix: a cine prefix when withCine is set, otherwise
// the selector's live prefix. Selector 5001 for cine 2 becomes "c2.adj.red" on an older camera and
// "c2.adj.wbred" on a Qv16 one; its live form there is "video.adj.wbred". Support and the
// cine-only flag are not consulted, so callers check those themselves.
ErrCode GetSzCineStr(char* key, uint32_t keySize, uint32_t cn, int32_t cine, uint32_t sel, uint32_t withCine) {
    if (!key || keySize == 0) return LogErr(qv::kNullPointer, "GetSzCineStr");
    // Cleared before anything can fail, so a caller that ignores the status finds an empty name
    // and not stale text.
    key[0] = 0;
    const CineSelKey* k = FindCineSelKey(sel);
    const char* suffix = k ? k->suffix : nullptr;
    // Only rows whose Qv16 name differs carry a second suffix; the others keep the common one on
    // both families.
    if (k && k->qv16Suffix && IsQv16(cn)) suffix = k->qv16Suffix;

    char prefix[24] = "";
    if (withCine) {
        const int32_t flash = FirstFlashCine();
        // Flash cines are tested first because their numbers are also positive and would otherwise
        // be named as RAM cines. The flash index restarts at 0, so the first flash cine is "fc0.".
        // Of the negative numbers only -2 has a prefix; -1 is refused here although
        // CheckCineNumber accepts it.
        if (cine >= flash)
            plat::Format(prefix, sizeof prefix, "fc%d.", cine - flash);
        else if (cine == -2)
            plat::Format(prefix, sizeof prefix, "defc.");
        else if (cine >= 0)
            plat::Format(prefix, sizeof prefix, "c%d.", cine);
        else
            return LogErr(qv::kImproperArg, "GetSzCineStr");
    } else if (k) {
        plat::Format(prefix, sizeof prefix, "%s", LivePrefixText(k->live));
        // The position's live variable is "irig.gps"; the camera name's is the
        // camera's own "info.name".
        if (k->live == LivePrefix::Irig) suffix = "gps";
    }
    // A selector with no row or no suffix still succeeds and yields the prefix alone, for example
    // "c1." for 5100.
    const int n = plat::Format(key, keySize, "%s%s", prefix, suffix ? suffix : "");
    // A name that does not fit with its terminator is refused, never returned cut short, since a
    // shortened name could address another variable. "c1.adj.red" has 10 characters and needs a
    // keySize of at least 11.
    if (n < 0 || static_cast<uint32_t>(n) >= keySize) {
        key[0] = 0;
        return LogErr(qv::kImproperArg, "GetSzCineStr");
    }
    return qv::kOk;
}

// The selector calls size their CineStatus array with this count before QvGetCineStatus fills it,
// and CheckCineNumber keeps RAM cine numbers below it. The three must stay in agreement.
uint32_t CineStateEntries(uint32_t cn) { return CineCountForCaller(cn); }

// Tests only the lower bound; whether that flash cine exists is decided in CheckCineNumber.
bool IsFlashCine(int32_t cine) { return cine >= FirstFlashCine(); }

// Returns a pointer into the camera's record, not a copy, so writes through it change the record,
// or the shared defaults when the record points at them. Null means a bad camera number, no
// parameter blocks, or a cine beyond them.
AcquiParams* RecordCineBlock(uint32_t cn, int32_t cine) {
    if (cn >= kMaxCameras) return nullptr;
    CameraRecord& r = CP[cn];
    if (!r.CineParams) return nullptr;
    // Negative numbers and flash cines have no block of their own here; they all resolve to entry
    // 0.
    const uint32_t entry = cine < 0 || IsFlashCine(cine) ? 0 : static_cast<uint32_t>(cine);
    // A record of its own holds blocks for the cines its caller sees; the
    // shared defaults hold all of them.
    const uint32_t blocks = r.CineParams == DefaultCineParams ? kMaxCines : CineCountForCaller(cn);
    return entry < blocks ? &r.CineParams[entry] : nullptr;
}

// Answers whether a cine number may be used on this camera, without asking the camera: it relies
// on the counts held in the record and on the caller's cine count.
ErrCode CheckCineNumber(uint32_t cn, int32_t cine) {
    if (cn >= kMaxCameras) return qv::kBadCameraNumber;
    const CameraRecord& r = CP[cn];
    // These two negative numbers pass whatever cines the camera holds; every other negative number
    // is refused on the next line.
    if (cine == -2 || cine == -1) return qv::kOk;
    if (cine < 0) return qv::kBadCineNumber;
    if (IsFlashCine(cine))
        return static_cast<uint32_t>(cine - FirstFlashCine()) < r.FlashCineCount ? qv::kOk : qv::kBadCineNumber;
    // A RAM cine indexes the state array and the record's blocks: a number
    // beyond either names nothing the library holds.
    const uint32_t c = static_cast<uint32_t>(cine);
    // The partition count itself is a valid number, while the entry count is an exclusive limit.
    // With 4 partitions, cines 0 to 4 pass as long as there are at least 5 entries.
    if (c > r.PartitionCnt || c >= CineStateEntries(cn)) return qv::kBadCineNumber;
    return qv::kOk;
}

// ---- exported ----

QVAPI uint32_t QvFirstFlashCine(void) { return static_cast<uint32_t>(FirstFlashCine()); }

QVAPI uint32_t QvMaxCineCnt(uint32_t CN) { return CineCountForCaller(CN); }

// Frame capacity of the active cine. Zero doubles as the failure answer, so a caller cannot tell
// an error from an empty capacity.
QVAPI uint32_t QvfActiveCineCapacity(uint32_t CN) {
    if (CheckCN(CN)) return 0;
    const CameraRecord& r = CP[CN];
    if (IsNetworkKind(r.CameraKind)) {
        // Network cameras are asked directly through the default cine's variable; the other kinds
        // go through the parameter read below.
        int32_t count = 0;
        if (ReadInt(CN, &count, "defc.frcount") != qv::kOk) return 0;
        // A negative count is turned into 0 before the cast, which would otherwise wrap it to a
        // huge capacity.
        return count > 0 ? static_cast<uint32_t>(count) : 0;
    }
    // With a single partition the cine is always 1; otherwise the record's ActiveCineSim picks it.
    const int32_t cine = r.PartitionCnt == 1 ? 1 : static_cast<int32_t>(r.ActiveCineSim);
    auto params = std::make_unique<AcquiParams>();
    std::memset(params.get(), 0, sizeof *params);
    const ErrCode st = cvQvGetCineParams(CN, cine, params.get(), nullptr);
    // Statuses of zero and above still count as an answer; only a negative one discards the block
    // and reports 0.
    return st >= 0 ? params->ImCount : 0;
}
