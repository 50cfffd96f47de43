#include "transport/time_records.h"

#include "core/camera_record.h"
#include "core/model_numbers.h"

// The FireWire models 4 to 6 and firmware releases 1 to 294 predate UTC
// clocks.
bool CameraKeepsLocalTime(uint32_t cn) {
    if (cn >= kMaxCameras) return false;
    const CameraRecord& r = CP[cn];
    return IsFireWireCamVer(r.CamVer) || (r.FirmwareVersion >= 1 && r.FirmwareVersion <= 294);
}
