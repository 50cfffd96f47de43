// Resolutions, bit depths, frame-rate ranges, exact rates and exposure
// ranges: the camera's Capabilities through a timing model, built-in lists,
// and for a few models the camera's own "maxfr".
#include "params/limits.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "diag/debug_log.h"
#include "params/capabilities.h"
#include "params/models.h"
#include "platform/format.h"
#include "core/block_layout.h"
#include "core/camera_record.h"
#include "transport/camera_vars.h"
#include "transport/command_channel.h"
#include "transport/cmd_timeouts.h"

namespace {

// Works out from a camera's record which sizes, bit depths, rates and exposures it can take. The
// exported queries that take a camera number check it before they index CP. Resolution queries
// choose a rule by head model and fill the caller's list, with the count going in as room and
// coming out as entries. Rate queries turn a size into a readout time and that into frames per
// second, and binning-mode models then replace the result with the camera's own answer. Exposure
// queries start from a rate, take its period and subtract the dead time. Times are whole
// picoseconds or nanoseconds, so the unit matters in each formula.
constexpr int64_t kPsPerSecond = 1000000000000;
constexpr int64_t kNsPerSecond = 1000000000;

// The range test comes first, so CheckCN never sees a number past the record table. Callers return
// at once on a nonzero result, before they take a reference into CP.
ErrCode GuardCN(uint32_t cn, const char* function) {
    if (cn >= kMaxCameras || CheckCN(cn) != 0) return LogErr(qv::kBadCameraNumber, function);
    return qv::kOk;
}

// A record without an adjustment block reads as all zeros, so callers see each option as off and
// each factory minimum as 0.
uint32_t HardAdjWord(const CameraRecord& rec, int word) { return rec.pHardAdj ? rec.pHardAdj->word[word] : 0; }

// The width sits in the low 32 bits and the height in the high 32, the layout PackResolution
// builds. The cast alone drops the height.
uint32_t Width(uint64_t res) { return static_cast<uint32_t>(res); }
uint32_t Height(uint64_t res) { return static_cast<uint32_t>(res >> 32); }

// Saturating arithmetic for products of sizes and times from the camera.
int64_t MulSat(int64_t a, int64_t b) {
    // An overflow of either sign gives the positive maximum, so the operands must not be negative.
    // A huge time then ends as a very low rate instead of wrapping to a small time and a high
    // rate.
    int64_t r;
    return __builtin_mul_overflow(a, b, &r) ? std::numeric_limits<int64_t>::max() : r;
}
int64_t AddSat(int64_t a, int64_t b) {
    int64_t r;
    return __builtin_add_overflow(a, b, &r) ? std::numeric_limits<int64_t>::max() : r;
}
int64_t RoundUpTo(int64_t v, int64_t step) {
    // A step of 0 or 1 leaves the value alone, which also keeps the division below from dividing
    // by zero. Otherwise 13552 with step 10 gives 13561 / 10 = 1356, then 13560.
    if (step <= 1) return v;
    return MulSat(AddSat(v, step - 1) / step, step);
}
uint32_t ClampU32(int64_t v) {
    // Values outside the 32-bit range go to the nearest end instead of wrapping, so a saturated
    // time stays large when it reaches the caller.
    if (v < 0) return 0;
    return v > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
}

// A divisor from the record: 0 counts as the model's value, and that as 1.
uint32_t Divisor(uint32_t v, uint32_t modelValue) {
    if (v != 0) return v;
    return modelValue != 0 ? modelValue : 1;
}


// The number after "label" in a reply, when the label is there with a number.
bool NumberAfter(const char* reply, const char* label, double* value) {
    // The first occurrence of the label counts. On each false return *value is untouched, and
    // callers rely on this: they load a default first and ignore the result.
    const char* p = std::strstr(reply, label);
    if (!p) return false;
    p += std::strlen(label);
    while (*p == ' ' || *p == '\t') p++;
    // The character test tells a missing number from a real 0, which the parser's result alone
    // might not show.
    if (!((*p >= '0' && *p <= '9') || *p == '-' || *p == '+' || *p == '.')) return false;
    *value = plat::ParseDouble(p);
    return true;
}

void WriteEntry(QvResolution* list, uint32_t room, uint32_t index, int32_t x, int32_t y) {
    // Entries past the room are dropped without a sign, while the callers go on counting. The
    // count can therefore exceed the room, and that is how a short list is noticed.
    if (index < room) list[index] = {x, y};
}

// 15 entries (side / 2^i, side / 2^j), i = 0..2 outer, j = 0..4 inner.
uint32_t FireWireList(QvResolution* list, uint32_t room, int32_t side) {
    uint32_t n = 0;
    for (int i = 0; i <= 2; i++)
        for (int j = 0; j <= 4; j++) WriteEntry(list, room, n++, side >> i, side >> j);
    // The result is 15 whatever the room. For side 512 the entries run from 512x512, 512x256 down
    // to 512x32, then 256x512, and end at 128x32.
    return n;
}

}  // namespace

