// Temporary stand-ins for platform functions that discovery calls but whose
// owner has not landed them yet. Each is weak: the real definition replaces
// it as soon as it exists.
#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/socket.h"

#define WEAK __attribute__((weak))

extern char** environ;

namespace plat {

namespace {
thread_local int lastError = 0;
bool Fail() {
    lastError = WsaFromErrno(errno);
    return false;
}
}  // namespace

WEAK int WsaLastError() { return lastError; }

WEAK int WsaFromErrno(int err) {
    switch (err) {
        case ETIMEDOUT: return 10060;
        case ECONNREFUSED: return 10061;
        case ECONNRESET: return 10054;
        case EADDRINUSE: return 10048;
        case EADDRNOTAVAIL: return 10049;
        case ENETUNREACH: return 10051;
        case EHOSTUNREACH: return 10065;
        case EACCES: return 10013;
        case EINVAL: return 10022;
        case EBADF: return 10038;
        case EWOULDBLOCK: return 10035;
        case ENOTCONN: return 10057;
        case EPIPE: return 10058;
        default: return 10000 + err;
    }
}

WEAK Socket TcpSocket() {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) Fail();
    return s;
}

WEAK Socket UdpSocket() {
    int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) Fail();
    return s;
}

WEAK bool SetBroadcast(Socket s, bool on) {
    int v = on ? 1 : 0;
    return setsockopt(s, SOL_SOCKET, SO_BROADCAST, &v, sizeof v) == 0 || Fail();
}

WEAK bool SetNoDelay(Socket s, bool on) {
    int v = on ? 1 : 0;
    return setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &v, sizeof v) == 0 || Fail();
}

WEAK bool Bind(Socket s, const sockaddr_in& local) {
    return bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0 || Fail();
}

WEAK bool Listen(Socket s, int backlog) { return listen(s, backlog) == 0 || Fail(); }

WEAK bool LocalAddress(Socket s, sockaddr_in* local) {
    socklen_t len = sizeof *local;
    return getsockname(s, reinterpret_cast<sockaddr*>(local), &len) == 0 || Fail();
}

WEAK int WaitReadable(Socket s, uint32_t timeoutMs) {
    pollfd p{s, POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(timeoutMs));
    if (r < 0) {
        Fail();
        return -1;
    }
    return r > 0 ? 1 : 0;
}

WEAK bool ConnectTimeout(Socket s, const sockaddr_in& peer, uint32_t timeoutMs) {
    int flags = fcntl(s, F_GETFL, 0);
    fcntl(s, F_SETFL, flags | O_NONBLOCK);
    int r = connect(s, reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
    if (r != 0 && errno != EINPROGRESS) {
        Fail();
        fcntl(s, F_SETFL, flags);
        return false;
    }
    if (r != 0) {
        pollfd p{s, POLLOUT, 0};
        int w = poll(&p, 1, static_cast<int>(timeoutMs));
        if (w <= 0) {
            lastError = 10060;
            fcntl(s, F_SETFL, flags);
            return false;
        }
        int err = 0;
        socklen_t len = sizeof err;
        getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len);
        if (err) {
            errno = err;
            Fail();
            fcntl(s, F_SETFL, flags);
            return false;
        }
    }
    fcntl(s, F_SETFL, flags);
    return true;
}

WEAK Socket AcceptTimeout(Socket listener, sockaddr_in* peer, uint32_t timeoutMs) {
    if (WaitReadable(listener, timeoutMs) != 1) {
        lastError = 10060;
        return kInvalidSocket;
    }
    socklen_t len = sizeof *peer;
    int s = accept4(listener, reinterpret_cast<sockaddr*>(peer), &len, SOCK_CLOEXEC);
    if (s < 0) Fail();
    return s;
}

WEAK long PendingBytes(Socket s) {
    int n = 0;
    if (ioctl(s, FIONREAD, &n) != 0) {
        Fail();
        return -1;
    }
    return n;
}

WEAK long Send(Socket s, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
        ssize_t n = send(s, p + done, size - done, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail();
            return -1;
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<long>(done);
}

WEAK long Recv(Socket s, void* data, size_t size) {
    ssize_t n;
    do n = recv(s, data, size, 0);
    while (n < 0 && errno == EINTR);
    if (n < 0) Fail();
    return n;
}

WEAK long SendTo(Socket s, const void* data, size_t size, const sockaddr_in& to) {
    ssize_t n = sendto(s, data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (n < 0) Fail();
    return n;
}

WEAK long RecvFrom(Socket s, void* data, size_t size, sockaddr_in* from) {
    socklen_t len = sizeof *from;
    ssize_t n = recvfrom(s, data, size, 0, reinterpret_cast<sockaddr*>(from), &len);
    if (n < 0) Fail();
    return n;
}

WEAK bool Shutdown(Socket s) { return shutdown(s, SHUT_RDWR) == 0 || Fail(); }

WEAK bool CloseSocket(Socket s) { return close(s) == 0 || Fail(); }

WEAK sockaddr_in MakeAddress(uint32_t hostOrderIp, uint16_t port) {
    sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(hostOrderIp);
    a.sin_port = htons(port);
    return a;
}

WEAK bool ParseAddress(const char* text, sockaddr_in* out) {
    if (!text) return false;
    std::string t(text);
    uint16_t port = 0;
    size_t colon = t.find(':');
    if (colon != std::string::npos) {
        char* end = nullptr;
        long p = strtol(t.c_str() + colon + 1, &end, 10);
        if (*end || p <= 0 || p > 65535) return false;
        port = static_cast<uint16_t>(p);
        t.resize(colon);
    }
    in_addr a;
    if (inet_pton(AF_INET, t.c_str(), &a) != 1) return false;
    *out = MakeAddress(ntohl(a.s_addr), port);
    return true;
}

WEAK bool LocalIPv4Addresses(uint32_t* out, int max, int* count) {
    ifaddrs* list = nullptr;
    *count = 0;
    if (getifaddrs(&list) != 0) return Fail();
    for (ifaddrs* i = list; i && *count < max; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || (i->ifa_flags & IFF_LOOPBACK)) continue;
        out[(*count)++] = ntohl(reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
    }
    freeifaddrs(list);
    return true;
}

WEAK std::string ProgramFor(const std::string& windowsName) {
    std::string name = windowsName;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0) name.resize(name.size() - 4);
    return name;
}

WEAK ProcessResult RunProcess(const std::vector<std::string>& argv, uint32_t timeoutMs, bool captureOutput) {
    ProcessResult result;
    if (argv.empty()) return result;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (captureOutput) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return result;
    result.started = true;
    int status = 0;
    uint64_t waited = 0;
    while (true) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) break;
        if (timeoutMs != 0xFFFFFFFFu && waited >= timeoutMs) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            result.timedOut = true;
            return result;
        }
        usleep(1000);
        ++waited;
    }
    // posix_spawnp reports a missing program through the child's exit 127.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) result.started = false;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace plat
