// Cine memory partitions: the division by weights, what the camera reports,
// the preview settings each partition takes, and deleting a cine.
#include "acquire/partitions.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "acquire/cine_records.h"
#include "acquire/cine_status.h"
#include "acquire/nvm.h"
#include "acquire/recording.h"
#include "core/block_layout.h"
#include "core/camera_record.h"
#include "core/library_options.h"
#include "core/status_codes.h"
#include "diag/debug_log.h"
#include "params/cine_params.h"
#include "params/models.h"
#include "platform/format.h"
#include "qvcon/params.h"
#include "qvcon/pool.h"
#include "transport/camera_vars.h"
#include "transport/command_channel.h"

namespace {

constexpr uint32_t kSelHqEnable = 4102;   // cine selector "hqenable"
constexpr int32_t kDefaultCineNr = -2;    // the camera's default cine ("defc")
constexpr uint64_t kLenUnit = 1048576;    // "c%d.len" counts kernsz / 2^20 of the memory's unit

// Saturates, so a value past 32 bits becomes 4294967295 instead of wrapping to a small one.
uint32_t ClampU32(uint64_t v) { return v > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(v); }

// A request as it travels from the first camera to the units of its J4
// system: a camera that takes fewer partitions lowers the count for the rest.
struct PartitionRequest {
    // Only goes down: PartitionNetCamera lowers it when a camera takes fewer partitions, never
    // raises it.
    uint32_t count;
    // The caller's own array. PartitionIPCam rewrites it to the accepted split, so the next unit
    // is asked for the split the one before it made.
    uint32_t* weights;
    uint32_t weightCount;   // the caller's entries: never read or written past
    // Stays the sum of the weights as first given. The rewritten weights are scaled back to this
    // sum, so it remains the right divisor for the units that follow. It is above 0, since
    // QvSetPartitions refuses a zero sum.
    uint64_t weightSum;
};

// What the record keeps of a request: the count, the shares in the Setup,
// and no cine recorded (cine 0 to count, so that the last partition of a
// simulated camera does not stay stored).
void RecordRequest(uint32_t cn, const PartitionRequest& rq) {
    CameraRecord& r = CP[cn];
    r.PartitionCnt = rq.count;
    for (uint32_t c = 0; c <= rq.count; ++c) SetCineRecorded(cn, c, 0);
    if (!r.pSetup) return;
    SetAt<uint32_t>(r.pSetup, kSetupPartitionCnt, rq.count);
    // Three bounds at once: the partitions asked for, the entries the caller gave and the share
    // slots the Setup has. Partitions past the last slot count in the Setup but have no share
    // there.
    const uint32_t shares = std::min({rq.count, rq.weightCount, kSetupPartitionShareCount});
    // Shares are percentages of the weight sum: weights 1 and 3 (sum 4) are stored as 25 and 75.
    // SimGetPartitions turns them back into sizes.
    for (uint32_t i = 0; i < shares; ++i)
        SetAt<float>(r.pSetup, kSetupPartitionShares + i * sizeof(float),
                     static_cast<float>(rq.weights[i] * 100.0 / static_cast<double>(rq.weightSum)));
}

// Changes the count in the record and in the Setup together, so that the two agree. The shares in
// the Setup stay as RecordRequest wrote them.
void TakeCount(uint32_t cn, uint32_t count) {
    CP[cn].PartitionCnt = count;
    if (CP[cn].pSetup) SetAt<uint32_t>(CP[cn].pSetup, kSetupPartitionCnt, count);
}

// The camera partitions, and the request follows what it took.
ErrCode PartitionNetCamera(uint32_t cn, PartitionRequest& rq) {
    uint32_t accepted = 0;
    ErrCode status = PartitionIPCam(cn, rq.count, rq.weights, rq.weightCount, rq.weightSum, &accepted);
    // A camera may divide its memory into another number of partitions than asked. That is
    // reported as an improper argument, but only where no error is held yet, so that an earlier
    // failure keeps its own code.
    if (accepted != rq.count) {
        if (status >= 0) status = qv::kImproperArg;
        // One less than the cine count, because cine 0 is the preview and takes no partition.
        rq.count = std::min(accepted, CineCountForCaller(cn) - 1);
        TakeCount(cn, rq.count);
    }
    CopyPreviewParamsToAll(cn, rq.count);
    return status;
}

// The camera addressed goes first and the other units of its J4 system follow with the same
// request. If 4 partitions are asked for and the first camera takes 2, the units after it are
// asked for 2, and their records start from 2 as well.
ErrCode NetSetPartitions(uint32_t cn, PartitionRequest& rq) {
    ErrCode status = PartitionNetCamera(cn, rq);
    if (!QvfIsJ4Device(cn)) return status;
    const uint32_t master = MasterOf(cn);
    const UnitList units = OtherUnits(master, cn);
    for (uint32_t i = 0; i < units.count; ++i) {
        const uint32_t u = units.cn[i];
        if (DebOn(0))
            Debprintf("\nQvSetPartitions loop for each connected slice CNslice=%d, CNcam=%d MemExtCnt=%d",
                      static_cast<int>(u), static_cast<int>(master), static_cast<int>(CP[master].MemExtCnt));
        RecordRequest(u, rq);
        Merge(status, PartitionNetCamera(u, rq));
    }
    uint32_t v = 0;
    // The virtual camera of the system gets no partition request of its own. Its record and cine
    // parameters follow the count left after the last unit.
    if (VirtualOf(master, &v)) {
        RecordRequest(v, rq);
        CopyPreviewParamsToAll(v, rq.count);
    }
    return status;
}

// Sends nothing and leaves the request as it is: FwGetPartitions reports one partition whatever
// was asked.
ErrCode FwSetPartitions(uint32_t, PartitionRequest&) { return 0; }

ErrCode SimSetPartitions(uint32_t cn, PartitionRequest& rq) {
    CP[cn].ActiveCineSim = 0;
    // For a unit of a J4 system the request is spread to the records of the other units and of the
    // virtual camera. The record of cn itself was already filled by QvSetPartitions.
    if (IsJ4Unit(cn)) {
        const uint32_t master = MasterOf(cn);
        const UnitList units = OtherUnits(master, cn);
        for (uint32_t i = 0; i < units.count; ++i) {
            RecordRequest(units.cn[i], rq);
            CopyPreviewParamsToAll(units.cn[i], rq.count);
        }
        uint32_t v = 0;
        if (VirtualOf(master, &v)) {
            RecordRequest(v, rq);
            CopyPreviewParamsToAll(v, rq.count);
        }
        return qv::kSimulated;
    }
    CopyPreviewParamsToAll(cn, rq.count);
    // Runs after the copy above, because the image count is estimated from each cine's own
    // parameter block, which must hold the preview's values by then. A cine without a block is
    // passed over.
    for (uint32_t c = 1; c <= rq.count; ++c)
        if (AcquiParams* block = CineBlock(cn, c)) EstimateImCount(cn, static_cast<int32_t>(c), block);
    return qv::kSimulated;
}

ErrCode NoSetPartitions(uint32_t, PartitionRequest&) { return 0; }

// ---- the partitions a camera reports ----

// The lengths are asked only for a caller that wants the sizes.
ErrCode NetGetPartitions(uint32_t cn, uint32_t* count, uint32_t* sizes, uint32_t room) {
    std::vector<uint32_t> list(CineCountForCaller(cn), 0);
    uint32_t n = 0;
    const ErrCode status = PartitionSize(cn, &n, sizes ? list.data() : nullptr, static_cast<uint32_t>(list.size()));
    // Copies no more than the caller has room for, the camera reported and the list holds. With
    // room 2 and 4 partitions reported, two sizes are written while *count still says 4, so the
    // caller can see that there are more.
    if (sizes) std::memcpy(sizes, list.data(), sizeof(uint32_t) * std::min<size_t>({room, n, list.size()}));
    *count = n;
    return status;
}

// One partition: the whole RAM.
ErrCode FwGetPartitions(uint32_t cn, uint32_t* count, uint32_t* sizes, uint32_t room) {
    ErrCode status = 0;
    if (sizes && room > 0) status = QvMemorySize(cn, &sizes[0], nullptr);
    *count = 1;
    return status;
}

// The shares the Setup keeps, of the RAM size.
ErrCode SimGetPartitions(uint32_t cn, uint32_t* count, uint32_t* sizes, uint32_t room) {
    const CameraRecord& r = CP[cn];
    const uint32_t n = r.pSetup ? GetAt<uint32_t>(r.pSetup, kSetupPartitionCnt) : 0;
    if (sizes && r.pSetup) {
        const uint32_t filled = std::min({room, n, kSetupPartitionShareCount});
        for (uint32_t i = 0; i < filled; ++i) {
            const float share = GetAt<float>(r.pSetup, kSetupPartitionShares + i * sizeof(float));
            // Adding 0.5 before the cast rounds to the nearest whole size: 12.5 percent of 1004 is
            // 125.5 and gives 126. A share that is not a number fails the comparison below and
            // gives 0.
            const double size = static_cast<float>(r.FBMSize) * share / 100.0 + 0.5;
            // A share read from a damaged settings file stays inside the type.
            sizes[i] = size >= 0.0 && size < 4294967296.0 ? static_cast<uint32_t>(size) : 0;
        }
    }
    *count = n;
    return qv::kSimulated;
}

ErrCode NoGetPartitions(uint32_t, uint32_t*, uint32_t*, uint32_t) { return 0; }

// ---- deleting a cine ----

ErrCode NetDelete(uint32_t cn, int32_t cine, uint32_t index) {
    // Cine 0 sends no command, to this camera or to other units. A negative number is sent as it
    // stands.
    if (cine == 0) return 0;
    const std::string command = plat::FormatString("del {cine: %d}", cine);
    ErrCode status = WriteCommand(cn, command.c_str());
    if (!QvfIsJ4Device(cn)) return status;
    const uint32_t master = MasterOf(cn);
    const UnitList units = OtherUnits(master, cn);
    for (uint32_t i = 0; i < units.count; ++i) {
        Merge(status, WriteCommand(units.cn[i], command.c_str()));
        // QvDeleteCine has cleared the mark of the camera addressed. The other units and the
        // virtual camera have records of their own that must follow.
        SetCineRecorded(units.cn[i], index, 0);
    }
    uint32_t v = 0;
    if (VirtualOf(master, &v)) SetCineRecorded(v, index, 0);
    return status;
}

// The camera holds one cine: recording again overwrites it.
ErrCode FwDelete(uint32_t cn, int32_t, uint32_t) {
    QvRecordCine(cn);
    return 0;
}

ErrCode SimDelete(uint32_t cn, int32_t cine, uint32_t index) {
    CameraRecord& r = CP[cn];
    // With a single partition, cine 1 goes back to the preview's parameters when it is deleted.
    if (cine == 1 && r.PartitionCnt == 1) {
        AcquiParams* preview = CineBlock(cn, 0);
        AcquiParams* first = CineBlock(cn, 1);
        if (preview && first) *first = *preview;
    }
    SetCineRecorded(cn, index, 0);
    LogSimCines("QvDeleteCine", cn);
    uint32_t unit = 0;
    // A virtual camera passes the call to its first unit. That unit takes the branch below, which
    // only writes records, so the calls do not go round in a circle.
    if (IsJ4Virtual(cn) && FirstUnit(cn, &unit)) {
        const ErrCode status = QvDeleteCine(unit, cine);
        // A clean 0 from the unit still comes back as kSimulated, as on the other paths of this
        // function.
        return status ? status : qv::kSimulated;
    }
    if (IsJ4Unit(cn)) {
        const uint32_t master = MasterOf(cn);
        const UnitList units = OtherUnits(master, cn);
        for (uint32_t i = 0; i < units.count; ++i) {
            SetCineRecorded(units.cn[i], index, 0);
            CP[units.cn[i]].ActiveCineSim = index;
        }
        uint32_t v = 0;
        if (VirtualOf(master, &v)) {
            SetCineRecorded(v, index, 0);
            CP[v].ActiveCineSim = index;
        }
    }
    return qv::kSimulated;
}

ErrCode NoDelete(uint32_t, int32_t, uint32_t) { return 0; }

// One row of calls for each kind of camera, picked by Ops. Where knownKind is false the calls do
// nothing, and QvGetPartitions and QvDeleteCine then leave out their last step, which would work
// on results nobody produced.
struct PartitionOps {
    bool knownKind;
    ErrCode (*set)(uint32_t cn, PartitionRequest& rq);
    ErrCode (*get)(uint32_t cn, uint32_t* count, uint32_t* sizes, uint32_t room);
    ErrCode (*del)(uint32_t cn, int32_t cine, uint32_t index);
};

constexpr PartitionOps kPartitionOps[4] = {
    {true, SimSetPartitions, SimGetPartitions, SimDelete},   // simulated
    {true, FwSetPartitions, FwGetPartitions, FwDelete},      // FireWire
    {true, NetSetPartitions, NetGetPartitions, NetDelete},   // Ethernet
    {true, NetSetPartitions, NetGetPartitions, NetDelete},   // streamer
};
constexpr PartitionOps kNoPartitionOps = {false, NoSetPartitions, NoGetPartitions, NoDelete};

const PartitionOps& Ops(uint32_t cn) { return KindRow(kPartitionOps, kNoPartitionOps, cn); }

// "c%d.len": a 64-bit hexadecimal count; 0 when it cannot be read.
uint64_t ReadPartitionLength(uint32_t cn, uint32_t cine, ErrCode* status) {
    char text[64] = "";
    const std::string name = plat::FormatString("c%u.len", cine);
    Merge(*status, ReadText(cn, text, sizeof text, name.c_str()));
    // Base 16 accepts the digits with or without a leading 0x, and text without digits gives 0.
    // The text "80000" is 524288.
    return std::strtoull(text, nullptr, 16);
}

uint32_t PartitionSizeOfLength(uint32_t cn, uint64_t length) {
    // The product of kernsz and a 64-bit length may not fit in 64 bits, so it is formed in 128 and
    // limited only after the division. With kernsz 2048 and length 524288 the size is 2048 *
    // 524288 / 1048576 = 1024.
    const unsigned __int128 size = static_cast<unsigned __int128>(CP[cn].Caps.kernsz) * length / kLenUnit;
    return size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
}

}  // namespace

