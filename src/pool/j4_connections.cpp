// J4 systems in the pool: the pairing of every unit with its source, the
// slice order and the virtual camera of each source.
#include "pool/j4_connections.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>

#include "acquire/image_transfer.h"
#include "camera/j4_system.h"
#include "camera/simulated_images.h"
#include "core/block_layout.h"
#include "core/camera_record.h"
#include "core/model_numbers.h"
#include "diag/debug_log.h"
#include "params/camera_options.h"
#include "params/models.h"
#include "pool/add_camera.h"
#include "pool/camera_pool.h"
#include "pool/record_lifecycle.h"
#include "pool/simulated_cameras.h"
#include "qvcon/pool.h"
#include "transport/camera_vars.h"

namespace {

// Units with a firmware from this release on are told the version of the
// source they were paired with.
constexpr uint32_t kJ4CverFirmware = 304;

// Which source versions each slice model works with.
constexpr uint32_t kSliceSources[] = {9, 10, 91};
constexpr uint32_t kSliceHsSources[] = {72, 73};
struct PairRow {
    uint32_t unit;
    std::span<const uint32_t> sources;
};
constexpr PairRow kSlicePairs[] = {
    {kJ4SliceVer, kSliceSources},
    {kJ4SliceHsVer, kSliceHsSources},
};

// The placeholder source after a failed pairing, by unit version; other
// units get the first row's source. The row of the multi-head host is kept
// for completeness although the pairing never reaches it: only memory units
// and slices are paired.
struct PlaceholderRow {
    uint32_t unit;
    uint32_t source;
};
constexpr PlaceholderRow kPlaceholderSources[] = {
    {kJ4SliceVer, 10},
    {kJ4SliceHsVer, 73},
    {kMultiHeadHostCamVer, kUnknownHeadCamVer},
};
constexpr uint32_t kPlaceholderOtherSource = 10;

bool IsJ4UnitCamVer(uint32_t v) { return v == kJ4MemoryUnitVer || IsJ4SliceCamVer(v); }

// The head model whose sensor a record's maps describe.
uint32_t HeadModel(uint32_t cn) {
    const CameraRecord& r = CP[cn];
    if (r.CamVer == kMultiHeadHostCamVer && r.HeadCamVer != 0) return r.HeadCamVer;
    uint32_t head = r.CamVer;
    QvGetJ4Info(cn, kJ4InfoHeadVersion, &head);
    return head;
}

// The full-frame offset and gain maps of src over dst's, for width x height
// pixels and src's head model, never past the end of either record's maps.
void CopyMaps(uint32_t dstCn, uint32_t srcCn, uint64_t pixels, uint32_t headModel) {
    CameraRecord& d = CP[dstCn];
    const CameraRecord& s = CP[srcCn];
    if (dstCn == srcCn) return;
    const uint64_t offPerPixel = IsFireWireCamVer(headModel) ? 1 : 2;
    if (d.pPixOffOrig && s.pPixOffOrig) {
        const uint64_t bytes = std::min({pixels * offPerPixel, uint64_t{d.PixOffOrigBytes}, uint64_t{s.PixOffOrigBytes}});
        std::memcpy(d.pPixOffOrig, s.pPixOffOrig, bytes);
    }
    if (d.pPixGainOrig && s.pPixGainOrig) {
        const uint64_t bytes = std::min({pixels * 2, uint64_t{d.PixGainOrigBytes}, uint64_t{s.PixGainOrigBytes}});
        std::memcpy(d.pPixGainOrig, s.pPixGainOrig, bytes);
    }
    d.CalibCacheKey[0] = 1;
}

uint64_t SensorPixels(const CameraRecord& r) { return uint64_t{r.Caps.xmax} * r.Caps.ymax; }

// A simulated unit may still point at the library's default blocks, which
// every other simulated camera shares: it gets blocks of its own before it
// takes over its source's.
template <typename Block>
Block* OwnBlock(Block*& block, Block* shared) {
    if (block != shared) return block;
    auto* own = static_cast<Block*>(std::aligned_alloc(16, (sizeof(Block) + 15) / 16 * 16));
    if (!own) return nullptr;
    std::memcpy(own, shared, sizeof(Block));
    block = own;
    return own;
}

// The camera in the pool with the serial, other than the unit itself.
uint32_t FindSerial(uint32_t serial, uint32_t unit) {
    for (uint32_t cn = 0; cn < kMaxCameras; ++cn)
        if (cn != unit && RecordInUse(CP[cn]) && CP[cn].Serial == serial) return cn;
    return kMaxCameras;
}

// A placeholder source at the next camera number; kMaxCameras when none
// could be added.
uint32_t AddPlaceholderSource(uint32_t camVer, uint32_t serial, ErrCode& status) {
    uint32_t cn = CameraCount;
    if (cn < kMaxCameras && RecordInUse(CP[cn])) cn = FirstFreeRecord();
    const ErrCode added = AddSimulatedCamera(cn, camVer, serial, CfaForVersion(camVer));
    // A simulated camera answers 100: that is no news about the system.
    if (added < 0) Merge(status, added);
    if (added < 0 || cn >= kMaxCameras || !RecordInUse(CP[cn])) return kMaxCameras;
    return cn;
}

// The unit takes over its source's blocks and maps, keeping its own memory
// and signal boards.
void TakeOverSource(uint32_t unit, uint32_t source, ErrCode& status) {
    CameraRecord& u = CP[unit];
    CameraRecord& s = CP[source];
    CopyCapabilitiesKeep(&u.Caps, &s.Caps);
    if (s.pSetup && OwnBlock(u.pSetup, &DefaultSetup)) CopySetupKeep(u.pSetup, s.pSetup);
    if (s.pHardAdj && OwnBlock(u.pHardAdj, &DefaultHardAdj)) CopyHardAdjKeep(u.pHardAdj, s.pHardAdj);
    const ErrCode updated = UpdateConfig(unit, u.pSetup, u.pHardAdj);
    if (updated < 0) Merge(status, updated);
    CopyMaps(unit, source, SensorPixels(u), HeadModel(source));
}

// First pass: every unit finds its source, or gets a placeholder for it.
void PairUnits(ErrCode& status) {
    for (uint32_t cn = 0; cn < kMaxCameras; ++cn) {
        CameraRecord& u = CP[cn];
        if (!RecordInUse(u) || !IsJ4UnitCamVer(u.CamVer)) {
            u.SourceCN = cn;
            continue;
        }
        CameraOptions options = u.Options;
        const ErrCode read = cvQvGetCameraOptions(cn, &options);
        if (read < 0) Merge(status, read);
        const uint32_t serial = options.SourceCamSer;
        const uint32_t version = options.SourceCamVer;

        const uint32_t found = FindSerial(serial, cn);
        bool pairOk = true;
        if (found >= kMaxCameras) {
            Merge(status, qv::kSerialNotFound);
        } else if (CP[found].CamVer != version) {
            pairOk = CameraSlicePairOk(u.CamVer, CP[found].CamVer);
            if (DebOn(0))
                Debprintf("\nCheck  CameraSlicePairOk()  %d %d  return %d", static_cast<int>(u.CamVer),
                          static_cast<int>(CP[found].CamVer), pairOk ? 1 : 0);
            if (pairOk && u.CameraKind == kKindEthernet && u.FirmwareVersion >= kJ4CverFirmware)
                Merge(status, WriteInt(cn, static_cast<int32_t>(CP[found].CamVer), "hw.j4cver"));
        }

        uint32_t source = found;
        if (found >= kMaxCameras || !pairOk) {
            const bool missing = found >= kMaxCameras;
            source = AddPlaceholderSource(missing ? version : PlaceholderSourceVersion(u.CamVer),
                                          missing ? serial : 0, status);
            if (source >= kMaxCameras) {
                u.SourceCN = cn;   // no record left: the unit stays alone
                continue;
            }
        }

        u.SourceCN = source;
        TakeOverSource(cn, source, status);
        CameraRecord& s = CP[source];
        if (s.MemExtCnt < kJ4MaxUnits) {
            s.UnitCN[s.MemExtCnt++] = cn;
            if (IsJ4SliceCamVer(u.CamVer)) ++s.SliceCnt;
        }
    }
}

// Second pass: the slices of a source in slice order, the memory unit
// last. False when the positions do not make a whole system.
bool OrderSlices(uint32_t sourceCn, ErrCode& status) {
    CameraRecord& s = CP[sourceCn];
    int32_t table[kJ4MaxSlices];
    std::fill(std::begin(table), std::end(table), -1);
    int32_t memoryUnit = -1;
    int32_t highest = -1;
    uint32_t placed = 0, sliceIndex = 0;
    bool whole = true;
    int32_t storedSeen = -1;
    bool storedAgree = true;
    const uint32_t units = std::min<uint32_t>(s.MemExtCnt, kJ4MaxUnits);
    for (uint32_t i = 0; i < units; ++i) {
        const uint32_t uc = s.UnitCN[i];
        if (!J4NamesRecord(uc)) {
            whole = false;
            continue;
        }
        CameraRecord& u = CP[uc];
        if (u.CamVer == kJ4MemoryUnitVer) {
            memoryUnit = static_cast<int32_t>(uc);
            continue;
        }
        if (!IsJ4SliceCamVer(u.CamVer)) continue;
        int32_t position = -1, stored = 0;
        if (u.CameraKind != kKindEthernet) {
            // Counted among the slices only: a memory unit paired before a
            // slice leaves no hole.
            position = static_cast<int32_t>(sliceIndex);
            stored = static_cast<int32_t>(s.SliceCnt);
        } else {
            Merge(status, ReadInt(uc, &position, "hw.j4pos"));
            Merge(status, ReadInt(uc, &stored, "hw.j4slices"));
        }
        ++sliceIndex;
        if (storedSeen >= 0 && stored != storedSeen) storedAgree = false;
        storedSeen = stored;
        // The table has 16 places; a position outside them or taken twice
        // names no slice.
        if (position < 0 || position >= static_cast<int32_t>(kJ4MaxSlices) || table[position] != -1) {
            whole = false;
            continue;
        }
        u.SliceNr = static_cast<uint32_t>(position);
        table[position] = static_cast<int32_t>(uc);
        highest = std::max(highest, position);
        ++placed;
    }
    // Every position from 0 to the stored count - 1 holds one slice.
    const bool filled = placed == static_cast<uint32_t>(highest + 1);
    if (!whole || !filled || !storedAgree || storedSeen != highest + 1) {
        if (DebOn(0))
            Debprintf("\nFindJ4Connections Error StoredSliceCnt: %d MaxSlice+1: %d, ", storedSeen, highest + 1);
        Merge(status, qv::kJ4SliceCountMismatch);
        return false;
    }
    std::fill(std::begin(s.UnitCN), std::end(s.UnitCN), 0u);
    for (int32_t p = 0; p <= highest; ++p) s.UnitCN[p] = static_cast<uint32_t>(table[p]);
    s.SliceCnt = s.MemExtCnt = static_cast<uint32_t>(highest + 1);
    if (memoryUnit >= 0) s.UnitCN[s.MemExtCnt++] = static_cast<uint32_t>(memoryUnit);
    return true;
}

}  // namespace

