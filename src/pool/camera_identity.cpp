// Camera identity, versions and J4 queries.
#include "pool/camera_identity.h"

#include "frame/errcode.h"
#include "frame/not_built.h"
#include "pool/camera_record.h"

// For now only the head camera's version of a camera that is not a J4 device:
// its own camera version.
QVAPI ErrCode QvGetJ4Info(uint32_t CN, uint32_t selector, uint32_t* value) {
    QV_NOT_BUILT();
    if (!value) return qv::kNullPointer;
    if (CN >= kMaxCameras) return qv::kBadCameraNumber;
    if (selector != kJ4InfoHeadVersion) return qv::kImproperArg;
    *value = CP[CN].CamVer;
    return 0;
}