uint32_t ResolutionHeadModel(uint32_t cn) {
    // A head version of 0 means the record gives none. The substitute keeps the table lookups on a
    // defined key.
    const uint32_t head = HeadCamVerOf(cn);
    return head ? head : kUnknownHeadCamVer;
}

// Fills the list in one of two forms, chosen by whether car is null. On entry *count is the room
// in list, on return the number of entries written, so the caller must set it before the call.
ErrCode SetCARRes(uint32_t cn, QvResolution* list, uint32_t* count, uint32_t* car, QvResolution max,
                  QvResolution min, QvResolution step) {
    if (cn >= kMaxCameras || !list || !count) return LogErr(qv::kNullPointer, "SetCARRes");
    const uint32_t room = *count;
    ErrCode status = qv::kOk;
    // The CAR form is three entries in fixed order: largest size, smallest size, step. With room
    // for two the caller gets the first two and kListTooShort.
    if (car) {
        *car = 1;
        const QvResolution entries[3] = {max, min, step};
        for (uint32_t i = 0; i < 3 && i < room; i++) list[i] = entries[i];
        *count = std::min<uint32_t>(3, room);
        if (room < 3) status = qv::kListTooShort;
        return LogErr(status, "SetCARRes");
    }
    const CameraRecord& rec = CP[cn];
    const uint32_t h = ResolutionHeadModel(cn);
    // The length is bounded by the array size because the feature text may fill its array with no
    // terminator.
    const std::string_view features(rec.Features, strnlen(rec.Features, sizeof rec.Features));
    const bool lowexp = features.find("lowexp") != std::string_view::npos;
    const StandardList* standard = FindStandardList(h, rec.SensorMode, lowexp);
    const uint32_t n = std::min(room, kStandardListSize);
    // When no row matches the head model, sensor mode and feature, the entries are 0x0. The count
    // is still n, so a caller can meet empty sizes after the first entry.
    for (uint32_t i = 0; i < n; i++) list[i] = standard ? (*standard)[i] : QvResolution{0, 0};
    *count = n;
    if (room < kStandardListSize) status = qv::kListTooShort;
    // The first entry always becomes the camera's own maximum, over whatever the standard list
    // holds there. QvfGetMaxResolution asks for one entry and relies on this.
    if (room >= 1) list[0] = {static_cast<int32_t>(rec.Caps.xmax), static_cast<int32_t>(rec.Caps.ymax)};
    return LogErr(status, "SetCARRes");
}

// Lists the depths in ascending order and always at least one on success. The array must hold
// QV_MAX_BIT_DEPTHS entries, since *count is only written and never read as a room.
QVAPI ErrCode QvGetBitDepths(uint32_t cn, uint32_t* count, uint32_t* depths) {
    if (ErrCode e = GuardCN(cn, "QvGetBitDepths")) return e;
    if (!count || !depths) return LogErr(qv::kNullPointer, "QvGetBitDepths");
    const CameraRecord& rec = CP[cn];
    *count = 0;
    if (rec.CamVer == kE7CamVer) {
        depths[(*count)++] = 12;
    } else if (HardAdjWord(rec, kHaUse16Bit) != 0) {
        // Bit n of mdepths stands for a depth of n bits: 0x1100 has bits 8 and 12 set and gives 8,
        // 12. The second condition stops the loop at the size of the caller's array.
        for (uint32_t n = 0; n < 32 && *count < QV_MAX_BIT_DEPTHS; n++)
            if ((rec.Caps.mdepths >> n) & 1u) depths[(*count)++] = n;
    }
    // Covers cameras without the 16-bit option as well as an empty mask. QvGetResolutions reads
    // depths[depthCount - 1] and needs this entry to exist.
    if (*count == 0) depths[(*count)++] = 8;
    return qv::kOk;
}

QVAPI uint32_t QvfLimitBPP(uint32_t bitsPerPixel) { return std::min<uint32_t>(bitsPerPixel, 14); }

