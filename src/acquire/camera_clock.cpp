/*
 * Reads and sets a camera's real-time clock, keeps its zone setting in step with the host and
 * produces the time stamps of cine 1. The clock calls check the camera number and then branch on
 * CameraKind: host time for simulated cameras, registers for FireWire, named variables or commands
 * for network cameras. Setting a network clock ends in SetIPCameraTimeZone, which reads the clock
 * back through QvGetCameraTime to pick the zone for that date. The trigger time and the image
 * times both start from StoredCineOne, so they fail alike when cine 1 is not recorded. A negative
 * status is an error; other codes travel along with a usable result.
 */
#include "acquire/camera_clock.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "QvInt.h"
#include "acquire/cine_status.h"
#include "core/camera_record.h"
#include "core/model_numbers.h"
#include "core/status_codes.h"
#include "diag/debug_log.h"
#include "params/cine_params.h"
#include "params/cine_wire.h"
#include "platform/format.h"
#include "qvcon/params.h"
#include "qvcon/pool.h"
#include "transport/camera_vars.h"
#include "transport/command_channel.h"
#include "transport/firewire_registers.h"
#include "transport/time_records.h"

namespace {

constexpr uint32_t kFwRegClock = 0x24;         // 8 bytes: the clock as a Time64
constexpr uint32_t kFwRegClockBase = 0xEC;     // base seconds of the clock
constexpr uint32_t kFwRegClockSet = 0x58;      // seconds written to set the clock
constexpr uint32_t kFwClockWrapSeconds = 42949672;
constexpr uint32_t kNoTimeBelow = 86400;       // a clock inside its first day was never set
constexpr uint32_t kSelCineCamVer = 5130;

// The cine's recorded camera version, for the time transfer's request form.
ErrCode CineCamVer(uint32_t cn, int32_t cine, uint32_t* camVer) { return QvCineGet(cn, cine, kSelCineCamVer, camVer); }
// The initializer is here for its side effect: it registers CineCamVer during static
// initialization, and the comma expression then yields true as the stored value.
const bool kCineVerHooked = (SetCineCamVerSource(CineCamVer), true);

// The fractions come first in the aggregate, so 3 sets both low flag bits, which elsewhere means
// neither locked to a time code nor an event.
Time64 HostClock() { return Time64{3, QvfTimeUINT32(nullptr)}; }

bool IsJ4Virtual(uint32_t cn) { return CP[cn].CamVer == kJ4VirtualCamVer; }

// The first unit of a J4 system camera, when it names another record.
bool FirstUnit(uint32_t cn, uint32_t* unit) {
    const uint32_t u = CP[cn].UnitCN[0];
    // Callers recurse into the unit found here, so a record naming itself must be refused or the
    // call would never end.
    if (u >= kMaxCameras || u == cn) return false;
    *unit = u;
    return true;
}

// 108 when the clock follows its time code (unless the status is an error).
void LockedWarning(ErrCode& status) {
    if (status >= 0) status = MergeStatus(status, qv::kCannotSetTime);
}

// For 1000 seconds it writes 999 and then 1000. Both writes are attempted even if the first one
// fails.
ErrCode WriteOlderClock(uint32_t cn, uint32_t seconds, bool asText) {
    ErrCode status = 0;
    // Written twice: the clock takes a value at its next second.
    for (uint32_t v : {seconds - 1, seconds}) {
        if (asText) Merge(status, WriteText(cn, plat::FormatString("%u", v).c_str(), "hw.rtctime.secs"));
        else Merge(status, WriteUint(cn, v, "hw.rtctime.secs"));
    }
    return status;
}

}  // namespace

void LocalImageTimes(Time64 trigger, int64_t firstOffset, uint32_t count, double rate, Time64* out) {
    // QvGetCineTime relies on this when its caller wants only the exposures.
    if (!out) return;
    for (uint32_t k = 0; k < count; ++k) {
        Time64 t = trigger;
        // With firstOffset -100 and rate 1000, image 0 lies 0.1 s before the trigger and image 100
        // on it. An infinite or NaN rate also leaves the trigger time as it is.
        if (rate > 0 && std::isfinite(rate)) QvfAddSecondsToTime64(&t, static_cast<double>(firstOffset + k) / rate);
        // Set after the addition, which may have changed the low bits; the cost is under 1 ns.
        t.fractions |= 3u;
        out[k] = t;
    }
}

// 1000 ns gives 4294.97, rounded to 4295. A full second would be 2^32, one more than the type
// holds, so it saturates.
uint32_t ExposureUnits(uint32_t ns) {
    const double v = std::round(ns * 4294967296.0 / 1e9);
    return v >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
}

void LocalToUtc(Time64* times, uint32_t count) {
    if (!times || count == 0) return;
    // One difference serves the whole array, so images keep their spacing even if the cine spans a
    // daylight-saving change. Adding it as unsigned works for negative values too: -3600 wraps
    // round to one hour less.
    const int32_t d = QvfGetTimeZoneDiffLT(times[0].seconds);
    for (uint32_t k = 0; k < count; ++k) times[k].seconds += static_cast<uint32_t>(d);
}

