// Firmware upgrades through the SSH tools. Every command is written to the
// maintenance log before it runs; a sequence stops at its first failure, and
// a family-7 camera whose sequence stopped gets its root file system
// remounted read-only, so a component that did not arrive is never linked
// and booted.
#include "maint/firmware_upgrade.h"

#include <sys/stat.h>

#include <cstring>
#include <strings.h>

#include "core/status_codes.h"
#include "diag/debug_log.h"
#include "maint/maintenance_log.h"
#include "maint/process_runner.h"
#include "params/models.h"
#include "params/selectors.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/system.h"

namespace {

constexpr uint32_t kPathChars = 260;

using PathField = char (FirmwareFileList::*)[kPathChars];

// The component paths of the list, in its order, with their log labels.
struct ListField {
    PathField path;
    const char* label;
};
constexpr ListField kListFields[] = {
    {&FirmwareFileList::firmName, "   firmName:      %s\r\n"},
    {&FirmwareFileList::fpgaName, "   fpgaName:      %s\r\n"},
    {&FirmwareFileList::flashFpgaName, "   flashFpgaName: %s\r\n"},
    {&FirmwareFileList::magName, "   magName:       %s\r\n"},
    {&FirmwareFileList::fpga10gName, "   fpga10gName:   %s\r\n"},
    {&FirmwareFileList::kernNameFla, nullptr},
    {&FirmwareFileList::kernNameNFS, nullptr},
};
constexpr size_t kComponentFields = 5;   // the fields before the kernels

// One component of a family-7 upgrade, in the order of the list: the
// removals of its old files (with the root prefix), its copy (option, local
// path, address, extension) and what follows the copy (prefix, extension).
struct ComponentSteps {
    PathField field;
    const char* removals[3];
    const char* copy;
    const char* afterCopy[3];
};
constexpr ComponentSteps kComponents[] = {
    {&FirmwareFileList::firmName,
     {"%s rm -f /root/qv7/qv7\r\n", "%s rm -f /root/qv7/qv7.*\r\n", "%s sync\r\n"},
     "pscp %s \"%s\" root@%s:/root/qv7/qv7%s \r\n",
     {"%s cd /root/qv7; ln -sf qv7%s qv7   \r\n", "%s sync\r\n", nullptr}},
    {&FirmwareFileList::fpgaName,
     {"%s rm -f /root/qv.bin\r\n", "%s rm -f /root/qv.*\r\n", "%s sync\r\n"},
     "pscp %s \"%s\" root@%s:/root/qv.bin%s \r\n",
     {"%s cd /root;     ln -sf qv.bin%s qv.bin \r\n", "%s chmod 755 /root/qv.bin \r\n", "%s sync\r\n"}},
    {&FirmwareFileList::flashFpgaName,
     {"%s rm -f /root/qvflash.bin\r\n", "%s rm -f /root/qvflash.bin.*\r\n", "%s sync\r\n"},
     "pscp %s \"%s\" root@%s:/root/qvflash.bin%s \r\n",
     {"%s cd /root;     ln -sf qvflash.bin%s qvflash.bin\r\n", "%s sync\r\n", nullptr}},
    {&FirmwareFileList::magName,
     {"%s rm -f /root/fdhd.bin\r\n", "%s sync\r\n", nullptr},
     "pscp %s \"%s\" root@%s:/root/fdhd.bin\r\n",
     {"%s chmod 755 /root/fdhd.bin\r\n", "%s sync\r\n", nullptr}},
    {&FirmwareFileList::fpga10gName,
     {"%s rm -f /root/qvx.bin\r\n", "%s rm -f /root/qvx.bin.*\r\n", "%s sync\r\n"},
     "pscp %s \"%s\" root@%s:/root/qvx.bin%s\r\n",
     {"%s cd /root;     ln -sf qvx.bin%s qvx.bin\r\n", "%s sync\r\n", nullptr}},
};

// Platform classes whose kernel is rewritten, and how.
constexpr uint32_t kPlatformZImage = 3;
constexpr uint32_t kPlatformVmlinux = 2;

// Camera versions that also copy their hosts file to the FPGA loader.
constexpr uint32_t kHostsToXilVersions[] = {802, 81, 82, 83, 84, 831};

std::string Field(const FirmwareFileList& list, PathField field) {
    const char* p = list.*field;
    return std::string(p, strnlen(p, kPathChars));
}

bool Given(const FirmwareFileList& list, PathField field) { return (list.*field)[0] != 0; }

bool RegularFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Builds slots; a command that would not fit its slot is never cut.
struct Slots {
    std::vector<std::string> list;
    bool overflow = false;
    void Add(std::string text) {
        if (text.size() >= kCommandSlotSize) overflow = true;
        list.push_back(std::move(text));
    }
};

std::string F(const char* format, const std::string& a) { return plat::FormatString(format, a.c_str()); }
std::string F(const char* format, const std::string& a, const std::string& b) {
    return plat::FormatString(format, a.c_str(), b.c_str());
}
std::string F(const char* format, const std::string& a, const std::string& b, const std::string& c) {
    return plat::FormatString(format, a.c_str(), b.c_str(), c.c_str());
}
std::string F(const char* format, const std::string& a, const std::string& b, const std::string& c,
              const std::string& d) {
    return plat::FormatString(format, a.c_str(), b.c_str(), c.c_str(), d.c_str());
}

}  // namespace

