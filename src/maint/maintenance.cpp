// Maintenance operations on a camera. The SSH ones share one preparation:
// the tool check makes the operation's private folder, the answer step
// stores the camera's host key at first contact, and the folder goes at the
// end; a failed answer step sends nothing more.
#include "maint/maintenance.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>

#include "core/camera_record.h"
#include "core/model_numbers.h"
#include "core/status_codes.h"
#include "diag/debug_log.h"
#include "maint/firmware_upgrade.h"
#include "maint/maintenance_log.h"
#include "maint/process_runner.h"
#include "params/models.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/system.h"
#include "transport/camera_vars.h"
#include "transport/cmd_timeouts.h"
#include "transport/command_channel.h"

namespace {

constexpr uint32_t kPathChars = 260;
constexpr size_t kLoaderLineMax = 999;
constexpr uint32_t kSensorQueryMs = 5000;

// One SSH operation: the tool check, the private folder and the answer step.
class SshOperation {
public:
    explicit SshOperation(uint32_t address) : address_(AddressText(address)) {}
    ~SshOperation() {
        if (answered_) DeleteAnswerFile(folder_);
        DeleteFolderTree(folder_, 1);
    }
    SshOperation(const SshOperation&) = delete;
    SshOperation& operator=(const SshOperation&) = delete;

    ErrCode CheckTools() { return AppInstalled(folder_, false); }
    // The answer step as the user account; 0 once the camera is reached.
    ErrCode Answer() {
        answered_ = WriteAnswerFile(folder_) == 0;
        const ErrCode status = ExecCommandSeq({AnswerStep(UserPrefix())}, folder_);
        if (status == 0) MaintenanceSleep(kAfterAnswerMs);
        return status;
    }
    ErrCode Run(const std::string& command, char* output = nullptr, uint32_t outputSize = 0) {
        MaintenanceLogLine(command);
        return OstrandCreateProcessAndWaitToFinish(command, folder_, kSequenceStepMs, output, outputSize);
    }
    std::string UserPrefix() const {
        return plat::FormatString("plink -ssh %s user@%s", UserPasswordOption(pw_).c_str(), address_.c_str());
    }
    const std::string& Address() const { return address_; }
    const SshPasswords& Passwords() const { return pw_; }
    const char* Folder() const { return folder_; }

private:
    std::string address_;
    SshPasswords pw_ = ReadSshPasswords();
    char folder_[kPathChars] = "";
    bool answered_ = false;
};

void LogBanner(const char* format, const std::string& address) {
    SetMaintenanceLogPath();
    MaintenanceLogLine(format, address.c_str(), MaintenanceTimeText().c_str());
}

bool RegularFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string FolderOf(const std::string& absolutePath) {
    const size_t slash = absolutePath.find_last_of('/');
    return slash == 0 ? "/" : absolutePath.substr(0, slash);
}

// A download lands in a private folder beside its target and replaces the
// target only once it arrived, so a failed copy never destroys a file.
class Staging {
public:
    explicit Staging(const std::string& target) {
        std::string pattern = plat::JoinPath(FolderOf(target), ".QvDownload.XXXXXX");
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back(0);
        if (mkdtemp(name.data())) folder_ = name.data();
    }
    ~Staging() { DeleteFolderTree(folder_, 1); }
    bool Made() const { return !folder_.empty(); }
    std::string File() const { return plat::JoinPath(folder_, "loader.log"); }

private:
    std::string folder_;
};

ErrCode CheckCameraReachable(uint32_t cn, const char* offlineText, const char* function) {
    if (ErrCode status = CheckCN(cn)) return LogErr(status, function);
    if (CP[cn].Offline) {
        SetMaintenanceLogPath();
        MaintenanceLogLine(std::string(offlineText));
        return LogErr(qv::kCameraOffline, function);
    }
    return 0;
}

// Sensor identifier of version 2501 cameras: the hexadecimal number after
// "0x" of an "Ok:" answer to the sensor query.
ErrCode ReadSensorQuery(uint32_t cn) {
    static thread_local char reply[kCmdBufferSize];
    plat::Format(reply, sizeof reply, "mofqc 0x13799818");
    const ErrCode status = WriteCmdGRTimeOut(cn, reply, AdjustCmdTimeOut(cn, kSensorQueryMs));
    reply[sizeof reply - 1] = 0;
    if (status < 0) return status;
    const std::string_view text(reply);
    const size_t ok = text.find("Ok:");
    const size_t hex = text.find("0x", ok == std::string_view::npos ? 0 : ok);
    if (ok != std::string_view::npos && hex != std::string_view::npos) {
        char* end = nullptr;
        const unsigned long id = std::strtoul(reply + hex + 2, &end, 16);
        if (end != reply + hex + 2) CP[cn].SensorId = static_cast<uint32_t>(id);
    }
    return status;
}

// What a loader information file says of the battery: its last state line.
enum class Battery { None, Ok, Dead };

Battery LastBatteryState(const std::string& text) {
    Battery state = Battery::None;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string_view line = std::string_view(text).substr(at, std::min(end - at, kLoaderLineMax));
        if (line.find("Battery: Dead") != std::string_view::npos)
            state = Battery::Dead;
        else if (line.find("Battery: Ok") != std::string_view::npos)
            state = Battery::Ok;
        at = end + 1;
    }
    return state;
}

}  // namespace

