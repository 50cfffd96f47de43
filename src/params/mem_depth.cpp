// Bits per pixel of a cine in camera memory, as the camera reports it.
#include "params/mem_depth.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "core/caller_version.h"
#include "core/camera_record.h"
#include "core/model_numbers.h"
#include "qvcon/params.h"
#include "transport/camera_vars.h"

namespace {

// The record's kept depths, read and written by every client thread that
// reads images.
std::atomic_ref<uint8_t> Kept(uint32_t cn, int32_t cine) { return std::atomic_ref<uint8_t>(CP[cn].CineMemBpp[cine]); }
// The kept depths are this camera's, not those of one that had the record before.
bool KeptFor(uint32_t cn) {
    return std::atomic_ref<uint32_t>(CP[cn].CineMemBppSerial).load(std::memory_order_relaxed) == CP[cn].Serial;
}

}  // namespace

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
        // A stored or armed cine keeps its depth until it records again or
        // its parameters change: asked once, not on every image.
        const bool kept = cine >= 0 && static_cast<uint32_t>(cine) < kMaxCines;
        if (kept && KeptFor(cn)) {
            const uint8_t known = Kept(cn, cine).load(std::memory_order_relaxed);
            if (known != 0) return known;
        }
        if (cine == -1)
            std::snprintf(name, sizeof name, "cam.membpp");
        else
            std::snprintf(name, sizeof name, "c%d.cam.membpp", cine);
        const bool read = ReadInt(cn, &value, name) == 0;
        if (!read) value = static_cast<int32_t>(m);
        if (r.CamVer == kE1030CamVer) value = 12;
        const uint32_t depth = value > 0 ? std::min(static_cast<uint32_t>(value), m) : m;
        if (kept && read) {
            if (!KeptFor(cn)) ForgetCineMemBpp(cn);
            Kept(cn, cine).store(static_cast<uint8_t>(std::min<uint32_t>(depth, 255)), std::memory_order_relaxed);
        }
        return depth;
    } else {
        if (!network || r.FirmwareVersion < 332) return m;
        std::snprintf(name, sizeof name, "fc%d.cam.membpp", cine - first);
        if (ReadInt(cn, &value, name) != 0) value = static_cast<int32_t>(m);
    }
    return value > 0 ? std::min(static_cast<uint32_t>(value), m) : m;
}

void ForgetCineMemBpp(uint32_t cn) {
    if (cn >= kMaxCameras) return;
    for (uint32_t c = 0; c < kMaxCines; ++c) Kept(cn, static_cast<int32_t>(c)).store(0, std::memory_order_relaxed);
    std::atomic_ref<uint32_t>(CP[cn].CineMemBppSerial).store(CP[cn].Serial, std::memory_order_relaxed);
}
