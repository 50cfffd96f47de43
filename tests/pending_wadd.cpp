// Temporary stand-ins for functions that adding a camera calls but whose
// owners (selectors, the pool) have not landed them yet. Each is weak: the
// real definition replaces it as soon as it exists. They answer the few
// selectors adding a camera reads the way the selector rules say, so that the
// request transcripts stay those of the real library.
#include <cstdlib>
#include <cstring>

#include "frame/errcode.h"
#include "params/models.h"
#include "pool/camera_record.h"
#include "transport/camera_vars.h"

#define WEAK __attribute__((weak))

WEAK uint32_t SnapExposureIndex(uint32_t v) {
    static uint32_t series[55];
    if (!series[0]) {
        const uint32_t first[] = {4, 5, 6, 8};
        const double steps[] = {1, 1.25, 1.6, 2, 2.5, 3.2, 4, 5, 6.4, 8};
        uint32_t n = 0;
        for (uint32_t f : first) series[n++] = f;
        for (uint32_t p = 10; p <= 100000; p *= 10)
            for (double s : steps) series[n++] = static_cast<uint32_t>(p * s);
        series[n++] = 1000000;
    }
    if (v <= series[0]) return series[0];
    if (v >= series[54]) return series[54];
    for (uint32_t i = 1; i < 55; ++i)
        if (v <= series[i]) return 2ull * v < uint64_t{series[i - 1]} + series[i] ? series[i - 1] : series[i];
    return series[54];
}

namespace {
// Word i of a descriptor (0 the type, 1 the port number, then the signals).
int CountWords(const char* text) {
    int n = 0;
    for (const char* p = text; *p;) {
        while (*p == ' ' || *p == '\t') ++p;
        if (!*p) break;
        ++n;
        while (*p && *p != ' ' && *p != '\t') ++p;
    }
    return n;
}
}  // namespace

WEAK uint32_t GetPortSignalCount(uint32_t cn, uint32_t i) {
    if (cn >= kMaxCameras || i >= kMaxPorts) return 0;
    const int words = CountWords(CP[cn].PortDescriptor[i]);
    return words >= 3 ? static_cast<uint32_t>(words - 2) : 0;
}

WEAK uint32_t GetPortNumber(uint32_t cn, uint32_t i) {
    if (cn >= kMaxCameras || i >= kMaxPorts) return 0;
    const char* p = CP[cn].PortDescriptor[i];
    while (*p == ' ' || *p == '\t') ++p;
    while (*p && *p != ' ' && *p != '\t') ++p;
    return static_cast<uint32_t>(std::atoi(p));
}

WEAK void ResetSimSelectorState(uint32_t cn) {
    if (cn >= kMaxCameras) return;
    CameraRecord& r = CP[cn];
    std::memset(r.Sim.selValues, 0, 8 * sizeof r.Sim.selValues[0]);
    if (r.CamVer == 2501 || r.CamVer == 2001) r.Sim.selValues[1] = 2;
}

WEAK ErrCode BuildLiveCine(uint32_t cn) { return 0; }

extern "C" WEAK __attribute__((visibility("default"))) ErrCode QvGet(uint32_t CN, uint32_t Sel, void* pVal) {
    if (!pVal) return qv::kNullPointer;
    if (CN >= kMaxCameras) return qv::kBadCameraNumber;
    const CameraRecord& r = CP[CN];
    *static_cast<uint32_t*>(pVal) = 0;
    if (r.CameraKind == kKindSimulated) return qv::kSimulated;
    switch (Sel) {
        case 8193:
            *static_cast<uint32_t*>(pVal) = QvfCheckSupportsCamVer(r.CamVer, Sel) ? 1 : 0;
            return 0;
        case 8198:
            *static_cast<uint32_t*>(pVal) = r.FirmwareVersion >= 450 && r.CamVer == 73;
            return 0;
        case 1068:
            return ReadInt(CN, static_cast<int32_t*>(pVal), "hw.reslong");
        case 1120: {
            const ErrCode s = ReadInt(CN, static_cast<int32_t*>(pVal), "info.uptime");
            if (s != 0) *static_cast<int32_t*>(pVal) = -1;
            return s;
        }
        case 9003:
            if (!QvfIsQv16Camera(r.CamVer) && r.FirmwareVersion < 646) {
                QvfFillImgFormats(r.CamVer, static_cast<char*>(pVal));
                return 0;
            }
            return ReadString(CN, static_cast<char*>(pVal), 256, "info.imgformats");
        default:
            return qv::kImproperArg;
    }
}

extern "C" WEAK __attribute__((visibility("default"))) ErrCode QvSet(uint32_t CN, uint32_t Sel, void* pVal) {
    if (!pVal) return qv::kNullPointer;
    return CN < kMaxCameras && CP[CN].CameraKind == kKindSimulated ? qv::kSimulated : 0;
}
