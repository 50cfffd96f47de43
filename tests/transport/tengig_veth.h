// Two network namespaces of this process's own, "qvtg-<pid>-cam" and
// "qvtg-<pid>-lib", joined by a veth pair (MTU 9000) with link-local IPv4
// addresses and loopback up in each: the emulated camera runs in the first,
// the library in the second, and the 10-Gigabit frames cross the pair as
// they would cross a cable. Nothing is ever made in or sent to the machine's
// own namespace: the pair is created inside the camera's namespace with its
// other end placed straight into the library's.
//
// Namespaces whose pid is gone (a run killed before its clean-up) are
// deleted before new ones are made; the objects here delete theirs when they
// go, also after a failure. Used by the veth tests and the benchmark.
#pragma once

#include <fcntl.h>
#include <linux/if_ether.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"

extern char** environ;

namespace vethtest {

constexpr char kCameraIp[] = "169.254.77.1";
constexpr char kLibraryIp[] = "169.254.77.2";
constexpr char kCameraMac[] = "02:00:00:00:00:09";   // the emulated camera's own
constexpr char kLibraryMac[] = "02:51:56:00:00:02";
constexpr char kLibraryMacHex[] = "025156000002";     // as "ximg" names it

inline std::string IpTool() {
    for (const char* p : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
        if (access(p, X_OK) == 0) return p;
    return "";
}

// Runs ip with these arguments; its output into *out when given.
inline bool Ip(const std::vector<std::string>& args, std::string* out = nullptr) {
    std::vector<std::string> argv = {IpTool()};
    argv.insert(argv.end(), args.begin(), args.end());
    plat::ProcessOptions o;
    o.captureOutput = true;
    const plat::ProcessResult r = plat::RunProcess(argv, 30000, o);
    if (out) *out = r.output;
    return r.started && r.exitCode == 0;
}

// Why the namespaces cannot be made here, or "" when they can.
inline std::string SetUpProblem() {
    if (geteuid() != 0) return "making network namespaces and a veth pair needs root";
    if (IpTool().empty()) return "no ip program (iproute2): install it";
    const int fd = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::string("no AF_PACKET socket: ") + std::strerror(errno);
    close(fd);
    return "";
}

// Deletes the "qvtg-<pid>-*" namespaces of processes that have ended.
inline void ClearLeftovers() {
    std::string list;
    if (!Ip({"netns", "list"}, &list)) return;
    static const std::regex name(R"(^qvtg-([0-9]+)-[a-z]+)");
    std::istringstream in(list);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, name)) continue;
        const long pid = std::strtol(m[1].str().c_str(), nullptr, 10);
        if (pid > 0 && pid <= INT_MAX && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            Ip({"netns", "delete", m[0].str()});
    }
}

// The two namespaces and the pair between them, gone with the object.
class Namespaces {
public:
    Namespaces() {
        const std::string pid = std::to_string(getpid());
        camNs_ = "qvtg-" + pid + "-cam";
        libNs_ = "qvtg-" + pid + "-lib";
        camIf_ = "qvtg" + pid + "c";
        libIf_ = "qvtg" + pid + "l";
    }
    ~Namespaces() { Delete(); }
    Namespaces(const Namespaces&) = delete;
    Namespaces& operator=(const Namespaces&) = delete;