QVAPI ErrCode QvGetResolutions(uint32_t cn, QvResolution* list, uint32_t* count, uint32_t* car, uint32_t* adcBits) {
    if (DebOn(0))
        Debprintf("\nQvGetResolutions(%d, 0x%p, 0x%p, 0x%p, 0x%p)", cn, static_cast<void*>(list),
                  static_cast<void*>(count), static_cast<void*>(car), static_cast<void*>(adcBits));
    if (ErrCode e = GuardCN(cn, "QvGetResolutions")) return e;
    const CameraRecord& rec = CP[cn];
    const uint32_t h = ResolutionHeadModel(cn);
    const CarAdc& carAdc = LookupCode(kCarAdcTable, h);
    uint32_t depthCount = 0, depths[QV_MAX_BIT_DEPTHS];
    QvGetBitDepths(cn, &depthCount, depths);
    // The depths ascend, so the last is the largest. The reported bits are the smaller of the
    // converter's and that depth: a 14-bit converter with depths 8 and 12 reports 12.
    const uint32_t adc = std::min(carAdc.adcBits, depths[depthCount - 1]);
    if (car) *car = carAdc.car;
    if (adcBits) *adcBits = adc;
    // A null list or count is a valid call for the CAR flag and converter bits alone.
    // GetCineMemBpp uses it that way to get its upper limit.
    if (!list || !count) return qv::kOk;

    ErrCode status = qv::kOk;
    const uint32_t room = *count;
    // Puts a usable size in the first entry before any rule runs. It remains there when the head
    // model has no rule, even though the count is then 0.
    if (room >= 1) {
        list[0] = {512, 480};
        *count = 1;
    }
    *count = room;   // the CAR form and the standard lists take the room from here
    const ResListRule& rule = LookupCode(kResListTable, h);
    const Capabilities& caps = rec.Caps;
    const QvResolution max = {static_cast<int32_t>(caps.xmax), static_cast<int32_t>(caps.ymax)};
    const QvResolution step = {static_cast<int32_t>(caps.xinc), static_cast<int32_t>(caps.yinc)};
    uint32_t entries = 0;
    // The FireWire and model 81 cases count in entries and leave *count to the block after the
    // switch. The CAR cases go through SetCARRes, which sets *count itself, so their entries stays
    // 0.
    switch (rule.kind) {
        case ResListKind::FireWire512: entries = FireWireList(list, room, 512); break;
        case ResListKind::FireWire1024:
            entries = FireWireList(list, room, 1024);
            // The sixteenth size is added only when it fits. With room for exactly 15 the list
            // ends at 256x64 and the status stays kOk.
            if (room >= 16) WriteEntry(list, room, entries++, 256, 32);
            break;
        case ResListKind::Model81:
            WriteEntry(list, room, entries++, 640, 480);
            WriteEntry(list, room, entries++, 480, 360);
            break;
        // A null car is passed on as it is, so these three cases then give the standard list
        // instead of the CAR triple.
        case ResListKind::CarMinStep: status = SetCARRes(cn, list, count, car, max, step, step); break;
        case ResListKind::CarMinXinc:
            status = SetCARRes(cn, list, count, car, max, {step.x, static_cast<int32_t>(rule.minY)}, step);
            break;
        case ResListKind::CarMinFixed:
            status = SetCARRes(cn, list, count, car, max,
                               {static_cast<int32_t>(rule.minX), static_cast<int32_t>(rule.minY)}, step);
            break;
        case ResListKind::None:
            *count = 0;
            status = qv::kUnknownCameraVersion;
            break;
    }
    // Runs only for the rules that counted entries. Fifteen sizes into room for ten give a count
    // of 10 and kListTooShort.
    if (entries > 0) {
        *count = std::min(entries, room);
        if (entries > room) status = qv::kListTooShort;
    }
    if (rec.CameraKind == kKindSimulated) Merge(status, qv::kSimulated);

    if (DebOn(0)) {
        const uint32_t n = *count;
        const uint32_t carOut = car ? *car : carAdc.car;
        if (n > 2)
            Debprintf(" Initial Count: %d Res: %dx%d, %dx%d, %dx%d, CAR:%d  ADCBits:%d", n, list[0].x, list[0].y,
                      list[1].x, list[1].y, list[2].x, list[2].y, carOut, adc);
        else if (n >= 1)
            Debprintf(" Initial Count: %d Res: %dx%d, CAR:%d  ADCBits:%d", n, list[0].x, list[0].y, carOut, adc);
        else
            Debprintf(" Initial Count: %d CAR:%d  ADCBits:%d", n, carOut, adc);
    }
    return LogErr(status, "QvGetResolutions");
}

QVAPI ErrCode QvGetCameraResolutions(uint32_t cn, QvResolution* list, uint32_t* count) {
    return QvGetResolutions(cn, list, count, nullptr, nullptr);
}

