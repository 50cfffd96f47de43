// Recording into camera memory: arming (the three record calls), the
// software trigger, counting stored cines and the FireWire stream switch.
// A J4 system is armed through its source camera: "rtorec {cine: 0}" before
// any unit is touched, "rtorec {cine: ...}" once every unit records.
#include "acquire/recording.h"

#include "params/mem_depth.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "acquire/cine_records.h"
#include "acquire/cine_status.h"
#include "core/block_layout.h"
#include "acquire/nvm.h"
#include "acquire/partitions.h"
#include "acquire/video_playback.h"
#include "core/camera_record.h"
#include "core/sibling_services.h"
#include "core/status_codes.h"
#include "diag/debug_log.h"
#include "params/cine_wire.h"
#include "params/models.h"
#include "platform/format.h"
#include "qvcon/pool.h"
#include "transport/command_channel.h"
#include "transport/firewire_registers.h"

namespace {

constexpr uint32_t kStreamBusyReads = 21;      // busy-register reads before the stream switches anyway
constexpr uint32_t kStreamToBusSettleMs = 500;

// The source camera of a J4 device is told to arm the system before its
// units are; a camera outside a J4 system is its own master.
uint32_t ArmMaster(uint32_t cn, ErrCode& status) {
    if (!QvfIsJ4Device(cn)) return cn;
    const uint32_t master = MasterOf(cn);
    if (CP[master].CameraKind == kKindEthernet) Merge(status, WriteCommand(master, "rtorec {cine: 0}"));
    return master;
}

void ReleaseMaster(uint32_t master, const char* command, ErrCode& status) {
    if (CP[master].CameraKind == kKindEthernet) Merge(status, WriteCommand(master, command));
}

// A camera of one partition records cine 1 with the preview settings.
void PreviewToCine1(uint32_t cn, ErrCode& status) {
    AcquiParams* preview = CineBlock(cn, 0);
    AcquiParams* first = CineBlock(cn, 1);
    if (!preview || !first) return;
    *first = *preview;
    Merge(status, WriteParams(cn, 1, first));
}

// Cines 1 to last, as far as the camera's caller sees cines.
void DeleteCines(uint32_t cn, uint32_t last, ErrCode& status) {
    last = std::min(last, CineCountForCaller(cn) - 1);
    for (uint32_t c = 1; c <= last; ++c) Merge(status, QvDeleteCine(cn, static_cast<int32_t>(c)));
}

ErrCode SimResult(ErrCode status) { return status < 0 ? status : qv::kSimulated; }

// The lowest cine from 1 to the partition count without a recording, 0 when
// every partition holds one.
uint32_t LowestFreeCine(uint32_t cn) {
    for (uint32_t c = 1; c <= PartitionsInView(cn); ++c)
        if (!CineRecorded(cn, c)) return c;
    return 0;
}

// ---- QvRecordCine ----

ErrCode FwRecord(uint32_t cn) { return WriteRegister(cn, kFwRegRecord, 1); }

ErrCode NetRecord(uint32_t cn) {
    ErrCode status = 0;
    const uint32_t master = ArmMaster(cn, status);
    const uint32_t partitions = PartitionsInView(cn);
    DeleteCines(cn, partitions, status);
    Merge(status, WriteCommand(cn, "rec {cine: 1}"));
    if (partitions == 1 && !QvfIsQv16Camera(CP[cn].CamVer)) PreviewToCine1(cn, status);
    if (!QvfIsJ4Device(cn)) return status;
    const UnitList units = OtherUnits(master, cn);
    for (uint32_t i = 0; i < units.count; ++i) {
        const uint32_t u = units.cn[i];
        DeleteCines(u, partitions, status);
        Merge(status, WriteCommand(u, "rec {cine: 1}"));
        if (CP[u].PartitionCnt == 1) PreviewToCine1(u, status);
    }
    ReleaseMaster(master, "rtorec {cine: 1}", status);
    return status;
}

ErrCode SimRecord(uint32_t cn) {
    uint32_t unit = 0;
    if (IsJ4Virtual(cn) && FirstUnit(cn, &unit)) return QvRecordCine(unit);
    ErrCode status = 0;
    const uint32_t partitions = PartitionsInView(cn);
    DeleteCines(cn, partitions, status);
    // A unit's deletion arms the deleted cine on the other units: every unit
    // is armed at cine 1 only once all of them are deleted.
    const UnitList units = IsJ4Unit(cn) ? OtherUnits(MasterOf(cn), cn) : UnitList{};
    for (uint32_t i = 0; i < units.count; ++i) DeleteCines(units.cn[i], partitions, status);
    CP[cn].ActiveCineSim = 1;
    for (uint32_t i = 0; i < units.count; ++i) CP[units.cn[i]].ActiveCineSim = 1;
    LogSimCines("QvRecordCine", cn);
    return SimResult(status);
}

// ---- QvRecordCineNoDel ----

ErrCode NetRecordNoDel(uint32_t cn) {
    ErrCode status = 0;
    const std::vector<CineStatus> states = ReadAllCineStates(cn, &status);
    // The camera is recording already: arming again would end it.
    if (FirstActiveCine(cn, states.data()) != 0) return status;
    const uint32_t master = ArmMaster(cn, status);
    Merge(status, WriteCommand(cn, "rec"));
    if (CP[cn].PartitionCnt == 1) PreviewToCine1(cn, status);
    if (!QvfIsJ4Device(cn)) return status;
    const UnitList units = OtherUnits(master, cn);
    for (uint32_t i = 0; i < units.count; ++i) {
        Merge(status, WriteCommand(units.cn[i], "rec"));
        if (CP[units.cn[i]].PartitionCnt == 1) PreviewToCine1(units.cn[i], status);
    }
    ReleaseMaster(master, "rtorec {cine: 1}", status);
    return status;
}

// The next partition without a recording, from the armed one on and
// wrapping from the last to 1; the preview cine 0 is never armed. Older
// generations start the search at cine 1.
ErrCode SimRecordNoDel(uint32_t cn) {
    uint32_t unit = 0;
    if (IsJ4Virtual(cn) && FirstUnit(cn, &unit)) return QvRecordCine(unit);
    CameraRecord& r = CP[cn];
    if (!QvfIsQv16Camera(r.CamVer)) r.ActiveCineSim = 0;
    const uint32_t n = PartitionsInView(cn);
    if (n != 0) {
        const uint32_t start = r.ActiveCineSim >= 1 && r.ActiveCineSim <= n ? r.ActiveCineSim : 1;
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t candidate = (start - 1 + i) % n + 1;
            if (!CineRecorded(cn, candidate)) {
                r.ActiveCineSim = candidate;
                break;
            }
        }
    }
    LogSimCines("QvRecordCineNoDel", cn);
    if (IsJ4Unit(cn)) {
        const UnitList units = OtherUnits(MasterOf(cn), cn);
        for (uint32_t i = 0; i < units.count; ++i) CP[units.cn[i]].ActiveCineSim = 1;
    }
    return qv::kSimulated;
}

