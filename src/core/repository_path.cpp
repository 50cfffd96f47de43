#include "core/repository_path.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/sibling_services.h"
#include "diag/debug_log.h"
#include "core/status_codes.h"
#include "core/library_state.h"
#include "core/caller_version.h"
#include "platform/system.h"

namespace {

void RemoveOneTrailingSeparator(char* path) {
    const size_t len = strnlen(path, kPathMax);
    if (len > 0 && (path[len - 1] == '\\' || path[len - 1] == '/')) path[len - 1] = '\0';
}

bool CopyPath(char* out, const char* text) {
    const size_t len = strnlen(text, kPathMax);
    if (len >= kPathMax) return false;
    std::memcpy(out, text, len);
    out[len] = '\0';
    return true;
}

// A folder that every user may write into (the system temporary folder, say),
// or one that cannot be examined.
bool WritableByAnyone(const char* folder) {
    struct stat st {};
    if (stat(folder, &st) != 0 || !S_ISDIR(st.st_mode)) return true;
    return (st.st_mode & S_IWOTH) != 0;
}

}  // namespace

void TakeClientRepositoryPath(const char* given) {
    RepositoryPath[0] = '\0';
    if (given && given[0] && strnlen(given, kPathMax) < kPathMax) CopyPath(RepositoryPath, given);
}

int SetSpecialRepositoryPath(int csidl) {
    char folder[kPathMax] = {};
    if (!QvfGetSpecialFolder(folder, csidl)) return 0;
    folder[kPathMax - 1] = '\0';
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "/Quorvan/%d", static_cast<int>(kBuildVersion));
    const size_t len = strnlen(folder, kPathMax);
    CopyPath(RepositoryPath, folder);
    if (len + std::strlen(suffix) >= kPathMax) return 0;
    std::memcpy(RepositoryPath + len, suffix, std::strlen(suffix) + 1);
    return QvfMakeDirectory(RepositoryPath) == 1 ? 1 : 0;
}

ErrCode CheckAndSetRepositoryPath() {
    RepositoryPath[kPathMax - 1] = '\0';
    // The separator goes first: on this platform a trailing '\' would
    // otherwise become part of the folder made.
    RemoveOneTrailingSeparator(RepositoryPath);
    if (RepositoryPath[0] && QvfMakeDirectory(RepositoryPath) == 1) return qv::kOk;
    if (SetSpecialRepositoryPath(plat::kCsidlCommonAppData) || SetSpecialRepositoryPath(plat::kCsidlLocalAppData))
        return qv::kOk;

    // The current directory serves only when other users cannot write into
    // it: the log and settings files made there must not be theirs to swap.
    const std::string current = plat::CurrentDirectory();
    if (!current.empty() && !WritableByAnyone(current.c_str()) && CopyPath(RepositoryPath, current.c_str())) {
        RemoveOneTrailingSeparator(RepositoryPath);
        if (RepositoryPath[0]) return qv::kOk;
    }
    // Last resort: the per-user application-data folder itself, never a
    // machine-wide folder that every user could write into.
    char folder[kPathMax] = {};
    RepositoryPath[0] = '\0';
    if (QvfGetSpecialFolder(folder, plat::kCsidlLocalAppData)) {
        folder[kPathMax - 1] = '\0';
        CopyPath(RepositoryPath, folder);
        if (RepositoryPath[0] && QvfMakeDirectory(RepositoryPath) == 1) return qv::kOk;
    }
    return LogErr(qv::kImproperArg, "CheckAndSetRepositoryPath");
}
