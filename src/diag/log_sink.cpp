// The sink: every text is appended to QvCon.log under one mutex, or gathered
// in a 4 MiB RAM buffer that is written out when full, when the RAM mode is
// switched off and when the log is closed.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "diag/log_sink.h"

#include "diag/debug_log.h"
#include "platform/files.h"
#include "platform/format.h"
#include "diag/log_format.h"

const char kToRamOffNotice[] =
    "\n---------------ToRamCrt was just disabled, continue by flushing ram buffer and writing log to file always";
const char kRamFlushMark[] = "+++RAM log flush+++";
static_assert(sizeof kToRamOffNotice - 1 == 106);
static_assert(sizeof kRamFlushMark - 1 == 19);

namespace {

constexpr auto kLogMutexWait = std::chrono::milliseconds(5000);
// Room behind the nominal buffer for the notice, the flush mark and the
// terminator, so that a text accepted just below the limit never overruns.
constexpr size_t kRamRoom = 128;
static_assert(kRamLogLimit + sizeof kToRamOffNotice + sizeof kRamFlushMark < kRamLogSize + kRamRoom);

// The log's mutex: a wait of at most 5,000 ms, and a thread that comes back
// into the sink while it holds it (a platform call that logs) is refused
// instead of waiting for itself. It lives as long as the process, so a
// writer can never wait on a mutex that a closing thread destroys; everything
// below is under it.
class LogMutex {
public:
    bool try_lock_for(std::chrono::milliseconds wait) {
        std::unique_lock<std::mutex> lock(m_);
        if (held_ && owner_ == std::this_thread::get_id()) return false;
        if (!cv_.wait_for(lock, wait, [this] { return !held_; })) return false;
        held_ = true;
        owner_ = std::this_thread::get_id();
        return true;
    }
    void lock() {
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [this] { return !held_; });
        held_ = true;
        owner_ = std::this_thread::get_id();
    }
    void unlock() {
        {
            std::lock_guard<std::mutex> lock(m_);
            held_ = false;
            owner_ = {};
        }
        cv_.notify_one();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool held_ = false;
    std::thread::id owner_;
};
LogMutex gLogMutex;

struct Sink {
    bool open = false;
    bool toRam = false;
    char* ram = nullptr;
    size_t used = 0;
    std::string path;
    // A second process that holds the log file keeps us out: our lines then go
    // to QvCon_<pid>.log beside it for the rest of the session.
    std::string fallbackPath;
    bool useFallback = false;
};
Sink gSink;
uint64_t gSession = 0;            // under gLogMutex
std::atomic<uint64_t> gSessionNow{0};

std::atomic<bool> gStopped{false};
std::atomic<uint32_t> gToRam{0};
std::atomic<uint32_t> gToRamCrt{0};

std::string FallbackPathFor(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    return folder + plat::FormatString("QvCon_%d.log", static_cast<int>(getpid()));
}

// Appends to the log file: opened, positioned at its end, written and closed.
void AppendToFile(const char* data, size_t size) {
    if (gSink.path.empty()) return;
    int fd = -1;
    if (!gSink.useFallback) {
        bool sharing = false;
        fd = plat::OpenExclusiveAppend(gSink.path, &sharing);
        if (fd < 0 && sharing) gSink.useFallback = true;
    }
    if (gSink.useFallback) {
        bool sharing = false;
        fd = plat::OpenExclusiveAppend(gSink.fallbackPath, &sharing);
    }
    if (fd < 0) return;   // the text is lost, as a failing file write loses it
    plat::AppendAndClose(fd, data, size);
}

void FlushRam() {
    memcpy(gSink.ram + gSink.used, kRamFlushMark, sizeof kRamFlushMark);
    AppendToFile(gSink.ram, gSink.used + sizeof kRamFlushMark - 1);
    memset(gSink.ram, 0, gSink.used + sizeof kRamFlushMark);
    gSink.used = 0;
}

// The tail after a text landed in the buffer: with the RAM mode switched off
// the notice goes behind it and everything is written out.
void AfterRamText() {
    if (gToRamCrt.load(std::memory_order_relaxed)) return;
    memcpy(gSink.ram + gSink.used, kToRamOffNotice, sizeof kToRamOffNotice);
    gSink.used += sizeof kToRamOffNotice - 1;
    FlushRam();
}

void PutRam(const char* text, size_t len) {
    if (gSink.used + len < kRamLogLimit) {
        memcpy(gSink.ram + gSink.used, text, len);
        gSink.used += len;
        gSink.ram[gSink.used] = 0;
        return AfterRamText();
    }
    FlushRam();
    if (len >= kRamLogLimit) {   // larger than the whole buffer: straight to the file
        AppendToFile(text, len);
        return;
    }
    memcpy(gSink.ram, text, len);
    gSink.used = len;
    gSink.ram[len] = 0;
    AfterRamText();
}

void ReleaseRam() {
    free(gSink.ram);
    gSink.ram = nullptr;
    gSink.used = 0;
}

void CloseLocked() {
    if (gSink.open && gSink.toRam && gSink.ram && gSink.used) AppendToFile(gSink.ram, gSink.used);
    ReleaseRam();
    gSink.open = false;
    gSink.toRam = false;
    for (int i = 0; i < kMaskCount; ++i) SetMaskByIndex(i, 0);
}

}  // namespace

