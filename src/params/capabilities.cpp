// The capabilities record: model defaults, the read-back from the camera, the
// camera's time base, width rounding and the magazine state.
#include "params/capabilities.h"

#include <cmath>
#include <cstring>
#include <string>

#include "diag/debug_log.h"
#include "core/caller_version.h"
#include "params/capability_tables.h"
#include "params/models.h"
#include "core/camera_record.h"
#include "transport/camera_vars.h"
#include "transport/command_channel.h"

namespace {

// Builds a camera's capability record in two layers: values looked up by model code, then values
// read from a network camera. QvfReadCapabilities takes the first layer from QvfFillCapabilities
// and then runs kCapabilityReads from top to bottom, where a row pairs a gate with a read and an
// optional repair. The reads land in the camera's record in CP, and the clock and width functions
// further down work from that record, so their answers depend on it having been filled. Table
// lookups treat a code outside the catalogue as model 4.
constexpr uint32_t kMaxRateAll = 10000000;
constexpr uint64_t kFireWireClock = 1000000;
constexpr uint64_t kOlderClock = 4000000;

// Returns nullptr for an unknown code, which TableModel uses as its test for catalogue membership.
// The first matching row wins, so a code listed twice would use the earlier row.
const CodeRow<Geometry>* FindGeometry(uint32_t camVer) {
    for (const CodeRow<Geometry>& row : kGeometryRows)
        if (InCodeSet(row.codes, camVer)) return &row;
    return nullptr;
}

const Timing& TimingOf(uint32_t model) {
    for (const CodeRow<Timing>& row : kTimingRows)
        if (InCodeSet(row.codes, model)) return row.value;
    return kTimingRows.front().value;   // model 4's row
}

// The model whose rows describe camVer (codes the table does not know take
// model 4's).
uint32_t TableModel(uint32_t camVer) { return FindGeometry(camVer) ? camVer : kFallbackModel; }

// pixps is a period in picoseconds, so 1000000 / pixps is in MHz; it is rounded to a whole MHz
// before scaling to Hz. For example 17857 gives 56.0004 and so 56000000. The result needs 64 bits,
// since a pixps of 100 gives 10000000000.
uint64_t ClockFromPixps(uint32_t pixps) {
    if (pixps == 0) pixps = 1;
    const double mhz = std::trunc(1000000.0 / pixps + 0.5);
    return static_cast<uint64_t>(mhz) * 1000000u;
}

// ---- The reads of QvfReadCapabilities, in their order ----

struct ReadContext {
    uint32_t cn;
    CameraRecord& rec;
    Capabilities& caps;              // the record's copy
    const Capabilities& defaults;    // the model defaults of this camera
    bool qv16;
};

struct ReadStep;
using StepGate = bool (*)(const ReadContext&);
using StepRun = ErrCode (*)(ReadContext&, const ReadStep&);
using StepFix = void (*)(ReadContext&, const ReadStep&);

// field is null for steps that store outside Capabilities or touch several fields; such a row must
// not use a run or fix that goes through s.field.
struct ReadStep {
    StepGate applies;
    const char* variable;               // the camera variable read or written
    uint32_t Capabilities::*field;      // where its value goes
    StepRun run;
    StepFix fix;                        // after the read, also when it failed
};

bool Always(const ReadContext&) { return true; }
bool FourHeadModel(const ReadContext& c) { return c.rec.CamVer == kFourHeadCamVer; }
bool Firmware636(const ReadContext& c) { return c.rec.FirmwareVersion >= 636; }
bool Firmware331(const ReadContext& c) { return c.rec.FirmwareVersion >= 331; }
bool Model1030(const ReadContext& c) { return c.rec.CamVer == kE1030CamVer; }
bool Qv16(const ReadContext& c) { return c.qv16; }
bool OlderThanQv16(const ReadContext& c) { return !c.qv16; }
bool OlderWithPivThreshold(const ReadContext& c) { return !c.qv16 && c.rec.FirmwareVersion >= 304; }
bool BinnableModel(const ReadContext& c) { return IsBinningModeModel(c.rec.CamVer); }

ErrCode ReadUnsigned(ReadContext& c, const ReadStep& s) { return ReadUint(c.cn, &(c.caps.*s.field), s.variable); }

// The fold also runs after a failed read. That is possible because it is idempotent: 0x11500
// becomes 0x5500, which is below 32768 and would stay as it is.
ErrCode ReadHexFolded(ReadContext& c, const ReadStep& s) {
    ErrCode e = ReadHex(c.cn, &(c.caps.*s.field), s.variable);
    c.caps.*s.field = FoldMdepths(c.caps.*s.field);
    return e;
}

ErrCode WriteUnsigned(ReadContext& c, const ReadStep& s) { return WriteUint(c.cn, c.caps.*s.field, s.variable); }

// lineps counts only when the camera lists it in its "info" group.
ErrCode ReadLinepsWhenListed(ReadContext& c, const ReadStep& s) {
    // Cleared first, so an earlier value does not survive when the group cannot be read or does
    // not name lineps.
    c.caps.lineps = 0;
    std::string info(kCmdBufferSize, '\0');
    ErrCode status = ReadText(c.cn, info.data(), kCmdBufferSize, s.variable);
    if (status < 0) return status;
    // Drops the padding behind the terminator; strnlen stays inside the buffer even if it was
    // filled without one.
    info.resize(strnlen(info.data(), kCmdBufferSize));
    if (info.find("lineps") != std::string::npos) Merge(status, ReadUint(c.cn, &c.caps.lineps, "info.lineps"));
    return status;
}

// The four-head camera reports one head; the image is 2 x 2 heads.
ErrCode FourHeadGeometry(ReadContext& c, const ReadStep&) {
    c.caps.xinc_cam *= 2;
    c.caps.yinc *= 2;
    c.caps.xmax *= 2;
    c.caps.ymax *= 2;
    c.caps.xblock *= 4;
    return qv::kOk;
}

ErrCode ForceMdepths4096(ReadContext& c, const ReadStep&) {
    c.caps.mdepths = 4096;
    return qv::kOk;
}

// Answers of 10 or less are in microseconds.
ErrCode ReadMinExposure(ReadContext& c, const ReadStep&) {
    uint32_t minexp = 0;
    ErrCode e = ReadUint(c.cn, &minexp, c.qv16 ? "info.minexp" : "hw.minexp");
    if (e < 0) return e;
    // An answer of 2 is stored as 2000 and 10 as 10000, while 11 is stored as 11. The result goes
    // to the record itself, not to its Capabilities.
    c.rec.MinExposure = minexp <= 10 ? minexp * 1000 : minexp;
    return e;
}

ErrCode Qv16MemoryLayout(ReadContext& c, const ReadStep&) {
    c.caps.membpp = 8;
    c.caps.framround = 64;
    c.caps.xinc = c.caps.xinc_cam;
    c.caps.maxheads = 0;
    return qv::kOk;
}

ErrCode ReadCfa(ReadContext& c, const ReadStep& s) { return ReadUint(c.cn, &c.rec.CfaCode, s.variable); }

// A step never halves a divisor to 0.
uint32_t Halve(uint32_t v) { return v > 1 ? v / 2 : v; }

// Binned readout changes the geometry and makes the image monochrome.
ErrCode ReadBinning(ReadContext& c, const ReadStep& s) {
    int32_t bin = 0;
    ErrCode e = ReadInt(c.cn, &bin, s.variable);
    if (e < 0) return e;
    // Only bit 1 of the answer counts: 3 gives mode 2, while 1 gives mode 0 and leaves the
    // geometry as it was read.
    c.rec.SensorMode = static_cast<uint32_t>(bin) & 2;
    if (c.rec.SensorMode == 0) return e;
    const uint32_t v = c.rec.CamVer;
    const bool wide = HasWideBinning(v);
    if (v == kQv16_13001CamVer) {
        c.caps.xmax = 1024, c.caps.ymax = 976;
    } else if (wide) {
        c.caps.xmax = 640, c.caps.ymax = 384;
    } else {
        c.caps.xmax = 640, c.caps.ymax = 480;
    }
    c.rec.CfaCode = 0;
    // With wide binning an xinc of 64 becomes 32 and xinc_cam follows it; other models keep both.
    // The block sizes change either way, so 16 x 4 becomes 8 x 8.
    if (wide) {
        c.caps.xinc = Halve(c.caps.xinc);
        c.caps.xinc_cam = c.caps.xinc;
    }
    c.caps.yinc *= 2;
    c.caps.xblock = Halve(c.caps.xblock);
    c.caps.yblock *= 2;
    return e;
}

void CapMaxCines(ReadContext& c, const ReadStep&) {
    if (c.caps.maxcines > kMaxCines) c.caps.maxcines = kMaxCines;
}
// A camera that answers 0 for a divisor keeps the model's value.
void DefaultWhenZero(ReadContext& c, const ReadStep& s) {
    if (c.caps.*s.field == 0) c.caps.*s.field = c.defaults.*s.field;
}
// Keeps pixps usable as the divisor in ClockFromPixps.
void OneWhenZero(ReadContext& c, const ReadStep& s) {
    if (c.caps.*s.field == 0) c.caps.*s.field = 1;
}

using C = Capabilities;
// The order matters because later rows rework what earlier ones stored. FourHeadGeometry scales
// sizes already read, ForceMdepths4096 overrides info.mdepths, and Qv16MemoryLayout replaces the
// xinc just read. hw.pivtrshd sends the camera the expdead fetched one row above, and ReadBinning
// must follow info.cfa or its CfaCode of 0 would be overwritten.
constexpr ReadStep kCapabilityReads[] = {
    {Always, "info.maxcines", &C::maxcines, ReadUnsigned, CapMaxCines},
    {Always, "info.kernsz", &C::kernsz, ReadUnsigned, DefaultWhenZero},
    {Always, "info.xmax", &C::xmax, ReadUnsigned, nullptr},
    {Always, "info.ymax", &C::ymax, ReadUnsigned, nullptr},
    {Always, "info.xinc", &C::xinc, ReadUnsigned, nullptr},
    {Always, "info.yinc", &C::yinc, ReadUnsigned, nullptr},
    {Always, "info.xblock", &C::xblock, ReadUnsigned, DefaultWhenZero},
    {Always, "info.yblock", &C::yblock, ReadUnsigned, DefaultWhenZero},
    {FourHeadModel, nullptr, nullptr, FourHeadGeometry, nullptr},
    {Always, "info.pixps", &C::pixps, ReadUnsigned, OneWhenZero},
    {Always, "info.rotps", &C::rotps, ReadUnsigned, nullptr},
    {Always, "info.fotps", &C::fotps, ReadUnsigned, nullptr},
    {Always, "info", &C::lineps, ReadLinepsWhenListed, nullptr},
    {Always, "info.minfrate", &C::minfrate, ReadUnsigned, OneWhenZero},
    {Firmware636, "info.maxrate", &C::maxrate, ReadUnsigned, nullptr},
    {Firmware331, "info.mdepths", &C::mdepths, ReadHexFolded, nullptr},
    {Model1030, nullptr, &C::mdepths, ForceMdepths4096, nullptr},
    {Always, nullptr, nullptr, ReadMinExposure, nullptr},
    {Qv16, nullptr, nullptr, Qv16MemoryLayout, nullptr},
    {Qv16, "info.expdead", &C::expdead, ReadUnsigned, nullptr},
    {OlderThanQv16, "info.membpp", &C::membpp, ReadUnsigned, nullptr},
    {OlderThanQv16, "info.framround", &C::framround, ReadUnsigned, DefaultWhenZero},
    {OlderThanQv16, "info.maxheads", &C::maxheads, ReadUnsigned, nullptr},
    {OlderThanQv16, "hw.expdead", &C::expdead, ReadUnsigned, nullptr},
    {OlderWithPivThreshold, "hw.pivtrshd", &C::expdead, WriteUnsigned, nullptr},
    {BinnableModel, "info.cfa", nullptr, ReadCfa, nullptr},
    {BinnableModel, "defc.bin", nullptr, ReadBinning, nullptr},
};

}  // namespace

