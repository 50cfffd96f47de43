#include "platform/named_objects.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "platform/files.h"
#include "platform/system.h"

namespace plat {

namespace {

using Clock = std::chrono::steady_clock;

// Openers hold the opening lock only for a few calls; a bound still keeps a
// stuck file system from hanging start-up.
constexpr uint32_t kOpeningWaitMs = 10000;
constexpr std::chrono::milliseconds kFirstRetry{1}, kLastRetry{20};

bool SafeFolder(const std::string& path) {
    struct stat st{};
    if (lstat(path.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

std::string BaseFolder() {
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run) return run;
    std::string data;
    return GetSpecialFolder(kCsidlLocalAppData, &data) ? data : std::string();
}

// "Global\Qv10gNetInterfacesMutex-3" -> "Qv10gNetInterfacesMutex-3": only
// plain characters, so a name never reaches outside the folder.
std::string FileName(const std::string& name, const char* suffix) {
    std::string n = name;
    for (const char* prefix : {"Global\\", "Local\\"})
        if (n.rfind(prefix, 0) == 0) n.erase(0, std::char_traits<char>::length(prefix));
    for (char& ch : n) {
        const bool plain = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
                           ch == '-' || ch == '_' || ch == '.';
        if (!plain || (&ch == &n[0] && ch == '.')) ch = '_';
    }
    return n + suffix;
}

int OpenObjectFile(const std::string& name, const char* suffix) {
    const std::string folder = NamedObjectFolder();
    if (folder.empty() || name.empty()) return -1;
    return open((folder + "/" + FileName(name, suffix)).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

// An exclusive flock within timeoutMs. flock has no time-out of its own, so
// a busy lock is tried again at growing intervals until the bound.
bool LockWithin(int fd, uint32_t timeoutMs) {
    if (timeoutMs == kInfinite) {
        while (flock(fd, LOCK_EX) != 0)
            if (errno != EINTR) return false;
        return true;
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::chrono::milliseconds pause = kFirstRetry;
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        const Clock::time_point now = Clock::now();
        if (now >= deadline) return false;
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, kLastRetry);
    }
}

bool WriteByte(int fd, uint8_t value) { return pwrite(fd, &value, 1, 0) == 1; }

uint8_t ReadByte(int fd) {
    uint8_t value = 0;
    return pread(fd, &value, 1, 0) == 1 ? value : 0;
}

}  // namespace

std::string NamedObjectFolder() {
    const std::string base = BaseFolder();
    if (base.empty()) return {};
    const std::string folder = base + "/qvcon-objects-" + std::to_string(getuid());
    return MakeDirectories(folder) && SafeFolder(folder) ? folder : std::string();
}

std::unique_ptr<NamedMutex> NamedMutex::Open(const std::string& name) {
    const int fd = OpenObjectFile(name, ".mutex");
    if (fd < 0) return nullptr;
    return std::unique_ptr<NamedMutex>(new NamedMutex(fd));
}

NamedMutex::~NamedMutex() { close(fd_); }

WaitResult NamedMutex::Acquire(uint32_t timeoutMs) {
    const std::thread::id me = std::this_thread::get_id();
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    {
        std::unique_lock lock(mu_);
        if (owner_ == me && depth_ > 0) {
            ++depth_;
            return WaitResult::Signaled;
        }
        auto unowned = [&] { return owner_ == std::thread::id{}; };
        if (timeoutMs == kInfinite) free_.wait(lock, unowned);
        else if (!free_.wait_until(lock, deadline, unowned))
            return WaitResult::Timeout;
        owner_ = me;
        depth_ = 0;
    }
    uint32_t left = timeoutMs;
    if (timeoutMs != kInfinite) {
        const Clock::time_point now = Clock::now();
        left = now >= deadline ? 0
                               : static_cast<uint32_t>(
                                     std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count());
    }
    if (!LockWithin(fd_, left)) {
        std::lock_guard lock(mu_);
        owner_ = std::thread::id{};
        free_.notify_one();
        return WaitResult::Timeout;
    }
    // The byte is set while a holder has the lock: found set, its holder died
    // without releasing.
    const bool abandoned = ReadByte(fd_) != 0;
    WriteByte(fd_, 1);
    std::lock_guard lock(mu_);
    depth_ = 1;
    return abandoned ? WaitResult::Abandoned : WaitResult::Signaled;
}

bool NamedMutex::Release() {
    std::lock_guard lock(mu_);
    if (owner_ != std::this_thread::get_id() || depth_ == 0) return false;
    if (--depth_ == 0) {
        WriteByte(fd_, 0);
        flock(fd_, LOCK_UN);
        owner_ = std::thread::id{};
        free_.notify_one();
    }
    return true;
}

std::unique_ptr<NamedEvent> NamedEvent::Open(const std::string& name, bool* existed) {
    const int fd = OpenObjectFile(name, ".event");
    if (fd < 0) return nullptr;
    // Openers take turns: between "no other holder" and holding it shared
    // no second opener may look.
    const int opening = OpenObjectFile(name, ".open");
    if (opening < 0 || !LockWithin(opening, kOpeningWaitMs)) {
        if (opening >= 0) close(opening);
        close(fd);
        return nullptr;
    }
    const bool alone = flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (alone) WriteByte(fd, 0);
    const bool held = flock(fd, LOCK_SH | LOCK_NB) == 0;
    close(opening);   // drops the opening lock
    if (!held) {
        close(fd);
        return nullptr;
    }
    if (existed) *existed = !alone;
    return std::unique_ptr<NamedEvent>(new NamedEvent(fd));
}

NamedEvent::~NamedEvent() { close(fd_); }

bool NamedEvent::Set() { return WriteByte(fd_, 1); }
bool NamedEvent::Reset() { return WriteByte(fd_, 0); }
bool NamedEvent::IsSet() const { return ReadByte(fd_) != 0; }

}  // namespace plat