ErrCode PartitionSize(uint32_t cn, uint32_t* count, uint32_t* sizes, uint32_t room) {
    *count = 0;
    // The same buffer carries the command out and the reply back, so it has the full command
    // buffer size rather than that of the command.
    std::vector<char> buffer(kCmdBufferSize, 0);
    // Seven bytes: the six letters and the closing zero.
    std::memcpy(buffer.data(), "cstats", 7);
    ErrCode status = WriteCmdGR(cn, buffer.data());
    if (status) LogErr(status, "WriteCmdGR");
    // Only a negative status ends the call. A positive one is logged and the reply is still
    // parsed.
    if (status < 0) return status;
    // ParseCineStatus needs somewhere to put the cine states. Here only the count is used and the
    // states are dropped.
    std::vector<CineStatus> scratch(CineCountForCaller(cn));
    uint32_t n = 0;
    ParseCineStatus(cn, std::string_view(buffer.data(), strnlen(buffer.data(), buffer.size())), scratch.data(), &n);
    *count = n;
    // With no partitions reported, sizes is not written at all, so a caller that reads it must
    // have cleared it first, as NetGetPartitions and PartitionIPCam do.
    if (!sizes || n == 0) return status;
    const uint32_t filled = std::min(n, room);
    // Qv16 partitions are equal: the first one's length stands for all.
    if (QvfIsQv16Camera(CP[cn].CamVer)) {
        const uint32_t size = PartitionSizeOfLength(cn, ReadPartitionLength(cn, 1, &status));
        std::fill(sizes, sizes + filled, size);
        return status;
    }
    // Partition i belongs to cine i + 1, because cine 0 is the preview.
    for (uint32_t i = 0; i < filled; ++i) sizes[i] = PartitionSizeOfLength(cn, ReadPartitionLength(cn, i + 1, &status));
    return status;
}