bool CameraSlicePairOk(uint32_t unitCamVer, uint32_t foundCamVer) {
    for (const PairRow& row : kSlicePairs)
        if (row.unit == unitCamVer)
            return std::find(row.sources.begin(), row.sources.end(), foundCamVer) != row.sources.end();
    return false;   // a memory unit pairs only with the version it reports
}

uint32_t PlaceholderSourceVersion(uint32_t unitCamVer) {
    for (const PlaceholderRow& row : kPlaceholderSources)
        if (row.unit == unitCamVer) return row.source;
    return kPlaceholderOtherSource;
}

ErrCode FindJ4Connections() {
    ErrCode status = qv::kOk;
    // The links are made afresh: a camera kept from an earlier build holds
    // none of its old units.
    for (CameraRecord& r : CP) {
        if (r.CamVer == kJ4VirtualCamVer) continue;
        r.MemExtCnt = 0;
        r.SliceCnt = 0;
        r.VirtualCN = -1;
        std::fill(std::begin(r.UnitCN), std::end(r.UnitCN), 0u);
    }
    PairUnits(status);
    for (uint32_t cn = 0; cn < kMaxCameras; ++cn) {
        CameraRecord& s = CP[cn];
        if (s.MemExtCnt < 2 || s.CamVer == kJ4VirtualCamVer) continue;
        const bool ordered = OrderSlices(cn, status);
        s.VirtualCN = -1;
        if (ordered && s.SliceCnt >= 2) {
            // The virtual camera is simulated (100): only its failure is news.
            const ErrCode added = AddVirtualJ4(cn);
            if (added < 0) Merge(status, added);
        }
    }
    return LogErr(status, "FindJ4Connections");
}