// Asks for a list of one entry, whose first place holds the largest size, then prefers the model's
// full sensor size where one is known.
QVAPI ErrCode QvfGetMaxResolution(uint32_t cn, QvResolution* res, uint32_t* adcBits) {
    if (!res) return LogErr(qv::kNullPointer, "QvfGetMaxResolution");
    uint32_t one = 1;
    const ErrCode status = QvGetResolutions(cn, res, &one, nullptr, adcBits);
    // A refused number must not reach CP below. Other statuses go on, because the first entry has
    // been filled by then.
    if (status == qv::kBadCameraNumber) return status;
    const uint32_t v = CP[cn].CamVer;
    // A width of 0 means no full size is known for the model, and the first list entry stands.
    if (const SensorSize full = FullSensorSize(v); full.width != 0)
        *res = {static_cast<int32_t>(full.width), static_cast<int32_t>(full.height)};
    return status;
}

// ---- Frame-rate ranges ----

ErrCode GetFrameRateRangeFromCamera(uint32_t cn, uint64_t resolution, double* minRate, double* maxRate) {
    if (DebOn(0))
        Debprintf("\nQvGetCameraFrameRateRange(%d, (%d, %d), 0x%p, 0x%p)", cn, Width(resolution), Height(resolution),
                  static_cast<void*>(minRate), static_cast<void*>(maxRate));
    if (cn >= kMaxCameras || !minRate || !maxRate) return LogErr(qv::kNullPointer, "GetFrameRateRangeFromCamera");
    const uint32_t kind = CP[cn].CameraKind;
    // These kinds are not sent the command. The caller's values stay as they were, so the defaults
    // loaded beforehand become the result.
    if (kind == kKindSimulated || kind == kKindStreamer) return qv::kOk;
    // One buffer carries the command out and the reply back, so it has the full command size and
    // not just the length of the text.
    std::string buffer(kCmdBufferSize, '\0');
    std::snprintf(buffer.data(), kCmdBufferSize, "maxfr {x: %d, y: %d}", Width(resolution), Height(resolution));
    const ErrCode status = WriteCmdGRTimeOut(cn, buffer.data(), AdjustCmdTimeOut(cn, 0));
    buffer[kCmdBufferSize - 1] = '\0';
    // The values are taken only from a reply with "Ok!", and each one separately: a reply with
    // only "maxfr:" changes the maximum and keeps the caller's minimum.
    if (std::strstr(buffer.c_str(), "Ok!")) {
        NumberAfter(buffer.c_str(), "minfr:", minRate);
        NumberAfter(buffer.c_str(), "maxfr:", maxRate);
        if (DebOn(0)) Debprintf("\nQvGetCameraFrameRateRange Result: Min: %g, Max: %g", *minRate, *maxRate);
    }
    return LogErr(status, "GetFrameRateRangeFromCamera");
}

