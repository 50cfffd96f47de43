// A camera record's lifecycle: default blocks for a fresh pool, buffers and
// calibration maps of an added camera, removal and configuration updates.
#include "pool/record_lifecycle.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>

#include "diag/debug_log.h"
#include "core/block_layout.h"
#include "core/caller_version.h"
#include "core/library_state.h"
#include "diag/not_built.h"
#include "params/cine_params.h"
#include "params/models.h"
#include "platform/dialog.h"
#include "pool/add_camera.h"
#include "camera/camera_identity.h"
#include "qvcon/params.h"
#include "settings/setup_conversions.h"
#include "transport/command_channel.h"
#include "transport/tengig.h"
#include "QvFile.h"
#include "QvInt.h"

namespace {

// Moves each entry of CP between two states: pointing at the shared default blocks, or owning heap
// blocks and maps. InitDefaultCameraRecords fills the defaults and points every record at them;
// AllocateCameraBuffers gives one record its own copies and has InitCalibrationMaps write the
// start values of its maps. ClearRecordForReuse releases what a record owns and returns it to the
// defaults, and RemoveCamera adds the recount. Ownership is told by comparing a pointer with the
// default's address, so a block pointer must be a default or something that may be freed.
// UpdateConfig stands apart and writes record values into the caller's blocks.
constexpr size_t kFlawListBytes = 160000;
constexpr size_t kBlockAlignment = 16;
constexpr uint32_t kCineInfoLiveFlag = 1016;

// Pixels in one map, multiplied in 64 bits so that the product cannot wrap. A sensor of 1280 x 800
// gives 1,024,000 pixels, hence 2,048,000 bytes for a 16-bit map. The capabilities are the
// fallback when FullSensorSize reports a width of 0.
uint64_t MapPixelCount(const CameraRecord& r) {
    // The maps cover the full sensor, also while a sensor mode makes the
    // camera report a smaller one.
    if (const SensorSize full = FullSensorSize(r.CamVer); full.width != 0)
        return static_cast<uint64_t>(full.width) * full.height;
    return static_cast<uint64_t>(r.Caps.xmax) * r.Caps.ymax;
}

// The version of the camera head whose sensor the maps describe.
uint32_t HeadCameraVersion(uint32_t cn) {
    const CameraRecord& r = CP[cn];
    if (r.CamVer == kMultiHeadHostCamVer) return r.HeadCamVer ? r.HeadCamVer : kUnknownHeadCamVer;
    // Starts as the record's own version, which is therefore the result if QvGetJ4Info leaves it
    // unwritten.
    uint32_t v = r.CamVer;
    QvGetJ4Info(cn, kJ4InfoHeadVersion, &v);
    return v;
}

// These tests decide ownership by address: a match means the block is shared between records and
// must not be freed.
bool IsDefaultSetup(const Setup* p) { return p == &DefaultSetup; }
bool IsDefaultHardAdj(const HardAdj* p) { return p == &DefaultHardAdj; }
bool IsDefaultCineParams(const AcquiParams* p) { return p == DefaultCineParams; }

// Heap copy of a default block, or null when memory runs out. The caller owns it and releases it
// with std::free. T must be plain data, because the copy is made byte by byte.
template <typename T>
T* AlignedCopy(const T& from) {
    // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up:
    // 100 bytes become 115 / 16 * 16 = 112.
    void* p = std::aligned_alloc(kBlockAlignment, (sizeof(T) + kBlockAlignment - 1) / kBlockAlignment * kBlockAlignment);
    if (!p) return nullptr;
    std::memcpy(p, &from, sizeof(T));
    return static_cast<T*>(p);
}

// Also fits a record without maps, since std::free ignores null. Pointers, sizes and the flaw
// count are reset together, so a second call frees nothing twice.
void FreeMaps(CameraRecord& r) {
    std::free(r.pPixOffOrig);
    std::free(r.pPixGainOrig);
    std::free(r.pPixOffXfer);
    std::free(r.pPixGainXfer);
    std::free(r.FlawList);
    r.pPixOffOrig = nullptr;
    r.pPixGainOrig = nullptr;
    r.PixOffOrigBytes = 0;
    r.PixGainOrigBytes = 0;
    r.pPixOffXfer = nullptr;
    r.pPixGainXfer = nullptr;
    r.FlawList = nullptr;
    r.FlawCount = 0;
}

}  // namespace