bool SafeCameraName(const std::string& name) {
    if (!name.empty() && name[0] == '-') return false;
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '-'))
            return false;
    return true;
}

bool LocalPathForTool(const std::string& path, std::string* absolute) {
    if (path.empty() || path.find_first_of("\"\r\n") != std::string::npos || path.back() == '\\') return false;
    *absolute = path[0] == '/' ? path : plat::JoinPath(plat::CurrentDirectory(), path);
    return absolute->size() < kPathChars && (*absolute)[0] == '/';
}

std::string FileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ExtensionOf(const std::string& path) {
    const std::string name = FileNameOf(path);
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? "" : name.substr(dot);
}

namespace {

// The opening of both package upgrades: the log lines, and the package as
// pscp gets it (absolute); false when it is not there.
bool PackageGiven(const char* function, const char* kind, const std::string& address, const std::string& path,
                  std::string* local) {
    if (DebOn(0)) Debprintf("\n%s: %s, firmName: %s", function, address.c_str(), path.c_str());
    MaintenanceLogLine(plat::FormatString("Load camera: %s with %s file: %s\r\n", address.c_str(), kind, path.c_str()));
    if (RegularFile(path) && LocalPathForTool(path, local)) return true;
    MaintenanceLogLine(plat::FormatString("%s error... %s file not found\r\n", function, kind));
    return false;
}

}  // namespace

ErrCode UpgradeQvfwxFile(const std::string& address, const std::string& path, const std::string& folder) {
    std::string local;
    if (!PackageGiven("UpgradeQvfwxFile", "Qvfwx", address, path, &local))
        return LogErr(qv::kImproperArg, "UpgradeQvfwxFile");
    const std::string command = F("QvSupport.exe -n\"%s\" -i\"%s\" -f\"%s/Qvfwx\" -l\"%s\"\r\n", local, address,
                                  folder, MaintenanceLogPath());
    MaintenanceLogLine(command);
    return LogErr(OstrandCreateProcessAndWaitToFinish(command, folder, kSupportToolMs, nullptr, 0), "UpgradeQvfwxFile");
}

ErrCode UpgradeQvfwFile(const std::string& address, const std::string& path, const std::string& folder) {
    std::string local;
    if (!PackageGiven("UpgradeQvfwFile", "Qvfw", address, path, &local))
        return LogErr(qv::kImproperArg, "UpgradeQvfwFile");
    const std::string name = FileNameOf(local);
    if (!SafeCameraName(name)) {
        MaintenanceLogLine(F("UpgradeQvfwFile error... File name not allowed: %s\r\n", name));
        return LogErr(qv::kImproperArg, "UpgradeQvfwFile");
    }
    const SshPasswords pw = ReadSshPasswords();
    const std::string option = UserPasswordOption(pw);
    const std::string p = F("plink -ssh %s user@%s", option, address);

    Slots b;
    b.Add(F("%s ls -lah /user/firmware/ \r\n", p));
    b.Add(F("%s rm -f /user/firmware/*.qvfw \r\n", p));
    b.Add(F("pscp %s -scp \"%s\" user@%s:/user/firmware\r\n", option, local, address));
    b.Add(F("%s chown user:users /user/firmware/%s \r\n", p, name));
    b.Add(F("%s chmod 666 /user/firmware/%s \r\n", p, name));
    b.Add(F("%s sync\r\n", p));
    b.Add(F("%s ls -lah /user/firmware/ \r\n", p));
    b.Add(F("%s df \r\n", p));
    if (b.overflow) return LogErr(qv::kImproperArg, "UpgradeQvfwFile");

    WriteAnswerFile(folder);
    ErrCode status = ExecCommandSeq({AnswerStep(p)}, folder);
    if (status == 0) {
        MaintenanceSleep(kAfterAnswerMs);
        status = ExecCommandSeq(b.list, folder);
    }
    DeleteAnswerFile(folder);
    return LogErr(status, "UpgradeQvfwFile");
}

