#include "transport/camera_logs.h"

#include <strings.h>

#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "core/camera_record.h"
#include "core/model_numbers.h"
#include "core/status_codes.h"
#include "diag/debug_log.h"
#include "diag/log_sink.h"
#include "transport/command_channel.h"

namespace {

constexpr uint32_t kTailFirmware = 314;    // the first firmware with "tail"
constexpr uint32_t kTraceFirmware = 348;   // and with "trace"

// Cameras that keep a log of their own to hand out: not the old FireWire
// models, not the J4 system camera this library makes, not a simulated one.
bool KeepsOwnLog(const CameraRecord& r, uint32_t firstFirmware) {
    return r.CameraKind != kKindSimulated && !IsFireWireCamVer(r.CamVer) && r.CamVer != kJ4VirtualCamVer &&
           r.FirmwareVersion >= firstFirmware;
}

}  // namespace

QVAPI ErrCode QvSaveCameraLog(uint32_t CN, const char* path) {
    Debprintf("\nQvSaveCameraLog(%d, %s)\n", static_cast<int>(CN), path ? path : "");
    if (CN >= kMaxCameras) return LogErr(qv::kBadCameraNumber, "QvSaveCameraLog");
    if (!path) return LogErr(qv::kNullPointer, "QvSaveCameraLog");
    if (!KeepsOwnLog(CP[CN], kTailFirmware)) return qv::kNotAvailable;
    std::unique_ptr<char[]> reply(new (std::nothrow) char[kCameraLogReplySize]);
    if (!reply) return LogErr(qv::kNotEnoughMemory, "QvSaveCameraLog");
    reply[0] = '\0';
    const ErrCode status = WriteLongCmd(CN, "tail\r\n", reply.get(), kCameraLogReplySize);
    // A longer log is cut here: the reply is a text whatever the camera sent.
    reply[kCameraLogReplySize - 1] = '\0';
    const std::string logPath = LogFilePath();
    if (!logPath.empty() && strcasecmp(logPath.c_str(), path) == 0) {
        Debputs(reply.get());
    } else if (FILE* f = std::fopen(path, "ab")) {
        const std::string text = reply.get();
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    return status;
}

QVAPI ErrCode QvfGetTraceDump(uint32_t CN) {
    if (CN >= kMaxCameras) return LogErr(qv::kBadCameraNumber, "QvfGetTraceDump");
    CameraRecord& r = CP[CN];
    if (!KeepsOwnLog(r, kTraceFirmware)) return qv::kNotAvailable;
    char trace[kTraceReplySize] = {};
    const ErrCode status = WriteLongCmd(CN, "trace\r\n", trace, kTraceReplySize);
    trace[kTraceReplySize - 1] = '\0';
    if (DebOn(0)) {
        Debprintf("\n+++++ trace command to the camera serial %d", static_cast<int>(r.Serial));
        Debprintf("\n%s\n", trace);
        Debprintf("\nThe camera log for %d collected until this time: \n\n\n", static_cast<int>(r.Serial));
        const std::string logPath = LogFilePath();
        if (!logPath.empty()) QvSaveCameraLog(CN, logPath.c_str());
        Debprintf("\n+++++++++++++++++++++++++++++++++++++++++++\n\n\n");
    }
    return status;
}
