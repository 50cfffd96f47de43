// The cine blocks, stamps and J4 links the recording calls share.
#include "acquire/cine_records.h"

#include <algorithm>
#include <chrono>

#include "QvInt.h"
#include "core/block_layout.h"
#include "diag/debug_log.h"
#include "params/models.h"
#include "qvcon/pool.h"

uint32_t CineRecorded(uint32_t cn, uint32_t cine) {
    // A null block, which CineBlock gives for a cine without one, is tested before the flag is
    // read, so such a cine counts as not recorded.
    const AcquiParams* block = CineBlock(cn, cine);
    return block && GetAt<uint32_t>(block, kApRecorded) != 0 ? 1 : 0;
}

void SetCineRecorded(uint32_t cn, uint32_t cine, uint32_t recorded) {
    if (AcquiParams* block = CineBlock(cn, cine)) SetAt<uint32_t>(block, kApRecorded, recorded);
}

void StampTrigger(uint32_t cn, uint32_t cine, Time64 stamp) {
    if (AcquiParams* block = CineBlock(cn, cine)) {
        SetAt<uint32_t>(block, kApTrigFraction, stamp.fractions);
        SetAt<uint32_t>(block, kApTrigSeconds, stamp.seconds);
    }
}

Time64 TriggerStampNow() {
    using namespace std::chrono;
    const auto now = system_clock::now().time_since_epoch();
    const auto secs = duration_cast<seconds>(now);
    // The whole seconds are subtracted first, so ns stays below 10^9 and the later shift by 32
    // bits fits in 64. Half a second gives 500,000,000 * 2^32 / 10^9 = 2147483648, and setting the
    // two low bits makes it 2147483651.
    const uint64_t ns = static_cast<uint64_t>(duration_cast<nanoseconds>(now - secs).count());
    Time64 stamp;
    stamp.seconds = QvfTime_tToUINT32(static_cast<int64_t>(secs.count()));
    // ns below 10^9, so the fraction stays below 2^32.
    stamp.fractions = static_cast<uint32_t>((ns << 32) / 1000000000u) | 3u;
    return stamp;
}

bool IsJ4Unit(uint32_t cn) {
    if (cn >= kMaxCameras) return false;
    const CameraFamily family = CameraFamilyOf(CP[cn].CamVer);
    return family == CameraFamily::J4Slice || family == CameraFamily::J4MemoryUnit;
}

bool IsJ4Virtual(uint32_t cn) { return cn < kMaxCameras && CP[cn].CamVer == kJ4VirtualCamVer; }

uint32_t MasterOf(uint32_t cn) {
    if (!QvfIsJ4Device(cn)) return cn;
    // A source number outside the pool falls back to the camera itself.
    const uint32_t source = CP[cn].SourceCN;
    return source < kMaxCameras ? source : cn;
}

UnitList OtherUnits(uint32_t master, uint32_t except) {
    UnitList list{};
    if (master >= kMaxCameras) return list;
    const CameraRecord& m = CP[master];
    // The count is cut to 17, the size of both UnitCN as read here and the result's array, so a
    // larger MemExtCnt cannot run past either.
    const uint32_t n = std::min(m.MemExtCnt, kMaxJ4Units);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t u = m.UnitCN[i];
        // Skipped entries leave no gaps: count advances only when a unit is stored.
        if (u < kMaxCameras && u != except) list.cn[list.count++] = u;
    }
    return list;
}

bool FirstUnit(uint32_t virtualCn, uint32_t* unit) {
    if (virtualCn >= kMaxCameras) return false;
    const CameraRecord& v = CP[virtualCn];
    if (v.MemExtCnt == 0) return false;
    const uint32_t u = v.UnitCN[0];
    // Refusing the camera itself and other virtual cameras keeps a caller that reads the unit in
    // its place, as QvGetCineStatus does, from calling itself without end.
    if (u >= kMaxCameras || u == virtualCn || IsJ4Virtual(u)) return false;
    *unit = u;
    return true;
}

bool VirtualOf(uint32_t master, uint32_t* virtualCn) {
    if (master >= kMaxCameras) return false;
    const int32_t v = CP[master].VirtualCN;
    // The sign is tested before the cast, because a negative number means no virtual camera.
    if (v < 0 || static_cast<uint32_t>(v) >= kMaxCameras) return false;
    *virtualCn = static_cast<uint32_t>(v);
    return true;
}

uint32_t PartitionsInView(uint32_t cn) {
    if (cn >= kMaxCameras) return 0;
    // The caller's count includes cine 0, the preview, hence the minus one: 10 partitions with 8
    // cines visible give 7.
    return std::min(CP[cn].PartitionCnt, CineCountForCaller(cn) - 1);
}

void LogSimCines(const char* function, uint32_t cn) {
    if (!DebOn(0) || cn >= kMaxCameras) return;
    Debprintf("\n%s sim CN: %d ActiveCineSim %d (pCine->Recorded), from preview:  ", function, static_cast<int>(cn),
              static_cast<int>(CP[cn].ActiveCineSim));
    for (uint32_t c = 0; c <= PartitionsInView(cn); ++c) Debprintf(" %d", static_cast<int>(CineRecorded(cn, c)));
}