void AddKernelCmd_zImage(std::vector<std::string>& slots, const std::string& address, const std::string& option,
                         const std::string& rootPrefix, const FirmwareFileList& list) {
    const std::string fla = Field(list, &FirmwareFileList::kernNameFla);
    const std::string nfs = Field(list, &FirmwareFileList::kernNameNFS);
    if (DebOn(0)) Debprintf("\nAddKernelCmd_zImage: %s, kernName: %s, NFS: %s", address.c_str(), fla.c_str(), nfs.c_str());
    if (fla.empty() && nfs.empty()) return;
    MaintenanceLogLine(F("Load camera: %s Kernal(zImage) with files:\r\n", address));
    if (!fla.empty()) MaintenanceLogLine(F("   kernNameFla: %s\r\n", fla));
    if (!nfs.empty()) MaintenanceLogLine(F("   kernNameNFS: %s\r\n", nfs));
    if (fla.empty()) return;
    slots.push_back(F("pscp %s \"%s\" root@%s:/etc\r\n", option, fla, address));
    slots.push_back(F("%s /root/wkernel 1 /etc/%s\r\n", rootPrefix, FileNameOf(fla)));
    slots.push_back(F("%s sync\r\n", rootPrefix));
}

void AddKernelCmd_vmlinux(std::vector<std::string>& slots, const std::string& address, const std::string& option,
                          const std::string& rootPrefix, const FirmwareFileList& list) {
    const std::string fla = Field(list, &FirmwareFileList::kernNameFla);
    if (DebOn(0)) Debprintf("\nAddKernelCmd_vmlinux: %s, kernName: %s", address.c_str(), fla.c_str());
    if (fla.empty()) return;
    MaintenanceLogLine(F("Load camera: %s Kernal(vmLinux) with file: %s\r\n", address, fla));
    const std::string& r = rootPrefix;
    slots.push_back(F("%s mount -o remount -r /dev/mtdblock1 /\r\n", r));
    slots.push_back(F("%s util/eraseall /dev/mtd0\r\n", r));
    slots.push_back(F("%s sync\r\n", r));
    slots.push_back(F("pscp %s \"%s\" root@%s:/dev/mtd0\r\n", option, fla, address));
    slots.push_back(F("%s sync\r\n", r));
    slots.push_back(F("%s  if [ ! -c /dev/qvvideo ]; then mknod /dev/qvvideo c 10 195; fi\r\n", r));
    slots.push_back(F("%s if [ ! -c /dev/camevent ]; then mknod /dev/camevent c 10 193; fi\r\n", r));
    slots.push_back(F("%s if [ ! -c /dev/irig ]; then mknod /dev/irig c 10 190; fi\r\n", r));
    slots.push_back(F("%s if [ ! -c /dev/qvregs ]; then mknod /dev/qvregs c 10 188; fi\r\n", r));
    slots.push_back(F("%s if [ ! -c /dev/qvimgdma ]; then mknod /dev/qvimgdma c 10 194; fi\r\n", r));
    slots.push_back(F("%s if [ ! -c /dev/ad7177 ]; then mknod /dev/ad7177 c 10 192; fi\r\n", r));
    slots.push_back(F("%s if [ ! -c /dev/fxil ]; then mknod /dev/fxil c 10 196; fi\r\n", r));
    slots.push_back(F("%s sync\r\n", r));
}