QVAPI ErrCode QvGetCameraTime(uint32_t CN, Time64* time) {
    if (ErrCode status = CheckCN(CN)) return LogErr(status, "QvGetCameraTime");
    if (!time) return LogErr(qv::kNullPointer, "QvGetCameraTime");
    CameraRecord& r = CP[CN];
    Time64 t{3, 0};
    ErrCode status = 0;
    switch (r.CameraKind) {
        case kKindSimulated: {
            uint32_t unit = 0;
            // The unit's time and status are returned unchanged, so kSimulated is not added for a
            // virtual camera backed by a real unit.
            if (IsJ4Virtual(CN) && FirstUnit(CN, &unit)) return QvGetCameraTime(unit, time);
            t = HostClock();
            status = qv::kSimulated;
            break;
        }
        case kKindFireWire: {
            uint8_t clock[8] = {};
            uint32_t base = 0;
            Merge(status, Read1394(CN, clock, FwRegister(kFwRegClock), sizeof clock));
            Merge(status, ReadRegister(CN, kFwRegClockBase, &base));
            std::memcpy(&t, clock, sizeof t);
            // A reading below its base is taken as a counter that wrapped once, so one period is
            // added. The comparison must come before the zone correction, while both values are
            // still on the register's own scale.
            if (base > kFwWrapBase && t.seconds < base) t.seconds += kFwClockWrapSeconds;
            t.seconds += static_cast<uint32_t>(QvfGetTimeZoneDiffLT(t.seconds));
            break;
        }
        case kKindEthernet:
        case kKindStreamer: {
            if (CameraOfflineForCaller(CN)) {
                t = HostClock();
                status = qv::kSimulated;
                break;
            }
            uint32_t seconds = 0, lock = 0, event = 0;
            Merge(status, ReadUint(CN, &seconds, "irig.sec"));
            Merge(status, ReadIRIGFlags(CN, &lock, &event, nullptr));
            t.seconds = seconds;
            // Bit 0 is cleared by a lock and bit 1 by an event: locked without an event gives 2.
            // No fraction of a second is read here, so the result has whole-second resolution.
            t.fractions = (lock ? 0u : 1u) | (event ? 0u : 2u);
            if (CameraKeepsLocalTime(CN)) t.seconds += static_cast<uint32_t>(QvfGetTimeZoneDiffLT(t.seconds));
            break;
        }
        default: break;
    }
    // The test runs after the zone correction and also drops any fraction and flags: 3600 s comes
    // back as 0 s with both flag bits set. The time is written even when the status is an error.
    if (t.seconds < kNoTimeBelow) t = Time64{3, 0};
    *time = t;
    return status;
}

QVAPI ErrCode QvSetCameraTime(uint32_t CN, uint32_t seconds) {
    if (ErrCode status = CheckCN(CN)) return LogErr(status, "QvSetCameraTime");
    CameraRecord& r = CP[CN];
    ErrCode status = 0;
    switch (r.CameraKind) {
        case kKindSimulated: {
            uint32_t unit = 0;
            if (IsJ4Virtual(CN) && FirstUnit(CN, &unit)) return QvSetCameraTime(unit, seconds);
            return qv::kSimulated;
        }
        case kKindFireWire: {
            uint8_t clock[8] = {};
            Merge(status, Read1394(CN, clock, FwRegister(kFwRegClock), sizeof clock));
            Time64 t{};
            std::memcpy(&t, clock, sizeof t);
            // The status is tested first because a failed read can leave the zeroed buffer, whose
            // clear bit 0 would look like a lock.
            if (status >= 0 && (t.fractions & 1u) == 0) LockedWarning(status);
            // Written in any case: the clock runs on once the lock is gone.
            Merge(status, WriteRegister(CN, kFwRegClockSet, seconds - static_cast<uint32_t>(TimeZoneDiff)));
            return status;
        }
        case kKindEthernet:
        case kKindStreamer: break;
        default: return qv::kImproperArg;
    }
    // Undoes the addition made in QvGetCameraTime. The parameter itself changes, so the J4 units
    // below receive the shifted value as well.
    if (CameraKeepsLocalTime(CN)) seconds -= static_cast<uint32_t>(QvfGetTimeZoneDiffLT(seconds));
    uint32_t lock = 0;
    Merge(status, ReadIRIGFlags(CN, &lock, nullptr, nullptr));
    if (lock) LockedWarning(status);
    if (QvfIsQv16Camera(r.CamVer))
        Merge(status, WriteCommand(CN, plat::FormatString("setrtc %u", seconds).c_str()));
    else
        Merge(status, WriteOlderClock(CN, seconds, false));
    if (QvfIsJ4Device(CN)) {
        const CameraRecord& source = CP[r.SourceCN < kMaxCameras ? r.SourceCN : CN];
        // MemExtCnt is capped at the size of UnitCN so that the loop stays inside the array. The
        // camera itself was set above and is skipped in the loop.
        const uint32_t units = std::min<uint32_t>(source.MemExtCnt, sizeof source.UnitCN / sizeof source.UnitCN[0]);
        for (uint32_t i = 0; i < units; ++i) {
            const uint32_t u = source.UnitCN[i];
            if (u == CN || u >= kMaxCameras) continue;
            uint32_t unitLock = 0;
            Merge(status, ReadIRIGFlags(u, &unitLock, nullptr, nullptr));
            if (unitLock) LockedWarning(status);
            Merge(status, WriteOlderClock(u, seconds, true));
        }
    }
    // Comes last because the zone is chosen for the date the camera's clock now shows.
    Merge(status, SetIPCameraTimeZone(CN));
    return status;
}