// The order matters: the capabilities are looked up for the firmware stored in the default Setup,
// and the cine parameters are derived from that Setup. Record pointers are overwritten without
// being freed, so a record that owns blocks must be released first.
void InitDefaultCameraRecords(uint32_t camVer, uint32_t cfaCode) {
    QvfFillSetupHardAdj(camVer, &DefaultSetup, &DefaultHardAdj);
    SetAt<uint32_t>(&DefaultSetup, kSetupCfa, cfaCode);

    Capabilities caps{};
    QvfFillCapabilities(camVer, GetAt<uint32_t>(&DefaultSetup, kSetupFirmware), &caps);
    if (caps.mdepths > 256) DefaultHardAdj.word[kHaUse16Bit] = 1;

    QvfParamsFromSetup(&DefaultCineParams[0], &DefaultSetup);
    for (uint32_t i = 1; i < kMaxCines; ++i) DefaultCineParams[i] = DefaultCineParams[0];

    std::memset(&DefaultCameraOptions, 0, sizeof DefaultCameraOptions);
    // Packs three bytes into each of eight entries, the largest value lowest: entry 2 is 23 | 22
    // << 8 | 21 << 16 = 0x151617.
    for (uint32_t i = 0; i < 8; ++i)
        DefaultCameraOptions.field[kOptOSDColorsFirst + i] = (10 * i + 3) | ((10 * i + 2) << 8) | ((10 * i + 1) << 16);
    DefaultCameraOptions.field[kOptSliceCnt] = 1;
    DefaultCameraOptions.field[kOptRAMBitDepth] = 8;
    if (QvfIsQv16Camera(camVer)) DefaultCameraOptions.field[kOptRAMBitDepth] = (caps.mdepths & 0x100) ? 8 : 12;

    // The pool counts as not valid while its records are rewritten. The earlier value is put back
    // rather than 1, so a pool that was not valid does not become so here.
    const uint32_t poolValid = PoolValid;
    PoolValid = 0;
    for (uint32_t cn = 0; cn < kMaxCameras; ++cn) {
        CameraRecord& r = CP[cn];
        r.CameraKind = kKindSimulated;
        r.pSetup = &DefaultSetup;
        r.pHardAdj = &DefaultHardAdj;
        r.CineParams = DefaultCineParams;
        r.Options = DefaultCameraOptions;
        r.ActiveCineSim = 0;
        FillCacheIDs(cn);
    }
    PoolValid = poolValid;
    TimeZoneDiff = QvfGetTimeZoneDiffUT(static_cast<uint32_t>(std::time(nullptr)));
}

// pixelCount counts elements, not bytes, and each map present must hold at least that many.
// Missing maps are skipped.
void InitCalibrationMaps(uint32_t cn, uint32_t pixelCount) {
    if (cn >= kMaxCameras) return;
    CameraRecord& r = CP[cn];
    const uint32_t head = HeadCameraVersion(cn);
    const uint16_t gain = static_cast<uint16_t>(UnityGainForVersion(head));
    if (r.pPixOffOrig) {
        // The original offsets take one byte per pixel on a FireWire camera and two otherwise.
        // AllocateCameraBuffers sizes the block by the same test; if the two differed, this fill
        // could run past its end.
        if (QvfIsFirewireCamera(head))
            std::memset(r.pPixOffOrig, 1, pixelCount);
        else
            std::fill_n(static_cast<uint16_t*>(r.pPixOffOrig), pixelCount, uint16_t{1});
    }
    if (r.pPixOffXfer) std::fill_n(r.pPixOffXfer, pixelCount, int16_t{1});
    if (r.pPixGainOrig) std::fill_n(r.pPixGainOrig, pixelCount, gain);
    if (r.pPixGainXfer) std::fill_n(r.pPixGainXfer, pixelCount, gain);
}