// ---- QvRecordSpecificCine ----

// The camera records into its one cine whatever the number; cine 1 is read
// back.
ErrCode FwRecordSpecific(uint32_t cn, int32_t) {
    ErrCode status = WriteRegister(cn, kFwRegRecord, 1);
    if (AcquiParams* first = CineBlock(cn, 1)) {
        // Read into a copy: the read may take the record's own block as its source.
        auto read = std::make_unique<AcquiParams>(*first);
        const ErrCode st = ReadParams(cn, 1, read.get());
        if (st >= 0) *first = *read;
        Merge(status, st);
    }
    return status;
}

ErrCode NetRecordSpecific(uint32_t cn, int32_t cine) {
    ErrCode status = 0;
    const uint32_t master = ArmMaster(cn, status);
    Merge(status, QvDeleteCine(cn, cine));
    const std::string record = plat::FormatString("rec {cine: %d}", cine);
    Merge(status, WriteCommand(cn, record.c_str()));
    if (CP[cn].PartitionCnt == 1 && cine == 1) PreviewToCine1(cn, status);
    if (!QvfIsJ4Device(cn)) return status;
    const UnitList units = OtherUnits(master, cn);
    for (uint32_t i = 0; i < units.count; ++i) {
        Merge(status, WriteCommand(units.cn[i], record.c_str()));
        if (CP[units.cn[i]].PartitionCnt == 1) PreviewToCine1(units.cn[i], status);
    }
    ReleaseMaster(master, plat::FormatString("rtorec {cine: %d}", cine).c_str(), status);
    return status;
}

