// POSIX sockets with Winsock meaning: failures are reported as the Winsock
// error numbers (10060 time-out, 10061 refused, 10054 reset ...).
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>

namespace plat {

using Socket = int;
constexpr Socket kInvalidSocket = -1;

constexpr int kWsaeTimedOut = 10060;
constexpr int kWsaeConnRefused = 10061;
constexpr int kWsaeConnReset = 10054;

int WsaLastError();                        // the calling thread's last socket error
int WsaFromErrno(int err);

Socket TcpSocket();
Socket UdpSocket();
bool SetBroadcast(Socket s, bool on);
bool SetNoDelay(Socket s, bool on);
// SO_REUSEADDR, for listeners that must bind again while old connections linger.
bool SetReuseAddress(Socket s, bool on);
bool Bind(Socket s, const sockaddr_in& local);
bool Listen(Socket s, int backlog);
bool LocalAddress(Socket s, sockaddr_in* local);
// Connects within timeoutMs (non-blocking connect plus poll).
bool ConnectTimeout(Socket s, const sockaddr_in& peer, uint32_t timeoutMs);
// Accepts within timeoutMs; kInvalidSocket on time-out (WsaLastError 10060).
Socket AcceptTimeout(Socket listener, sockaddr_in* peer, uint32_t timeoutMs);
// 1 readable, 0 time-out, -1 error.
int WaitReadable(Socket s, uint32_t timeoutMs);
long PendingBytes(Socket s);               // ioctl(FIONREAD)
long Send(Socket s, const void* data, size_t size);   // all or -1
// 1 when a send can take bytes (or the connection failed), 0 time-out, -1 error.
int WaitWritable(Socket s, uint32_t timeoutMs);
// One send that never blocks: the bytes taken (0 when the socket's buffer is
// full), or -1 on an error.
long SendSome(Socket s, const void* data, size_t size);
long Recv(Socket s, void* data, size_t size);         // as recv(); -1 error
// One piece of a scattered receive (laid out as the system's iovec).
struct RecvPiece {
    void* data;
    size_t size;
};
// One receive into count pieces in order that waits until all are full, the
// peer closes, or the socket's receive time-out runs out: the bytes received
// (fewer on a time-out or close), or -1 on an error (10060 on a time-out
// before any byte). count is at most kMaxRecvPieces.
constexpr size_t kMaxRecvPieces = 1024;
long RecvAllPieces(Socket s, const RecvPiece* pieces, size_t count);
// The socket's receive time-out for blocking receives (0: none).
bool SetRecvTimeout(Socket s, uint32_t timeoutMs);
long SendTo(Socket s, const void* data, size_t size, const sockaddr_in& to);
long RecvFrom(Socket s, void* data, size_t size, sockaddr_in* from);
bool Shutdown(Socket s);                   // both directions; wakes a blocked reader
bool CloseSocket(Socket s);

sockaddr_in MakeAddress(uint32_t hostOrderIp, uint16_t port);
bool ParseAddress(const char* text, sockaddr_in* out);   // "a.b.c.d" or "a.b.c.d:port"
// The host's IPv4 addresses (host order), loopback excluded.
bool LocalIPv4Addresses(uint32_t* out, int max, int* count);

}  // namespace plat
