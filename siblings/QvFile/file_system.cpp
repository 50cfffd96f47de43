// Folders, disk space and the file progress function of the cine-file
// library. Per-user data lives under $XDG_DATA_HOME (else ~/.local/share);
// folders made here are private to the user (0700).
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "QvFile.h"

namespace {

constexpr size_t kFolderBufferSize = 260;
constexpr int32_t kCommonAppData = 35;
constexpr int32_t kLocalAppData = 28;
constexpr uint64_t kMiB = 1u << 20;

std::atomic<QvFileProgressFunc> FileProgress{nullptr};

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
    struct passwd pw {};
    struct passwd* found = nullptr;
    char buf[4096];
    if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_dir) return found->pw_dir;
    return {};
}

std::string UserDataFolder() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') return xdg;
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : home + "/.local/share";
}

uint32_t ClampU32(uint64_t v) { return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(v); }

}  // namespace

extern "C" {

QvSibStatus QvStartQvFileInternal(void) { return 0; }
QvSibStatus QvStopQvFileInternal(void) { return 0; }

// Makes every missing folder of the path; 1 when the whole path is a folder
// afterwards, 0 otherwise (a file in the way, no permission, empty path).
int32_t QvfMakeDirectory(const char* path) {
    if (!path || !path[0]) return 0;
    const size_t length = strnlen(path, PATH_MAX);
    if (length >= PATH_MAX) return 0;
    std::string p(path, length);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    for (size_t at = p.find('/', 1); ; at = p.find('/', at + 1)) {
        const std::string prefix = p.substr(0, at);
        if (!prefix.empty() && mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return 0;
        if (at == std::string::npos) break;
    }
    return IsDirectory(p) ? 1 : 0;
}

// The common and the local application-data folders are both the user's own
// data folder: never a machine-wide one that every user could write.
int32_t QvfGetSpecialFolder(char* buffer, int32_t folderId) {
    if (!buffer) return 0;
    if (folderId != kCommonAppData && folderId != kLocalAppData) return 0;
    const std::string folder = UserDataFolder();
    if (folder.empty() || folder.size() >= kFolderBufferSize) return 0;
    std::memcpy(buffer, folder.c_str(), folder.size() + 1);
    return 1;
}

// Capacity and free space (MiB, as the user may use it) and the block size of
// the file system holding root; 0 when root cannot be examined.
int32_t QvfGetPathSpace(const char* root, void* reserved1, void* reserved2, uint32_t* capacityMB,
                        uint32_t* freeMB, uint32_t* cluster) {
    if (!root) return 0;
    struct statvfs vfs {};
    if (statvfs(root, &vfs) != 0) return 0;
    const uint64_t unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
    if (capacityMB) *capacityMB = ClampU32(static_cast<uint64_t>(vfs.f_blocks) * unit / kMiB);
    if (freeMB) *freeMB = ClampU32(static_cast<uint64_t>(vfs.f_bavail) * unit / kMiB);
    if (cluster) *cluster = ClampU32(unit);
    return 1;
}

// There is no DirectX here: always the failure answer.
int32_t QvfGetDirectXVersionViaDxDiag(uint32_t* major, uint32_t* minor, char* letter) { return -1; }

void QvfSetFileLVCallback(QvFileProgressFunc function) { FileProgress.store(function); }

}  // extern "C"
