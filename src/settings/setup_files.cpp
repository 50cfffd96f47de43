#include "settings/setup_files.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>

#include "QvInt.h"
#include "core/block_layout.h"
#include "core/caller_version.h"
#include "core/camera_record.h"
#include "core/model_numbers.h"
#include "diag/debug_log.h"
#include "params/cine_params.h"
#include "platform/files.h"
#include "settings/host_time_zone.h"
#include "settings/setup_apply.h"
#include "settings/setup_from_camera.h"
#include "settings/stg_image.h"

namespace {

// The loadable fields of a Setup, in byte order. The serial (743-746) stays
// the camera's: a setup made on another camera never renames this one.
constexpr SetupRange kLoadable[] = {
    {0, 9},         {17, 17},       {19, 143},      {146, 700},     {737, 742},     {747, 750},
    {752, 791},     {812, 823},     {828, 1027},    {1040, 1503},   {1548, 1559},   {1568, 5731},
    {6008, 6967},   {7240, 7295},   {10112, 10127}, {10384, 10391}, {10400, 10407},
};

constexpr uint32_t kMapsCallerVersion = 578;       // maps for callers from here on (or heads 4-5)
constexpr uint32_t kMapsAllHeadsVersion = 605;     // and from here on for every camera (or heads 4-6)
constexpr uint32_t kFireWireHeadsWithOldMaps = 5;  // heads 4 and 5 exchange maps with any caller

// A Setup field of a width, for the acquisition refresh.
struct AcquiField {
    size_t at, bytes;
};

template <typename T>
void SetInside(Setup* setup, size_t bytes, size_t at, T v) {
    if (at + sizeof(T) <= bytes) SetAt<T>(setup, at, v);
}

// The maps go with the setup only for callers and cameras that know them,
// and never for sensors above 4,320,000 pixels.
bool MapsTravel(uint32_t cn) {
    const CameraRecord& r = CP[cn];
    const bool oldHeads = r.CamVer >= kFireWireCamVerFirst && r.CamVer <= kFireWireHeadsWithOldMaps;
    if (CallerVersion < kMapsCallerVersion && !oldHeads) return false;
    if (CallerVersion < kMapsAllHeadsVersion && !IsFireWireCamVer(r.CamVer)) return false;
    const StgMapSize map = RecordMapSize(cn);
    return uint64_t{map.width} * map.height <= kConfigMapPixelsMax;
}

struct MapBytes {
    uint64_t offsets, gains;
};
MapBytes MapsOf(uint32_t cn) {
    const StgMapSize map = RecordMapSize(cn);
    const uint64_t pixels = uint64_t{map.width} * map.height;
    return {pixels * OffsetBytesPerPixel(cn), pixels * 2};
}

// A map the record holds in full, copied out to or in from the caller.
void CopyMapOut(void* to, const void* map, size_t have, uint64_t want) {
    if (to && map && want <= have) std::memcpy(to, map, static_cast<size_t>(want));
}
void CopyMapIn(void* map, size_t have, const void* from, uint64_t want) {
    if (from && map && want <= have) std::memcpy(map, from, static_cast<size_t>(want));
}

}  // namespace

size_t LoadableSetupRanges(const SetupRange** ranges) {
    if (ranges) *ranges = kLoadable;
    return std::size(kLoadable);
}

void MergeLoadableSetupFields(Setup* camera, const Setup* loaded) {
    if (!camera || !loaded) return;
    for (const SetupRange& r : kLoadable)
        std::memcpy(camera->bytes + r.first, loaded->bytes + r.first, size_t{r.last} - r.first + 1u);
}

ErrCode RefreshAcquisitionFields(uint32_t cn, Setup* setup, size_t bytes) {
    if (!setup) return qv::kNullPointer;
    auto ap = std::make_unique<AcquiParams>();
    std::memset(ap.get(), 0, sizeof(AcquiParams));
    const ErrCode status = cvQvGetCineParams(cn, 0, ap.get(), nullptr);
    if (status != 0) LogErr(status, "cvQvGetAcquisitionParameters");
    if (status < 0) return status;
    const double rate = ap->FrameRateExact;
    const double rounded = rate + 0.5;
    SetInside<uint32_t>(setup, bytes, kSetupFrameRateInt,
                        rounded > 0 && rounded < 4294967296.0 ? static_cast<uint32_t>(rounded) : 0);
    SetInside<double>(setup, bytes, kSetupFrameRate, rate);
    SetInside<uint32_t>(setup, bytes, kSetupExposureNs, ap->Exposure);
    SetInside<uint32_t>(setup, bytes, kSetupEdrExposureNs, ap->EDRExposure);
    SetInside<uint32_t>(setup, bytes, kSetupFrameDelayNs, ap->FrameDelay);
    SetInside<uint32_t>(setup, bytes, kSetupExposureUs, ap->Exposure / 1000);
    SetInside<uint32_t>(setup, bytes, kSetupEdrExposureUs, ap->EDRExposure / 1000);
    SetInside<uint32_t>(setup, bytes, kSetupFrameDelayUs, ap->FrameDelay / 1000);
    SetInside<uint32_t>(setup, bytes, kSetupPTFrames, ap->PTFrames);
    SetInside<uint16_t>(setup, bytes, kSetupImWidth, static_cast<uint16_t>(ap->Width));
    SetInside<uint16_t>(setup, bytes, kSetupImHeight, static_cast<uint16_t>(ap->Height));
    SetInside<uint8_t>(setup, bytes, kSetupSyncMode, static_cast<uint8_t>(ap->SyncImaging));
    SetInside<uint32_t>(setup, bytes, kSetupAutoExposure, ap->AutoExposure);
    return status;
}