ErrCode UpgradeFileList(const std::string& address, uint32_t camVer, const FirmwareFileList& given,
                        const std::string& folder) {
    if (DebOn(0)) Debprintf("\nUpgradeFileList: %s, %u firmware: %s", address.c_str(), camVer, given.firmName);
    if (QvfIsQv16Camera(camVer)) {
        MaintenanceLogLine(std::string("Firmware upgrade error... Qv7 cameras only\r\n"));
        return LogErr(qv::kImproperArg, "UpgradeFileList");
    }
    const SshPasswords pw = ReadSshPasswords();
    if (pw.legacy.empty()) {
        MaintenanceLogLine(std::string("Firmware upgrade error... No root password configured for this camera "
                                       "(SshLegacyRootPassword)\r\n"));
        return LogErr(qv::kImproperArg, "UpgradeFileList");
    }

    // Every given component: a local file, reaching pscp as an absolute path,
    // whose name (or extension) may enter a camera command.
    FirmwareFileList list = given;
    for (size_t i = 0; i < std::size(kListFields); ++i) {
        const ListField& f = kListFields[i];
        if (!Given(list, f.path)) continue;
        const std::string path = Field(list, f.path);
        std::string local;
        if (f.path == &FirmwareFileList::kernNameNFS) continue;   // only logged
        const bool nameOk = f.path == &FirmwareFileList::kernNameFla ? SafeCameraName(FileNameOf(path))
                                                                      : SafeCameraName(ExtensionOf(path));
        if (!RegularFile(path) || !LocalPathForTool(path, &local) || !nameOk) {
            MaintenanceLogLine(F("Firmware upgrade error... File not found or name not allowed: %s\r\n", path));
            return LogErr(qv::kImproperArg, "UpgradeFileList");
        }
        plat::Format(list.*f.path, kPathChars, "%s", local.c_str());
    }

    const std::string option = LegacyRootPasswordOption(pw);
    const std::string r = F("plink -ssh %s root@%s", option, address);
    bool components = false;
    for (size_t i = 0; i < kComponentFields; ++i) components = components || Given(list, kListFields[i].path);

    Slots prep, main;
    prep.Add(AnswerStep(r));
    if (components) {
        MaintenanceLogLine(F("Load camera: %s with files\r\n", address));
        for (size_t i = 0; i < kComponentFields; ++i)
            if (Given(list, kListFields[i].path)) MaintenanceLogLine(F(kListFields[i].label, Field(list, kListFields[i].path)));
        prep.Add(F("%s mount -o remount -w /dev/mtdblock1 /\r\n", r));

        for (const ComponentSteps& c : kComponents)
            if (Given(list, c.field))
                for (const char* line : c.removals)
                    if (line) main.Add(F(line, r));
        for (uint32_t v : kHostsToXilVersions)
            if (camVer == v) {
                main.Add(F("%s \"cat /etc/hosts > /dev/xil\"\r\n", r));
                main.Add(F("%s sync\r\n", r));
            }
        for (const ComponentSteps& c : kComponents) {
            if (!Given(list, c.field)) continue;
            const std::string path = Field(list, c.field);
            const std::string ext = ExtensionOf(path);
            main.Add(F(c.copy, option, path, address, ext));
            for (const char* line : c.afterCopy)
                if (line) main.Add(F(line, r, ext));
        }
        main.Add(F("%s chmod a+x /root/qv7/qv7\r\n", r));
        main.Add(F("%s chmod 755 /root/qv7/qv7\r\n", r));
        main.Add(F("%s sync\r\n", r));
        main.Add(F("%s mount -o remount -r /dev/mtdblock1 /\r\n", r));
        main.Add(F("%s ls -lah /root/*.*\r\n", r));
        main.Add(F("%s ls -lah /root/qv7/*.*\r\n", r));
        main.Add(F("%s df\r\n", r));
    }
    if (Given(list, &FirmwareFileList::kernNameFla) || Given(list, &FirmwareFileList::kernNameNFS)) {
        const uint32_t platform = GetCamVerPlatform(camVer);
        if (platform == kPlatformZImage) AddKernelCmd_zImage(main.list, address, option, r, list);
        if (platform == kPlatformVmlinux) AddKernelCmd_vmlinux(main.list, address, option, r, list);
        for (const std::string& s : main.list) main.overflow = main.overflow || s.size() >= kCommandSlotSize;
    }
    main.Add(F("%s shutdown -r now\r\n", r));
    if (prep.overflow || main.overflow || prep.list.size() > kMaxPreparationSlots || main.list.size() > kMaxMainSlots)
        return LogErr(qv::kImproperArg, "UpgradeFileList");

    WriteAnswerFile(folder);
    // The answer step first, alone: when it fails (no connection, no login,
    // a host key that changed) nothing more is sent.
    ErrCode prepStatus = ExecCommandSeq({prep.list.front()}, folder);
    const bool reached = prepStatus == 0;
    if (reached) prepStatus = ExecCommandSeq({prep.list.begin() + 1, prep.list.end()}, folder);
    ErrCode mainStatus = 0;
    if (reached) MaintenanceSleep(kAfterAnswerMs);
    if (prepStatus == 0) mainStatus = ExecCommandSeq(main.list, folder);
    if (reached && (prepStatus != 0 || mainStatus != 0)) {
        const std::string remount = F("%s mount -o remount -r /dev/mtdblock1 /\r\n", r);
        MaintenanceLogLine(remount);
        const ErrCode code = OstrandCreateProcessAndWaitToFinish(remount, folder, kSequenceStepMs, nullptr, 0);
        MaintenanceLogLine("Remount read-only returned %d\r\n", code);
    }
    DeleteAnswerFile(folder);
    return LogErr(prepStatus != 0 ? prepStatus : mainStatus, "UpgradeFileList");
}

