// Non-volatile memory of a camera.
#include "acquire/nvm.h"

#include "core/status_codes.h"
#include "diag/not_built.h"
#include "core/camera_record.h"

// Until the storage paths are read, the record's cached cine count stands for
// the camera's; a camera without NVM holds none.
QVAPI ErrCode QvNVMGetStatus(uint32_t CN, uint32_t* count, uint32_t* times, uint32_t* freeKiB) {
    QV_NOT_BUILT();
    if (ErrCode status = CheckCN(CN)) return status;
    CameraRecord& r = CP[CN];
    if (freeKiB) *freeKiB = 0;
    if (r.FlashSize == 0) r.FlashCineCount = 0;
    if (count) *count = r.FlashCineCount;
    return r.CameraKind == kKindSimulated ? qv::kSimulated : qv::kOk;
}

// Until the magazine and memory-card sizes are read, the record's cached
// sizes stand for the camera's.
QVAPI ErrCode QvMemorySize(uint32_t CN, uint32_t* ram, uint32_t* nvm) {
    QV_NOT_BUILT();
    if (ErrCode status = CheckCN(CN)) return status;
    const CameraRecord& r = CP[CN];
    if (ram) *ram = r.FBMSize;
    if (nvm) *nvm = r.FlashSize;
    return r.CameraKind == kKindSimulated ? qv::kSimulated : qv::kOk;
}
