// Temporary stand-ins for platform and frame functions that the log, the
// registry store and the options call but whose owners have not landed them
// yet. Each is weak: the real definition replaces it as soon as it exists.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>

#include "frame/library_state.h"
#include "platform/clock.h"
#include "platform/dialog.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/mutex.h"
#include "platform/semaphore.h"
#include "platform/system.h"
#include "pool/camera_record.h"

#define WEAK __attribute__((weak))

WEAK uint32_t EnableDllMessages = 0;
WEAK uint32_t DebugOption = 0;
WEAK uint32_t ShowErrorBoxes = 0;
WEAK uint32_t PackedFormatsAllowed = 6;
WEAK HMODULE hResModule = nullptr;
WEAK HWND hOwnerWnd = nullptr;
WEAK char RepositoryPath[kPathMax] = {};
WEAK char RepositoryPathCopy[kPathMax] = {};
WEAK std::atomic<uint32_t> bNewEnum{0};
WEAK int64_t LoadCounter = 0;
WEAK int64_t CounterFrequency = 1000000000;

WEAK CameraRecord CP[kMaxCameras];
WEAK uint32_t CameraCount = 0;
WEAK ErrCode CheckCN(uint32_t cn) { return cn < kMaxCameras && (cn == 0 || cn < CameraCount) ? 0 : -292; }

namespace plat {

WEAK int FormatV(char* out, size_t size, const char* format, va_list args) {
    return vsnprintf(out, size, format, args);
}
WEAK int Format(char* out, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = vsnprintf(out, size, format, args);
    va_end(args);
    return n;
}
WEAK double ParseDouble(const char* text) { return strtod(text, nullptr); }

WEAK int64_t QueryPerformanceCounter() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
WEAK int64_t QueryPerformanceFrequency() { return 1000000000; }
WEAK uint32_t GetCurrentThreadId() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

WEAK std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}
WEAK bool FileExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
WEAK bool FileSize(const std::string& path, uint64_t* size) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return false;
    *size = static_cast<uint64_t>(st.st_size);
    return true;
}
WEAK bool FileModifiedTime(const std::string& path, uint64_t* time100ns) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return false;
    *time100ns = (static_cast<uint64_t>(st.st_mtim.tv_sec) + 11644473600ull) * 10000000ull +
                 static_cast<uint64_t>(st.st_mtim.tv_nsec) / 100;
    return true;
}
WEAK bool DeleteFile(const std::string& path) { return unlink(path.c_str()) == 0; }
WEAK bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* data) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    data->assign(std::istreambuf_iterator<char>(in), {});
    return true;
}
WEAK int OpenExclusiveAppend(const std::string& path, bool* sharingViolation) {
    if (sharingViolation) *sharingViolation = false;
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (sharingViolation) *sharingViolation = errno == EWOULDBLOCK;
        close(fd);
        return -1;
    }
    return fd;
}
WEAK bool AppendAndClose(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    bool ok = true;
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    close(fd);
    return ok;
}
WEAK std::string ExecutablePath() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

namespace {
std::mutex gPendingDialogLock;
DialogScript& PendingScript() {
    static DialogScript script;
    return script;
}
bool gPendingKeys[256];
}  // namespace

WEAK void SetDialogScript(DialogScript script) {
    std::lock_guard<std::mutex> guard(gPendingDialogLock);
    PendingScript() = std::move(script);
}
WEAK int MessageBox(HWND, const char* text, const char* caption, unsigned type) {
    int answer = (type & 0xF) == kMbYesNoCancel || (type & 0xF) == kMbYesNo ? kIdYes : kIdOk;
    std::lock_guard<std::mutex> guard(gPendingDialogLock);
    if (PendingScript()) answer = PendingScript()(caption ? caption : "", text ? text : "", answer);
    return answer;
}
WEAK int DialogBox(const char* name, const char* text, int defaultAnswer) {
    std::lock_guard<std::mutex> guard(gPendingDialogLock);
    if (PendingScript()) return PendingScript()(name ? name : "", text ? text : "", defaultAnswer);
    return defaultAnswer;
}
// Waits that other owners' code links against; the log itself takes none.
WEAK WaitResult AcquireMutex(HANDLE, uint32_t) { return WaitResult::Failed; }
WEAK bool ReleaseMutex(HANDLE) { return false; }
WEAK WaitResult WaitSemaphore(HANDLE, uint32_t) { return WaitResult::Failed; }
WEAK bool ReleaseSemaphore(HANDLE, int32_t, int32_t*) { return false; }
WEAK uint32_t GetLastError() { return 0; }

WEAK bool KeyPressed(int virtualKey) { return virtualKey >= 0 && virtualKey < 256 && gPendingKeys[virtualKey]; }
WEAK void SetKeyPressed(int virtualKey, bool pressed) {
    if (virtualKey >= 0 && virtualKey < 256) gPendingKeys[virtualKey] = pressed;
}

}  // namespace plat
