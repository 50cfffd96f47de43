// Sensor modes (selector 1088): reading the camera's mode, with the refresh
// of the record's caches when the camera changed it behind the library, and
// changing it, which on most models restarts the camera: the change waits
// for the camera to come back before the caches are rebuilt.
#include <algorithm>
#include <cstring>

#include "params/sensor_mode.h"

#include "QvFile.h"
#include "diag/debug_log.h"
#include "params/aux_ports.h"
#include "params/models.h"
#include "params/selector_tables.h"
#include "params/selectors.h"
#include "platform/clock.h"
#include "platform/format.h"
#include "core/camera_record.h"
#include "core/block_layout.h"
#include "core/record_blocks.h"
#include "transport/camera_vars.h"
#include "transport/command_channel.h"
#include "transport/streamer_bridge.h"
#include "core/camera_hooks.h"
#include "qvcon/acquire.h"
#include "params/eth_selectors_write.h"


namespace {

// Reads and switches a camera's sensor mode along one of three paths picked by model: binning,
// streamer or restart. Both entry points index the camera record CP[cn], whose SensorMode can be
// held in another form than the number the camera reports. A read rebuilds the cached data when
// the two disagree. A change sends its commands, waits through the replaceable Clock and then runs
// RefreshAfterModeChange, so the caches are rebuilt only after the camera has been given time to
// settle.
constexpr uint32_t kSelSensorModes = 8223;
constexpr uint32_t kSelTonePreset = 1090;
constexpr uint32_t kCineInfoRefresh = 1060;
constexpr uint32_t kBrightFieldMode = 29;     // the streamer cameras' record form of mode 2
constexpr uint32_t kModeTimes = 16;

// The waits of a mode change, in the camera's own pace.
constexpr uint32_t kBinPauseMs = 500;
constexpr uint32_t kStreamerPauseMs = 1000;
constexpr uint32_t kPollMs = 1000;
constexpr uint64_t kRestartSeconds = 35;      // a camera restarts within this
constexpr uint32_t kExtraPolls = 20;
constexpr uint32_t kRebootPolls = 120;        // cameras that reboot their sensor board
constexpr uint32_t kLiveCinePauseMs = 1000;
constexpr uint32_t kIloadReplySize = 1000;

void RealPause(uint32_t ms) { plat::Sleep(ms); }
uint64_t RealSeconds() { return plat::GetTickCount64() / 1000; }

// Shared by every camera. Each wait and elapsed time in this file goes through it, so a
// replacement stays in force until the next set or reset.
SensorModeClock Clock{RealPause, RealSeconds};

// The record form of a mode the camera reports.
uint32_t RecordForm(uint32_t camVer, uint32_t m) {
    // Mode 1 becomes 16 in both scaled forms, but mode 2 becomes 32 here and 29 on the streamer
    // models.
    if (IsModeTimes16Model(camVer)) return m * kModeTimes;
    if (IsStreamerModeModel(camVer)) return m == 2 ? kBrightFieldMode : m * kModeTimes;
    return m;
}

// The camera changed its mode (or the library changed it): rebuild what the
// record caches about the camera. Only the identity and cine-parameter
// statuses count.
ErrCode RefreshAfterModeRead(uint32_t cn) {
    ErrCode status = 0;
    const ErrCode ids = UpperCameraHooks().fillCacheIds(cn);
    if (ids) LogErr(ids, "InitCamera");
    Merge(status, ids);
    CameraRecord& r = CP[cn];
    r.PartitionCnt = CineCountForCaller(cn);
    uint32_t count = 0;
    QvGetPartitions(cn, &count, nullptr);
    Merge(status, UpperCameraHooks().fillCineParamsCaches(cn));
    // Without a live cine there is no handle to refresh. With one, it is rebuilt before the
    // refresh is set on it, and neither result reaches the returned status.
    if (r.hLiveCine) {
        UpperCameraHooks().buildLiveCine(cn);
        const uint32_t zero = 0;
        QvSetCineInfo(r.hLiveCine, kCineInfoRefresh, &zero);
    }
    return status;
}

ErrCode RefreshAfterModeChange(uint32_t cn) {
    ErrCode status = UpperCameraHooks().initCamera(cn, 1);
    CameraRecord& r = CP[cn];
    // Runs after initCamera, so the setup block gets the CfaCode the record holds at that point.
    SetAt<uint32_t>(SelSetup(cn), kSetupCfa, r.CfaCode);
    Merge(status, UpperCameraHooks().fillCineParamsCaches(cn));
    if (r.hLiveCine) {
        UpperCameraHooks().buildLiveCine(cn);
        // Unlike the refresh after a read, this one leaves a second between rebuilding the live
        // cine and refreshing it.
        SensorModePause(kLiveCinePauseMs);
        const uint32_t zero = 0;
        QvSetCineInfo(r.hLiveCine, kCineInfoRefresh, &zero);
    }
    return status;
}

// The default-cine settings of a binning model in a mode.
const char* BinningDefaults(uint32_t camVer, bool binned) {
    switch (camVer) {
        case 12001:
        case 12002:
            return binned ? "set *:{defc:{res: 640 x 480, rate:100.0, ptframes : 10, exp:9000000, shoff : 0, edrexp : 0}}"
                          : "set *:{defc:{res: 1280 x 960, rate:100.0, ptframes : 10, exp:9000000, shoff : 0, edrexp : 0}}";
        case 13001:
            return binned
                       ? "set *:{defc:{res: 1024 x 976, rate:100.0, ptframes : 10, exp:9000000, shoff : 0, edrexp : 0}}"
                       : "set *:{defc:{res: 2048 x 1952, rate:100.0, ptframes : 10, exp:9000000, shoff : 0, edrexp : 0}}";
        default:
            // The binned size is not always half the full one: 1280 x 800 goes to 640 x 384, not
            // 400, while the other two pairs halve exactly.
            return binned ? "set *:{defc:{res: 640 x 384, rate:100.0, ptframes : 10, exp:9000000, shoff : 0, edrexp : 0}}"
                          : "set *:{defc:{res: 1280 x 800, rate:100.0, ptframes : 10, exp:9000000, shoff : 0, edrexp : 0}}";
    }
}

ErrCode ChangeBinningMode(uint32_t cn, uint32_t v) {
    CameraRecord& r = CP[cn];
    if (DebOn(16)) Debprintf("\nSensor Mode Change(defc.bin): %d", static_cast<int>(v));
    if (v >= 2) return qv::kInvalidSensorMode;
    // The caller counts from 0 and the camera from 1. For v = 1 the camera gets 2 and the record
    // (1 + 1) & 2 = 2; for v = 0 the camera gets 1 and the record 0.
    ErrCode status = WriteInt(cn, static_cast<int32_t>(v + 1), "defc.bin");
    r.SensorMode = (v + 1) & 2;
    SensorModePause(kBinPauseMs);
    Merge(status, WriteCommand(cn, "partition 1"));
    SensorModePause(kBinPauseMs);
    const ErrCode last = WriteCommand(cn, BinningDefaults(r.CamVer, r.SensorMode == 2));
    Merge(status, last);
    // Only the default-cine command decides whether the refresh runs; the codes of the two earlier
    // commands are merged into the status but do not stop it.
    if (last == 0) Merge(status, RefreshAfterModeChange(cn));
    return status;
}

ErrCode ChangeStreamerMode(uint32_t cn, uint32_t v) {
    CameraRecord& r = CP[cn];
    if (DebOn(16)) Debprintf("\nSensor Mode Change: %d", static_cast<int>(v));
    r.SensorMode = v;
    ErrCode status = WriteInt(cn, static_cast<int32_t>(v), "cam.mode");
    SensorModePause(kStreamerPauseMs);
    // The record form must be in place before PrepareNewStreamerCamera below, which picks the
    // calibration reading mode from SensorMode: on some models 29 selects 5 and 16 selects 3,
    // while a raw 2 or 1 would fall back to 1.
    r.SensorMode = v == 2 ? kBrightFieldMode : v * kModeTimes;
    // The camera's default tone curve for the new mode.
    uint32_t preset = r.EiPresets[0].value;
    QvSet(cn, kSelTonePreset, &preset);
    if (HaveStreamerCalSettings(r.Serial) != 0) {
        if (DebOn(16)) Debprintf("\nSensor Mode Change: calibration file missing for camera %u", r.Serial);
        // May ask the user and then block while the maps are read. Its result is ignored, so a
        // declined or failed reading does not stop the mode change.
        PrepareNewStreamerCamera(cn);
    }
    Merge(status, RefreshAfterModeChange(cn));
    return status;
}

// Cameras that restart on a mode change ("iload"), then answer again.
ErrCode ChangeRestartingMode(uint32_t cn, uint32_t v) {
    CameraRecord& r = CP[cn];
    char modes[QV_SEL_TEXT_SIZE] = "";
    ErrCode status = ReadString(cn, modes, sizeof modes, "info.modes");
    // Nothing is sent for a mode the camera does not list. A negative read code is returned as it
    // is; a positive one gives kInvalidSensorMode with no refresh; after a clean read the caches
    // are still refreshed, and a negative refresh code replaces kInvalidSensorMode.
    if (IsModeAvailable(v, modes) != 1) {
        if (status < 0) return status;
        const bool readOk = status == 0;
        status = qv::kInvalidSensorMode;
        if (readOk) {
            const ErrCode refresh = RefreshAfterModeChange(cn);
            if (refresh < 0) status = refresh;
        }
        return status;
    }

    const uint64_t t0 = SensorModeSeconds();
    char command[64];
    plat::Format(command, sizeof command, "iload {ref: 1, mode: %d}\r\n", static_cast<int>(v));
    char reply[kIloadReplySize] = "";
    Merge(status, WriteLongCmd(cn, command, reply, sizeof reply));
    // Kept as the raw number for now, because the polling loop compares it with what cam.mode
    // returns.
    r.SensorMode = v;
    const uint64_t t1 = SensorModeSeconds();
    const uint64_t e = t1 - t0;
    if (DebOn(16))
        Debprintf("\nSensor Mode Change: %d, Elapsed Time: %d Seconds", static_cast<int>(v), static_cast<int>(e));

    // Wait for the camera to come back in the new mode.
    const uint64_t polls = (e < kRestartSeconds ? kRestartSeconds - e : 0) + kExtraPolls;
    ErrCode last = 0;
    uint32_t m = 0;
    for (uint64_t i = 0; i < polls; ++i) {
        SensorModePause(kPollMs);
        m = 0;
        last = ReadUint(cn, &m, "cam.mode");
        if (last) Merge(status, last);
        // An answer alone is not enough, since the camera may still report the old mode. If the
        // polls run out, last holds the code of the final one, and the steps below depend on it.
        if (last == 0 && r.SensorMode == m) break;
    }
    if (DebOn(16)) {
        if (last != 0)
            Debprintf("\nSensor Mode Change: Lost Camera Communication");
        else if (m != r.SensorMode)
            Debprintf("\nSensor Mode Change: Error Sensor did not change mode, Current mode: %d", static_cast<int>(m));
        else
            Debprintf("\nSensor Mode Change:  %d Seconds elapsed time, before regaining camera communication",
                      static_cast<int>(SensorModeSeconds() - t1));
    }

    if (IsModeTimes16Model(r.CamVer)) {
        // Converted only after the loop, and even when the camera did not answer, so the record
        // does not stay in raw form.
        r.SensorMode *= kModeTimes;
        if (last == 0) Merge(status, RefreshAfterModeChange(cn));
        return status;
    }
    if (last != 0) {
        // The sensor board reboots: give it the time it takes.
        if (DebOn(16)) Debprintf("\nPellix Sensor Mode Change: Lost Communication, Reboot Timeout Wait");
        // Up to two more minutes, ending at the first successful read whatever mode it reports.
        for (uint32_t i = 0; i < kRebootPolls; ++i) {
            SensorModePause(kPollMs);
            if (ReadUint(cn, &m, "cam.mode") == 0) {
                if (DebOn(16)) Debprintf("\nPellix Sensor Mode Change:  Reboot Time %d Seconds", kRebootPolls);
                break;
            }
        }
    }
    SensorModePause(kPollMs);
    // This final read decides the outcome: success refreshes the caches and returns the merged
    // status, failure returns kCmdEmpty in place of the codes gathered so far.
    if (ReadUint(cn, &m, "cam.mode") == 0) {
        Merge(status, RefreshAfterModeChange(cn));
        return status;
    }
    if (DebOn(16)) Debprintf("\nPellix Sensor Mode Change: Lost Communication, No Response From Camera");
    return qv::kCmdEmpty;
}

}  // namespace

