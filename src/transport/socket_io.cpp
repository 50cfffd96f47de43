// The command channel at the socket level: sending a request, recognising the
// end of a response, over-long responses, the error-reply codes, one exchange
// on a socket, and the bare-socket readers that discovery uses before a camera
// has a record.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "transport/socket_io.h"

#include "diag/debug_log.h"
#include "core/status_messages.h"
#include "core/text_copy.h"
#include "platform/clock.h"
#include "core/camera_record.h"
#include "transport/streamer_bridge.h"
#include "transport/camera_vars.h"
#include "transport/command_channel.h"

namespace {

constexpr uint32_t kResponseSlack = 10;        // a response keeps this much of its buffer free
constexpr uint32_t kConsoleCap = 19990;        // console responses: fixed cap
constexpr uint32_t kMaxRequest = 1023;         // request text, command and CR LF
constexpr uint32_t kSendBudgetMinMs = 6000;
constexpr uint32_t kBareSocketTimeOutMs = 6000;
constexpr uint32_t kDrainQuietMs = 1000;       // the rest of a cut response: drained until this quiet
constexpr uint32_t kFlushQuietMs = 1000;       // bytes left before a request: flushed until this quiet
constexpr uint64_t kRecvPiece = 0x20000;       // largest single receive
constexpr uint64_t kSendPiece = 0x20000;       // largest single send
constexpr uint32_t kMaxMultiSockets = 64;

using StreamerCommandFn = int32_t (*)(uint32_t serial, char* buffer, uint32_t size);

uint64_t Now() { return plat::GetTickCount64(); }

// Receives up to `want` bytes before the deadline (tick ms); returns the count.
// Ends early on a closed connection or a socket error. `held`: the socket
// already holds all of `want` (as its pending count said), so a receive takes
// it at once, with no wait for it to be readable.
uint64_t RecvBefore(plat::Socket s, char* dst, uint64_t want, uint64_t deadline, bool held = false) {
    uint64_t got = 0;
    while (got < want) {
        uint64_t now = Now();
        if (now >= deadline) break;
        if (!held) {
            int ready = plat::WaitReadable(s, static_cast<uint32_t>(std::min<uint64_t>(deadline - now, 0xFFFFFFF0u)));
            if (ready <= 0) break;
        }
        long r = plat::Recv(s, dst + got, static_cast<size_t>(std::min(want - got, kRecvPiece)));
        if (r <= 0) break;
        got += static_cast<uint64_t>(r);
    }
    return got;
}

bool EndsResponse(const char* b, uint32_t n, bool console) {
    if (n < 2) return false;
    const char a = b[n - 2], c = b[n - 1];
    const bool crlf = a == '\r' && c == '\n';
    const bool lfcr = console && a == '\n' && c == '\r';
    if (!crlf && !lfcr) return false;
    return n == 2 || b[n - 3] != '\\';
}

// Appends blank, CR, LF and the terminator after n bytes (the caller keeps
// room for them).
void EndWithBlankCrLf(char* buffer, uint32_t n) {
    buffer[n] = ' ';
    buffer[n + 1] = '\r';
    buffer[n + 2] = '\n';
    buffer[n + 3] = 0;
}

// Discards what arrives until the socket stays quiet for quietMs. False when
// the camera was still sending once budgetMs (at least quietMs) had passed:
// a camera that never stops would otherwise hand the next command its bytes.
bool DrainUntilQuiet(plat::Socket s, uint32_t quietMs, uint64_t budgetMs) {
    char scratch[4096];
    const uint64_t start = Now();
    const uint64_t deadline = start + std::max<uint64_t>(budgetMs, quietMs);
    uint64_t lastByte = start;
    for (;;) {
        for (long pending = plat::PendingBytes(s); pending > 0;) {
            const long r = plat::Recv(s, scratch, static_cast<size_t>(std::min<long>(pending, sizeof scratch)));
            if (r <= 0) return true;   // closed or failed: nothing more comes, the next exchange sees why
            pending -= r;
            lastByte = Now();
        }
        const uint64_t now = Now();
        if (now - lastByte >= quietMs) return true;
        if (now >= deadline) return false;
        const uint64_t wait = std::min<uint64_t>(quietMs - (now - lastByte), deadline - now);
        const int ready = plat::WaitReadable(s, static_cast<uint32_t>(wait));
        if (ready < 0) return true;
        if (ready > 0 && plat::PendingBytes(s) <= 0) return true;   // the camera closed the connection
    }
}

// A response is text: a NUL byte the camera sent (a first one would make the
// reply look empty) becomes a blank.
void BlankNuls(char* buffer, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i)
        if (buffer[i] == 0) buffer[i] = ' ';
}