// Gets the highest rate from the shortest frame period the model allows, then limits it by
// caps.maxrate. The lowest comes from the capabilities unless the camera reports its own.
QVAPI ErrCode QvGetFrameRateRange(uint32_t cn, uint64_t resolution, uint32_t* minRate, uint32_t* maxRate) {
    const uint32_t width = Width(resolution), height = Height(resolution);
    if (DebOn(0))
        Debprintf("\nQvGetFrameRateRange(%d, (%d, %d), 0x%p, 0x%p)", cn, width, height, static_cast<void*>(minRate),
                  static_cast<void*>(maxRate));
    if (ErrCode e = GuardCN(cn, "QvGetFrameRateRange")) return e;
    if (!minRate || !maxRate) return LogErr(qv::kNullPointer, "QvGetFrameRateRange");
    CameraRecord& rec = CP[cn];
    const Capabilities& caps = rec.Caps;
    ErrCode status = qv::kOk;
    int64_t candidate = 0;
    uint32_t lowest = caps.minfrate;

    if (rec.CameraKind == kKindStreamer) {
        float fr = 0;
        if (LogErr(ReadFloat(cn, &fr, "info.max_framerate"), "ReadFloat") < 0) fr = 0;
        // The finite test and the upper bound come before the cast, since converting an infinite
        // or too large float to an integer is undefined. A failed read gives a highest rate of 0.
        candidate = std::isfinite(fr) && fr > 0 ? static_cast<int64_t>(std::min<double>(fr, 4294967295.0)) : 0;
    } else {
        // The model's own capabilities serve here only as fallback block sizes, so that a 0 in the
        // record does not become a divisor.
        Capabilities model;
        QvfFillCapabilities(rec.CamVer, rec.FirmwareVersion, &model);
        const int64_t w = MemImWidthForImDim(cn, width);
        const int64_t xblock = Divisor(caps.xblock, model.xblock);
        const int64_t yblock = Divisor(caps.yblock, model.yblock);
        // One camera clock tick in whole nanoseconds: a 100 MHz clock gives 10.
        const int64_t tick = kNsPerSecond / static_cast<int64_t>(CameraClock(cn));
        int64_t pixps = caps.pixps;
        int64_t fotps = caps.fotps;
        // A simulated camera imitates its options in the timing: a half clock doubles the time per
        // pixel block, and turbo sets the frame overhead to 1500000 ps, which is 1.5 us.
        if (rec.CameraKind == kKindSimulated) {
            if (HardAdjWord(rec, kHaHalfClock) != 0) pixps *= 2;
            if (HardAdjWord(rec, kHaTurbo) != 0) fotps = 1500000;
        }
        // Time for one row step in picoseconds: pixel blocks times block time plus the row
        // overhead, but at least lineps. With 20 blocks of 5000 ps and 20000 ps of overhead it is
        // 120000 ps.
        const int64_t row = std::max<int64_t>(AddSat(MulSat(w / xblock, pixps), caps.rotps), caps.lineps);
        if (QvfIsEth2Camera(rec.CamVer)) {
            // This branch stays in picoseconds. Readout and exposure may overlap here, so the
            // longer one sets the period: 10000000 ps of readout against 1500000 ps of exposure
            // gives 100000 frames/s.
            const int64_t readout = AddSat(fotps, MulSat(height / yblock, row));
            const int64_t exposure = MulSat(int64_t{rec.MinExposure} + caps.expdead, 1000);
            candidate = kPsPerSecond / std::max<int64_t>(std::max(readout, exposure), 1);
        } else {
            // This branch works in nanoseconds, rounding up so that the rate is not overstated. A
            // row of 120000 ps, height 800, yblock 8 and a 10 ns tick give 12000 ns of readout.
            int64_t r = MulSat(AddSat(row, 999) / 1000, height) / yblock;
            r = RoundUpTo(r, tick);
            int64_t f = AddSat((fotps + 999) / 1000, r);
            // Adds 1/256 as a margin before rounding to a tick. With 12000 ns of readout and 1500
            // ns of overhead, 13500 + 52 = 13552 becomes 13560 ns, or 73746 frames/s.
            f = RoundUpTo(AddSat(f, f / 256), tick);
            candidate = kNsPerSecond / std::max<int64_t>(f, 1);
        }
        if (rec.CamVer == kX120CamVer) {
            // A factory minimum of 1000 ns or more sets its own ceiling: 1000 with a dead time of
            // 480 makes a 1500 ns period and 666666 frames/s. Below that, or with no adjustment
            // block, the ceiling is 1000000.
            const uint32_t factoryMin = HardAdjWord(rec, kHaMinExposure);
            if (factoryMin >= 1000)
                candidate = std::min<int64_t>(candidate, kNsPerSecond / (int64_t{factoryMin} + caps.expdead + 20));
            else
                candidate = std::min<int64_t>(candidate, 1000000);
        } else if (rec.CamVer == kX125CamVer) {
            candidate = std::min<int64_t>(candidate, 500000);
        }
        if (IsBinningModeModel(rec.CamVer)) {
            // The timing model's range goes in as the default, so a failed or partial answer
            // leaves usable numbers. The clamps must precede the casts, and caps.maxrate still
            // applies afterwards.
            double lo = caps.minfrate, hi = static_cast<double>(candidate);
            Merge(status, GetFrameRateRangeFromCamera(cn, resolution, &lo, &hi));
            candidate = static_cast<int64_t>(std::clamp(hi, 0.0, 4294967295.0));
            lowest = ClampU32(static_cast<int64_t>(std::clamp(lo, 0.0, 4294967295.0)));
        }
    }

    *maxRate = std::min(caps.maxrate, ClampU32(candidate));
    *minRate = lowest;
    // Both ends are snapped after all limits, so the range names only rates the model runs. A
    // minimum of 0 becomes 50.
    if (rec.CamVer == kVamo81CamVer) {
        SnapRate81(resolution, maxRate);
        SnapRate81(resolution, minRate);
    }
    if (DebOn(0)) {
        Debprintf(" Max=%d", *maxRate);
        Debprintf(" Min=%d", *minRate);
    }
    if (rec.CameraKind == kKindSimulated) Merge(status, qv::kSimulated);
    return LogErr(status, "QvGetFrameRateRange");
}

