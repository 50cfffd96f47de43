#include "transport/time_records.h"

#include "core/camera_record.h"

// The FireWire models 4 to 6 and firmware releases 1 to 294 predate UTC
// clocks.
bool CameraKeepsLocalTime(uint32_t cn) {
    if (cn >= kMaxCameras) return false;
    const CameraRecord& r = CP[cn];
    return (r.CamVer >= 4 && r.CamVer <= 6) || (r.FirmwareVersion >= 1 && r.FirmwareVersion <= 294);
}
