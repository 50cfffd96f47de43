#include "pool/camera_table_log.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/block_layout.h"
#include "core/camera_record.h"
#include "core/library_state.h"
#include "core/model_numbers.h"
#include "diag/debug_log.h"

namespace {

uint32_t HostOrder(const sockaddr_in& a) { return ntohl(a.sin_addr.s_addr); }

// The model name its Setup holds, within its field.
std::string SetupModel(const CameraRecord& r) {
    if (!r.pSetup) return {};
    const char* text = reinterpret_cast<const char*>(r.pSetup->bytes + kSetupModel);
    return std::string(text, strnlen(text, kSetupTextBytes - 1));
}

void DumpBlocks(uint32_t cn) {
    const CameraRecord& r = CP[cn];
    Debprintf("\nCamera #%u:", cn);
    DebPrMemFull(r.pSetup, r.pSetup ? static_cast<uint32_t>(sizeof(Setup)) : 0, "Setup");
    DebPrMemFull(r.pHardAdj, r.pHardAdj ? static_cast<uint32_t>(sizeof(HardAdj)) : 0, "HardAdj");
    DebPrMemFull(&r.Caps, static_cast<uint32_t>(sizeof r.Caps), "Capabilities");
    // The maps' sizes by the sensor, never past what the record holds.
    const uint64_t pixels = static_cast<uint64_t>(r.Caps.xmax) * r.Caps.ymax;
    const uint64_t offBytes = std::min<uint64_t>(pixels * (IsFireWireCamVer(r.HeadCamVer) ? 1 : 2), r.PixOffOrigBytes);
    const uint64_t gainBytes = std::min<uint64_t>(pixels * 2, r.PixGainOrigBytes);
    DebPrMem(r.pPixOffOrig, static_cast<uint32_t>(std::min<uint64_t>(offBytes, UINT32_MAX)), "pPixOffOrig");
    DebPrMem(r.pPixGainOrig, static_cast<uint32_t>(std::min<uint64_t>(gainBytes, UINT32_MAX)), "pPixGainOrig");
}

}  // namespace

void DebPrCameraList(uint32_t firstCn) {
    const uint32_t count = std::min<uint32_t>(CameraCount.load(), kMaxCameras);
    uint32_t magazine[kMaxCameras] = {};
    for (uint32_t cn = 0; cn < count; ++cn) QvGetVersion(cn, 7, &magazine[cn]);
    const uint32_t listed = firstCn < count ? count - firstCn : 0;
    std::string text;
    char line[512];
    if (firstCn)
        std::snprintf(line, sizeof line, "\nList of last %u camera(s) connected\n\n", listed);
    else
        std::snprintf(line, sizeof line, "\nList of %u cameras connected\n\n", listed);
    text += line;
    text += "\nCN Vers.                 Model Serial Firmware   Fpga CFA  Mag            Name         CameraIP           "
            "LocalIP  SockC SockD PortD\n";
    for (uint32_t cn = firstCn; cn < count; ++cn) {
        const CameraRecord& r = CP[cn];
        const uint32_t cam = HostOrder(r.CamIpAddr), local = HostOrder(r.LocalIP);
        std::snprintf(line, sizeof line,
                      "%2u%6u%22s%7u%9u%7u%3d%6d%16.*s  %3u.%3u.%3u.%3u   %3u.%3u.%3u.%3u %6d%6d%6d\n", cn, r.CamVer,
                      SetupModel(r).c_str(), r.Serial, r.FirmwareVersion, r.FpgaVersion,
                      static_cast<int>(r.CfaCode), static_cast<int>(magazine[cn]),
                      static_cast<int>(strnlen(r.Name, sizeof r.Name)), r.Name, cam >> 24, (cam >> 16) & 0xFF,
                      (cam >> 8) & 0xFF, cam & 0xFF, local >> 24, (local >> 16) & 0xFF, (local >> 8) & 0xFF,
                      local & 0xFF, static_cast<int>(r.ComSock), static_cast<int>(r.DataSock),
                      static_cast<int>(r.PortD));
        text += line;
    }
    Debprintf("\n\nThis is the call to QvNotifyDeviceChange with the number %u or the QvUpdateCameraPool with the "
              "number %u%s",
              NotifyCnt.load(), UpdatePoolCnt.load(), text.c_str());
    if (!DebOn(0)) return;
    Debprintf("\n\nInternal structures:\n\n");
    for (uint32_t cn = firstCn; cn < count; ++cn) DumpBlocks(cn);
}