QVAPI ErrCode QvGetFrameRateRangeEx(uint32_t cn, uint64_t resolution, uint32_t binning, uint32_t shutterOff,
                                    uint32_t* minRate, uint32_t* maxRate) {
    const uint32_t width = Width(resolution), height = Height(resolution);
    if (DebOn(0))
        Debprintf("\nQvGetFrameRateRangeEx(%d, (%d, %d), %d, %d, 0x%p, 0x%p)", cn, width, height, binning, shutterOff,
                  static_cast<void*>(minRate), static_cast<void*>(maxRate));
    // The check precedes the plain query so that a bad number or null pointer is logged under this
    // function's name.
    if (ErrCode e = GuardCN(cn, "QvGetFrameRateRangeEx")) return e;
    if (!minRate || !maxRate) return LogErr(qv::kNullPointer, "QvGetFrameRateRangeEx");
    // A failed plain query still leaves the timing model's range, and the
    // binned or shutter-off range is the camera's own answer: it is asked
    // for all the same, and the plain query's error stays in the status.
    ErrCode status = QvGetFrameRateRange(cn, resolution, minRate, maxRate);
    const CameraRecord& rec = CP[cn];
    // Without binning modes, or on a simulated camera, the plain range is the answer, and binning
    // and shutterOff have no effect.
    if (!IsBinningModeModel(rec.CamVer) || rec.CameraKind == kKindSimulated) return status;
    std::string buffer(kCmdBufferSize, '\0');
    std::snprintf(buffer.data(), kCmdBufferSize, "maxfr {x: %d, y: %d, bin: %d, shoff: %d}", width, height,
                  binning == 1 ? 2 : 1, shutterOff == 1 ? 1 : 0);
    Merge(status, LogErr(WriteCmdGRTimeOut(cn, buffer.data(), AdjustCmdTimeOut(cn, 0)), "QvGetFrameRateRangeEx"));
    buffer[kCmdBufferSize - 1] = '\0';
    if (std::strstr(buffer.c_str(), "Ok!")) {
        // Starting from the plain range keeps each end that the reply does not name.
        double lo = *minRate, hi = *maxRate;
        NumberAfter(buffer.c_str(), "minfr:", &lo);
        NumberAfter(buffer.c_str(), "maxfr:", &hi);
        *minRate = ClampU32(static_cast<int64_t>(std::clamp(lo, 0.0, 4294967295.0)));
        *maxRate = ClampU32(static_cast<int64_t>(std::clamp(hi, 0.0, 4294967295.0)));
        if (DebOn(0)) Debprintf("\nQvGetCameraFrameRateRangeEx Result: Min: %g, Max: %g", lo, hi);
    }
    return status;
}

// ---- Exact frame rates ----

namespace {

// Holds what differs between asking by model and asking by camera number, so that one ExactRate
// serves all four exported functions.
struct ExactRateQuery {
    uint64_t clock;
    uint32_t camVer;
    uint32_t id;              // the CamVer or the CN, for the log
    const char* logName;      // "QvGetExactFrameRate" or "QvGetExactFrameRateCN"
};

// A frame lasts a whole number k of clock ticks, and the exact rate is clock / k. Since k is cut
// down, the result is usually a little above the request: 30000 at 100 MHz gives k = 3333 and
// about 30003.0003.
ErrCode ExactRate(const ExactRateQuery& q, uint32_t sync, double rate, bool integerForm, double* out) {
    if (!out) return LogErr(qv::kNullPointer, q.logName);
    // The negated comparison also catches NaN, which fails every ordered comparison. The output is
    // set to 1.0 even on this error.
    if ((integerForm && rate == 0) || (!integerForm && !(rate >= 1.0))) {
        *out = 1.0;
        return qv::kImproperArg;
    }
    // Kept before any snapping so that the log shows what the caller asked for.
    const uint32_t requested = static_cast<uint32_t>(std::min(rate, 4294967295.0));
    // No resolution is known here, so 480x360 is passed: it is the one size at which requests from
    // 981 up give 1000.
    if (q.camVer == kVamo81CamVer) rate = SnapRate81Value(480, 360, rate);
    const uint64_t clock = q.clock ? q.clock : 1;
    uint64_t k = integerForm ? clock / static_cast<uint64_t>(rate) : static_cast<uint64_t>(std::trunc(clock / rate));
    k = std::max<uint64_t>(k, 1);
    if (sync == 2) {
        // These cameras do not use the clock for this mode: the rate goes up to the next multiple
        // of 100, so 250 gives 300 and 300 stays.
        if (QvfIsEth2Camera(q.camVer)) {
            *out = static_cast<double>((static_cast<uint64_t>(std::trunc(rate)) + 99) / 100 * 100);
            if (DebOn(0))
                Debprintf("\n%s(%d, %d %d, %f) - LockToIrig / eth2 cameras", q.logName, q.id, sync, requested, *out);
            return qv::kOk;
        }
        // The period must divide a hundredth of a second evenly, so k steps down to a divisor of
        // n. At 100 MHz n is 1000000, and k = 3333 falls to 3125, or 32000 frames/s. Requests
        // below 100 frames/s take k = n.
        const uint64_t n = clock / 100;
        if (k > n)
            k = n;
        else
            while (n % k != 0 && k >= 2 && k < n) k--;
        // A clock below 100 makes n, and with it k, equal to 0, which must not reach the division.
        k = std::max<uint64_t>(k, 1);
    }
    *out = static_cast<double>(clock) / static_cast<double>(k);
    if (DebOn(0)) Debprintf("\n%s(%d, %d %d, %f)", q.logName, q.id, sync, requested, *out);
    return qv::kOk;
}

ExactRateQuery ForVer(uint32_t camVer) { return {CameraClockForVer(camVer), camVer, camVer, "QvGetExactFrameRate"}; }
// Indexes CP without a check, so callers run GuardCN first.
ExactRateQuery ForCN(uint32_t cn) { return {CameraClock(cn), CP[cn].CamVer, cn, "QvGetExactFrameRateCN"}; }

}  // namespace

