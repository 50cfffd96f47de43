// The maintenance log and the camera passwords it masks.
#include "maint/maintenance_log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string_view>

#include "QvInt.h"
#include "core/library_state.h"
#include "diag/registry_store.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/registry.h"

namespace {

constexpr size_t kLogLineMax = 999;         // characters of one logged line
constexpr size_t kUserPasswordField = 11;   // the user password is padded to this width
constexpr char kMaintenanceLogName[] = "Quorvan Ostrand.log";
// Another writer holds the log for an instant: a few short tries, then the
// text is dropped (a log that cannot be written never stops an operation).
constexpr int kLogOpenTries = 20;
constexpr uint32_t kLogOpenPauseMs = 5;

std::mutex& LogPathLock() {
    static std::mutex m;
    return m;
}
std::string& LogPath() {
    static std::string path;
    return path;
}

std::atomic<MaintenanceSleepFn> SleepHook{nullptr};

// A preference read straight from the store: the exported registry calls log
// what they read and write a missing default back, and a password must do
// neither.
std::string ReadPassword(const char* name, const char* fallback) {
    char text[256] = {};
    uint32_t returned = 0;
    const long code = RegReadText(plat::Hive::CurrentUser, kRegPreferencesKey, name, text, sizeof text, &returned);
    text[sizeof text - 1] = 0;
    if (code != plat::kRegOk || !text[0]) return fallback;
    return text;
}

bool NeedsQuotes(const std::string& password) {
    return password.find_first_of(" \t\"\\") != std::string::npos;
}

// One argument as SplitCommandLine reads it back.
std::string AsArgument(const std::string& password) {
    if (!NeedsQuotes(password)) return password;
    std::string quoted = "\"";
    for (char c : password) {
        if (c == '"') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

void MaskRange(std::string& text, size_t from, size_t to) {
    for (size_t i = from; i < to && i < text.size(); ++i) text[i] = '*';
}

// Every argument after a "-pw" option; a bare user password keeps its
// padding hidden too, so the log does not tell its length.
void MaskPwArguments(std::string& text, const SshPasswords& pw) {
    size_t at = 0;
    while ((at = text.find("-pw", at)) != std::string::npos) {
        const bool starts = at == 0 || text[at - 1] == ' ' || text[at - 1] == '\t' || text[at - 1] == '"';
        size_t i = at + 3;
        if (!starts || i >= text.size() || (text[i] != ' ' && text[i] != '\t')) {
            at = i;
            continue;
        }
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        size_t end = i;
        if (end < text.size() && text[end] == '"') {
            ++end;
            while (end < text.size() && text[end] != '"') end += (text[end] == '\\' && end + 1 < text.size()) ? 2 : 1;
            if (end < text.size()) ++end;
        } else {
            while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '\r' && text[end] != '\n')
                ++end;
        }
        const bool userPadded = !pw.user.empty() && std::string_view(text).substr(i, end - i) == pw.user;
        if (userPadded)
            while (end < text.size() && end - i < kUserPasswordField && text[end] == ' ') ++end;
        MaskRange(text, i, end);
        at = end;
    }
}

void MaskOccurrences(std::string& text, const std::string& password) {
    if (password.empty()) return;
    size_t at = 0;
    while ((at = text.find(password, at)) != std::string::npos) {
        MaskRange(text, at, at + password.size());
        at += password.size();
    }
}

void Append(const std::string& text) {
    std::string path;
    {
        std::lock_guard guard(LogPathLock());
        path = LogPath();
    }
    if (path.empty() || text.empty()) return;
    for (int attempt = 0; attempt < kLogOpenTries; ++attempt) {
        bool busy = false;
        const int fd = plat::OpenExclusiveAppend(path, &busy);
        if (fd >= 0) {
            plat::AppendAndClose(fd, text.data(), text.size());
            return;
        }
        if (!busy) return;
        plat::Sleep(kLogOpenPauseMs);
    }
}

}  // namespace

SshPasswords ReadSshPasswords() {
    SshPasswords pw;
    pw.root = ReadPassword(kSshRootPasswordName, kDefaultSshRootPassword);
    pw.user = ReadPassword(kSshUserPasswordName, kDefaultSshUserPassword);
    pw.legacy = ReadPassword(kSshLegacyRootPasswordName, "");
    return pw;
}

std::string UserPasswordOption(const SshPasswords& pw) {
    std::string arg = AsArgument(pw.user);
    if (arg.size() < kUserPasswordField) arg.append(kUserPasswordField - arg.size(), ' ');
    return " -pw " + arg;
}

std::string RootPasswordOption(const SshPasswords& pw) { return " -pw " + AsArgument(pw.root); }

std::string LegacyRootPasswordOption(const SshPasswords& pw) { return " -pw " + AsArgument(pw.legacy) + " "; }

void MaskPasswords(std::string& text, const SshPasswords& pw) {
    MaskPwArguments(text, pw);
    MaskOccurrences(text, pw.root);
    MaskOccurrences(text, pw.user);
    MaskOccurrences(text, pw.legacy);
}

void MaskPasswords(std::string& text) { MaskPasswords(text, ReadSshPasswords()); }

void SetMaintenanceLogPath() {
    std::lock_guard guard(LogPathLock());
    // Before a repository folder is settled there is nowhere to log.
    LogPath() = RepositoryPath[0] ? plat::JoinPath(RepositoryPath, kMaintenanceLogName) : std::string();
}

std::string MaintenanceLogPath() {
    std::lock_guard guard(LogPathLock());
    return LogPath();
}

void MaintenanceLogLine(const std::string& text) {
    std::string line = text.substr(0, kLogLineMax);
    MaskPasswords(line);
    Append(line);
}

void MaintenanceLogLine(const char* format, ...) {
    char text[kLogLineMax + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    MaintenanceLogLine(std::string(text));
}

void MaintenanceLogBlock(const std::string& text) {
    std::string_view rest(text);
    for (int i = 0; i < 2 && !rest.empty() && (rest.front() == '\r' || rest.front() == '\n'); ++i) rest.remove_prefix(1);
    const SshPasswords pw = ReadSshPasswords();
    std::string out;
    while (!rest.empty()) {
        const size_t end = rest.find_first_of("\r\n");
        std::string piece(rest.substr(0, end));
        if (end == std::string_view::npos) {
            rest = {};
        } else {
            // A CR LF pair ends one line, not two.
            const size_t skip = rest.compare(end, 2, "\r\n") == 0 ? 2 : 1;
            rest.remove_prefix(end + skip);
        }
        out += "  >> " + piece + "\r\n";
    }
    MaskPasswords(out, pw);
    Append(out);
}

std::string MaintenanceTimeText() {
    char text[128] = {};
    QvfPrintTime(text, QvfTimeUINT32(nullptr), 0, 0);
    text[sizeof text - 1] = 0;
    return text;
}

void MaintenanceSleep(uint32_t ms) {
    if (MaintenanceSleepFn fn = SleepHook.load()) {
        fn(ms);
        return;
    }
    plat::Sleep(ms);
}

void SetMaintenanceSleepForTest(MaintenanceSleepFn sleep) { SleepHook.store(sleep); }
