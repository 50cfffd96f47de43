// Socket-level exchanges: sending within a bound, receiving on several
// sockets, responses and their mapping to a status, bare-socket readers.
#pragma once

#include <cstdint>

#include "transport/command_channel.h"

// --- socket level -----------------------------------------------------------
// Sends everything within max(length / 100, 6000) ms; returns the bytes sent.
long SendBuffer(plat::Socket s, const void* data, uint64_t length);
// Receives `length` bytes on each of `count` sockets; returns the total.
// received (may be null) gets the bytes each socket delivered.
int64_t multirecvl(uint32_t count, const plat::Socket* sockets, void* const* buffers,
                   uint64_t length, uint32_t timeoutMs, uint64_t* received = nullptr);
// Discards pending bytes until the socket stays quiet for quietMs; false when
// bytes still come after budgetMs (0: ten times the quiet time, at least 10 s).
bool FlushSocket(plat::Socket s, uint32_t quietMs, uint32_t budgetMs = 0);
// One response into buffer (size bytes); 0, -285 or minus a Winsock error.
ErrCode GetResponseSock(plat::Socket s, char* buffer, uint32_t size, uint32_t timeoutMs);
// The console form: ends on CR LF or LF CR, fixed 19,990-character cap.
ErrCode GetResponseSockConsole_5(plat::Socket s, char* buffer, uint32_t timeoutMs);
// Maps a response to its CommandResult.
ErrCode CheckResponseErr(const char* text);

// One exchange on a socket: buffer (20,000 bytes) holds the command on entry and
// the response on return. cn is kNoCamera for a bare socket. A command that
// does not fit the 1,023-character request (with its CR LF) is refused with
// 114 and nothing is sent.
ErrCode WriteCmdGRTimeOutSock(plat::Socket s, char* buffer, uint32_t timeoutMs, uint32_t cn);
ErrCode WriteCmdGRSock(plat::Socket s, char* buffer);
// Bare-socket readers used while discovering cameras.
ErrCode ReadTextSock(plat::Socket s, char* out, uint32_t outSize, const char* name);
ErrCode ReadIntSock(plat::Socket s, int32_t* out, const char* name);
ErrCode ReadStringSock(plat::Socket s, char* out, uint32_t outSize, const char* name);