// GetResponseSock and its console form share this reader.
ErrCode ReadResponse(plat::Socket s, char* buffer, uint32_t size, uint32_t t, bool console) {
    const char* who = console ? "GetResponseSockConsole_5" : "GetResponseSock";
    if (!buffer) return qv::kNullPointer;
    if (size < 2 * kResponseSlack) {
        if (size) buffer[0] = 0;
        return LogErr(qv::kImproperArg, who);
    }
    const uint32_t cap = console ? std::min(kConsoleCap, size - kResponseSlack) : size - kResponseSlack;

    // The first bytes, within the whole time-out: one wait, then whatever
    // has come (most replies whole), never more than the cap.
    const int firstReady = t > 0 ? plat::WaitReadable(s, std::min<uint32_t>(t, 0xFFFFFFF0u)) : 0;
    const long firstGot = firstReady > 0 ? plat::Recv(s, buffer, cap) : -1;
    if (firstGot <= 0) {
        buffer[0] = 0;
        if (DebOn(1)) Debprintf("\n%s: TimeOut; requested:1 received:0", who);
        return qv::kCmdTimeout;
    }
    const uint64_t first = Now();
    uint32_t n = static_cast<uint32_t>(firstGot);
    ErrCode result = 0;
    for (;;) {
        if (EndsResponse(buffer, n, console)) {
            BlankNuls(buffer, n);
            buffer[n] = 0;
            return result;
        }
        long pending = plat::PendingBytes(s);
        if (pending < 0) {
            result = -plat::WsaLastError();
            pending = 0;
        }
        if (static_cast<uint64_t>(n) + static_cast<uint64_t>(pending) > cap) break;   // over-long
        const uint64_t elapsed = Now() - first;
        if (pending == 0) {
            // Nothing yet: sleep until bytes come rather than spin.
            int ready = elapsed >= t ? 0 : plat::WaitReadable(s, static_cast<uint32_t>(t - elapsed));
            long again = ready > 0 ? plat::PendingBytes(s) : 0;
            if (ready > 0 && again > 0) continue;
            // Time-out, a socket error, or the camera closed the connection.
            BlankNuls(buffer, n);
            EndWithBlankCrLf(buffer, n);
            if (DebOn(1))
                Debprintf("\n%s: TimeOut; requested:%d received:%d duration:%d", who, 0, 0,
                          static_cast<int>(Now() - first));
            return qv::kCmdTimeout;
        }
        const uint64_t got = RecvBefore(s, buffer + n, static_cast<uint64_t>(pending), first + t + 1, true);
        if (got < static_cast<uint64_t>(pending) || elapsed > t) {
            n += static_cast<uint32_t>(got);
            BlankNuls(buffer, n);
            EndWithBlankCrLf(buffer, n);
            if (DebOn(1))
                Debprintf("\n%s: TimeOut; requested:%d received:%d duration:%d", who, static_cast<int>(pending),
                          static_cast<int>(got), static_cast<int>(elapsed));
            return qv::kCmdTimeout;
        }
        n += static_cast<uint32_t>(pending);
    }

    // Over-long response: keep the first `cap` bytes, then drain the rest so
    // that the next command starts clean.
    const uint64_t want = cap - n;
    const uint64_t got = RecvBefore(s, buffer + n, want, first + t + 1);
    n += static_cast<uint32_t>(got);
    const uint64_t duration = Now() - first;
    if (got < want || duration > t) {
        if (DebOn(1))
            Debprintf("\n%s: TimeOut while reading oversized response; requested:%d received:%d duration:%d", who,
                      static_cast<int>(want), static_cast<int>(got), static_cast<int>(duration));
        result = qv::kCmdTimeout;
    }
    BlankNuls(buffer, n);
    EndWithBlankCrLf(buffer, n);
    if (DebOn(1)) Debprintf("\n%s: Response too long, only the first %d chars are returned", who, static_cast<int>(cap));
    if (!DrainUntilQuiet(s, kDrainQuietMs, t)) {
        if (DebOn(1)) Debprintf("\n%s: camera still sending %d ms after a cut response", who, static_cast<int>(t));
        result = qv::kCmdTimeout;
    }
    return result;
}