// May run again on a record that already has buffers. Setup, HardAdj and cine parameters are each
// released, pointed back at the default and then replaced by a copy, so a failed allocation leaves
// them on a usable block. The defaults must already describe this camera's model, because they are
// what gets copied.
ErrCode AllocateCameraBuffers(uint32_t cn) {
    if (cn >= kMaxCameras) return qv::kBadCameraNumber;
    if (DebOn(0)) Debprintf("\nAllocateCameraBuffers(%u)", cn);
    CameraRecord& r = CP[cn];
    const uint64_t pixels = MapPixelCount(r);
    ErrCode status = 0;
    bool failed = false;

    // Setup: the live cine holds the record's own block and releases it.
    if (!IsDefaultSetup(r.pSetup)) {
        if (r.hLiveCine) {
            uint32_t* live = nullptr;
            // The query hands back the flag's address, not its value, so the flag is cleared in
            // place while the cine still exists.
            if (QvGetCineInfo(r.hLiveCine, kCineInfoLiveFlag, &live) == 0 && live) *live = 0;
            QvDestroyCine(r.hLiveCine);
            r.hLiveCine = nullptr;
        } else {
            std::free(r.pSetup);
        }
        r.pSetup = &DefaultSetup;
    }
    if (Setup* s = AlignedCopy(DefaultSetup)) {
        const uint32_t xinc = r.Caps.xinc;
        if (xinc) {
            // Rounds the width down to a multiple of xinc but never below one step: with xinc 128,
            // 1000 becomes 896 and 100 becomes 128. An xinc of 0 is skipped above, which avoids
            // dividing by zero.
            uint32_t w = GetAt<uint16_t>(s, kSetupImWidth);
            w = w / xinc * xinc;
            if (w < xinc) w = xinc;
            SetAt<uint16_t>(s, kSetupImWidth, static_cast<uint16_t>(std::min<uint32_t>(w, 0xFFFF)));
        }
        r.pSetup = s;
    } else {
        failed = true;
    }

    if (!IsDefaultHardAdj(r.pHardAdj)) std::free(r.pHardAdj);
    r.pHardAdj = &DefaultHardAdj;
    if (HardAdj* h = AlignedCopy(DefaultHardAdj))
        r.pHardAdj = h;
    else
        failed = true;

    if (!IsDefaultCineParams(r.CineParams)) std::free(r.CineParams);
    r.CineParams = DefaultCineParams;
    // n must stay within the default array, as the loop reads DefaultCineParams at the same index.
    const uint32_t n = CineCountForCaller(cn);
    if (auto* blocks = static_cast<AcquiParams*>(std::malloc(sizeof(AcquiParams) * n))) {
        for (uint32_t i = 0; i < n; ++i) {
            // Runs on the default entry before the copy, so what it writes there reaches the
            // record's block as well. Its status is merged and does not stop the loop.
            Merge(status, EstimateImCount(cn, static_cast<int32_t>(i), &DefaultCineParams[i]));
            blocks[i] = DefaultCineParams[i];
        }
        r.CineParams = blocks;
    } else {
        failed = true;
    }

    FreeMaps(r);
    const size_t offBytes = QvfIsFirewireCamera(HeadCameraVersion(cn)) ? 1 : 2;
    r.pPixOffXfer = static_cast<int16_t*>(std::malloc(pixels * 2));
    r.pPixGainXfer = static_cast<uint16_t*>(std::malloc(pixels * 2));
    r.pPixOffOrig = std::malloc(pixels * offBytes);
    r.pPixGainOrig = static_cast<uint16_t*>(std::malloc(pixels * 2));
    r.FlawList = std::malloc(kFlawListBytes);
    r.FlawCount = 0;
    r.PixOffOrigBytes = r.pPixOffOrig ? pixels * offBytes : 0;
    r.PixGainOrigBytes = r.pPixGainOrig ? pixels * 2 : 0;
    if (!r.pPixOffXfer || !r.pPixGainXfer || !r.pPixOffOrig || !r.pPixGainOrig || !r.FlawList) failed = true;

    // Checked once, after every allocation was tried. Blocks that were obtained stay in the
    // record, where the next call or ClearRecordForReuse releases them.
    if (failed) {
        if (EnableDllMessages & kMsgErrorBoxes)
            plat::MessageBox(hOwnerWnd, "Memory allocation error", "Error", plat::kMbOk);
        return LogErr(qv::kNoMemory, "AllocateCameraBuffers");
    }
    InitCalibrationMaps(cn, static_cast<uint32_t>(pixels));
    return status;
}