ErrCode SetIPCameraTimeZone(uint32_t cn) {
    if (cn >= kMaxCameras) return qv::kBadCameraNumber;
    if (!IsNetworkKind(CP[cn].CameraKind) || CameraKeepsLocalTime(cn)) return qv::kOk;
    Time64 clock{};
    ErrCode status = QvGetCameraTime(cn, &clock);
    if (status < 0) return status;
    // Taken at the camera's time, not the host's present, so that summer or winter time matches
    // the date on the camera.
    const int32_t zone = QvfGetTimeZoneDiffUT(clock.seconds);
    const char* name = QvfIsQv16Camera(CP[cn].CamVer) ? "cam.timezone" : "hw.rtctime.tz";
    int32_t held = 0;
    const ErrCode read = ReadInt(cn, &held, name);
    Merge(status, read);
    // Without knowing the held zone nothing is written; otherwise a write happens only when the
    // value differs.
    if (read < 0) return status;
    if (held != zone) Merge(status, WriteText(cn, plat::FormatString("%d", zone).c_str(), name));
    return status;
}

namespace {

// Cine 1's parameters once it is known to be stored; -232 when it is not.
ErrCode StoredCineOne(uint32_t cn, AcquiParams* ap) {
    ErrCode status = 0;
    const std::vector<CineStatus> states = ReadAllCineStates(cn, &status);
    if (status < 0) return status;
    // The list is indexed by cine number, so cine 1 needs at least two entries.
    if (states.size() < 2 || !states[1].Stored) return qv::kCineNotRecorded;
    std::memset(ap, 0, sizeof *ap);
    Merge(status, cvQvGetCineParams(cn, 1, ap, nullptr));
    return status;
}

}  // namespace

QVAPI ErrCode QvGetTriggerTime(uint32_t CN, Time64* time) {
    if (ErrCode status = CheckCN(CN)) return LogErr(status, "QvGetTriggerTime");
    if (!time) return LogErr(qv::kNullPointer, "QvGetTriggerTime");
    AcquiParams ap;
    const ErrCode status = StoredCineOne(CN, &ap);
    if (status < 0) return LogErr(status, "QvGetTriggerTime");
    *time = ap.TrigTime;
    return status;
}

QVAPI ErrCode QvGetCineTime(uint32_t CN, Time64* times, uint32_t* exposures) {
    if (ErrCode status = CheckCN(CN)) return LogErr(status, "QvGetCineTime");
    if (!times && !exposures) return LogErr(qv::kNullPointer, "QvGetCineTime");
    AcquiParams ap;
    ErrCode status = StoredCineOne(CN, &ap);
    if (status < 0) return LogErr(status, "QvGetCineTime");
    // The image count the parameters report is what callers size their arrays by.
    const uint32_t n = ap.ImCount;
    const ImageRange range{ap.FirstIm, n};
    switch (CP[CN].CameraKind) {
        case kKindSimulated:
            // With 1000 images and 200 post-trigger frames the first offset is -800, so image 800
            // falls on the trigger and the last is at 199. The 64-bit casts keep the difference
            // signed.
            LocalImageTimes(ap.TrigTime, int64_t{ap.PTFrames} - int64_t{n}, n, ap.FrameRateExact, times);
            if (exposures)
                for (uint32_t k = 0; k < n; ++k) exposures[k] = ExposureUnits(ap.Exposure);
            Merge(status, qv::kSimulated);
            break;
        case kKindFireWire:
            Merge(status, GetFWTime(CN, &ap, &range, times, exposures));
            // Skipped after an error, when the array may not have been filled; a null array is
            // accepted by LocalToUtc.
            if (status >= 0) LocalToUtc(times, n);
            break;
        case kKindEthernet:
        case kKindStreamer: {
            int32_t cine = 1;
            Merge(status, GetIpTimeOnce(CN, &cine, &range, times, exposures, nullptr));
            if (status >= 0 && CameraKeepsLocalTime(CN)) LocalToUtc(times, n);
            break;
        }
        default: return qv::kImproperArg;
    }
    return status;
}