struct ErrPrefix {
    std::string_view prefix;
    ErrCode code;
};
// Most specific first: each longer prefix starts with a shorter one below it.
constexpr ErrPrefix kErrPrefixes[] = {
    {"ERR: not clean", qv::kCmdNotClean},
    {"ERR: storvex is busy", qv::kCmdBusy},
    {"ERR: name", qv::kCmdUnknown},
    {"ERR: unknown command", qv::kCmdUnknown},
    {"ERR", qv::kCmdErrReply},
};

bool StartsWithErr(const char* text) { return std::strncmp(text, "ERR", 3) == 0; }

void UpdateCmdStatistics(uint32_t cn, const char* command, uint32_t ms, ErrCode status) {
    CameraRecord& r = CP[cn];
    const bool ok = status >= 0;
    auto store = [&](CmdStat& st) {
        st.ms = ms;
        CopyBounded(st.text, 30, command);   // the first 29 characters
        st.valid = true;
    };
    if ((r.ShortestCmd.valid && ms < r.ShortestCmd.ms) || (!r.ShortestCmd.valid && ok)) store(r.ShortestCmd);
    if (ok && (!r.LongestCmd.valid || ms > r.LongestCmd.ms)) store(r.LongestCmd);
}

}  // namespace

long SendBuffer(plat::Socket s, const void* data, uint64_t length) {
    const uint64_t start = Now();
    const uint64_t budget = std::max<uint64_t>(length / 100, kSendBudgetMinMs);
    const char* p = static_cast<const char*>(data);
    uint64_t sent = 0;
    // Never a blocking send: a camera that stopped reading would hold the
    // caller, and the camera's command mutex with it, for as long as it likes.
    // A send that does not wait goes first: the socket has room nearly
    // always, and the wait is only for when it has none.
    bool wait = false;
    while (sent < length) {
        const uint64_t elapsed = Now() - start;
        if (elapsed >= budget) break;
        const int ready = wait ? plat::WaitWritable(s, static_cast<uint32_t>(budget - elapsed)) : 1;
        if (ready == 0) break;   // the budget ran out with the camera's buffer full
        long r = ready < 0 ? -1 : plat::SendSome(s, p + sent, static_cast<size_t>(std::min(length - sent, kSendPiece)));
        if (r < 0) {
            Debprintf("\n Socket error, send(): error code %d", plat::WsaLastError());
            break;
        }
        wait = r == 0;
        sent += static_cast<uint64_t>(r);
    }
    const uint64_t duration = Now() - start;
    if (DebOn(0) && (duration > 50 || sent < length))
        Debprintf("\nsend duration %d, len=%d ret=%d", static_cast<int>(duration), static_cast<int>(length),
                  static_cast<int>(sent));
    return static_cast<long>(sent);
}

int64_t multirecvl(uint32_t count, const plat::Socket* sockets, void* const* buffers, uint64_t length,
                   uint32_t timeoutMs, uint64_t* receivedOut) {
    if (receivedOut)
        for (uint32_t i = 0; i < count && i < kMaxMultiSockets; ++i) receivedOut[i] = 0;
    if (!sockets || !buffers || count == 0 || count > kMaxMultiSockets) return 0;
    uint64_t received[kMaxMultiSockets] = {};
    uint64_t total = 0;
    // What each socket gave, for a caller that must tell the slow one.
    auto done = [&] {
        if (receivedOut) std::copy(received, received + count, receivedOut);
        return static_cast<int64_t>(total);
    };
    const uint64_t totalLen = length * count;
    const uint64_t start = Now();
    while (total < totalLen) {
        for (uint32_t i = 0; i < count; ++i) {
            if (received[i] >= length) continue;
            const uint64_t elapsed = Now() - start;
            if (elapsed > timeoutMs) {
                if (DebOn(0))
                    Debprintf("\n   multirecvl error TIMEOUT, TotalLen: %d remaining: %d TimeOut limit: %d socket[0]: %d",
                              static_cast<int>(totalLen), static_cast<int>(totalLen - total),
                              static_cast<int>(timeoutMs), sockets[0]);
                return done();
            }
            int ready = plat::WaitReadable(sockets[i], static_cast<uint32_t>(timeoutMs - elapsed));
            if (ready == 0) continue;   // the time check above ends the call
            long r = -1;
            if (ready > 0) {
                const uint64_t piece = std::min(length - received[i], kRecvPiece);
                r = plat::Recv(sockets[i], static_cast<char*>(buffers[i]) + received[i], static_cast<size_t>(piece));
            }
            if (r <= 0) {
                // A socket error, or the camera closed the connection.
                if (DebOn(0))
                    Debprintf("\n   multirecvl error: socket %d, requested %d, received %d, error %d", sockets[i],
                              static_cast<int>(length), static_cast<int>(received[i]),
                              r < 0 ? plat::WsaLastError() : 0);
                return done();
            }
            received[i] += static_cast<uint64_t>(r);
            total += static_cast<uint64_t>(r);
        }
    }
    return done();
}