QVAPI ErrCode QvfSaveSetupFile(uint32_t CN, const char* path) {
    if (DebOn(0)) Debprintf("\nQvfSaveSetupFile(%u, 0x%p\"%s\")", CN, static_cast<const void*>(path), path ? path : "");
    if (ErrCode status = CheckCN(CN)) return LogErr(status, "QvfSaveSetupFile");
    if (!path || !CP[CN].pSetup) return LogErr(qv::kNullPointer, "QvfSaveSetupFile");
    auto setup = std::make_unique<Setup>(*CP[CN].pSetup);
    const ErrCode status = CurrentCameraSetup(CN, setup.get());
    const plat::FileChunk chunk{setup.get(), sizeof(Setup)};
    switch (plat::WriteWholeFileChunks(path, &chunk, 1)) {
        case plat::WholeFileResult::kWritten: return LogErr(status, "QvfSaveSetupFile");
        case plat::WholeFileResult::kCannotCreate: return LogErr(qv::kCannotOpenStg, "QvfSaveSetupFile");
        case plat::WholeFileResult::kWriteFailed: break;
    }
    return LogErr(qv::kStgWrite, "QvfSaveSetupFile");
}

QVAPI ErrCode QvfLoadSetupFile(uint32_t CN, const char* path) {
    if (DebOn(0)) Debprintf("\nQvfLoadSetupFile(%u, 0x%p\"%s\")", CN, static_cast<const void*>(path), path ? path : "");
    if (ErrCode status = CheckCN(CN)) return LogErr(status, "QvfLoadSetupFile");
    if (!path) return LogErr(qv::kNullPointer, "QvfLoadSetupFile");
    CameraRecord& r = CP[CN];
    if (!r.pSetup) return LogErr(qv::kNullPointer, "QvfLoadSetupFile");
    // Bytes a short file does not hold keep the camera's own values.
    auto loaded = std::make_unique<Setup>(*r.pSetup);
    const int fd = plat::OpenForReading(path);
    const size_t got = fd >= 0 ? plat::ReadAt(fd, 0, loaded.get(), sizeof(Setup)) : 0;
    plat::CloseFile(fd);
    if (fd < 0 || got < kSetupFileMinBytes || GetAt<uint16_t>(loaded.get(), kSetupMarker) != kSetupMarkerST)
        return LogErr(qv::kSetupFileUnusable, "QvfLoadSetupFile");
    if (got < sizeof(Setup)) std::memcpy(loaded->bytes + got, r.pSetup->bytes + got, sizeof(Setup) - got);
    MergeLoadableSetupFields(r.pSetup, loaded.get());
    cvQvfUpdateOldStructures(r.pSetup, nullptr);
    auto applied = std::make_unique<Setup>(*r.pSetup);
    return LogErr(QvSetCameraParams(CN, applied.get()), "QvfLoadSetupFile");
}