uint32_t ToRamNow() { return gToRam.load(std::memory_order_relaxed); }
void SetToRam(uint32_t toRam) { gToRam.store(toRam, std::memory_order_relaxed); }
uint32_t ToRamCrtNow() { return gToRamCrt.load(std::memory_order_relaxed); }
void SetToRamCrt(uint32_t toRamCrt) { gToRamCrt.store(toRamCrt, std::memory_order_relaxed); }
bool LogStopped() { return gStopped.load(std::memory_order_acquire); }
void StopLog() { gStopped.store(true, std::memory_order_release); }
uint64_t LogSession() { return gSessionNow.load(std::memory_order_acquire); }

bool LogIsOpen() {
    std::lock_guard<LogMutex> guard(gLogMutex);
    return gSink.open;
}

std::string LogFilePath() {
    std::lock_guard<LogMutex> guard(gLogMutex);
    return gSink.path;
}

QVAPI void Debputs(const char* text) {
    if (!text || LogStopped()) return;
    std::unique_lock<LogMutex> lock(gLogMutex, kLogMutexWait);
    if (!lock.owns_lock() || !gSink.open) return;
    size_t len = strlen(text);
    if (!gSink.toRam) return AppendToFile(text, len);
    if (!gSink.ram) return;   // the buffer could not be had: dropped until closed
    if (gSink.used == 0 && !gToRamCrt.load(std::memory_order_relaxed)) return AppendToFile(text, len);
    PutRam(text, len);
}

void InitLogSink(const std::string& logPath) {
    {
        std::lock_guard<LogMutex> guard(gLogMutex);
        // A log still open from an earlier session keeps what it gathered.
        if (gSink.open && gSink.toRam && gSink.ram && gSink.used) AppendToFile(gSink.ram, gSink.used);
        ReleaseRam();
        gSink.path = logPath;
        gSink.fallbackPath = FallbackPathFor(logPath);
        gSink.useFallback = false;
        gSink.toRam = ToRamNow() != 0;
        if (gSink.toRam) {
            gSink.ram = static_cast<char*>(aligned_alloc(16, kRamLogSize + kRamRoom));
            if (gSink.ram) memset(gSink.ram, 0, kRamLogSize + kRamRoom);
            AppendToFile("", 0);   // creates the file when missing
        }
        gSink.open = true;
        gSessionNow.store(++gSession, std::memory_order_release);
    }
    ClearLogThreads();
}

void CloseLog() {
    std::lock_guard<LogMutex> guard(gLogMutex);
    if (LogStopped()) return ReleaseRam();
    CloseLocked();
}

void CloseLog(uint64_t session) {
    std::lock_guard<LogMutex> guard(gLogMutex);
    if (LogStopped()) return ReleaseRam();
    if (session != gSession) return;   // a newer registration opened its own log since
    CloseLocked();
}

void ResetLogForTest() {
    std::lock_guard<LogMutex> guard(gLogMutex);
    CloseLocked();
    gSink.path.clear();
    gStopped.store(false, std::memory_order_release);
    gToRam.store(0);
    gToRamCrt.store(0);
}