void SetSensorModeClock(const SensorModeClock& clock) {
    Clock.pause = clock.pause ? clock.pause : RealPause;
    Clock.seconds = clock.seconds ? clock.seconds : RealSeconds;
}

void ResetSensorModeClock() { Clock = SensorModeClock{RealPause, RealSeconds}; }

void SensorModePause(uint32_t ms) { Clock.pause(ms); }
uint64_t SensorModeSeconds() { return Clock.seconds(); }

ErrCode ReadSensorMode(uint32_t cn, uint32_t* value) {
    if (!value) return qv::kNullPointer;
    if (cn >= kMaxCameras) return qv::kBadCameraNumber;
    CameraRecord& r = CP[cn];
    // A camera without this capability is not asked for its mode; it reads as mode 0 with success.
    if (CapabilityValue(cn, kSelSensorModes) != 1) {
        r.SensorMode = 0;
        *value = 0;
        return 0;
    }
    if (IsBinningModeModel(r.CamVer)) {
        int32_t b = 0;
        const ErrCode st = ReadInt(cn, &b, "defc.bin");
        if (st == 0) {
            *value = static_cast<uint32_t>(b - 1);
            // Mirrors ChangeBinningMode: a camera value of 2 is given to the caller as 1 and kept
            // in the record as 2.
            r.SensorMode = static_cast<uint32_t>(b) & 2;
        }
        return st;
    }
    uint32_t m = 0;
    ErrCode status = ReadUint(cn, &m, "cam.mode");
    if (status) return status;
    *value = m;
    // The caller gets the raw number, but the comparison needs the record form; otherwise a camera
    // in mode 1 with 16 on record would trigger a full refresh on every read.
    if (r.SensorMode != RecordForm(r.CamVer, m)) Merge(status, RefreshAfterModeRead(cn));
    return status;
}

ErrCode ChangeSensorMode(uint32_t cn, uint32_t mode) {
    if (cn >= kMaxCameras) return qv::kBadCameraNumber;
    const uint32_t camVer = CP[cn].CamVer;
    // Tests the models in the same order as the read path, binning first; models in neither group
    // take the restarting path, which can block for minutes.
    if (IsBinningModeModel(camVer)) return ChangeBinningMode(cn, mode);
    if (IsStreamerModeModel(camVer)) return ChangeStreamerMode(cn, mode);
    return ChangeRestartingMode(cn, mode);
}

// The selector number is ignored, and pVal must point to a readable 32-bit mode, as it is
// dereferenced without a check.
ErrCode IpSetSensorMode(uint32_t cn, uint32_t, void* pVal) { return ChangeSensorMode(cn, *static_cast<uint32_t*>(pVal)); }