QVAPI ErrCode QvfGetConfig(uint32_t CN, Setup* setup, HardAdj* hardAdj, void* offsets, void* gains) {
    if (DebOn(0))
        Debprintf("\nQvfGetConfig(%u, 0x%p, 0x%p, 0x%p, 0x%p)", CN, static_cast<void*>(setup),
                  static_cast<void*>(hardAdj), offsets, gains);
    if (ErrCode status = CheckCN(CN)) return LogErr(status, "QvfGetConfig");
    CameraRecord& r = CP[CN];
    ErrCode status = qv::kOk;
    if (setup && r.pSetup) {
        if (r.CameraKind != kKindSimulated) {
            SetAt<int32_t>(r.pSetup, kSetupTimeZone, HostTimeZoneDiff());
            Merge(status, RefreshAcquisitionFields(CN, r.pSetup, sizeof(Setup)));
        }
        const uint32_t n = std::min<uint32_t>(CallerSize(CallerSizeTable::ST), sizeof(Setup));
        std::memcpy(setup, r.pSetup, n);
        if (n >= kSetupSizeField + 2) SetAt<uint16_t>(setup, kSetupSizeField, static_cast<uint16_t>(n));
    }
    // A caller's HardAdj is as large as its version knows.
    if (hardAdj && r.pHardAdj)
        std::memcpy(hardAdj, r.pHardAdj, std::min<uint32_t>(CallerSize(CallerSizeTable::HA), sizeof(HardAdj)));
    if ((offsets || gains) && MapsTravel(CN)) {
        const MapBytes maps = MapsOf(CN);
        CopyMapOut(offsets, r.pPixOffOrig, r.PixOffOrigBytes, maps.offsets);
        CopyMapOut(gains, r.pPixGainOrig, r.PixGainOrigBytes, maps.gains);
    }
    return LogErr(status, "QvfGetConfig");
}

QVAPI ErrCode QvfSetConfig(uint32_t CN, const Setup* setup, const HardAdj* hardAdj, const void* offsets,
                           const void* gains) {
    if (DebOn(0))
        Debprintf("\nQvfSetConfig(%u, 0x%p, 0x%p, 0x%p, 0x%p)", CN, static_cast<const void*>(setup),
                  static_cast<const void*>(hardAdj), offsets, gains);
    if (ErrCode status = CheckCN(CN)) return LogErr(status, "QvfSetConfig");
    CameraRecord& r = CP[CN];
    ErrCode status = qv::kOk;
    if (setup && r.pSetup) {
        // At most what the caller's version of the block holds, whatever its
        // size field says.
        const uint32_t n = std::min<uint32_t>({GetAt<uint16_t>(setup, kSetupSizeField), sizeof(Setup),
                                               CallerSize(CallerSizeTable::ST)});
        std::memset(r.pSetup, 0, sizeof(Setup));
        std::memcpy(r.pSetup, setup, n);
        SetAt<uint16_t>(r.pSetup, kSetupSizeField, static_cast<uint16_t>(n));
        Merge(status, RefreshAcquisitionFields(CN, r.pSetup, sizeof(Setup)));
        SetAt<int32_t>(r.pSetup, kSetupTimeZone, HostTimeZoneDiff());
    }
    if (hardAdj && r.pHardAdj) {
        const uint32_t n = std::min<uint32_t>({GetAt<uint16_t>(hardAdj, 2), sizeof(HardAdj),
                                               CallerSize(CallerSizeTable::HA)});
        std::memset(r.pHardAdj, 0, sizeof(HardAdj));
        std::memcpy(r.pHardAdj, hardAdj, n);
        SetAt<uint16_t>(r.pHardAdj, 2, static_cast<uint16_t>(n));
    }
    if ((offsets || gains) && MapsTravel(CN)) {
        const MapBytes maps = MapsOf(CN);
        CopyMapIn(r.pPixOffOrig, r.PixOffOrigBytes, offsets, maps.offsets);
        CopyMapIn(r.pPixGainOrig, r.PixGainOrigBytes, gains, maps.gains);
    }
    return LogErr(status, "QvfSetConfig");
}

QVAPI ErrCode QvGetConfig(uint32_t CN, Setup* setup, HardAdj* hardAdj) {
    if (DebOn(0))
        Debprintf("\nQvGetConfig(%u, 0x%p, 0x%p)", CN, static_cast<void*>(setup), static_cast<void*>(hardAdj));
    if (CN >= kMaxCameras) return qv::kSimulated;
    if (ErrCode status = CheckCN(CN)) return LogErr(status, "QvGetConfig");
    const CameraRecord& r = CP[CN];
    // A getter never resets what a simulated camera holds.
    if (r.CameraKind == kKindSimulated) return qv::kSimulated;
    ErrCode status = qv::kOk;
    if (setup && r.pSetup) {
        const uint32_t n = std::min<uint32_t>(CallerSize(CallerSizeTable::ST), sizeof(Setup));
        std::memcpy(setup, r.pSetup, n);
        if (n >= kSetupSizeField + 2) SetAt<uint16_t>(setup, kSetupSizeField, static_cast<uint16_t>(n));
        Merge(status, RefreshAcquisitionFields(CN, setup, n));
    }
    if (hardAdj && r.pHardAdj) {
        const uint32_t n = std::min<uint32_t>(CallerSize(CallerSizeTable::HA), sizeof(HardAdj));
        std::memcpy(hardAdj, r.pHardAdj, n);
        SetAt<uint16_t>(hardAdj, 2, static_cast<uint16_t>(n));
    }
    return LogErr(status, "QvGetConfig");
}
