#include "params/cine_params.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "QvSig.h"
#include "QvSigV.h"
#include "core/block_layout.h"
#include "core/caller_version.h"
#include "core/camera_record.h"
#include "core/library_options.h"
#include "core/model_numbers.h"
#include "diag/debug_log.h"
#include "params/cine_blocks.h"
#include "params/cine_checks.h"
#include "params/cine_value_hooks.h"
#include "params/mem_depth.h"
#include "params/cine_wire.h"
#include "params/models.h"
#include "qvcon/diag.h"

namespace {

constexpr uint32_t kMaxJ4Units = 17;

VirtualFromSliceFn gVirtualFromSlices = nullptr;

// The virtual camera's entry for the cine from its slices' parameters.
void VirtualFromSlices(uint32_t virtualCn, int32_t cine, const AcquiParams* slices, uint32_t count,
                       AcquiParams* out) {
    if (!out || !slices || count == 0) return;
    if (gVirtualFromSlices)
        gVirtualFromSlices(virtualCn, cine, slices, count, out);
    else
        *out = slices[0];
}

// The state words of a camera's cines, three per cine (stored, active,
// triggered), as many cines as its caller sees.
struct CineStates {
    std::vector<uint32_t> words;
    bool Stored(int64_t cine) const {
        return cine >= 0 && static_cast<uint64_t>(cine) * 3 < words.size() && words[static_cast<size_t>(cine) * 3] != 0;
    }
    uint32_t Entries() const { return static_cast<uint32_t>(words.size() / 3); }
};
CineStates ReadStates(uint32_t cn, ErrCode* status) {
    CineStates s;
    s.words.assign(3 * size_t{CineCountForCaller(cn)}, 0);
    const ErrCode st = QvGetCineStatus(cn, reinterpret_cast<CineStatus*>(s.words.data()));
    if (status) Merge(*status, st);
    return s;
}

bool IsFlashCine(int32_t cine) { return cine >= FirstFlashCine(); }
bool DefaultCineForAll(uint32_t cn) { return QvfIsQv16Camera(CP[cn].CamVer) || PerCameraAcqParams != 0; }

// A camera number of the pool named by a J4 link.
bool IsRecordNumber(int64_t cn) { return cn >= 0 && cn < kMaxCameras; }
uint32_t UnitCount(const CameraRecord& r) { return std::min(r.MemExtCnt, kMaxJ4Units); }
bool VirtualCameraOf(uint32_t cn, uint32_t* virtualCn) {
    const int32_t v = CP[cn].VirtualCN;
    if (!IsRecordNumber(v)) return false;
    *virtualCn = static_cast<uint32_t>(v);
    return true;
}

// A slice or memory unit writes to every unit of its system, and the
// system camera takes the merged parameters.
ErrCode WriteToJ4System(uint32_t cn, int32_t cine, AcquiParams* ap) {
    if (DebOn(0)) Debputs("\nCN is a slice from a J4 system");
    const uint32_t source = CP[cn].SourceCN;
    if (!IsRecordNumber(source)) return WriteParams(cn, cine, ap);
    const CameraRecord& s = CP[source];
    const AcquiParams checked = *ap;
    ErrCode status = 0;
    for (uint32_t i = 0; i < UnitCount(s); ++i) {
        const uint32_t unit = s.UnitCN[i];
        if (!IsRecordNumber(unit)) continue;
        // A unit not yet divided as far as the cine (its own division is under
        // way) takes the parameters when its cines get the preview's.
        if (cine > 0 && static_cast<uint32_t>(cine) > CP[unit].PartitionCnt) continue;
        AcquiParams copy = checked;
        Merge(status, WriteParams(unit, cine, &copy));
        if (unit == cn) *ap = copy;
    }
    uint32_t virtualCn = 0;
    if (VirtualCameraOf(source, &virtualCn) && UnitCount(s) > 0)
        if (AcquiParams* entry = CineEntry(virtualCn, cine)) {
            const std::vector<AcquiParams> slices(UnitCount(s), checked);
            VirtualFromSlices(virtualCn, cine, slices.data(), static_cast<uint32_t>(slices.size()), entry);
        }
    return status;
}

// A write to a J4 system's camera or its source reaches the slices, the
// memory unit and the system camera, each at its share of the rate.
ErrCode FanOutToUnits(uint32_t cn, int32_t cine, AcquiParams* ap) {
    const CameraRecord& r = CP[cn];
    if (ap->Decimation == 0) ap->Decimation = 1;
    const bool isVirtual = r.CamVer == kJ4VirtualCamVer;
    const uint32_t slices = r.SliceCnt;
    const double perSlice = static_cast<double>(std::max<uint32_t>(slices, 1));
    const uint32_t index = static_cast<uint32_t>(std::max(cine, 0));
    ErrCode status = 0;
    for (uint32_t i = 0; i < UnitCount(r); ++i) {
        const uint32_t unit = r.UnitCN[i];
        if (!IsRecordNumber(unit)) continue;
        AcquiParams c = *ap;
        const CineStates states = ReadStates(unit, &status);
        if (isVirtual) {
            if (slices == 0) continue;
            c.PTFrames = ap->PTFrames / slices;
            c.FrameRateExact = ap->FrameRateExact / slices;
            if (DebOn(0)) Debputs("\nWriting to ExtMem write each slice too");
            if (!states.Stored(index)) Merge(status, WriteParams(unit, cine, &c));
            continue;
        }
        if (DebOn(0))
            Debputs("\nWriting to a camera having slice connected, write to every cine of each slice and to ExtMem "
                    "(if exists) too ");
        const AcquiParams* firstUnitEntry = IsRecordNumber(r.UnitCN[0]) ? CineBlock(r.UnitCN[0], index) : nullptr;
        const uint32_t cines = std::min(CP[unit].PartitionCnt + 1, states.Entries());
        for (uint32_t k = 0; k < cines; ++k) {
            if (states.Stored(k)) continue;
            c.FrameRateExact = ap->FrameRateExact / ap->Decimation / perSlice;
            if (firstUnitEntry) c.PTFrames = firstUnitEntry->PTFrames;
            Merge(status, WriteParams(unit, static_cast<int32_t>(k), &c));
        }
        uint32_t virtualCn = 0;
        if (i == 0 && VirtualCameraOf(cn, &virtualCn)) {
            c = *ap;
            c.FrameRateExact = ap->FrameRateExact / ap->Decimation;
            if (const AcquiParams* v = CineBlock(virtualCn, index)) c.PTFrames = v->PTFrames;
            if (DebOn(0)) Debputs("\nWriting to ExtMem write each slice too");
            Merge(status, WriteParams(virtualCn, cine, &c));
        }
    }
    return status;
}

// The signal recording follows the live cine's settings.
void RestartSignalsWhenChanged(uint32_t cn, int32_t cine) {
    CameraRecord& r = CP[cn];
    if (cine >= 2 || !r.hLiveCine || !r.pSetup) return;
    uint8_t before[QvSigConfigSize] = {}, after[QvSigConfigSize] = {};
    QvfGetSigConfigFromCH(r.hLiveCine, before);
    QvfSetupFromCineParams(cn, cine, r.pSetup);
    QvfGetSigConfigFromCH(r.hLiveCine, after);
    if (std::memcmp(before, after, sizeof before) != 0) QvRecordSignals(cn, r.pSetup);
    if (DebOn(0))
        Debprintf("\nWrite to Setup: ImWidth:%d, ImHeight:%d", GetAt<uint16_t>(r.pSetup, kSetupImWidth),
                  GetAt<uint16_t>(r.pSetup, kSetupImHeight));
}

// RAM cines 0 to the partition count within the blocks, the default and
// live cines, and the flash cines the camera holds.
bool CineReadable(uint32_t cn, int32_t cine) {
    const CameraRecord& r = CP[cn];
    if (cine == -2 || cine == -1) return true;
    const int32_t flash = FirstFlashCine();
    if (cine >= flash) return int64_t{cine} <= int64_t{flash} - 1 + r.FlashCineCount;
    return cine >= 0 && static_cast<uint32_t>(cine) <= r.PartitionCnt && static_cast<uint32_t>(cine) < CineBlockCount(cn);
}

}  // namespace