bool FlushSocket(plat::Socket s, uint32_t quietMs, uint32_t budgetMs) {
    if (plat::PendingBytes(s) <= 0) return true;
    if (budgetMs == 0) budgetMs = std::max<uint32_t>(quietMs, 1000) * 10;
    return DrainUntilQuiet(s, quietMs, budgetMs);
}

ErrCode GetResponseSock(plat::Socket s, char* buffer, uint32_t size, uint32_t timeoutMs) {
    return ReadResponse(s, buffer, size, timeoutMs, false);
}

ErrCode GetResponseSockConsole_5(plat::Socket s, char* buffer, uint32_t timeoutMs) {
    return ReadResponse(s, buffer, kCmdBufferSize, timeoutMs, true);
}

ErrCode CheckResponseErr(const char* text) {
    if (!text || !text[0]) return qv::kCmdEmpty;
    for (const ErrPrefix& row : kErrPrefixes) {
        if (std::strncmp(text, row.prefix.data(), row.prefix.size()) != 0) continue;
        if (row.code == qv::kCmdErrReply) StoreLastCamErrText(text, std::strlen(text));
        return row.code;
    }
    return 0;
}

ErrCode WriteCmdGRTimeOutSock(plat::Socket s, char* buffer, uint32_t timeoutMs, uint32_t cn) {
    if (!buffer) return qv::kNullPointer;
    const bool camera = cn < kMaxCameras;
    const size_t cmdLen = strnlen(buffer, kCmdBufferSize - 1);
    // A cut request would send the camera another command than the one meant.
    if (cmdLen + 2 > kMaxRequest) return LogErr(qv::kImproperArg, "WriteCmdGRTimeOutSock");
    char request[kMaxRequest + 1];
    std::memcpy(request, buffer, cmdLen);
    request[cmdLen] = '\r';
    request[cmdLen + 1] = '\n';
    request[cmdLen + 2] = 0;
    if (DebOn(0))
        Debprintf("\nWriteCmdGRTimeOutSock CN = %d CommSock=%d Command: %.*s", static_cast<int>(cn), s,
                  static_cast<int>(cmdLen), buffer);

    static thread_local char response[kCmdBufferSize];
    const uint64_t start = Now();
    ErrCode status = 0;
    if (camera && CP[cn].CameraKind == kKindStreamer) {
        if (DebOn(0))
            Debprintf("\nWriteCmdGRTimeOutSock CN = %d [Streamer Camera] Command: %.*s", static_cast<int>(cn),
                      static_cast<int>(cmdLen), buffer);
        std::memset(response, 0, sizeof response);
        std::memcpy(response, request, cmdLen + 3);
        auto fn = reinterpret_cast<StreamerCommandFn>(StreamerProc("QvStreamerCommand"));
        if (!fn) {
            response[0] = 0;
            status = qv::kDllFunctionMissing;
        } else {
            int32_t answer = fn(CP[cn].Serial, response, kCmdBufferSize);
            response[kCmdBufferSize - 1] = 0;
            if (answer != 0) status = answer;
        }
    } else if (s == plat::kInvalidSocket) {
        response[0] = 0;
        status = qv::kCmdTimeout;   // no connection
    } else {
        const uint64_t len = cmdLen + 2;
        // Every reader path ends the text it leaves: clearing the whole
        // 20,000 bytes on every command would be a pass for nothing.
        response[0] = 0;
        if (!FlushSocket(s, kFlushQuietMs, timeoutMs))
            status = qv::kCmdTimeout;   // the camera never stops sending: nothing it says can be trusted
        else if (static_cast<uint64_t>(SendBuffer(s, request, len)) < len)
            status = qv::kCmdTimeout;   // the connection is gone, or the camera stopped reading
        else
            status = GetResponseSock(s, response, kCmdBufferSize, timeoutMs);
    }
    const uint32_t duration = static_cast<uint32_t>(Now() - start);

    if (status >= 0) Merge(status, CheckResponseErr(response));
    if (DebOn(0)) {
        const size_t rlen = std::strlen(response);
        if (rlen < 50)
            Debprintf("\nResponse: %s  CmdDuration: %d", response, static_cast<int>(duration));
        else
            Debprintf("\nResponse: %.*s  CmdDuration: %d", 800, response, static_cast<int>(duration));
        if (camera) UpdateCmdStatistics(cn, buffer, duration, status);
        if (status == qv::kCmdEmpty) Debprintf("\nNo response from camera:\n Command:%.*s", static_cast<int>(cmdLen), buffer);
        if (status == qv::kCmdErrReply)
            Debprintf("\nError message from camera:\n %s Command: %.100s Response: %.800s", response, buffer, response);
    }
    std::memcpy(buffer, response, std::strlen(response) + 1);
    return status;
}

