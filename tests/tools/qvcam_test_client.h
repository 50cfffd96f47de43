// A plain loopback client for the emulated camera's own tests: it speaks
// the wire protocol with raw sockets, so it checks the emulator without the
// library in between.
#pragma once

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace qvcam_test {

class Client {
public:
    Client(const std::string& address, uint16_t port) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
        if (connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~Client() {
        if (fd_ >= 0) close(fd_);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool ok() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    void Send(const std::string& bytes) { (void)!send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

    // Bytes up to a CR LF not preceded by a backslash; what came when the
    // peer closed or nothing arrived within the bound.
    std::string ReadReply(int boundMs = 2000) {
        std::string out;
        char c;
        while (Readable(boundMs) && recv(fd_, &c, 1, 0) == 1) {
            out.push_back(c);
            const size_t n = out.size();
            if (n >= 2 && out[n - 2] == '\r' && out[n - 1] == '\n' && (n == 2 || out[n - 3] != '\\')) break;
        }
        return out;
    }

    // Exactly n bytes (fewer when the peer closes or stalls past the bound).
    std::string ReadBytes(size_t n, int boundMs = 2000) {
        std::string out;
        char buf[65536];
        while (out.size() < n && Readable(boundMs)) {
            ssize_t got = recv(fd_, buf, std::min(sizeof buf, n - out.size()), 0);
            if (got <= 0) break;
            out.append(buf, static_cast<size_t>(got));
        }
        return out;
    }

    std::string Ask(const std::string& command) {
        Send(command + "\r\n");
        return ReadReply();
    }

    // True when the peer has closed or reset the connection.
    bool PeerClosed(int boundMs = 2000) {
        char c;
        return Readable(boundMs) && recv(fd_, &c, 1, MSG_PEEK) <= 0;
    }

    bool Readable(int boundMs) {
        pollfd p{fd_, POLLIN, 0};
        return poll(&p, 1, boundMs) == 1;
    }

private:
    int fd_ = -1;
};

// One UDP exchange with the discovery responder; empty when none came.
inline std::string Discover(const std::string& address, uint16_t port, const std::string& payload,
                            int boundMs = 500) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
    sendto(fd, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    std::string out;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, boundMs) == 1) {
        char buf[10000];
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n > 0) out.assign(buf, static_cast<size_t>(n));
    }
    close(fd);
    return out;
}

}  // namespace qvcam_test