QVAPI ErrCode QvGetExactFrameRate(uint32_t camVer, uint32_t syncMode, uint32_t rate, double* exactRate) {
    return ExactRate(ForVer(camVer), syncMode, rate, true, exactRate);
}

QVAPI ErrCode QvGetExactFrameRateDouble(uint32_t camVer, uint32_t syncMode, double rate, double* exactRate) {
    return ExactRate(ForVer(camVer), syncMode, rate, false, exactRate);
}

QVAPI ErrCode QvGetExactFrameRateCN(uint32_t cn, uint32_t syncMode, uint32_t rate, double* exactRate) {
    if (ErrCode e = GuardCN(cn, "QvGetExactFrameRateCN")) return e;
    return ExactRate(ForCN(cn), syncMode, rate, true, exactRate);
}

QVAPI ErrCode QvGetExactFrameRateCNDouble(uint32_t cn, uint32_t syncMode, double rate, double* exactRate) {
    if (ErrCode e = GuardCN(cn, "QvGetExactFrameRateCNDouble")) return e;
    return ExactRate(ForCN(cn), syncMode, rate, false, exactRate);
}

// ---- Exposure ranges and snapping ----

void SnapExposureToClock(uint32_t cn, uint32_t* exposure) {
    if (!exposure) return;
    const uint64_t clock = CameraClock(cn);
    const uint64_t e = *exposure;
    // From 1000 ns up a step in whole nanoseconds is used: at 100 MHz, 1234 becomes 1230. An
    // exposure shorter than one step is left alone, not cut to 0.
    if (e >= 1000) {
        const uint64_t step = std::max<uint64_t>(1000000000ull / clock, 1);
        if (e >= step) *exposure = static_cast<uint32_t>(e / step * step);
    } else {
        // Short exposures use a step in picoseconds, where rounding to whole nanoseconds would
        // weigh more. At 150 MHz the step is 6667 ps, so 500 ns holds 74 steps, or 493358 ps, and
        // becomes 493.
        const uint64_t stepPs = std::max<uint64_t>(static_cast<uint64_t>(std::trunc(1e12 / clock + 0.5)), 1);
        if (e * 1000 >= stepPs) *exposure = static_cast<uint32_t>(e * 1000 / stepPs * stepPs / 1000);
    }
}

// The first row whose threshold lies below the rate wins, so the table must run from the highest
// threshold down. Rates above no threshold give 50.
double SnapRate81Value(uint32_t width, uint32_t height, double rate) {
    if (width == 480 && height == 360 && rate >= 981) return 1000;
    for (const Snap81Row& row : kSnap81Rows)
        if (rate > row.above) return row.rate;
    return 50;
}

void SnapRate81(uint64_t resolution, uint32_t* rate) {
    if (rate) *rate = static_cast<uint32_t>(SnapRate81Value(Width(resolution), Height(resolution), *rate));
}

