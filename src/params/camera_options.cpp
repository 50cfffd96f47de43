// Camera options read from and written to the camera.
#include "params/camera_options.h"

#include <algorithm>

#include "QvFile.h"
#include "core/block_layout.h"
#include "core/camera_record.h"
#include "core/model_numbers.h"
#include "core/status_codes.h"
#include "diag/not_built.h"
#include "transport/firewire_registers.h"

namespace {

// The FireWire display word: bit 31 the on-screen display, bit 0 video
// system 1; IRIG modulation is bit 4 of the option word.
constexpr uint32_t kFwRegDisplay = 0x9C;
constexpr uint32_t kFwDisplayOsd = 0x80000000u;
constexpr uint32_t kFwDisplayVideoSys1 = 0x1u;
constexpr uint32_t kFwOptionModIrig = 0x10u;

// The J4 slice models and the source camera version a simulated camera
// reports for them.
constexpr uint32_t kJ4SliceCamVerA = 31;
constexpr uint32_t kJ4SliceCamVerB = 32;
constexpr uint32_t kSimSourceCamVer = 10;
constexpr uint32_t kSimSourceCamVerSlice = 73;
constexpr uint32_t kSimSliceCount = 4;

// The deepest memory word a Setup records.
constexpr uint32_t kSetupMemBppMax = 14;


// A J4 link names a record only when it is below the record count.
inline bool NamesRecord(int64_t cn) { return cn >= 0 && cn < static_cast<int64_t>(kMaxCameras); }

ErrCode FwGetOptions(uint32_t cn, CameraOptions* o) {
    uint32_t display = 0;
    const ErrCode status = ReadRegister(cn, kFwRegDisplay, &display);
    if (status < 0) return status;
    o->OSD = (display & kFwDisplayOsd) ? 1 : 0;
    o->VideoSys = display & kFwDisplayVideoSys1;
    uint32_t options = 0;
    ErrCode merged = status;
    const ErrCode code = ReadRegister(cn, kFwRegOptions, &options);
    Merge(merged, code);
    if (code >= 0) o->ModIRIG = (options & kFwOptionModIrig) ? 1 : 0;
    o->RAMBitDepth = 8;
    return merged;
}

ErrCode FwSetOptions(uint32_t cn, const CameraOptions* o) {
    const uint32_t display = (o->OSD ? kFwDisplayOsd : 0) | (o->VideoSys == 1 ? kFwDisplayVideoSys1 : 0);
    ErrCode status = WriteRegister(cn, kFwRegDisplay, display);
    uint32_t options = 0;
    const ErrCode read = ReadRegister(cn, kFwRegOptions, &options);
    Merge(status, read);
    if (read >= 0) {
        options = o->ModIRIG ? (options | kFwOptionModIrig) : (options & ~kFwOptionModIrig);
        Merge(status, WriteRegister(cn, kFwRegOptions, options));
    }
    return status;
}

// Unrecorded cines take the memory bit depth, as deep as the sensor's
// converter allows; recorded cines keep the depth they were recorded with.
void SetUnrecordedBitDepths(uint32_t cn, uint32_t ramBits) {
    CameraRecord& r = CP[cn];
    if (!r.CineParams) return;
    uint32_t adcBits = 0;
    if (QvGetResolutions(cn, nullptr, nullptr, nullptr, &adcBits) < 0 || adcBits == 0) adcBits = ramBits;
    const uint32_t depth = std::min(ramBits, adcBits);
    const uint32_t cines = CineCountForCaller(cn);
    for (uint32_t c = 0; c < cines; ++c)
        if (r.CineParams[c].Recorded == 0) r.CineParams[c].BitDepth = depth;
}

// The memory bit depth reaches the J4 units and the virtual camera, the
// corrections are rebuilt for it, and the Setup records it.
void PropagateRamBitDepth(uint32_t cn) {
    CameraRecord& r = CP[cn];
    const uint32_t bits = r.Options.RAMBitDepth;
    const uint32_t units = std::min<uint32_t>(r.MemExtCnt, sizeof r.UnitCN / sizeof r.UnitCN[0]);
    for (uint32_t u = 0; u < units; ++u) {
        const uint32_t unit = r.UnitCN[u];
        if (!NamesRecord(unit) || unit == cn) continue;
        CP[unit].Options.RAMBitDepth = bits;
        CP[unit].CalibCacheKey[0] = 1;
    }
    if (NamesRecord(r.VirtualCN) && static_cast<uint32_t>(r.VirtualCN) != cn) {
        CP[r.VirtualCN].Options.RAMBitDepth = bits;
        CP[r.VirtualCN].CalibCacheKey[0] = 1;
    }
    r.CalibCacheKey[0] = 1;
    if (r.CamVer == kE7CamVer || !r.pSetup) return;
    const uint32_t word = std::min(bits, kSetupMemBppMax);
    if (GetAt<uint32_t>(r.pSetup, kSetupMemBpp) == word) return;
    SetAt<uint32_t>(r.pSetup, kSetupMemBpp, word);
    if (r.hLiveCine) QvfUpdateCineRealBppChanged(r.hLiveCine);
}

}  // namespace

// Simulated cameras answer with the record's copy and the J4 identity of
// their model; FireWire cameras with their display and option registers.
// Network cameras answer with the record's copy until their option
// variables are read.
ErrCode cvQvGetCameraOptions(uint32_t cn, CameraOptions* options) {
    QV_NOT_BUILT();
    if (ErrCode status = CheckCN(cn)) return status;
    if (!options) return qv::kNullPointer;
    CameraRecord& r = CP[cn];
    *options = r.Options;
    switch (r.CameraKind) {
    case kKindSimulated: {
        if (r.CamVer == kJ4VirtualCamVer && NamesRecord(r.UnitCN[0]) && r.UnitCN[0] != cn && r.MemExtCnt > 0)
            return cvQvGetCameraOptions(r.UnitCN[0], options);
        options->SourceCamVer = r.CamVer == kJ4SliceCamVerB     ? kSimSourceCamVerSlice
                                : r.CamVer == kMultiHeadHostCamVer ? kUnknownHeadCamVer
                                                                   : kSimSourceCamVer;
        if (r.CamVer == kJ4SliceCamVerA || r.CamVer == kJ4SliceCamVerB) {
            options->SliceCnt = kSimSliceCount;
            options->SliceNr = cn & 3;
        }
        return qv::kSimulated;
    }
    case kKindFireWire:
        return FwGetOptions(cn, options);
    default:
        return qv::kOk;
    }
}

// The record takes the options, the unrecorded cines the memory bit depth;
// simulated cameras answer 100, FireWire cameras get their display and
// option registers. Network cameras are not written yet.
ErrCode cvQvSetCameraOptions(uint32_t cn, const CameraOptions* options) {
    QV_NOT_BUILT();
    if (ErrCode status = CheckCN(cn)) return status;
    if (!options) return qv::kNullPointer;
    CameraRecord& r = CP[cn];
    r.Options = *options;
    SetUnrecordedBitDepths(cn, r.Options.RAMBitDepth);
    ErrCode status = qv::kOk;
    if (r.CameraKind == kKindSimulated) status = qv::kSimulated;
    else if (r.CameraKind == kKindFireWire) status = FwSetOptions(cn, options);
    PropagateRamBitDepth(cn);
    return status;
}