// Returns the folded mdepths, or 0 when caps is null. It works from the tables alone and does not
// contact the camera.
QVAPI uint32_t QvfFillCapabilities(uint32_t camVer, uint32_t firmware, Capabilities* caps) {
    if (!caps) return 0;
    std::memset(caps, 0, sizeof *caps);
    const uint32_t model = TableModel(camVer);
    // The lookup needs no null test because TableModel returns either a code that was found or the
    // fallback model, whose geometry row must therefore stay in the table.
    const Geometry& g = FindGeometry(model)->value;
    const Timing& t = TimingOf(model);
    caps->kernsz = g.kernsz;
    caps->xmax = g.xmax;
    caps->ymax = g.ymax;
    caps->xinc = g.xinc;
    caps->yinc = g.yinc;
    caps->xinc_cam = g.xinc_cam;
    caps->xblock = t.xblock;
    caps->yblock = t.yblock;
    caps->pixps = t.pixps;
    caps->rotps = t.rotps;
    caps->fotps = t.fotps;
    caps->lineps = t.lineps;
    caps->minfrate = t.minfrate;
    caps->expdead = t.expdead;
    caps->mdepths = t.mdepths;
    // Unknown codes come through here too, as they were mapped to the fallback. Firmware 100 gives
    // 12000000 and 17, firmware 156 gives 7000000 and 10, and firmware 0 gives 7000000 and 17.
    if (model == kFallbackModel) {
        caps->fotps = (firmware >= 1 && firmware <= 155) ? 12000000 : 7000000;
        caps->expdead = firmware < 156 ? 17 : 10;
    }
    const uint32_t fixedCines = LookupCode(kFixedMaxCinesTable, model);
    // A lookup result of 0 means the model has no fixed count. Model 802 gets 5 for any caller,
    // while model 7 gets 64 from version 640 on and 16 below it.
    caps->maxcines = fixedCines ? fixedCines : (CallerVersion >= 640 ? 64 : 16);
    caps->membpp = LookupCode(kMembppTable, model);
    caps->framround = LookupCode(kFramroundTable, model);
    caps->maxheads = LookupCode(kMaxHeadsTable, model);
    caps->pairword = LookupCode(kPairwordTable, model);
    caps->maxrate = kMaxRateAll;
    caps->mdepths = FoldMdepths(caps->mdepths);
    return caps->mdepths;
}