// Reads the preview parameters and the memory size, asks for the division, then reads back what
// the camera really made. The weights and the record follow that answer, not the request. Last,
// each cine of the new division gets the preview parameters. Most failures are merged into the
// status and the work goes on, so *accepted is set on every path.
ErrCode PartitionIPCam(uint32_t cn, uint32_t count, uint32_t* weights, uint32_t weightCount, uint64_t weightSum,
                       uint32_t* accepted) {
    ErrCode status = 0;
    auto preview = std::make_unique<AcquiParams>();
    std::memset(preview.get(), 0, sizeof(AcquiParams));
    Merge(status, cvQvGetCineParams(cn, 0, preview.get(), nullptr));
    int32_t memory = 0;
    const ErrCode memoryRead = ReadInt(cn, &memory, "info.cinemem");
    Merge(status, memoryRead);
    // Without the memory size there is nothing to divide: no "alloc".
    const bool memoryKnown = memoryRead == 0 && memory > 0;
    const uint64_t M = memoryKnown ? static_cast<uint64_t>(memory) : 0;
    const bool qv16 = QvfIsQv16Camera(CP[cn].CamVer);

    // These cameras take only a count and make equal partitions, so the weights play no part in
    // the command.
    if (qv16) {
        Merge(status, WriteCommand(cn, plat::FormatString("partition %u", count).c_str()));
    } else if (memoryKnown && weightSum > 0) {
        std::string command = "alloc {";
        const uint32_t listed = std::min(count, weightCount);
        for (uint32_t i = 0; i < listed; ++i) {
            if (i) command += ",";
            // Each share is rounded down: weights 1 and 3 with M 8000 give "alloc {2000,6000}",
            // and three weights of 1 with M 1000 give 333 each with 1 left over. The product is 64
            // bits wide because M is.
            command += std::to_string(weights[i] * M / weightSum);
        }
        command += "}";
        Merge(status, WriteCommand(cn, command.c_str()));
    } else if (memoryRead == 0) {
        Merge(status, qv::kImproperArg);
    }

    const uint32_t cines = CineCountForCaller(cn);
    std::vector<uint32_t> sizes(cines, 0);
    uint32_t taken = 0;
    Merge(status, PartitionSize(cn, &taken, sizes.data(), cines));
    *accepted = taken;
    // The record holds the division the camera made before the cines of that
    // division get their parameters (a cine past the record's count is no
    // cine to the parameter writes).
    if (taken != count) TakeCount(cn, std::min(taken, cines - 1));
    if (memoryKnown) {
        const uint32_t rewritten = std::min({taken, count, weightCount});
        // The reverse of the division above, on the scale of the caller's sum: sizes 2000 and 6000
        // with M 8000 and sum 4 give back 1 and 3. M is not 0 here, as memoryKnown requires a
        // positive size.
        for (uint32_t i = 0; i < rewritten; ++i) weights[i] = ClampU32(uint64_t{sizes[i]} * weightSum / M);
    }

    // The condition covers both tests: 1 with a single partition asked for or with
    // PerCameraAcqParams set, otherwise 0.
    const int32_t setDef = count < 2 || PerCameraAcqParams ? 1 : 0;
    const uint32_t last = std::min(taken, cines - 1);
    // Starts at 0, so the preview cine is written too, even when the camera reports no partition.
    for (uint32_t cine = 0; cine <= last; ++cine) {
        // The setter takes a writable pointer, so each cine starts from a fresh copy and cannot
        // pass a changed value on to the next.
        AcquiParams copy = *preview;
        Merge(status, cvQvSetCineParams(cn, static_cast<int32_t>(cine), &copy));
        if (!qv16) Merge(status, QvSetDEFAttr(cn, static_cast<int32_t>(cine), setDef));
    }
    if (DebOn(0))
        Debprintf("\nPartitionIPCam return CN:%d, count accepted by the camera: %d)", static_cast<int>(cn),
                  static_cast<int>(taken));
    return LogErr(status, "PartitionIPCam");
}