ErrCode SimRecordSpecific(uint32_t cn, int32_t cine) {
    uint32_t unit = 0;
    if (IsJ4Virtual(cn) && FirstUnit(cn, &unit)) return QvRecordSpecificCine(unit, cine);
    ErrCode status = QvDeleteCine(cn, cine);
    // A negative cine names the preview's entry, as QvDeleteCine takes it.
    const uint32_t armed = cine < 0 ? 0 : static_cast<uint32_t>(cine);
    CP[cn].ActiveCineSim = armed;
    LogSimCines("QvRecordSpecificCine", cn);
    if (IsJ4Unit(cn)) {
        const UnitList units = OtherUnits(MasterOf(cn), cn);
        for (uint32_t i = 0; i < units.count; ++i) {
            Merge(status, QvDeleteCine(units.cn[i], cine));
            CP[units.cn[i]].ActiveCineSim = armed;
        }
    }
    return SimResult(status);
}

// ---- QvSendSoftwareTrigger ----

ErrCode FwTrigger(uint32_t cn, Time64) { return WriteRegister(cn, kFwRegTrigger, 1); }

// The stamp goes to the cine the camera last reported armed.
ErrCode NetTrigger(uint32_t cn, Time64 stamp) {
    ErrCode status = WriteCommand(cn, "trig");
    if (QvfIsJ4Device(cn)) {
        const uint32_t master = MasterOf(cn);
        const UnitList units = OtherUnits(master, cn);
        for (uint32_t i = 0; i < units.count; ++i) Merge(status, WriteCommand(units.cn[i], "trig"));
        ReleaseMaster(master, "rtotrig", status);
    }
    std::vector<CineStatus> cached(CineCountForCaller(cn));
    std::memcpy(cached.data(), CP[cn].CineStatusCache, sizeof(CineStatus) * cached.size());
    if (const uint32_t armed = FirstActiveCine(cn, cached.data())) StampTrigger(cn, armed, stamp);
    return status;
}

// The armed partition becomes recorded, its images the simulated playback
// range, and the next free partition is armed.
ErrCode SimTrigger(uint32_t cn, Time64 stamp) {
    uint32_t unit = 0;
    if (IsJ4Virtual(cn) && FirstUnit(cn, &unit)) return QvSendSoftwareTrigger(unit);
    CameraRecord& r = CP[cn];
    const uint32_t a = r.ActiveCineSim;
    const AcquiParams* block = CineBlock(cn, a);
    if (a == 0 || !block) return 0;
    StampTrigger(cn, a, stamp);
    SetCineRecorded(cn, a, 1);

    const int32_t first = GetAt<int32_t>(block, kApFirstIm);
    const uint32_t count = GetAt<uint32_t>(block, kApImCount);
    const int64_t last = std::clamp<int64_t>(int64_t{first} + count - 1, INT32_MIN, INT32_MAX);
    uint32_t* play = r.SimPlayState;
    play[kPlayRangeFirst] = static_cast<uint32_t>(first);
    play[kPlayRangeLast] = static_cast<uint32_t>(static_cast<int32_t>(last));
    play[kPlayStep] = 1;
    play[kPlayFirst] = static_cast<uint32_t>(first);
    play[kPlayCount] = count;
    play[kPlayCurrent] = static_cast<uint32_t>(first);

    r.ActiveCineSim = 0;
    const uint32_t n = PartitionsInView(cn);
    if (QvfIsQv16Camera(r.CamVer)) {
        // The search starts after the triggered cine and wraps to 1.
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t c = (a + i) % n;
            if (!CineRecorded(cn, c + 1)) {
                r.ActiveCineSim = c + 1;
                break;
            }
        }
    } else {
        r.ActiveCineSim = LowestFreeCine(cn);
    }
    LogSimCines("QvSendSoftwareTrigger", cn);

    if (IsJ4Unit(cn)) {
        const uint32_t master = MasterOf(cn);
        const UnitList units = OtherUnits(master, cn);
        for (uint32_t i = 0; i < units.count; ++i) {
            const uint32_t u = units.cn[i];
            if (const uint32_t armed = CP[u].ActiveCineSim) {
                StampTrigger(u, armed, stamp);
                SetCineRecorded(u, armed, 1);
            }
            CP[u].ActiveCineSim = LowestFreeCine(u);
        }
        // The preview cine 0 of the system camera never becomes recorded.
        uint32_t v = 0;
        if (VirtualOf(master, &v) && CP[v].ActiveCineSim != 0) {
            StampTrigger(v, CP[v].ActiveCineSim, stamp);
            SetCineRecorded(v, CP[v].ActiveCineSim, 1);
        }
    }
    return qv::kSimulated;
}

