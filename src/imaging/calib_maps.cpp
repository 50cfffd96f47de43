#include "imaging/calib_maps.h"

#include "params/models.h"
#include "pool/camera_record.h"

uint32_t GetUnityGain(uint32_t cn) {
    if (cn >= kMaxCameras) return 8192;
    const uint32_t v = CP[cn].CamVer;
    if (v >= 4 && v <= 6) return 1024;   // the oldest heads keep 10-bit gains
    return QvfIsQv16Camera(v) ? 16384 : 8192;
}