    // False with the reason when a step fails (what was made is deleted).
    bool Create(std::string* why) {
        *why = SetUpProblem();
        if (!why->empty()) return false;
        ClearLeftovers();
        Delete();   // a pid reused since an earlier run
        const std::vector<std::vector<std::string>> steps = {
            {"netns", "add", camNs_},
            {"netns", "add", libNs_},
            {"-n", camNs_, "link", "add", camIf_, "address", kCameraMac, "mtu", "9000", "type", "veth", "peer",
             "name", libIf_, "address", kLibraryMac, "mtu", "9000", "netns", libNs_},
            {"-n", camNs_, "addr", "add", std::string(kCameraIp) + "/16", "dev", camIf_},
            {"-n", libNs_, "addr", "add", std::string(kLibraryIp) + "/16", "dev", libIf_},
            {"-n", camNs_, "link", "set", "lo", "up"},
            {"-n", libNs_, "link", "set", "lo", "up"},
            {"-n", camNs_, "link", "set", camIf_, "up"},
            {"-n", libNs_, "link", "set", libIf_, "up"},
        };
        made_ = true;
        for (const auto& step : steps) {
            std::string out;
            if (!Ip(step, &out)) {
                *why = "ip";
                for (const std::string& a : step) *why += " " + a;
                *why += ": " + out;
                Delete();
                return false;
            }
        }
        return true;
    }
    void Delete() {
        if (!made_) return;
        Ip({"netns", "delete", camNs_});
        Ip({"netns", "delete", libNs_});
        made_ = false;
    }
    bool Exists(const std::string& ns) const {
        std::string list;
        return Ip({"netns", "list"}, &list) && list.find(ns) != std::string::npos;
    }

    const std::string& CameraNs() const { return camNs_; }
    const std::string& LibraryNs() const { return libNs_; }
    const std::string& CameraIf() const { return camIf_; }
    const std::string& LibraryIf() const { return libIf_; }

private:
    std::string camNs_, libNs_, camIf_, libIf_;
    bool made_ = false;
};

// A program running in the background with its output collected; killed
// when the object goes.
class Background {
public:
    Background() = default;
    ~Background() { Stop(); }
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

    bool Start(const std::vector<std::string>& argv, std::string* why) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            *why = std::string("pipe: ") + std::strerror(errno);
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        const int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (rc != 0) {
            close(fds[0]);
            pid_ = -1;
            *why = "cannot start " + argv[0] + ": " + std::strerror(rc);
            return false;
        }
        reader_ = std::thread([this, fd = fds[0]] {
            char buf[4096];
            for (;;) {
                const ssize_t n = read(fd, buf, sizeof buf);
                if (n < 0 && errno == EINTR) continue;
                std::lock_guard lock(mu_);
                if (n <= 0) {
                    ended_ = true;
                    cv_.notify_all();
                    break;
                }
                out_.append(buf, static_cast<size_t>(n));
                cv_.notify_all();
            }
            close(fd);
        });
        return true;
    }
    // Waits until the output holds text (true) or the program ended or ms passed.
    bool WaitFor(const std::string& text, uint32_t ms) {
        std::unique_lock lock(mu_);
        return cv_.wait_for(lock, std::chrono::milliseconds(ms),
                            [&] { return ended_ || out_.find(text) != std::string::npos; }) &&
               out_.find(text) != std::string::npos;
    }
    std::string Output() {
        std::lock_guard lock(mu_);
        return out_;
    }
    void Stop() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            int status = 0;
            while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
            pid_ = -1;
        }
        if (reader_.joinable()) reader_.join();
    }

private:
    pid_t pid_ = -1;
    std::thread reader_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::string out_;
    bool ended_ = false;
};

// Places the calling thread in a named namespace; the one it was in comes
// back when the object goes. Sockets the thread makes meanwhile, and threads
// it starts, belong to the named one.
class InNamespace {
public:
    explicit InNamespace(const std::string& name) {
        back_ = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        const int fd = open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
        ok_ = back_ >= 0 && fd >= 0 && setns(fd, CLONE_NEWNET) == 0;
        if (fd >= 0) close(fd);
    }
    ~InNamespace() {
        if (back_ >= 0) {
            if (setns(back_, CLONE_NEWNET) != 0) std::perror("setns back");
            close(back_);
        }
    }
    InNamespace(const InNamespace&) = delete;
    InNamespace& operator=(const InNamespace&) = delete;
    bool ok() const { return ok_; }

private:
    int back_ = -1;
    bool ok_ = false;
};

// This program's own path, and a program built beside it.
inline std::string SelfPath() {
    char self[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    return n > 0 ? std::string(self, static_cast<size_t>(n)) : "";
}
inline std::string Beside(const std::string& program) {
    const std::string self = SelfPath();
    const size_t slash = self.rfind('/');
    return slash == std::string::npos ? program : self.substr(0, slash + 1) + program;
}

}  // namespace vethtest