ErrCode AddVirtualJ4(uint32_t sourceCn) {
    if (!J4NamesRecord(sourceCn)) return LogErr(qv::kBadCameraNumber, "AddVirtualJ4");
    CameraRecord& s = CP[sourceCn];
    if (s.SliceCnt < 1 || s.SliceCnt > kJ4MaxSlices || s.MemExtCnt > kJ4MaxUnits || !J4NamesRecord(s.UnitCN[0]))
        return LogErr(qv::kBadCameraNumber, "AddVirtualJ4");
    uint32_t cn = CameraCount;
    if (cn < kMaxCameras && RecordInUse(CP[cn])) cn = FirstFreeRecord();
    // The record array holds 63 cameras: nothing is written past it.
    if (cn >= kMaxCameras) return LogErr(qv::kTooManyCameras, "AddVirtualJ4");
    const uint32_t first = s.UnitCN[0];

    ClearRecordForReuse(cn);
    CameraRecord& v = CP[cn];
    v.CameraKind = kKindSimulated;
    v.SlotInUse = 1;
    v.CamVer = kJ4VirtualCamVer;
    CopyCapabilitiesKeep(&v.Caps, &s.Caps);
    v.SourceCN = sourceCn;
    v.VirtualCN = -1;
    v.SliceCnt = s.SliceCnt;
    v.MemExtCnt = s.MemExtCnt;
    std::copy(std::begin(s.UnitCN), std::end(s.UnitCN), std::begin(v.UnitCN));
    s.VirtualCN = static_cast<int32_t>(cn);

    // The virtual camera owns its blocks: the copies from the first slice
    // never land in the default blocks the simulated cameras share.
    ErrCode status = AllocateCameraBuffers(cn);
    if (status < 0) {
        RemoveCamera(cn);
        s.VirtualCN = -1;
        return LogErr(status, "AddVirtualJ4");
    }
    const CameraRecord& f = CP[first];
    if (f.pSetup) *v.pSetup = *f.pSetup;
    if (f.pHardAdj) *v.pHardAdj = *f.pHardAdj;
    if (f.CineParams && v.CineParams && v.CineParams != DefaultCineParams) {
        const uint32_t cines = std::min(CineCountForCaller(cn), CineCountForCaller(first));
        std::copy(f.CineParams, f.CineParams + cines, v.CineParams);
    }
    SetAt<uint32_t>(v.pSetup, kSetupCamVer, kJ4VirtualCamVer);
    SetAt<uint32_t>(v.pSetup, kSetupSerial, NextVirtualSerial++);
    MarkSimFrameCacheStale();

    Merge(status, AddCamera(cn, 0, 1));
    if (!RecordInUse(CP[cn]) || CP[cn].CamVer != kJ4VirtualCamVer) {
        // Adding it failed and took the record back: the source has no virtual camera.
        s.VirtualCN = -1;
        return LogErr(status, "AddVirtualJ4");
    }
    CopyMaps(cn, first, SensorPixels(CP[cn]), HeadModel(first));
    return LogErr(status, "AddVirtualJ4");
}

namespace {
// The parallel transfer sends its slice requests as the image path does.
const bool kJ4SenderSet = (SetJ4ImageRequestSender(SendImageRequest), true);
}  // namespace