ErrCode WriteCmdGRSock(plat::Socket s, char* buffer) {
    return WriteCmdGRTimeOutSock(s, buffer, kBareSocketTimeOutMs, kNoCamera);
}

namespace {

// Sends "get name" on a bare socket; the reply stays in reply (20,000 bytes).
ErrCode GetOnSocket(plat::Socket s, char* reply, const char* name) {
    reply[0] = 0;
    if (!name) return qv::kNullPointer;
    if (ErrCode st = CheckVarName(name)) return st;
    std::snprintf(reply, kCmdBufferSize, "get %s", name);
    return WriteCmdGRSock(s, reply);
}

// Sends "get name" on a bare socket and gives the reply (this thread's
// buffer) when it holds a value; an "ERR" reply empties the caller's text.
const char* ValueReplyOnSocket(plat::Socket s, char* out, const char* name, ErrCode* status) {
    static thread_local char reply[kCmdBufferSize];
    *status = GetOnSocket(s, reply, name);
    if (StartsWithErr(reply)) {
        out[0] = 0;
        return nullptr;
    }
    return *status >= 0 ? reply : nullptr;
}

// What follows the last colon and one more character; empty without a colon.
std::string_view ValueAfterLastColon(const char* reply) {
    std::string_view r(reply);
    size_t colon = r.rfind(':');
    if (colon == std::string_view::npos) return {};
    size_t from = std::min(colon + 2, r.size());
    return r.substr(from);
}

}  // namespace

ErrCode ReadTextSock(plat::Socket s, char* out, uint32_t outSize, const char* name) {
    if (!out || outSize == 0) return qv::kNullPointer;
    ErrCode status = 0;
    if (const char* reply = ValueReplyOnSocket(s, out, name, &status)) {
        std::string_view v = ValueAfterLastColon(reply);
        CopyBounded(out, outSize, v);
    }
    return LogErr(status, "ReadTextSock");
}

ErrCode ReadIntSock(plat::Socket s, int32_t* out, const char* name) {
    if (!out) return qv::kNullPointer;
    char text[100];
    text[0] = 0;
    ErrCode status = ReadTextSock(s, text, sizeof text, name);
    if (status == 0) *out = std::atoi(text);
    return status;
}

ErrCode ReadStringSock(plat::Socket s, char* out, uint32_t outSize, const char* name) {
    if (!out || outSize == 0) return qv::kNullPointer;
    ErrCode status = 0;
    if (const char* reply = ValueReplyOnSocket(s, out, name, &status)) {
        std::string_view r(reply, strnlen(reply, 260));
        size_t q1 = r.find('"');
        size_t q2 = r.rfind('"');
        if (q1 == std::string_view::npos || q2 == q1)
            out[0] = 0;
        else
            CopyBounded(out, outSize, r.substr(q1 + 1, q2 - q1 - 1));
    }
    return LogErr(status, "ReadStringSock");
}
