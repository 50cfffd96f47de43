// Outside programs, started with posix_spawn from an argument vector (never a
// shell command line) in a process group of their own, so that a time-out
// can end the program together with anything it started.
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/clock.h"
#include "platform/handle.h"

extern char** environ;

namespace plat {
namespace {

// Without a pidfd the wait for the child's end polls in slices of this length.
constexpr int kFallbackSliceMs = 10;

struct ProgramRow {
    const char* windowsName;
    const char* program;
};
// The tools the library starts, as Debian ships them.
constexpr ProgramRow kPrograms[] = {
    {"plink.exe", "plink"},
    {"pscp.exe", "pscp"},
    {"ping", "ping"},
    {"ping.exe", "ping"},
};

void CloseFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// Writes to the child's input without letting a reader that went away raise
// SIGPIPE in the client: the signal is blocked for this thread and any
// pending one taken back.
ssize_t WriteNoSigpipe(int fd, const char* data, size_t size) {
    sigset_t pipeSet, old;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    sigset_t pendingBefore;
    sigpending(&pendingBefore);
    const bool wasPending = sigismember(&pendingBefore, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
    const ssize_t n = write(fd, data, size);
    const int err = errno;
    if (n < 0 && err == EPIPE && !wasPending) {
        const timespec zero{0, 0};
        sigtimedwait(&pipeSet, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = err;
    return n;
}

// Reads what the pipe holds now; false at its end or on an error.
bool ReadAvailable(int fd, std::string* out, size_t maxOutput) {
    char buf[65536];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
            if (out->size() < maxOutput)
                out->append(buf, std::min(static_cast<size_t>(n), maxOutput - out->size()));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

// Starts argv[0] (looked up on PATH unless it holds a '/') in a process group
// of its own, or a session of its own, with no signal blocked and the usual
// ones at their defaults. posix_spawn's result.
int Spawn(const std::vector<std::string>& argv, const posix_spawn_file_actions_t* actions, bool newSession,
          pid_t* pid) {
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A new session is a new process group too (and setpgid would fail on
    // its leader), so the two flags never go together.
    posix_spawnattr_setflags(&attr, (newSession ? POSIX_SPAWN_SETSID : POSIX_SPAWN_SETPGROUP) |
                                        POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attr, 0);
    sigset_t none, defaults;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGALRM, SIGUSR1, SIGUSR2})
        sigaddset(&defaults, sig);
    posix_spawnattr_setsigdefault(&attr, &defaults);

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const int rc = argv[0].find('/') != std::string::npos
                       ? posix_spawn(pid, argv[0].c_str(), actions, &attr, args.data(), environ)
                       : posix_spawnp(pid, argv[0].c_str(), actions, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    return rc;
}

int ExitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

std::string ProgramFor(const std::string& windowsName) {
    for (const ProgramRow& row : kPrograms)
        if (strcasecmp(windowsName.c_str(), row.windowsName) == 0) return row.program;
    if (strcasecmp(windowsName.c_str(), "notepad.exe") == 0 || strcasecmp(windowsName.c_str(), "notepad") == 0) {
        const char* viewer = std::getenv("QVCON_VIEWER");
        return viewer ? viewer : "";   // none: the caller logs that nothing was shown
    }
    // A command interpreter is never started: a line for it is outside text.
    if (strcasecmp(windowsName.c_str(), "cmd.exe") == 0 || strcasecmp(windowsName.c_str(), "cmd") == 0) return "";
    if (windowsName.size() > 4 && strcasecmp(windowsName.c_str() + windowsName.size() - 4, ".exe") == 0)
        return windowsName.substr(0, windowsName.size() - 4);
    return windowsName;
}

ProcessResult RunProcess(const std::vector<std::string>& argv, uint32_t timeoutMs, bool captureOutput) {
    ProcessOptions options;
    options.captureOutput = captureOutput;
    return RunProcess(argv, timeoutMs, options);
}

ProcessResult RunProcess(const std::vector<std::string>& argv, uint32_t timeoutMs, const ProcessOptions& options) {
    ProcessResult result;
    if (argv.empty() || argv[0].empty()) {
        SetLastError(WinErrorFromErrno(ENOENT));
        return result;
    }
    int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1}, inPipe[2] = {-1, -1};
    const bool separate = options.captureOutput && options.separateErrorOutput;
    if ((options.captureOutput && pipe2(outPipe, O_CLOEXEC) != 0) || (separate && pipe2(errPipe, O_CLOEXEC) != 0) ||
        (options.feedInput && pipe2(inPipe, O_CLOEXEC) != 0)) {
        SetLastError(WinErrorFromErrno(errno));
        for (int* fd : {&outPipe[0], &outPipe[1], &errPipe[0], &errPipe[1], &inPipe[0], &inPipe[1]}) CloseFd(*fd);
        return result;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.feedInput)
        posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (options.captureOutput) {
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
        posix_spawn_file_actions_adddup2(&actions, separate ? errPipe[1] : outPipe[1], 2);
    }
    // The client's descriptors (sockets, files) stay out of the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (!options.workingDirectory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.workingDirectory.c_str());

    pid_t pid = -1;
    const int rc = Spawn(argv, &actions, options.newSession, &pid);
    posix_spawn_file_actions_destroy(&actions);
    CloseFd(outPipe[1]);
    CloseFd(errPipe[1]);
    CloseFd(inPipe[0]);
    if (rc != 0) {
        CloseFd(outPipe[0]);
        CloseFd(errPipe[0]);
        CloseFd(inPipe[1]);
        SetLastError(WinErrorFromErrno(rc));
        return result;
    }
    result.started = true;
    for (int fd : {outPipe[0], errPipe[0], inPipe[1]})
        if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    if (options.feedInput && options.input.empty()) CloseFd(inPipe[1]);

    int pidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    const uint64_t start = GetTickCount64();
    size_t written = 0;
    int status = 0;
    bool exited = false, statusKnown = false;
    for (;;) {
        const pid_t w = waitpid(pid, &status, WNOHANG);
        if (w == pid) {
            exited = statusKnown = true;
        } else if (w < 0 && errno == ECHILD) {
            exited = true;   // reaped elsewhere (SIGCHLD ignored by the client)
        }
        if (exited) {
            // What the child wrote before it ended is in the pipe; anything
            // it left running in the background may hold the pipe open, so
            // take only what is there.
            if (outPipe[0] >= 0) ReadAvailable(outPipe[0], &result.output, options.maxOutput);
            if (errPipe[0] >= 0) ReadAvailable(errPipe[0], &result.errorOutput, options.maxOutput);
            break;
        }
        uint32_t left = kInfinite;
        if (timeoutMs != kInfinite) {
            const uint64_t spent = GetTickCount64() - start;
            if (spent >= timeoutMs) {
                result.timedOut = true;
                break;
            }
            left = static_cast<uint32_t>(timeoutMs - spent);
        }
        pollfd fds[4];
        nfds_t n = 0;
        if (pidFd >= 0) fds[n++] = {pidFd, POLLIN, 0};
        if (outPipe[0] >= 0) fds[n++] = {outPipe[0], POLLIN, 0};
        if (errPipe[0] >= 0) fds[n++] = {errPipe[0], POLLIN, 0};
        if (inPipe[1] >= 0) fds[n++] = {inPipe[1], POLLOUT, 0};
        int waitMs = left == kInfinite ? -1 : static_cast<int>(std::min<uint32_t>(left, 0x7FFFFFFF));
        if (pidFd < 0 && (waitMs < 0 || waitMs > kFallbackSliceMs)) waitMs = kFallbackSliceMs;
        if (poll(fds, n, waitMs) < 0 && errno != EINTR) break;
        for (nfds_t i = 0; i < n; ++i) {
            if (!fds[i].revents) continue;
            if (fds[i].fd == outPipe[0] && !ReadAvailable(outPipe[0], &result.output, options.maxOutput)) {
                CloseFd(outPipe[0]);
            } else if (fds[i].fd == errPipe[0] && !ReadAvailable(errPipe[0], &result.errorOutput, options.maxOutput)) {
                CloseFd(errPipe[0]);
            } else if (fds[i].fd == inPipe[1]) {
                const ssize_t k = WriteNoSigpipe(inPipe[1], options.input.data() + written, options.input.size() - written);
                if (k > 0) written += static_cast<size_t>(k);
                if ((k < 0 && errno != EAGAIN && errno != EINTR) || written >= options.input.size()) CloseFd(inPipe[1]);
            }
        }
    }
    if (!exited) {
        // The time-out ends the whole group, then the child is reaped.
        kill(-pid, SIGKILL);
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        statusKnown = false;
    }
    result.exitCode = statusKnown ? ExitCodeOf(status) : -1;
    CloseFd(pidFd);
    CloseFd(outPipe[0]);
    CloseFd(errPipe[0]);
    CloseFd(inPipe[1]);
    return result;
}

bool StartDetached(const std::vector<std::string>& argv) {
    int pid = -1;
    return StartDetached(argv, &pid);
}

bool StartDetached(const std::vector<std::string>& argv, int* pidOut) {
    if (pidOut) *pidOut = -1;
    if (argv.empty() || argv[0].empty()) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = -1;
    const int rc = Spawn(argv, &actions, true, &pid);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        SetLastError(WinErrorFromErrno(rc));
        return false;
    }
    if (pidOut) *pidOut = pid;
    // Reaped by a thread of its own, so the viewer never lingers as a zombie.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

std::vector<int> FindProcessesByName(const std::string& name) {
    std::vector<int> found;
    if (name.empty()) return found;
    DIR* dir = opendir("/proc");
    if (!dir) return found;
    while (dirent* entry = readdir(dir)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || !end || *end != 0) continue;
        char link[64];
        std::snprintf(link, sizeof link, "/proc/%ld/exe", pid);
        char target[4096];
        const ssize_t n = readlink(link, target, sizeof target - 1);
        if (n <= 0) continue;   // another user's process, a kernel thread or a zombie
        target[n] = 0;
        const char* base = std::strrchr(target, '/');
        base = base ? base + 1 : target;
        if (name == base) found.push_back(static_cast<int>(pid));
    }
    closedir(dir);
    return found;
}

bool ProcessRunning(int pid) {
    if (pid <= 0) return false;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
    FILE* f = std::fopen(path, "re");
    if (!f) return false;
    char text[512] = "";
    const size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    text[n] = 0;
    // The state follows the parenthesised command name.
    const char* close = std::strrchr(text, ')');
    if (!close || close[1] != ' ') return true;
    return close[2] != 'Z' && close[2] != 'X';
}

bool RequestProcessClose(int pid) { return pid > 0 && kill(pid, SIGTERM) == 0; }

bool StopProcess(int pid, uint32_t graceMs) {
    if (pid <= 0) return false;
    auto endedWithin = [pid](uint32_t ms) {
        const uint64_t until = GetTickCount64() + ms;
        for (;;) {
            if (!ProcessRunning(pid)) return true;
            if (GetTickCount64() >= until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(kFallbackSliceMs));
        }
    };
    if (!RequestProcessClose(pid) && ProcessRunning(pid)) return false;
    if (endedWithin(graceMs)) return true;
    if (kill(pid, SIGKILL) != 0 && ProcessRunning(pid)) return false;
    return endedWithin(5000);
}

std::vector<std::string> SplitCommandLine(const std::string& line) {
    std::vector<std::string> args;
    std::string current;
    bool inArg = false, quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\\' && i + 1 < line.size() && line[i + 1] == '"') {
            current += '"';
            inArg = true;
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
            inArg = true;   // "" is an empty argument
        } else if (!quoted && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
            if (inArg) args.push_back(current);
            current.clear();
            inArg = false;
        } else {
            current += c;
            inArg = true;
        }
    }
    if (inArg) args.push_back(current);
    return args;
}

}  // namespace plat
