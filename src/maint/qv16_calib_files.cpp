#include "maint/qv16_calib_files.h"

#include <netinet/in.h>

#include <string>
#include <string_view>

#include "core/camera_record.h"
#include "diag/debug_log.h"
#include "imaging/calib_maps.h"
#include "maint/maintenance_log.h"
#include "maint/process_runner.h"
#include "settings/calib_pgm.h"
#include "settings/stg_flash.h"

namespace {

// PipeExec takes a text of lines ("&" and line breaks end one) whose words
// may be quoted: a local path with such a character, or a quote, would
// change what runs, so it is refused.
bool PathTravelsAsOneWord(const char* path) {
    return path && *path && std::string_view(path).find_first_of("\"&\r\n") == std::string_view::npos;
}

std::string CameraAddress(uint32_t cn) { return AddressText(ntohl(CP[cn].CamIpAddr.sin_addr.s_addr)); }

ErrCode RunCopy(uint32_t cn, const std::string& command) {
    const std::string ip = CameraAddress(cn);
    return PipeExec(ip.c_str(), command.c_str(), nullptr, CP[cn].CamVer);
}

}  // namespace

ErrCode ReadCalibFromQv16Camera(uint32_t cn, bool offsets, bool secondOffsets, const char* localPath) {
    if (DebOn(0))
        Debprintf("\nReadCalibFromQv16Camera CN = %d, offsetCalib = %d, localCalibFilePath = %s", static_cast<int>(cn),
                  offsets ? 1 : 0, localPath ? localPath : "");
    if (cn >= kMaxCameras) return LogErr(qv::kBadCameraNumber, "ReadCalibFromQv16Camera");
    ErrCode status = qv::kInvalidFile;
    if (PathTravelsAsOneWord(localPath)) {
        const std::string command = "pscp -scp" + UserPasswordOption(ReadSshPasswords()) + " user@" +
                                    CameraAddress(cn) + ":" + kQv16CalibFolder +
                                    CamCalibFileName(cn, offsets, secondOffsets) + " \"" + localPath + "\"";
        status = RunCopy(cn, command);
    }
    if (DebOn(0)) Debprintf("\nReadCalibFromQv16Camera exits hRetAcc = %d", status);
    return status;
}

ErrCode WriteCalibToQv16Camera(uint32_t cn, bool offsets, const char* localPath) {
    if (DebOn(0))
        Debprintf("\nWriteCalibToQv16Camera CN = %d, offsetCalib = %d, localCalibFilePath = %s", static_cast<int>(cn),
                  offsets ? 1 : 0, localPath ? localPath : "");
    if (cn >= kMaxCameras) return LogErr(qv::kBadCameraNumber, "WriteCalibToQv16Camera");
    ErrCode status = qv::kInvalidFile;
    if (PathTravelsAsOneWord(localPath)) {
        const std::string command = "pscp -scp" + UserPasswordOption(ReadSshPasswords()) + " \"" + localPath +
                                    "\" user@" + CameraAddress(cn) + ":" + kQv16CalibFolder +
                                    CamCalibFileName(cn, offsets, false);
        status = RunCopy(cn, command);
    }
    if (DebOn(0)) Debprintf("\nWriteCalibToQv16Camera exits hRetAcc = %d", status);
    return status;
}

namespace {

void DropCalibCache(uint32_t cn) { qv::InvalidateCalibCache(cn); }

// The flash copy of the settings layer reaches the file copies and the
// corrected-image caches through these.
const bool kLinked =
    (SetFlashCopyHooks(FlashCopyHooks{ReadCalibFromQv16Camera, WriteCalibToQv16Camera, DropCalibCache}), true);

}  // namespace