QVAPI ErrCode QvfReadCapabilities(uint32_t cn, Capabilities* caps) {
    // The range test comes first so that CheckCN and the CP index see only numbers below
    // kMaxCameras.
    if (cn >= kMaxCameras || CheckCN(cn) != 0) return LogErr(qv::kBadCameraNumber, "QvfReadCapabilities");
    if (!caps) return LogErr(qv::kNullPointer, "QvfReadCapabilities");
    CameraRecord& rec = CP[cn];
    Capabilities defaults;
    // Serves twice: as the caller's starting answer, and as the source DefaultWhenZero draws on
    // during the reads.
    QvfFillCapabilities(rec.CamVer, rec.FirmwareVersion, &defaults);
    *caps = defaults;
    // These models report nothing the defaults do not already hold.
    if (HasFixedCapabilities(rec.CamVer)) return qv::kOk;
    ErrCode status = qv::kOk;
    if (IsNetworkKind(rec.CameraKind)) {
        // The steps write to rec.Caps, not to caps, so a caller's separate buffer still holds the
        // model defaults if a read fails.
        ReadContext ctx{cn, rec, rec.Caps, defaults, QvfIsQv16Camera(rec.CamVer)};
        for (const ReadStep& step : kCapabilityReads) {
            if (!step.applies(ctx)) continue;
            const ErrCode e = step.run(ctx, step);
            // The repair runs before the error test, so a zero divisor is replaced even when its
            // read failed and the loop is about to stop.
            if (step.fix) step.fix(ctx, step);
            Merge(status, e);
            if (e < 0) return LogErr(status, "QvfReadCapabilities");
        }
    }
    if (caps != &rec.Caps) *caps = rec.Caps;
    return LogErr(status, "QvfReadCapabilities");
}

