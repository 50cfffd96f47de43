// The camera report: one line per connected camera with its versions, its
// address and its name, as the report file and the unregistration log show it.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/camera_record.h"
#include "core/model_numbers.h"
#include "core/status_codes.h"
#include "core/text_copy.h"
#include "diag/debug_log.h"
#include "params/factory_params.h"
#include "platform/format.h"
#include "transport/tengig.h"

namespace {

constexpr size_t kReportMax = 10239;   // characters, besides the terminator

uint32_t Version(uint32_t cn, int32_t selector) {
    uint32_t v = 0;
    QvGetVersion(cn, selector, &v);
    return v;
}

void AppendOctets(std::string& text, uint32_t ip, const char* tail) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "IP: %3u.%3u.%3u.%3u%s", ip >> 24, (ip >> 16) & 0xFF, (ip >> 8) & 0xFF, ip & 0xFF,
                  tail);
    text += buf;
}

std::string CameraLine(uint32_t cn) {
    std::string text;
    char buf[256];
    const uint32_t camVer = Version(cn, 1);
    char model[QV_MODEL_NAME_SIZE + 1] = {};
    QvGetCameraModel(camVer, model);
    uint32_t serial = 0;
    char name[sizeof CP[0].Name + 1] = {};
    QvGetCameraID(cn, &serial, name);
    // Texts from the camera are shown within their fields.
    std::snprintf(buf, sizeof buf, "#%02u, Version: %3u, Model: %20.*s, Serial:%5u, ", cn, camVer,
                  static_cast<int>(QV_MODEL_NAME_SIZE), model, serial);
    text += buf;
    FactoryParams fp{};
    const bool oldFireWire = camVer >= 4 && camVer <= 6;
    if (!oldFireWire || camVer == kFourHeadCamVer) cvQvfGetFactoryParameters(cn, &fp);
    const bool tenGig = Get10gPath(cn) != 0;
    if (oldFireWire)
        text.append(23, ' ');
    else
        AppendOctets(text, fp.IPAddr, tenGig ? " (10g)," : "      ,");
    if (QvfIsQv16Camera(camVer)) {
        std::snprintf(buf, sizeof buf, " QvFW version: %3u", Version(cn, 8));
    } else {
        std::snprintf(buf, sizeof buf, " Firmware: %3u, FPGA: %5u, Kernel: %3u, Magazine: %3u", Version(cn, 2),
                      Version(cn, 3), Version(cn, 6), Version(cn, 7));
    }
    text += buf;
    std::snprintf(buf, sizeof buf, ", CFA: %1u, Name: \"%.*s\"\r\n", Version(cn, 5),
                  static_cast<int>(sizeof CP[0].Name), name);
    text += buf;
    if (tenGig) {
        const uint64_t total = CP[cn].Transfers10g, lost = CP[cn].LostPackets10g;
        const double share = total ? static_cast<double>(lost) * 100.0 / static_cast<double>(total) : 0.0;
        std::snprintf(buf, sizeof buf,
                      "\r\nImages statistics (10g, raw): Total %" PRId64 ", Err: %" PRId64 " (%9.6f%%)\r\n",
                      static_cast<int64_t>(total), static_cast<int64_t>(lost), share);
        text += buf;
    }
    if (camVer == kFourHeadCamVer) {
        std::snprintf(buf, sizeof buf, ", Head Serials: %3u, %3u, %3u, %3u\r\n", fp.HeadSerial[0], fp.HeadSerial[1],
                      fp.HeadSerial[2], fp.HeadSerial[3]);
        text += buf;
    }
    return text;
}

}  // namespace

QVAPI ErrCode QvfCamerasReport(char* buffer, uint32_t size) {
    if (!buffer) return LogErr(qv::kNullPointer, "QvfCamerasReport");
    uint32_t count = 0;
    QvGetCameraCount(&count);
    std::string text;
    char head[96];
    if (count == 0) {
        text = "\r\n\r\nNo camera connected\r\n\r\n";
    } else {
        std::snprintf(head, sizeof head, "\r\n\r\nQuorvan cameras connected: %u\r\n", count);
        text = head;
        for (uint32_t cn = 0; cn < count && cn < kMaxCameras && text.size() < kReportMax; ++cn) text += CameraLine(cn);
        text += "\r\n";
    }
    if (text.size() > kReportMax) text.resize(kReportMax);
    CopyBounded(buffer, size, text);
    return qv::kOk;
}
