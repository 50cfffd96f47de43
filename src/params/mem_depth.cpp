// Bits per pixel of a cine in camera memory, as the camera reports it.
#include "params/mem_depth.h"

#include <algorithm>
#include <cstdio>

#include "core/caller_version.h"
#include "core/camera_record.h"
#include "core/model_numbers.h"
#include "qvcon/params.h"
#include "transport/camera_vars.h"

uint32_t GetCineMemBpp(uint32_t cn, int32_t cine) {
    if (cn >= kMaxCameras) return 8;
    const CameraRecord& r = CP[cn];
    uint32_t m = 0;
    QvGetResolutions(cn, nullptr, nullptr, nullptr, &m);
    if (m == 0) m = 8;
    const bool network = IsNetworkKind(r.CameraKind);
    const int32_t first = FirstFlashCine();
    char name[48];
    int32_t value = static_cast<int32_t>(m);
    if (cine < first) {
        if (!network) {
            const uint32_t ram = r.Options.field[kOptRAMBitDepth];
            return std::min(ram, m);
        }
        if (r.FirmwareVersion <= 331) return m;
        if (cine == -1)
            std::snprintf(name, sizeof name, "cam.membpp");
        else
            std::snprintf(name, sizeof name, "c%d.cam.membpp", cine);
        if (ReadInt(cn, &value, name) != 0) value = static_cast<int32_t>(m);
        if (r.CamVer == kE1030CamVer) value = 12;
    } else {
        if (!network || r.FirmwareVersion < 332) return m;
        std::snprintf(name, sizeof name, "fc%d.cam.membpp", cine - first);
        if (ReadInt(cn, &value, name) != 0) value = static_cast<int32_t>(m);
    }
    return value > 0 ? std::min(static_cast<uint32_t>(value), m) : m;
}