uint64_t CameraClockForVer(uint32_t camVer) {
    if (!QvfIsEth2Camera(camVer)) return QvfIsFirewireCamera(camVer) ? kFireWireClock : kOlderClock;
    // An Eth2 code missing from the tables takes model 4's pixps of 50000, which gives 20 MHz.
    const uint64_t clock = ClockFromPixps(TimingOf(TableModel(camVer)).pixps);
    return clock ? clock : kOlderClock;
}

uint64_t CameraClock(uint32_t cn) {
    if (cn >= kMaxCameras) return kOlderClock;
    CameraRecord& rec = CP[cn];
    if (!QvfIsEth2Camera(rec.CamVer)) return CameraClockForVer(rec.CamVer);
    // The 1 is stored in the record, so later users of pixps see it as well.
    if (rec.Caps.pixps == 0) rec.Caps.pixps = 1;
    const uint64_t clock = ClockFromPixps(rec.Caps.pixps);
    // A pixel time above 2 µs rounds to 0 MHz: the model's own clock stands in.
    return clock ? clock : CameraClockForVer(rec.CamVer);
}

QVAPI uint32_t QvfCamImWidthForImDim(uint32_t cn, uint32_t width) {
    if (cn >= kMaxCameras) return width;
    const CameraRecord& rec = CP[cn];
    const uint64_t step = rec.Caps.xinc_cam;
    if (QvfIsFirewireCamera(rec.CamVer) || step == 0) return width;
    // Rounds up to a multiple of xinc_cam: with a step of 64, 1000 becomes 1024 and 0 stays 0. The
    // sum is 64-bit because a width near the 32-bit limit would wrap.
    const uint64_t rounded = (uint64_t{width} + step - 1) / step * step;
    // If rounding up leaves the 32-bit range, the largest multiple that fits is returned:
    // 4294967232 for a step of 64.
    return rounded > 0xFFFFFFFFull ? static_cast<uint32_t>(0xFFFFFFFFull / step * step) : static_cast<uint32_t>(rounded);
}

uint32_t MemImWidthForImDim(uint32_t cn, uint32_t width) {
    if (cn >= kMaxCameras) return width;
    const CameraRecord& rec = CP[cn];
    if (QvfIsFirewireCamera(rec.CamVer)) return width;
    // On these models a row takes the full sensor width in memory, however narrow the image is.
    if (kFullLineMemoryRule.Holds(rec.CamVer)) return rec.Caps.xmax;
    return QvfCamImWidthForImDim(cn, width);
}

int32_t ReadMagState(uint32_t cn) {
    if (cn >= kMaxCameras) return 0;
    if (!IsNetworkKind(CP[cn].CameraKind)) return 4;
    int32_t state = 0;
    // A failed read gives the same 0 as a camera that reports 0, so callers cannot tell the two
    // apart.
    if (ReadInt(cn, &state, "mag.state") < 0) return 0;
    return state;
}
