// Camera options read from and written to the camera.
#include "params/camera_options.h"

#include "core/status_codes.h"
#include "diag/not_built.h"
#include "core/camera_record.h"

// Until the option variables are read, the record's copy is the answer.
ErrCode cvQvGetCameraOptions(uint32_t cn, CameraOptions* options) {
    QV_NOT_BUILT();
    if (ErrCode status = CheckCN(cn)) return status;
    if (!options) return qv::kNullPointer;
    *options = CP[cn].Options;
    return CP[cn].CameraKind == kKindSimulated ? qv::kSimulated : qv::kOk;
}

// Until the option variables are written, only the record's copy changes.
ErrCode cvQvSetCameraOptions(uint32_t cn, const CameraOptions* options) {
    QV_NOT_BUILT();
    if (ErrCode status = CheckCN(cn)) return status;
    if (!options) return qv::kNullPointer;
    CP[cn].Options = *options;
    return CP[cn].CameraKind == kKindSimulated ? qv::kSimulated : qv::kOk;
}