std::string BatteryDeadLine(const std::tm& t) {
    int hour = t.tm_hour;
    const char* half = hour >= 12 ? "PM" : "AM";
    if (hour > 12) hour -= 12;
    if (hour == 0) hour = 12;
    return plat::FormatString("%d/%02d/%4d %02d:%02d:%02d %s | ", t.tm_mon + 1, t.tm_mday, t.tm_year + 1900, hour,
                              t.tm_min, t.tm_sec, half) +
           plat::FormatString("%s |\r\n", "Battery: Dead");
}

QVAPI ErrCode QvfUpdateCacheIDs(uint32_t CN) {
    if (DebOn(0)) Debprintf("\nQvfUpdateCacheIDs(%u)", CN);
    if (ErrCode status = CheckCameraReachable(CN, "Ostrand Update Cache IDs error... Camera is offline\r\n",
                                              "QvfUpdateCacheIDs"))
        return status;
    CameraRecord& r = CP[CN];
    const auto readInt = [CN](uint32_t* field, const char* name) {
        int32_t v = 0;
        const ErrCode code = ReadInt(CN, &v, name);
        if (code == 0) *field = static_cast<uint32_t>(v);
        return code;
    };
    // In the camera's order; the first read that fails ends it.
    ErrCode status = 0;
    const auto step = [&status](ErrCode code) {
        Merge(status, code);
        if (code != 0) {
            SetMaintenanceLogPath();
            MaintenanceLogLine("Ostrand Update Cache IDs error[%ld]...\r\n", static_cast<long>(code));
        }
        return code == 0;
    };
    if (step(readInt(&r.FirmwareVersion, "info.swver")) &&
        (!QvfIsQv16Camera(r.CamVer) || step(ReadUint(CN, &r.FpgaVersion, "info.fver"))) &&
        step(readInt(&r.ExtraVersion, "info.xver")) && step(readInt(&r.KernelVersion, "info.kernel")) &&
        r.CamVer == kQv16_2501CamVer)
        step(ReadSensorQuery(CN));
    return LogErr(status, "QvfUpdateCacheIDs");
}

QVAPI ErrCode QvfForceFlashFormat(uint32_t CN) {
    if (DebOn(0)) Debprintf("\nQvfForceFlashFormat(%u)", CN);
    if (ErrCode status = CheckCameraReachable(CN, "Ostrand Force Flash Format error... Camera is offline\r\n",
                                              "QvfForceFlashFormat"))
        return status;
    SetMaintenanceLogPath();
    const auto fail = [](ErrCode code, const char* text) {
        MaintenanceLogLine(std::string(text));
        return LogErr(code, "QvfForceFlashFormat");
    };
    uint32_t fileSystem = 0;
    const ErrCode selCode = QvGet(CN, kSelFileSystem, &fileSystem);
    if (selCode < 0 || !fileSystem)
        return fail(qv::kNotAvailable, "Ostrand Force Flash Format error... Camera does not support SSD\r\n");

    // The channel ends the request with its CR LF.
    if (ErrCode code = WriteCommand(CN, "cfformat ")) return LogErr(code, "QvfForceFlashFormat");

    uint32_t progress = 0;
    for (uint32_t i = 0; i < kFormatStartReads; ++i) {
        if (i) MaintenanceSleep(kFormatPollMs);
        if (ErrCode code = ReadUint(CN, &progress, "cf.progress"); code < 0) return LogErr(code, "QvfForceFlashFormat");
        if (progress) break;
    }
    if (!progress)
        return fail(qv::kCmdTimeout, "Ostrand Force Flash Format error... Timeout operation did not start\r\n");
    for (uint32_t i = 0; i < kFormatProgressReads; ++i) {
        if (ErrCode code = ReadUint(CN, &progress, "cf.progress"); code < 0) return LogErr(code, "QvfForceFlashFormat");
        if (!progress) break;
        MaintenanceSleep(kFormatPollMs);
    }
    if (progress)
        return fail(qv::kCmdTimeout, "Ostrand Force Flash Format error... Timeout operation did not complete\r\n");
    uint32_t state = 0;
    if (ErrCode code = ReadUint(CN, &state, "cf.state"); code < 0) return LogErr(code, "QvfForceFlashFormat");
    if (state != kFormatDoneState) return fail(qv::kNvmError, "Ostrand Force Flash Format error... Format failed\r\n");
    return 0;
}