// Takes the parameters from the block in the record, where PartitionIPCam asks for them with a
// call. Without a block it fails before writing anything. A count of 0 writes no parameters to a
// numbered cine, and a count past the last cine is cut to it.
ErrCode CopyPreviewParamsToAll(uint32_t cn, uint32_t count) {
    const AcquiParams* block = CineBlock(cn, 0);
    if (!block) return LogErr(qv::kNotAvailable, "CopyPreviewParamsToAll");
    // A snapshot: a write may refresh the record's own preview block.
    const auto preview = std::make_unique<AcquiParams>(*block);
    auto copy = std::make_unique<AcquiParams>();
    ErrCode status = 0;
    const uint32_t last = std::min(count, CineCountForCaller(cn) - 1);
    for (uint32_t c = 1; c <= last; ++c) {
        *copy = *preview;
        Merge(status, cvQvSetCineParams(cn, static_cast<int32_t>(c), copy.get()));
    }
    // With one partition the default cine takes the same parameters as cine 1.
    if (count == 1) {
        *copy = *preview;
        Merge(status, cvQvSetCineParams(cn, kDefaultCineNr, copy.get()));
    }
    // The value is passed on only when it was read: an unread one would
    // overwrite every partition's setting with whatever the buffer held.
    alignas(8) uint8_t hq[16] = {};
    const ErrCode read = QvCineGet(cn, 0, kSelHqEnable, hq);
    if (read == qv::kOk || read == qv::kSimulated) {
        alignas(8) uint8_t value[16];
        // Copied again before each write, since QvCineSet gets a writable buffer.
        std::memcpy(value, hq, sizeof value);
        Merge(status, QvCineSet(cn, kDefaultCineNr, kSelHqEnable, value));
        for (uint32_t c = 1; c <= last; ++c) {
            std::memcpy(value, hq, sizeof value);
            QvCineSet(cn, static_cast<int32_t>(c), kSelHqEnable, value);
        }
    }
    return LogErr(status, "CopyPreviewParamsToAll");
}

