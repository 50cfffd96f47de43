// The camera records' data: the records themselves, the default blocks a
// record without buffers of its own points at, and the camera-number guard.
#include "core/camera_record.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/caller_version.h"

CameraRecord CP[kMaxCameras];
std::atomic<uint32_t> CameraCount;
std::atomic<uint32_t> PoolValid;

Setup DefaultSetup;
HardAdj DefaultHardAdj;
AcquiParams DefaultCineParams[kMaxCines];
CameraOptions DefaultCameraOptions;
int32_t TimeZoneDiff;
HANDLE hSimMutex;

// Below version 769 the answer depends on the version alone and cn is not looked at. From 769 on,
// a maxcines of 0 gives 1 and 600 gives 512.
uint32_t CineCountForCaller(uint32_t cn) {
    if (CallerVersion < 640) return 16;
    if (CallerVersion < 769) return 64;
    if (cn >= kMaxCameras) return 1;
    return std::clamp<uint32_t>(CP[cn].Caps.maxcines, 1, kMaxCines);
}

// Camera 0 passes even when the pool is empty. While PoolValid is clear, the count is not
// consulted and each number below 63 passes.
ErrCode CheckCN(uint32_t cn) {
    if (cn >= kMaxCameras) return qv::kBadCameraNumber;
    if (PoolValid && cn != 0 && cn >= CameraCount) return qv::kBadCameraNumber;
    return 0;
}

void RecountCameras() {
    uint32_t n = 0;
    // Simulated cameras have kind 0, so SlotInUse is what tells them from free records.
    for (const CameraRecord& r : CP)
        if (r.CameraKind || r.SlotInUse) ++n;
    // Stored once at the end, so readers never see a partial count.
    CameraCount = n;
}

void SwapCameraRecords(uint32_t a, uint32_t b) {
    if (a >= kMaxCameras || b >= kMaxCameras || a == b) return;
    auto tmp = std::make_unique<CameraRecord>();
    std::memcpy(tmp.get(), &CP[a], sizeof(CameraRecord));
    std::memcpy(&CP[a], &CP[b], sizeof(CameraRecord));
    std::memcpy(&CP[b], tmp.get(), sizeof(CameraRecord));
}