QVAPI ErrCode QvfSetDate(uint32_t address, uint32_t time) {
    const std::time_t seconds = static_cast<std::time_t>(time);
    std::tm t{};
    gmtime_r(&seconds, &t);
    SshOperation op(address);
    if (DebOn(0))
        Debprintf("\nQvfSetDate: %s, date: %u (%02d/%02d/%4d   %02d:%02d:%02d )", op.Address().c_str(), time,
                  t.tm_mon + 1, t.tm_mday, t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
    LogBanner("\r\n===== Ostrand Set camera date [Cam:%s] PC time: %s =====\r\n", op.Address());
    ErrCode status = op.CheckTools();
    if (status != 0) return LogErr(status, "QvfSetDate");
    MaintenanceLogLine("Set camera date to: %02d/%02d/%4d   %02d:%02d:%02d\r\n", t.tm_mon + 1, t.tm_mday,
                       t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
    Merge(status, op.Answer());
    if (status == 0)
        Merge(status, op.Run(plat::FormatString("plink -ssh  %s root@%s date -u %02d%02d%02d%02d%4d.%02d\r\n",
                                                RootPasswordOption(op.Passwords()).c_str(), op.Address().c_str(),
                                                t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_year + 1900,
                                                t.tm_sec)));
    return LogErr(status, "QvfSetDate");
}

QVAPI ErrCode QvfGetDate(uint32_t address, char* text, uint32_t size) {
    SshOperation op(address);
    if (DebOn(0)) Debprintf("\nQvfGetDate: %s, entry", op.Address().c_str());
    if (!text) return LogErr(qv::kNullPointer, "QvfGetDate");
    if (!size) return LogErr(qv::kImproperArg, "QvfGetDate");
    text[0] = 0;
    LogBanner("\r\n===== Ostrand Get camera date [Cam:%s] PC Time: %s =====\r\n", op.Address());
    ErrCode status = op.CheckTools();
    if (status == 0) Merge(status, op.Answer());
    if (status == 0) Merge(status, op.Run(op.UserPrefix() + " date \r\n", text, size));
    if (DebOn(0)) Debprintf("\nQvfGetDate: %s  date: %s", op.Address().c_str(), text);
    return LogErr(status, "QvfGetDate");
}

QVAPI ErrCode QvfGetLoaderInfoFile(uint32_t address, const char* localFile) {
    SshOperation op(address);
    if (DebOn(0)) Debprintf("\nQvfGetLoaderInfoFile(%s, %s)", op.Address().c_str(), localFile ? localFile : "NULL");
    LogBanner("\r\n===== Ostrand Get loader info file [Cam:%s] Time: %s =====\r\n", op.Address());
    std::string target;
    if (!localFile || !localFile[0] || !LocalPathForTool(localFile, &target)) {
        MaintenanceLogLine(std::string("Ostrand get loader info file error... Invalid file name\r\n"));
        return LogErr(qv::kInvalidFile, "QvfGetLoaderInfoFile");
    }
    Staging staging(target);
    if (!staging.Made()) {
        MaintenanceLogLine(std::string("Ostrand get loader info file error... Could not create file\r\n"));
        return LogErr(qv::kInvalidFile, "QvfGetLoaderInfoFile");
    }
    ErrCode status = op.CheckTools();
    if (status == 0) Merge(status, op.Answer());
    if (status == 0) {
        Merge(status, op.Run(plat::FormatString("pscp%s -scp root@%s:%s \"%s\" \r\n",
                                                RootPasswordOption(op.Passwords()).c_str(), op.Address().c_str(),
                                                kLoaderInfoPath, staging.File().c_str())));
        // pscp can end well without a file (a camera that sent nothing).
        if (status == 0 && !RegularFile(staging.File())) {
            MaintenanceLogLine(std::string("Ostrand get loader info file error... Nothing was copied\r\n"));
            status = qv::kCameraUpdateFailed;
        }
        if (status == 0 && std::rename(staging.File().c_str(), target.c_str()) != 0) {
            MaintenanceLogLine(std::string("Ostrand get loader info file error... Could not create file\r\n"));
            status = qv::kInvalidFile;
        }
    }
    return LogErr(status, "QvfGetLoaderInfoFile");
}

QVAPI ErrCode QvfSaveLoaderInfoFile(uint32_t address, const char* localFile) {
    SshOperation op(address);
    if (DebOn(0)) Debprintf("\nQvfSaveLoaderInfoFile(%s, %s)", op.Address().c_str(), localFile ? localFile : "NULL");
    LogBanner("\r\n===== Ostrand Save loader info file [Cam:%s] Time: %s =====\r\n", op.Address());
    std::string source;
    if (!localFile || !localFile[0] || !LocalPathForTool(localFile, &source)) {
        MaintenanceLogLine(std::string("Ostrand save loader info file error... Invalid file name\r\n"));
        return LogErr(qv::kInvalidFile, "QvfSaveLoaderInfoFile");
    }
    if (!RegularFile(source)) {
        MaintenanceLogLine(std::string("Ostrand save loader info file error... Could not find file\r\n"));
        return LogErr(qv::kInvalidFile, "QvfSaveLoaderInfoFile");
    }
    ErrCode status = op.CheckTools();
    if (status == 0) Merge(status, op.Answer());
    if (status == 0)
        Merge(status, op.Run(plat::FormatString("pscp%s -scp \"%s\" root@%s:%s \r\n",
                                                RootPasswordOption(op.Passwords()).c_str(), source.c_str(),
                                                op.Address().c_str(), kLoaderInfoPath)));
    return LogErr(status, "QvfSaveLoaderInfoFile");
}

QVAPI ErrCode QvfUpdateBatteryStatus(uint32_t address, uint32_t mode) {
    const std::string ip = AddressText(address);
    if (DebOn(0)) Debprintf("\nQvfUpdateBatteryStatus(%s, %u)", ip.c_str(), mode);
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = plat::JoinPath(tmp && *tmp ? tmp : "/tmp", "QvXXXXXX");
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    if (!mkdtemp(name.data())) {
        if (DebOn(0)) Debprintf("\nQvfUpdateBatteryStatus: %s  Could not create temp folder", ip.c_str());
        return LogErr(qv::kInvalidFile, "QvfUpdateBatteryStatus");
    }
    const std::string folder = name.data();
    const std::string file = plat::JoinPath(folder, "loader.log");

    ErrCode status = QvfGetLoaderInfoFile(address, file.c_str());
    if (status == 0) {
        std::vector<uint8_t> bytes;
        if (!plat::ReadWholeFile(file, &bytes)) {
            status = qv::kInvalidFile;
        } else if (bytes.empty() || bytes.back() != '\n') {
            // An empty or cut-off copy is never written back over the camera's file.
            SetMaintenanceLogPath();
            MaintenanceLogLine(std::string("Ostrand update battery status error... Loader info file empty or cut\r\n"));
            status = qv::kInvalidFile;
        } else {
            std::string text(bytes.begin(), bytes.end());
            if (mode == 1 && LastBatteryState(text) != Battery::Dead) {
                const std::time_t now = std::time(nullptr);
                std::tm t{};
                localtime_r(&now, &t);
                text += BatteryDeadLine(t);
            }
            if (!plat::WriteWholeFile(file, text.data(), text.size()))
                status = qv::kInvalidFile;
            else
                status = QvfSaveLoaderInfoFile(address, file.c_str());
        }
    }
    DeleteFolderTree(folder, 1);
    return LogErr(status, "QvfUpdateBatteryStatus");
}

QVAPI ErrCode QviLoad(uint32_t CN) {
    if (DebOn(0)) Debprintf("\nQviLoad(%u)", CN);
    if (ErrCode status = CheckCN(CN)) return LogErr(status, "QviLoad");
    SetMaintenanceLogPath();
    MaintenanceLogLine("===== QviLoad [Cam: %u], %s =====\r\n", CN, MaintenanceTimeText().c_str());
    if (CP[CN].Offline) {
        MaintenanceLogLine(std::string("Ostrand iLoad error... Camera is offline\r\n"));
        return LogErr(qv::kCameraOffline, "QviLoad");
    }
    if (!QvfIsQv16Camera(CP[CN].CamVer)) {
        uint32_t firmware = 0;
        QvGetVersion(CN, kSelFirmwareVersion, &firmware);
        if (firmware < kFirstILoadFirmware) {
            MaintenanceLogLine(std::string("Ostrand iLoad error... Camera does not support iLoad\r\n"));
            return LogErr(qv::kNotAvailable, "QviLoad");
        }
    }
    char reply[256] = "";
    return LogErr(WriteLongCmd(CN, "iload\r\n", reply, sizeof reply), "QviLoad");
}
