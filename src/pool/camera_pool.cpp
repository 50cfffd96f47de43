#include "pool/camera_pool.h"

#include "frame/errcode.h"
#include "frame/library_state.h"
#include "frame/not_built.h"
#include "pool/camera_record.h"

// Until discovery and camera addition exist, the pool is the default
// simulated camera in record 0, as a build that found nothing leaves it.
QVAPI ErrCode QvCreateCameraPool(ProgressCallback progress) {
    QV_NOT_BUILT();
    NotifyCnt.fetch_add(1);
    PoolValid = 0;
    CP[0].CameraKind = kKindSimulated;
    CP[0].SlotInUse = 1;
    RecountCameras();
    PoolValid = 1;
    return qv::kOk;
}

QVAPI ErrCode QvUpdateCameraPool(void) {
    QV_NOT_BUILT();
    return qv::kOk;
}

QVAPI ErrCode QvStreamerUpdateCameraPool(void) {
    QV_NOT_BUILT();
    return qv::kOk;
}