namespace {

// The two texts are used as format strings with one integer each, so each must hold exactly one
// %d.
struct ExposureForm {
    const char* entry;     // the entry line's function name
    const char* minText;   // " Min=%d" or " Min = %d"
    const char* maxText;
};

// period: the frame period in ns at the requested rate; model81Min the
// minimum exposure model 81 takes at that rate.
ErrCode ExposureRange(uint32_t cn, int64_t period, int64_t model81Min, const ExposureForm& form, uint32_t* minExp,
                      uint32_t* maxExp) {
    if (ErrCode e = GuardCN(cn, form.entry)) return e;
    if (!minExp || !maxExp) return LogErr(qv::kNullPointer, form.entry);
    const CameraRecord& rec = CP[cn];
    // A streamer reports its own longest exposure, so the period plays no part. A failed or
    // unusable read gives a maximum of 0.
    if (rec.CameraKind == kKindStreamer) {
        *minExp = rec.MinExposure;
        if (DebOn(0)) Debprintf(" Streamer Min Exposure= %d", *minExp);
        float mx = 0;
        if (LogErr(ReadFloat(cn, &mx, "info.max_exposure"), "ReadFloat") < 0) mx = 0;
        *maxExp = std::isfinite(mx) && mx > 0 ? static_cast<uint32_t>(std::min<double>(mx, 4294967295.0)) : 0;
        if (DebOn(0)) Debprintf(" Streamer Max Exposure= %d", *maxExp);
        return qv::kOk;
    }
    const bool eth2 = QvfIsEth2Camera(rec.CamVer);
    // Dead time counts in nanoseconds on eth2 cameras and in clock ticks on the others, so 48 at
    // 100 MHz means 480 ns.
    const int64_t tickNs = eth2 ? 1 : kNsPerSecond / static_cast<int64_t>(CameraClock(cn));
    const int64_t dead = MulSat(rec.Caps.expdead, tickNs);
    // The factory minimum can raise the shortest exposure only on cameras that are not eth2. When
    // the period cannot hold this minimum plus the dead time, the maximum starts from the minimum
    // too.
    int64_t lowest = rec.MinExposure;
    if (!eth2) lowest = std::max<int64_t>(lowest, HardAdjWord(rec, kHaMinExposure));
    *minExp = ClampU32(lowest);
    if (DebOn(0)) Debprintf(form.minText, *minExp);
    *maxExp = period > AddSat(lowest, dead) ? ClampU32(period - dead) : ClampU32(lowest);
    // Snapping goes downward, so the exposure still fits the period. At 30000 frames/s the period
    // is 33333 ns; less 480 it is 32853, and a 10 ns tick makes it 32850.
    SnapExposureToClock(cn, maxExp);
    if (DebOn(0)) Debprintf(form.maxText, *maxExp);
    // Model 81 exposes at least a hundredth of its frame period.
    if (rec.CamVer == kVamo81CamVer) {
        *minExp = ClampU32(model81Min);
        if (DebOn(0)) Debprintf(form.minText, *minExp);
    }
    return rec.CameraKind == kKindSimulated ? qv::kSimulated : qv::kOk;
}

}  // namespace

QVAPI ErrCode QvGetExposureRange(uint32_t cn, uint32_t rate, uint32_t* minExposure, uint32_t* maxExposure) {
    if (DebOn(0))
        Debprintf("\nQvGetExposureRange(%d, %d, 0x%p, 0x%p)", cn, rate, static_cast<void*>(minExposure),
                  static_cast<void*>(maxExposure));
    // A rate of 0 counts as 1, which avoids dividing by zero. At 1000 frames/s the period is
    // 1000000 ns and the model 81 minimum 10000 ns.
    const int64_t period = kNsPerSecond / std::max<uint32_t>(rate, 1);
    return ExposureRange(cn, period, period / 100, {"QvGetExposureRange", " Min=%d", " Max=%d"}, minExposure,
                         maxExposure);
}

QVAPI ErrCode QvGetExposureRangeDouble(uint32_t cn, double rate, uint32_t* minExposure, uint32_t* maxExposure) {
    if (DebOn(0))
        Debprintf("\nQvGetExposureRangeDouble(%d, %3.5f, 0x%p, 0x%p)", cn, rate, static_cast<void*>(minExposure),
                  static_cast<void*>(maxExposure));
    // A zero, negative or unusable rate counts as 1 frame/s.
    if (!(rate > 0) || !std::isfinite(rate)) rate = 1.0;
    // The cap is the largest exposure a 32-bit result can hold, about 4.29 s, and keeps the later
    // cast in range. At 0.1 frames/s the period of 10000000000 ns is cut to 4294967295.
    const double periodD = std::min(std::trunc(1e9 / rate), 4294967295.0);
    // Worked out from the rate and not from the capped period, so slow rates keep their true
    // hundredth: 0.1 frames/s gives 100000000 ns.
    const double min81 = std::min(std::trunc(1e9 / rate / 100), 4294967295.0);
    return ExposureRange(cn, static_cast<int64_t>(periodD), static_cast<int64_t>(min81),
                         {"QvGetExposureRangeDouble", " Min = %d", " Max = %d"}, minExposure, maxExposure);
}