// The weights are read and, on an Ethernet or streamer camera, overwritten with the split the
// camera accepted. Everything is checked before the record or a camera changes.
QVAPI ErrCode QvSetPartitions(uint32_t CN, uint32_t count, uint32_t* weights) {
    if (!weights) return LogErr(qv::kNullPointer, "QvSetPartitions");
    if (ErrCode status = CheckCN(CN)) return LogErr(status, "QvSetPartitions");
    const uint32_t cines = CineCountForCaller(CN);
    // Comes before the loop below, so that a wild count does not make it read far past the
    // caller's array.
    if (count == 0 || count > cines) return LogErr(qv::kImproperArg, "QvSetPartitions");
    // 64 bits: weights that add up to a multiple of 2^32 are not "no weight".
    uint64_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) sum += weights[i];
    // Only count == cines gets here, as the preview cine needs one of them. With 64 cines, 63
    // partitions pass, 64 give kPartitionCountBad and 65 give kImproperArg.
    if (count > cines - 1) return LogErr(qv::kPartitionCountBad, "QvSetPartitions");
    if (sum == 0) return LogErr(qv::kPartitionWeightsZero, "QvSetPartitions");
    if (DebOn(0)) {
        Debprintf("\nQvSetPartitions(%d, %d, 0x%p Weights: )", static_cast<int>(CN), static_cast<int>(count),
                  static_cast<void*>(weights));
        for (uint32_t i = 0; i < count; ++i) Debprintf("%d, ", static_cast<int>(weights[i]));
    }

    PartitionRequest rq{count, weights, count, sum};
    // The record takes the new count before the camera's own function runs, because that function
    // writes parameters to cines 1 to count, and these must already be cines of the record.
    RecordRequest(CN, rq);
    uint32_t unit = 0;
    if (CP[CN].CameraKind == kKindSimulated && IsJ4Virtual(CN) && FirstUnit(CN, &unit)) {
        // A J4 system camera is partitioned through its first unit.
        CP[CN].ActiveCineSim = 0;
        // The unit's call fills the records of the other units and of this virtual camera again
        // through SimSetPartitions.
        return QvSetPartitions(unit, count, weights);
    }
    const ErrCode status = Ops(CN).set(CN, rq);
    if (DebOn(0)) Debprintf("\nQvSetPartitions returns CN=%d", static_cast<int>(CN));
    return LogErr(status, "QvSetPartitions");
}