// ---- the FireWire stream ----

ErrCode FwStreamToVideo(uint32_t cn) {
    ErrCode status = 0;
    for (uint32_t i = 0; i < kStreamBusyReads; ++i) {
        uint32_t busy = 1;
        const ErrCode read = ReadRegister(cn, kFwRegBusy, &busy);
        Merge(status, read);
        if (read == 0 && busy == 0) break;
    }
    Merge(status, WriteRegister(cn, kFwRegStreamSelect, 1));
    return status;
}

ErrCode FwStreamToBus(uint32_t cn) {
    const ErrCode status = WriteRegister(cn, kFwRegStreamSelect, 0);
    FwPause(kStreamToBusSettleMs);
    return status;
}

ErrCode SimStream(uint32_t) { return qv::kSimulated; }
ErrCode NoStream(uint32_t) { return 0; }

ErrCode NoRecord(uint32_t) { return 0; }
ErrCode NoRecordSpecific(uint32_t, int32_t) { return 0; }
ErrCode NoTrigger(uint32_t, Time64) { return 0; }

struct RecordingOps {
    ErrCode (*record)(uint32_t cn);
    ErrCode (*recordNoDel)(uint32_t cn);
    ErrCode (*recordSpecific)(uint32_t cn, int32_t cine);
    ErrCode (*trigger)(uint32_t cn, Time64 stamp);
    ErrCode (*streamToVideo)(uint32_t cn);
    ErrCode (*streamToBus)(uint32_t cn);
};

constexpr RecordingOps kRecordingOps[4] = {
    // simulated
    {SimRecord, SimRecordNoDel, SimRecordSpecific, SimTrigger, SimStream, SimStream},
    // FireWire
    {FwRecord, FwRecord, FwRecordSpecific, FwTrigger, FwStreamToVideo, FwStreamToBus},
    // Ethernet
    {NetRecord, NetRecordNoDel, NetRecordSpecific, NetTrigger, NoStream, NoStream},
    // streamer
    {NetRecord, NetRecordNoDel, NetRecordSpecific, NetTrigger, NoStream, NoStream},
};
constexpr RecordingOps kNoRecordingOps = {NoRecord, NoRecord, NoRecordSpecific, NoTrigger, NoStream, NoStream};

const RecordingOps& Ops(uint32_t cn) { return KindRow(kRecordingOps, kNoRecordingOps, cn); }

// A recording ends any stand-in of a restored cine for RAM cine 1, and the
// signal module is armed for it.
void StartRecording(uint32_t cn, bool armSignals) {
    CP[cn].FlashRedirectCine = 0;
    ForgetCineMemBpp(cn);   // the new recording may store at another depth
    if (armSignals) QvRecordSignals(cn, CP[cn].pSetup);
}

}  // namespace

QVAPI ErrCode QvRecordCine(uint32_t CN) {
    if (DebOn(0)) Debprintf("\nQvRecordCine(%d)", static_cast<int>(CN));
    if (ErrCode status = CheckCN(CN)) return LogErr(status, "QvRecordCine");
    StartRecording(CN, true);
    const ErrCode status = Ops(CN).record(CN);
    CP[CN].AnyCineStored = 0;
    return LogErr(status, "QvRecordCine");
}