ErrCode RemoveCamera(uint32_t cn) {
    if (cn >= kMaxCameras) return qv::kBadCameraNumber;
    if (DebOn(0)) Debprintf("\nRemoveCamera(%u)", cn);
    const ErrCode status = ClearRecordForReuse(cn);
    RecountCameras();
    return status;
}

// Works in three steps: release while the pointers and sockets are still in the record, wipe it,
// then write back what must survive or must not be zero. A null block fails the default test and
// reaches std::free, which ignores it.
ErrCode ClearRecordForReuse(uint32_t cn) {
    if (cn >= kMaxCameras) return qv::kBadCameraNumber;
    CameraRecord& r = CP[cn];
    ErrCode status = 0;

    // The live cine also releases the Setup it holds.
    if (r.hLiveCine) {
        QvfDestroyCine(r.hLiveCine);
        r.hLiveCine = nullptr;
    } else if (!IsDefaultSetup(r.pSetup)) {
        std::free(r.pSetup);
    }
    // A camera bound to the 10-Gigabit driver lets its device go.
    Unbind10g(cn);
    if (!IsDefaultHardAdj(r.pHardAdj)) std::free(r.pHardAdj);
    if (!IsDefaultCineParams(r.CineParams)) std::free(r.CineParams);
    FreeMaps(r);
    if (IsNetworkKind(r.CameraKind) || SocketIsSet(r.ComSock) || SocketIsSet(r.DataSock))
        status = CloseCameraSockets(cn);

    // What the record owns from start-up to shut-down, and sockets that a
    // reader still inside them closes last, survive the clearing.
    const HANDLE cmdMutex = r.hCmdMutex;
    const HANDLE imageRequestMutex = r.hImageRequestMutex;
    const ImgReqQueue ring = r.ImgReq;
    const plat::Socket comPending = r.ComSockClosePending;
    const plat::Socket dataPending = r.DataSockClosePending;
    const uint32_t dataUsers = r.DataSockUsers;

    std::memset(&r, 0, sizeof r);
    r.hCmdMutex = cmdMutex;
    r.hImageRequestMutex = imageRequestMutex;
    r.ImgReq = ring;
    r.ComSockClosePending = comPending;
    r.DataSockClosePending = dataPending;
    r.DataSockUsers = dataUsers;

    // Zero is not the idle value of these fields. VirtualCN and DriverDevice use -1 and the
    // sockets kInvalidSocket, because the 0 left by memset could stand for a real index or socket.
    r.CameraKind = kKindSimulated;
    r.SourceCN = cn;
    r.VirtualCN = -1;
    r.DriverDevice = -1;
    r.ComSock = plat::kInvalidSocket;
    r.DataSock = plat::kInvalidSocket;
    r.pSetup = &DefaultSetup;
    r.pHardAdj = &DefaultHardAdj;
    r.CineParams = DefaultCineParams;
    r.Options = DefaultCameraOptions;
    return status;
}

