/*
 * Opens, connects, writes to and closes IPv4 sockets, and decides which addresses are accepted.
 * LoopbackAddress turns text into an in_addr; BindSocket and ConnectTo take one as given and check
 * no range, so the text has to pass through it first. Both return a descriptor the caller owns, or
 * -1 with nothing left open.
 */
#include "sockets.h"

#include <arpa/inet.h>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qvcam::detail {

namespace {

// The calling thread in a network namespace made with "ip netns" (one of
// /run/netns): its interfaces are ones a test made (a veth end), never the
// machine's own.
bool InOwnNetworkNamespace() {
    struct stat self {};
    if (stat("/proc/thread-self/ns/net", &self) != 0) return false;
    DIR* d = opendir("/run/netns");
    if (!d) return false;
    bool named = false;
    while (dirent* e = readdir(d)) {
        struct stat ns {};
        const std::string path = std::string("/run/netns/") + e->d_name;
        // "ip netns" mounts each namespace under its name, so equal device and inode numbers mean
        // the same namespace.
        if (e->d_name[0] != '.' && stat(path.c_str(), &ns) == 0 && ns.st_dev == self.st_dev &&
            ns.st_ino == self.st_ino)
            named = true;
    }
    closedir(d);
    return named;
}

}  // namespace

bool LoopbackAddress(const std::string& text, in_addr* out) {
    in_addr a{};
    if (inet_pton(AF_INET, text.c_str(), &a) != 1) return false;
    const uint32_t host = ntohl(a.s_addr);
    const bool linkLocal = (host >> 16) == 0xA9FE;   // 169.254.0.0/16
    if ((host >> 24) != 127 && !(linkLocal && InOwnNetworkNamespace())) return false;
    *out = a;
    return true;
}

int BindSocket(in_addr address, uint16_t* port, int type) {
    int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr = address;
    sa.sin_port = htons(*port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || (type == SOCK_STREAM && listen(fd, 16) != 0)) {
        close(fd);
        return -1;
    }
    socklen_t len = sizeof sa;
    // With port 0 the kernel picks one at bind, so the number is read back for the caller.
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    *port = ntohs(sa.sin_port);
    return fd;
}

int ConnectTo(in_addr from, in_addr address, uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr = from;
    // The local port stays 0, so the kernel chooses it; only the source address is fixed.
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        close(fd);
        return -1;
    }
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr = address;
    sa.sin_port = htons(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool SendAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        ssize_t n = send(fd, data, length, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        // send may take only part: 600 of 1000 bytes leaves 400 for the next round.
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

bool PeerOf(int fd, sockaddr_in* out) {
    socklen_t len = sizeof *out;
    return getpeername(fd, reinterpret_cast<sockaddr*>(out), &len) == 0;
}

// Resetting the caller's variable makes a second call harmless, even once the number is reused.
void CloseFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

}  // namespace qvcam::detail