QVAPI ErrCode QvRecordCineNoDel(uint32_t CN) {
    if (DebOn(0)) Debprintf("\nQvRecordCineNoDel(%d)", static_cast<int>(CN));
    if (ErrCode status = CheckCN(CN)) return LogErr(status, "QvRecordCineNoDel");
    StartRecording(CN, true);
    return LogErr(Ops(CN).recordNoDel(CN), "QvRecordCineNoDel");
}

QVAPI ErrCode QvRecordSpecificCine(uint32_t CN, int32_t cine) {
    if (DebOn(0)) Debprintf("\nQvRecordSpecificCine(%d, %d)", static_cast<int>(CN), cine);
    if (ErrCode status = CheckCN(CN)) return LogErr(status, "QvRecordSpecificCine");
    if (cine >= static_cast<int32_t>(CineCountForCaller(CN))) return LogErr(qv::kBadCineNumber, "QvRecordSpecificCine");
    StartRecording(CN, cine >= 1);
    ErrCode status = Ops(CN).recordSpecific(CN, cine);
    ReadAllCineStates(CN, &status);
    return LogErr(status, "QvRecordSpecificCine");
}

QVAPI ErrCode QvSendSoftwareTrigger(uint32_t CN) {
    if (DebOn(0)) Debprintf("\nQvSendSoftwareTrigger(%d)", static_cast<int>(CN));
    if (ErrCode status = CheckCN(CN)) return LogErr(status, "QvSendSoftwareTrigger");
    return LogErr(Ops(CN).trigger(CN, TriggerStampNow()), "QvSendSoftwareTrigger");
}

QVAPI ErrCode QvHasCine(uint32_t CN, uint32_t* has) {
    if (ErrCode status = CheckCN(CN)) return LogErr(status, "QvHasCine");
    if (!has) return LogErr(qv::kNullPointer, "QvHasCine");
    *has = 0;
    ErrCode status = 0;
    const std::vector<CineStatus> states = ReadAllCineStates(CN, &status);
    *has = StoredCines(CN, states) > 0 ? 1 : 0;
    if (DebOn(0)) Debprintf(" HasCine=%d", static_cast<int>(*has));
    return LogErr(status, "QvHasCine");
}

QVAPI ErrCode QvGetCineCount(uint32_t CN, uint32_t* ramCount, uint32_t* nvmCount) {
    if (ErrCode status = CheckCN(CN)) return LogErr(status, "QvGetCineCount");
    if (!ramCount && !nvmCount) return LogErr(qv::kNullPointer, "QvGetCineCount");
    ErrCode status = 0;
    const std::vector<CineStatus> states = ReadAllCineStates(CN, &status);
    if (ramCount) {
        *ramCount = StoredCines(CN, states);
        if (DebOn(0)) Debprintf(" RAMCount=%d,", static_cast<int>(*ramCount));
    }
    if (nvmCount) {
        const uint32_t kind = CP[CN].CameraKind;
        if (kind == kKindFireWire) {
            *nvmCount = 0;
        } else {
            QvNVMGetStatus(CN, nvmCount, nullptr, nullptr);
            if (kind == kKindSimulated && status >= 0) status = qv::kSimulated;
        }
        if (DebOn(0)) Debprintf(" NVMCount=%d,", static_cast<int>(*nvmCount));
    }
    return LogErr(status, "QvGetCineCount");
}

QVAPI ErrCode QvStreamToVideo(uint32_t CN) {
    if (ErrCode status = CheckCN(CN)) return LogErr(status, "QvStreamToVideo");
    return LogErr(Ops(CN).streamToVideo(CN), "QvStreamToVideo");
}

QVAPI ErrCode QvStreamTo1394(uint32_t CN) {
    if (ErrCode status = CheckCN(CN)) return LogErr(status, "QvStreamTo1394");
    return LogErr(Ops(CN).streamToBus(CN), "QvStreamTo1394");
}