QVAPI ErrCode QvUpgradeFirmware(uint32_t address, uint32_t camVer, uint32_t type, const char* path) {
    if (DebOn(0))
        Debprintf("\nQvUpgradeFirmware: 0x%8X, camver: %u, type: %u, firmware: %s", address, camVer, type,
                  path ? path : "");
    SetMaintenanceLogPath();
    MaintenanceLogLine("\r\n===== Start firmware upgrade [Cam:0x%X] selector: %u, time: %s =====\r\n", address, type,
                       MaintenanceTimeText().c_str());
    if (!path || !path[0]) {
        MaintenanceLogLine(std::string("Firmware upgrade error... File not found\r\n"));
        return LogErr(qv::kImproperArg, "QvUpgradeFirmware");
    }
    if (strnlen(path, kPathChars) >= kPathChars) return LogErr(qv::kImproperArg, "QvUpgradeFirmware");
    const std::string file(path);
    const bool extended = type == 1 && strcasecmp(ExtensionOf(file).c_str(), ".qvfwx") == 0;
    char folder[kPathChars] = "";
    ErrCode status = AppInstalled(folder, extended);
    if (status == 0) {
        const std::string ip = AddressText(address);
        if (type == 1) {
            if (!QvfIsQv16Camera(camVer)) {
                MaintenanceLogLine(std::string("Firmware upgrade error... Qv16 cameras only\r\n"));
                status = qv::kImproperArg;
            } else {
                status = extended ? UpgradeQvfwxFile(ip, file, folder) : UpgradeQvfwFile(ip, file, folder);
            }
        } else if (type >= 2 && type <= 8) {
            FirmwareFileList list{};
            plat::Format(list.*kListFields[type - 2].path, kPathChars, "%s", path);
            status = UpgradeFileList(ip, camVer, list, folder);
        } else if (type >= 9 && type <= 12) {
            MaintenanceLogLine(std::string("Firmware upgrade error... Upgrade type not supported\r\n"));
            status = qv::kNotSupported;
        }
    }
    DeleteFolderTree(folder, 1);
    return LogErr(status, "QvUpgradeFirmware");
}

QVAPI ErrCode QvUpgradeFirmwareList(uint32_t address, uint32_t camVer, const FirmwareFileList* list) {
    if (DebOn(0))
        Debprintf("\nQvUpgradeFirmwareList: 0x%8X, camver: %u, 0x%p, firmware: %s", address, camVer,
                  static_cast<const void*>(list), list ? list->firmName : "");
    if (!list) return LogErr(qv::kNullPointer, "QvUpgradeFirmwareList");
    SetMaintenanceLogPath();
    MaintenanceLogLine("\r\n===== Start firmware upgrade list  [Cam:0x%X] time: %s =====\r\n", address,
                       MaintenanceTimeText().c_str());
    char folder[kPathChars] = "";
    ErrCode status = AppInstalled(folder, false);
    if (status == 0) {
        const std::string ip = AddressText(address);
        bool anyGiven = false, othersGiven = false;
        for (size_t i = 0; i < std::size(kListFields); ++i) {
            anyGiven = anyGiven || Given(*list, kListFields[i].path);
            if (i > 0) othersGiven = othersGiven || Given(*list, kListFields[i].path);
        }
        if (QvfIsQv16Camera(camVer)) {
            if (Given(*list, &FirmwareFileList::firmName) && !othersGiven) {
                status = UpgradeQvfwFile(ip, Field(*list, &FirmwareFileList::firmName), folder);
            } else {
                MaintenanceLogLine(std::string("Firmware upgrade list error... Invalid Qv16 file\r\n"));
                status = qv::kImproperArg;
            }
        } else if (!anyGiven) {
            MaintenanceLogLine(std::string("Firmware upgrade list error... No files found\r\n"));
            status = qv::kImproperArg;
        } else {
            status = UpgradeFileList(ip, camVer, *list, folder);
        }
    }
    DeleteFolderTree(folder, 1);
    return LogErr(status, "QvUpgradeFirmwareList");
}