void SetVirtualFromSliceParams(VirtualFromSliceFn fn) { gVirtualFromSlices = fn; }

ErrCode cvQvSetCineParams(uint32_t cn, int32_t cine, AcquiParams* ap) {
    if (DebOn(0)) Debprintf("\ncvQvSetCineParams(%d, %d, 0x%p)", cn, cine, static_cast<void*>(ap));
    if (!ap) return LogErr(qv::kNullPointer, "cvQvSetCineParams");
    if (ErrCode st = CheckCN(cn)) return LogErr(st, "cvQvSetCineParams");
    // A flash cine is stored; other numbers must name a state entry.
    if (IsFlashCine(cine)) return LogErr(qv::kRecordedCineParams, "cvQvSetCineParams");
    if (cine < -2 || cine >= static_cast<int32_t>(CineCountForCaller(cn)))
        return LogErr(qv::kBadCineNumber, "cvQvSetCineParams");

    CameraRecord& r = CP[cn];
    ErrCode status = CheckParamsWrite(cn, ap);
    const CineStates states = ReadStates(cn, &status);
    if (cine >= 1 && states.Stored(cine)) return LogErr(qv::kRecordedCineParams, "cvQvSetCineParams");

    const int32_t target = DefaultCineForAll(cn) ? -2 : cine;
    const CameraFamily family = CameraFamilyOf(r.CamVer);
    if (family == CameraFamily::J4Slice || family == CameraFamily::J4MemoryUnit)
        Merge(status, WriteToJ4System(cn, cine, ap));
    else
        Merge(status, WriteParams(cn, target, ap));
    if (cine == -2 || cine == 0 || r.CamVer == kJ4VirtualCamVer) Merge(status, FanOutToUnits(cn, cine, ap));

    r.CalibCacheKey[0] = 1;   // the corrections are rebuilt for the new settings
    // Bit depth, colour filter and gains of the unpacked images may have changed.
    CineHooks().invalidateUnpackCaches(cn);
    ForgetCineMemBpp(cn);
    RestartSignalsWhenChanged(cn, cine);
    return LogErr(status, "cvQvSetCineParams");
}