QVAPI ErrCode QvGetPartitions(uint32_t CN, uint32_t* count, uint32_t* sizes) {
    if (!count) return LogErr(qv::kNullPointer, "QvGetPartitions");
    if (ErrCode status = CheckCN(CN)) return LogErr(status, "QvGetPartitions");
    // *count is both input and output: the entries sizes can hold on entry, the partitions
    // reported on return. It is kept here because the calls below overwrite it.
    const uint32_t room = *count;
    uint32_t unit = 0;
    if (CP[CN].CameraKind == kKindSimulated && IsJ4Virtual(CN) && FirstUnit(CN, &unit)) {
        // The system's memory is its units' memory together.
        const ErrCode status = QvGetPartitions(unit, count, sizes);
        if (sizes)
            for (uint32_t i = 0; i < std::min(room, *count); ++i)
                sizes[i] = ClampU32(uint64_t{sizes[i]} * CP[CN].MemExtCnt);
        return status;
    }
    const PartitionOps& ops = Ops(CN);
    const ErrCode status = ops.get(CN, count, sizes, room);
    // For an unknown kind *count still holds the caller's room, which must not reach the record as
    // a partition count.
    if (!ops.knownKind) return status;
    if (DebOn(0)) {
        Debprintf("\nQvGetPartitions: results:");
        Debprintf("  Count: %d", static_cast<int>(*count));
        if (sizes) {
            Debprintf(", Partitions: ");
            for (uint32_t i = 0; i < std::min(room, *count); ++i) Debprintf(" %d,", static_cast<int>(sizes[i]));
        }
    }
    // Asking also brings the record into line with what the camera reports, one below the cine
    // count at most.
    CP[CN].PartitionCnt = std::min(*count, CineCountForCaller(CN) - 1);
    return LogErr(status, "QvGetPartitions");
}