// Either block may be null and is then skipped. The identity fields of the Setup are written each
// time, the acquisition fields only while its kSetupAcquiKept field is 0.
ErrCode UpdateConfig(uint32_t cn, Setup* setup, HardAdj* hardAdj) {
    if (cn >= kMaxCameras) return qv::kBadCameraNumber;
    const CameraRecord& r = CP[cn];
    ErrCode status = 0;
    if (setup) {
        uint32_t serial = r.Serial;
        // FireWire serials are stored shifted by kFireWireSerialFirst, while a serial of 0 stays
        // 0.
        if (QvfIsFirewireCamera(r.CamVer) && serial != 0) serial += kFireWireSerialFirst;
        SetAt<uint32_t>(setup, kSetupSerial, serial);
        SetAt<uint32_t>(setup, kSetupFirmware, r.FirmwareVersion);
        SetAt<uint32_t>(setup, kSetupCamVer, r.CamVer);
        SetAt<uint32_t>(setup, kSetupCfa, r.CfaCode);
        if (GetAt<uint32_t>(setup, kSetupAcquiKept) == 0) {
            auto p = std::make_unique<AcquiParams>();
            // Zeroed first so that the fields copied below are defined even when the read fails:
            // the error is kept for the return value and the copying goes on.
            std::memset(p.get(), 0, sizeof *p);
            if (ErrCode st = cvQvGetCineParams(cn, 0, p.get(), nullptr)) {
                LogErr(st, "cvQvGetAcquisitionParameters");
                status = st;
            }
            const AcquiParams* ap = p.get();
            // The description: a text of at most 4,095 characters in both blocks.
            const char* text = ap->Description;
            // Stops one byte short of the block, so a text that fills it still leaves room for the
            // terminator.
            const size_t len = strnlen(text, kBlockDescriptionBytes - 1);
            std::memcpy(setup->bytes + kSetupDescription, text, len);
            setup->bytes[kSetupDescription + len] = 0;
            const double rate = GetAt<double>(ap, kApFrameRate);
            SetAt<double>(setup, kSetupFrameRate, rate);
            // Adding 0.5 before the cut rounds to the nearest whole rate: 24.6 becomes 25 and 24.4
            // becomes 24.
            SetAt<uint32_t>(setup, kSetupFrameRateInt, static_cast<uint32_t>(rate + 0.5));
            SetAt<uint32_t>(setup, kSetupExposureNs, GetAt<uint32_t>(ap, kApExposure));
            SetAt<uint32_t>(setup, kSetupEdrExposureNs, GetAt<uint32_t>(ap, kApEdrExposure));
            SetAt<uint32_t>(setup, kSetupFrameDelayNs, GetAt<uint32_t>(ap, kApFrameDelay));
            // The microsecond fields are whole-number quotients of the nanosecond ones, so 1,999
            // ns is stored as 1.
            SetAt<uint32_t>(setup, kSetupExposureUs, GetAt<uint32_t>(ap, kApExposure) / 1000);
            SetAt<uint32_t>(setup, kSetupEdrExposureUs, GetAt<uint32_t>(ap, kApEdrExposure) / 1000);
            SetAt<uint32_t>(setup, kSetupFrameDelayUs, GetAt<uint32_t>(ap, kApFrameDelay) / 1000);
            SetAt<uint32_t>(setup, kSetupPTFrames, GetAt<uint32_t>(ap, kApPTFrames));
            std::memcpy(setup->bytes + kSetupAutoExpRect, ap->AutoExpRect, kAutoExpRectBytes);
            SetAt<uint16_t>(setup, kSetupImWidth, static_cast<uint16_t>(GetAt<uint32_t>(ap, kApImWidth)));
            SetAt<uint16_t>(setup, kSetupImHeight, static_cast<uint16_t>(GetAt<uint32_t>(ap, kApImHeight)));
            SetAt<uint32_t>(setup, kSetupAutoExposure, GetAt<uint32_t>(ap, kApAutoExposure));
            SetAt<uint32_t>(setup, kSetupAutoExpLevel, GetAt<uint32_t>(ap, kApAutoExpLevel));
            SetAt<uint32_t>(setup, kSetupAutoExpSpeed, GetAt<uint32_t>(ap, kApAutoExpSpeed));
            setup->bytes[kSetupSyncMode] = static_cast<uint8_t>(ap->SyncImaging);
            SetAt<uint32_t>(setup, kSetupSoftwareVersion, kBuildVersion);
            SetAt<float>(setup, kSetupViewGainRed, 1.0f);
            SetAt<float>(setup, kSetupViewGainBlue, 1.0f);
        }
    }
    if (hardAdj) {
        hardAdj->word[kHaIsochSpeed] = r.IsochState[0];
        hardAdj->word[kHaUpdatedByLibrary] = 1;
        hardAdj->word[kHaCfa] = r.CfaCode;
    }
    return status;
}