ErrCode cvQvGetCineParams(uint32_t cn, int32_t cine, AcquiParams* ap, void* bitmapInfoHeader) {
    if (DebOn(0))
        Debprintf("\ncvQvGetCineParams(%d, %d, 0x%p, 0x%p)", cn, cine, static_cast<void*>(ap), bitmapInfoHeader);
    if (ErrCode st = CheckCN(cn)) return LogErr(st, "cvQvGetCineParams");
    if (!CineReadable(cn, cine)) return LogErr(qv::kBadCineNumber, "cvQvGetCineParams");
    CameraRecord& r = CP[cn];
    auto local = std::make_unique<AcquiParams>();
    std::memset(local.get(), 0, sizeof(AcquiParams));
    if (ap) std::memset(ap, 0, sizeof(AcquiParams));

    ErrCode status = 0;
    int32_t from = cine;
    CineStates states;
    const bool forAll = DefaultCineForAll(cn);
    if (forAll) {
        states = ReadStates(cn, nullptr);
        if (cine == -1 || (cine >= 0 && !IsFlashCine(cine) && !states.Stored(cine))) from = -2;
    }
    if (r.FlashRedirectCine > 0 && cine == 1) from = static_cast<int32_t>(r.FlashRedirectCine);
    if (DebOn(0)) Debprintf(" RestoredCineNr=%d cineToReadFrom = %d", r.FlashRedirectCine, from);

    if (IsFlashCine(from)) {
        Merge(status, ReadParams(cn, from, local.get()));
    } else if (AcquiParams* entry = CineEntry(cn, cine)) {
        if (r.CamVer == kJ4VirtualCamVer) {
            const uint32_t n = std::min(r.SliceCnt, kMaxJ4Units);
            std::vector<AcquiParams> slices(n);
            for (uint32_t i = 0; i < n; ++i) {
                std::memset(&slices[i], 0, sizeof(AcquiParams));
                if (IsRecordNumber(r.UnitCN[i])) Merge(status, ReadParams(r.UnitCN[i], cine, &slices[i]));
            }
            VirtualFromSlices(cn, cine, slices.data(), n, entry);
        } else {
            Merge(status, ReadParams(cn, from, entry));
            if (forAll) {
                const uint32_t own = static_cast<uint32_t>(std::max(cine, 0));
                for (uint32_t p = 0; p <= r.PartitionCnt; ++p) {
                    AcquiParams* other = CineBlock(cn, p);
                    if (!other) break;
                    if (p == own || states.Stored(p)) continue;
                    const uint32_t recorded = other->Recorded;
                    *other = *entry;
                    other->Recorded = recorded;
                }
            }
            if (AcquiParams* live = CineBlock(cn, 0)) live->Recorded = 0;
        }
        *local = *entry;
        ForgetCineMemBpp(cn);   // the read may tell another memory depth
    }

    if (ap) {
        *ap = *local;
        if (DebOn(0)) DebPrAcquiParams(cn, cine, ap);
    }
    if (bitmapInfoHeader) {
        FillBitmapInfoHeader(cn, local->Width, local->Height, local->CFA != 0, bitmapInfoHeader);
        if (DebOn(0)) {
            const auto* h = static_cast<const uint8_t*>(bitmapInfoHeader);
            Debprintf("\nCN=%d BitmapInfoHeader: %u, %d,%d, %u,%u,%u, %u, %d,%d, %u,%u", cn, GetAt<uint32_t>(h, 0),
                      GetAt<int32_t>(h, 4), GetAt<int32_t>(h, 8), GetAt<uint16_t>(h, 12), GetAt<uint16_t>(h, 14),
                      GetAt<uint32_t>(h, 16), GetAt<uint32_t>(h, 20), GetAt<int32_t>(h, 24), GetAt<int32_t>(h, 28),
                      GetAt<uint32_t>(h, 32), GetAt<uint32_t>(h, 36));
        }
    }
    return LogErr(status, "cvQvGetCineParams");
}