QVAPI ErrCode QvDeleteCine(uint32_t CN, int32_t cine) {
    if (DebOn(0)) Debprintf("\nQvDeleteCine(%d, %d)", static_cast<int>(CN), cine);
    if (ErrCode status = CheckCN(CN)) return LogErr(status, "QvDeleteCine");
    // The cast makes this a signed comparison, so negative cine numbers pass. An unsigned one
    // would turn them into huge values and refuse them.
    if (cine >= static_cast<int32_t>(CineCountForCaller(CN))) return LogErr(qv::kBadCineNumber, "QvDeleteCine");
    CameraRecord& r = CP[CN];
    if (r.FlashRedirectCine >= 1 && cine == 1) r.FlashRedirectCine = 0;
    // Negative numbers share mark 0 in the record, while the number itself goes on to the camera's
    // function unchanged.
    const uint32_t index = cine < 0 ? 0 : static_cast<uint32_t>(cine);
    SetCineRecorded(CN, index, 0);
    const PartitionOps& ops = Ops(CN);
    ErrCode status = ops.del(CN, cine, index);
    // Reads the states afresh after the delete, so that the marks cleared here are followed by
    // what the camera holds.
    if (ops.knownKind) ReadAllCineStates(CN, &status);
    return LogErr(status, "QvDeleteCine");
}
