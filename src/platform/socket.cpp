// POSIX sockets that report the Winsock error numbers, so "minus a Winsock
// error" keeps the values the library's status codes and logs are known by.
// Time-outs use poll; the pending count uses FIONREAD.
#include "platform/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <climits>
#include <cstring>

#include "platform/clock.h"
#include "platform/handle.h"

namespace plat {
namespace {

// One value per thread, written on failure; a call that succeeds does not clear it, so read it
// only after a call has reported failure.
thread_local int tWsaError = 0;

struct ErrnoRow {
    int err;
    int wsa;
};
// errno -> Winsock number.
constexpr ErrnoRow kErrnoToWsa[] = {
    {EINTR, 10004},        {EBADF, 10038},           {EACCES, 10013},          {EFAULT, 10014},
    {EINVAL, 10022},       {EMFILE, 10024},          {ENFILE, 10024},          {EWOULDBLOCK, 10035},
    {EINPROGRESS, 10036},  {EALREADY, 10037},        {ENOTSOCK, 10038},        {EDESTADDRREQ, 10039},
    {EMSGSIZE, 10040},     {EPROTOTYPE, 10041},      {ENOPROTOOPT, 10042},     {EPROTONOSUPPORT, 10043},
    {ESOCKTNOSUPPORT, 10044}, {EOPNOTSUPP, 10045},   {EPFNOSUPPORT, 10046},    {EAFNOSUPPORT, 10047},
    {EADDRINUSE, 10048},   {EADDRNOTAVAIL, 10049},   {ENETDOWN, 10050},        {ENETUNREACH, 10051},
    {ENETRESET, 10052},    {ECONNABORTED, 10053},    {ECONNRESET, 10054},      {EPIPE, 10054},
    {ENOBUFS, 10055},      {ENOMEM, 10055},          {EISCONN, 10056},         {ENOTCONN, 10057},
    {ESHUTDOWN, 10058},    {ETOOMANYREFS, 10059},    {ETIMEDOUT, 10060},       {ECONNREFUSED, 10061},
    {ELOOP, 10062},        {ENAMETOOLONG, 10063},    {EHOSTDOWN, 10064},       {EHOSTUNREACH, 10065},
};

// Returns false so that a bool function can fail in one statement; functions with other results
// use it in a comma expression, as in "return Fail(err), -1".
bool Fail(int err) {
    tWsaError = WsaFromErrno(err);
    return false;
}
bool FailErrno() { return Fail(errno); }

// poll's time-out from ours: kInfinite waits without a bound.
int PollMs(uint32_t timeoutMs) {
    if (timeoutMs == kInfinite) return -1;
    // Anything above INT_MAX is capped, because a plain cast could turn negative and poll takes a
    // negative time-out as no limit: 3000000000 becomes 2147483647.
    return timeoutMs > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(timeoutMs);
}

// Polls for events within timeoutMs, resuming after signals with what is left.
// 1 ready (revents filled), 0 time-out, -1 error.
int PollFor(Socket s, short events, uint32_t timeoutMs, short* revents) {
    // The start is taken once, outside the loop, so repeated signals cannot stretch the wait. With
    // 1000 ms asked and a signal after 300 ms, the next poll gets 700. A time-out of 0 still polls
    // once.
    const uint64_t start = GetTickCount64();
    for (;;) {
        uint32_t left = timeoutMs;
        // kInfinite must reach PollMs unchanged; taking the spent time off it would make it a
        // finite wait.
        if (timeoutMs != kInfinite) {
            const uint64_t spent = GetTickCount64() - start;
            left = spent >= timeoutMs ? 0 : static_cast<uint32_t>(timeoutMs - spent);
        }
        pollfd p{s, events, 0};
        const int r = poll(&p, 1, PollMs(left));
        if (r > 0) {
            // poll reports a descriptor that is not open through revents, not through errno, so
            // this case is turned into an error here (10038).
            if (p.revents & POLLNVAL) return Fail(ENOTSOCK), -1;
            *revents = p.revents;
            return 1;
        }
        // A time-out also records 10060, so callers can pass on the failure without setting an
        // error themselves.
        if (r == 0) return Fail(ETIMEDOUT), 0;
        if (errno != EINTR) return FailErrno(), -1;
    }
}

bool SetBlocking(Socket s, bool blocking) {
    const int flags = fcntl(s, F_GETFL, 0);
    if (flags < 0) return FailErrno();
    // Only O_NONBLOCK changes; the other status flags are kept, and the second fcntl is skipped
    // when the mode is already right.
    const int wanted = blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK;
    if (wanted != flags && fcntl(s, F_SETFL, wanted) < 0) return FailErrno();
    return true;
}

bool SetIntOption(Socket s, int level, int name, int value) {
    if (setsockopt(s, level, name, &value, sizeof value) != 0) return FailErrno();
    return true;
}

Socket NewSocket(int type) {
    // SOCK_CLOEXEC keeps the descriptor from passing to programs started with exec.
    const Socket s = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (s < 0) {
        FailErrno();
        return kInvalidSocket;
    }
    return s;
}

}  // namespace

int WsaLastError() { return tWsaError; }

// A linear search through the table. Several errno values may share a number: EPIPE and ECONNRESET
// both give 10054, EBADF and ENOTSOCK both 10038.
int WsaFromErrno(int err) {
    for (const ErrnoRow& row : kErrnoToWsa)
        if (row.err == err) return row.wsa;
    return err;   // no Winsock counterpart: the number as the system gave it
}

Socket TcpSocket() { return NewSocket(SOCK_STREAM); }
Socket UdpSocket() { return NewSocket(SOCK_DGRAM); }

bool SetBroadcast(Socket s, bool on) { return SetIntOption(s, SOL_SOCKET, SO_BROADCAST, on ? 1 : 0); }
bool SetNoDelay(Socket s, bool on) { return SetIntOption(s, IPPROTO_TCP, TCP_NODELAY, on ? 1 : 0); }
bool SetReuseAddress(Socket s, bool on) { return SetIntOption(s, SOL_SOCKET, SO_REUSEADDR, on ? 1 : 0); }

bool Bind(Socket s, const sockaddr_in& local) {
    if (bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) return FailErrno();
    return true;
}

bool Listen(Socket s, int backlog) {
    if (listen(s, backlog) != 0) return FailErrno();
    return true;
}

// After a Bind to port 0 this is how to learn the port the system chose.
bool LocalAddress(Socket s, sockaddr_in* local) {
    if (!local) return Fail(EFAULT);
    socklen_t len = sizeof *local;
    if (getsockname(s, reinterpret_cast<sockaddr*>(local), &len) != 0) return FailErrno();
    return true;
}

// Works in three steps: switch to non-blocking, connect and poll for the outcome, switch back to
// blocking. The socket is put back to blocking on failure too.
bool ConnectTimeout(Socket s, const sockaddr_in& peer, uint32_t timeoutMs) {
    if (!SetBlocking(s, false)) return false;
    bool ok = true;
    if (connect(s, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        // EINPROGRESS is the normal answer of a non-blocking connect. After EINTR the attempt also
        // goes on in the background, so both wait in poll instead of calling connect again.
        if (errno != EINPROGRESS && errno != EINTR) {
            ok = FailErrno();
        } else {
            short revents = 0;
            const int r = PollFor(s, POLLOUT, timeoutMs, &revents);
            if (r <= 0) {
                ok = false;   // time-out (10060) or poll error, already set
            } else {
                // Writable means only that the attempt has ended. SO_ERROR tells how: 0 for
                // connected, otherwise the errno of the failure, such as ECONNREFUSED, which
                // becomes 10061.
                int err = 0;
                socklen_t len = sizeof err;
                if (getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
                    ok = FailErrno();
                else if (err != 0)
                    ok = Fail(err);
            }
        }
    }
    // SetBlocking may overwrite the error if it fails, so the connect's own error is kept and put
    // back. Only when the connect succeeded does a failure to restore blocking become the result.
    const int savedWsa = tWsaError;
    if (!SetBlocking(s, true) && ok) return false;
    tWsaError = savedWsa;
    return ok;
}

Socket AcceptTimeout(Socket listener, sockaddr_in* peer, uint32_t timeoutMs) {
    short revents = 0;
    if (PollFor(listener, POLLIN, timeoutMs, &revents) <= 0) return kInvalidSocket;
    sockaddr_in from{};
    socklen_t len = sizeof from;
    Socket s;
    do {
        s = accept4(listener, reinterpret_cast<sockaddr*>(&from), &len, SOCK_CLOEXEC);
    } while (s < 0 && errno == EINTR);
    if (s < 0) {
        FailErrno();
        return kInvalidSocket;
    }
    // peer may be null, and is left untouched when no connection was accepted.
    if (peer) *peer = from;
    return s;
}

int WaitReadable(Socket s, uint32_t timeoutMs) {
    short revents = 0;
    // A hang-up or an error counts as readable: the next recv reports it.
    return PollFor(s, POLLIN, timeoutMs, &revents);
}

long PendingBytes(Socket s) {
    int n = 0;
    if (ioctl(s, FIONREAD, &n) != 0) return FailErrno(), -1;
    return n;
}

long Send(Socket s, const void* data, size_t size) {
    // The result is a long, so a size it cannot hold is refused before any byte goes out.
    if (size > static_cast<size_t>(LONG_MAX)) return Fail(EMSGSIZE), -1;
    const char* p = static_cast<const char*>(data);
    size_t sent = 0;
    // send may take only part of the data, so the loop goes on from where it stopped: of 1000
    // bytes, 600 taken leaves 400 from offset 600. An error after a partial send still returns -1,
    // without saying how much went out. Size 0 returns 0 without calling send.
    while (sent < size) {
        // MSG_NOSIGNAL makes a closed connection come back as EPIPE (10054) instead of raising
        // SIGPIPE, which by default ends the process.
        const ssize_t n = send(s, p + sent, size - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return FailErrno(), -1;
        }
        sent += static_cast<size_t>(n);
    }
    return static_cast<long>(sent);
}

int WaitWritable(Socket s, uint32_t timeoutMs) {
    short revents = 0;
    // A hang-up or an error counts as writable: the next send reports it.
    return PollFor(s, POLLOUT, timeoutMs, &revents);
}

long SendSome(Socket s, const void* data, size_t size) {
    if (size > static_cast<size_t>(LONG_MAX)) return Fail(EMSGSIZE), -1;
    for (;;) {
        // MSG_DONTWAIT applies to this call alone, so the socket itself stays in blocking mode for
        // Send and Recv.
        const ssize_t n = send(s, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) return static_cast<long>(n);
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        if (errno != EINTR) return FailErrno(), -1;
    }
}

// On a TCP socket 0 means the peer closed its side, when size is not 0; only interrupted calls are
// repeated.
long Recv(Socket s, void* data, size_t size) {
    for (;;) {
        const ssize_t n = recv(s, data, size, 0);
        if (n >= 0) return static_cast<long>(n);
        if (errno != EINTR) return FailErrno(), -1;
    }
}

// RecvAllPieces hands its RecvPiece array to the system as iovec, so size and field offsets must
// agree; a mismatch stops the build.
static_assert(sizeof(RecvPiece) == sizeof(iovec) && offsetof(RecvPiece, data) == offsetof(iovec, iov_base) &&
              offsetof(RecvPiece, size) == offsetof(iovec, iov_len));

long RecvAllPieces(Socket s, const RecvPiece* pieces, size_t count) {
    if (count > kMaxRecvPieces) return Fail(EINVAL), -1;
    msghdr m{};
    // The const is cast away only because msghdr has no const form; recvmsg fills the buffers the
    // pieces point to, not the array itself.
    m.msg_iov = reinterpret_cast<iovec*>(const_cast<RecvPiece*>(pieces));
    m.msg_iovlen = count;
    for (;;) {
        const ssize_t n = recvmsg(s, &m, MSG_WAITALL);
        if (n >= 0) return static_cast<long>(n);
        if (errno == EINTR) continue;
        // On a blocking socket this means the limit from SetRecvTimeout ran out before any byte
        // came, so it is reported as 10060 and not as 10035.
        if (errno == EAGAIN || errno == EWOULDBLOCK) return Fail(ETIMEDOUT), -1;
        return FailErrno(), -1;
    }
}

bool SetRecvTimeout(Socket s, uint32_t timeoutMs) {
    timeval tv{};
    // Whole seconds and the rest in microseconds: 2500 ms becomes 2 s and 500000 us. With 0 both
    // fields are 0, which the system takes as no time-out.
    tv.tv_sec = static_cast<time_t>(timeoutMs / 1000);
    tv.tv_usec = static_cast<suseconds_t>(timeoutMs % 1000) * 1000;
    if (setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) return FailErrno();
    return true;
}

long SendTo(Socket s, const void* data, size_t size, const sockaddr_in& to) {
    for (;;) {
        const ssize_t n = sendto(s, data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        if (n >= 0) return static_cast<long>(n);
        if (errno != EINTR) return FailErrno(), -1;
    }
}

// Each call takes one datagram. 0 is a valid result for an empty one, and on a UDP socket bytes
// beyond size are dropped.
long RecvFrom(Socket s, void* data, size_t size, sockaddr_in* from) {
    sockaddr_in peer{};
    for (;;) {
        // recvfrom takes len as the room available and writes back the length used, so it is set
        // afresh for each attempt.
        socklen_t len = sizeof peer;
        const ssize_t n = recvfrom(s, data, size, 0, reinterpret_cast<sockaddr*>(&peer), &len);
        if (n >= 0) {
            if (from) *from = peer;
            return static_cast<long>(n);
        }
        if (errno != EINTR) return FailErrno(), -1;
    }
}

bool Shutdown(Socket s) {
    if (shutdown(s, SHUT_RDWR) != 0) return FailErrno();
    return true;
}

bool CloseSocket(Socket s) {
    if (s < 0) return Fail(ENOTSOCK);
    // close() releases the descriptor even when it reports EINTR; never retry.
    if (close(s) != 0 && errno != EINTR) return FailErrno();
    return true;
}

sockaddr_in MakeAddress(uint32_t hostOrderIp, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(hostOrderIp);
    return a;
}

// Returns false on malformed text without setting WsaLastError, and writes *out only once
// everything has been checked. Without a colon the port is 0.
bool ParseAddress(const char* text, sockaddr_in* out) {
    if (!text || !out) return false;
    char ip[INET_ADDRSTRLEN];
    const char* colon = std::strchr(text, ':');
    const size_t ipLen = colon ? static_cast<size_t>(colon - text) : std::strlen(text);
    if (ipLen == 0 || ipLen >= sizeof ip) return false;
    std::memcpy(ip, text, ipLen);
    ip[ipLen] = '\0';
    in_addr addr{};
    if (inet_pton(AF_INET, ip, &addr) != 1) return false;
    uint32_t port = 0;
    if (colon) {
        const char* p = colon + 1;
        if (!*p) return false;
        for (; *p; ++p) {
            if (*p < '0' || *p > '9') return false;
            port = port * 10 + static_cast<uint32_t>(*p - '0');
            // Checked after each digit, so port never grows past 655359 and cannot wrap however
            // long the text is. "8080" goes 8, 80, 808, 8080.
            if (port > 65535) return false;
        }
    }
    *out = sockaddr_in{};
    out->sin_family = AF_INET;
    out->sin_addr = addr;
    out->sin_port = htons(static_cast<uint16_t>(port));
    return true;
}

bool LocalIPv4Addresses(uint32_t* out, int max, int* count) {
    // Cleared first, so a failed call leaves 0 in *count.
    if (count) *count = 0;
    if (!out || max < 0) return Fail(EFAULT);
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return FailErrno();
    int n = 0;
    // Stops quietly once max addresses are stored; *count then equals max and does not tell that
    // more exist.
    for (ifaddrs* i = list; i && n < max; i = i->ifa_next) {
        // An interface may have no address at all, so the null test must come before the family is
        // read.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
        if ((i->ifa_flags & IFF_UP) == 0 || (i->ifa_flags & IFF_LOOPBACK) != 0) continue;
        const uint32_t ip = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
        // Catches addresses of the 127 block on interfaces not flagged as loopback: 0x7F000001 >>
        // 24 is 127.
        if ((ip >> 24) == 127) continue;
        out[n++] = ip;
    }
    freeifaddrs(list);
    if (count) *count = n;
    return true;
}

}  // namespace plat
