// Adding a camera: identity caches, settings and clock.
#include "pool/add_camera.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

#include "frame/not_built.h"
#include "pool/camera_record.h"
#include "qvcon/params.h"

// For now only kind 0 (simulated, J4 virtual or free), from the record's Setup.
ErrCode FillCacheIDs(uint32_t cn) {
    QV_NOT_BUILT();
    if (cn >= kMaxCameras) return qv::kBadCameraNumber;
    CameraRecord& r = CP[cn];
    r.CalibCacheKey[0] = r.CalibCacheKey[1] = r.CalibCacheKey[2] = 1;
    r.CalibCacheKey[4] = 240;
    r.MinExposure = 10000;
    r.ImgFormats[0] = 0;
    if (r.CameraKind != kKindSimulated) return 0;
    const Setup* s = r.pSetup;
    if (!s) return 0;
    r.CamVer = GetAt<uint32_t>(s, 792);
    r.FirmwareVersion = GetAt<uint32_t>(s, 796);
    r.ExtraVersion = 0;
    r.KernelVersion = 0;
    r.CfaCode = GetAt<uint32_t>(s, 808);
    QvfFillCapabilities(r.CamVer, r.FirmwareVersion, &r.Caps);
    uint32_t serial = GetAt<uint32_t>(s, 743);
    if (r.CamVer >= 4 && r.CamVer <= 6 && serial != 0) serial -= 0x58000;
    r.Serial = serial;
    r.FlashSize = 0;
    const uint32_t ip = ntohl(r.CamIpAddr.sin_addr.s_addr);
    if (ip != 0)
        std::snprintf(r.Name, sizeof r.Name, "%u.%u.%u.%u", ip >> 24, (ip >> 16) & 0xFF, (ip >> 8) & 0xFF, ip & 0xFF);
    else
        std::snprintf(r.Name, sizeof r.Name, "Sim_%u", r.Serial);
    return qv::kSimulated;
}
