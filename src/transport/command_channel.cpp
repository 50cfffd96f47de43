// The command channel at the camera level: one exchange at a time under the
// camera's command mutex, the lost-camera rule, the long and console
// exchanges, and the data-socket receive.
#include "transport/command_channel.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "diag/debug_log.h"
#include "core/library_state.h"
#include "core/status_messages.h"
#include "core/sync_wrappers.h"
#include "core/text_copy.h"
#include "platform/clock.h"
#include "core/camera_record.h"
#include "transport/streamer_bridge.h"
#include "transport/camera_kinds.h"
#include "transport/socket_io.h"
#include "transport/cmd_timeouts.h"

namespace {

// Bounds of the waits for the command mutex; the distinct values tell the
// exchanges apart in a log of a mutex time-out.
constexpr uint32_t kCmdMutexWaitMs = 10002;
constexpr uint32_t kLongCmdMutexWaitMs = 10001;
constexpr uint32_t kConsoleMutexWaitMs = 10003;
constexpr uint32_t kIloadTimeOutMs = 60000;
constexpr uint32_t kConsoleSettleMs = 500;
constexpr uint32_t kFlushQuietMs = 1000;
constexpr uint32_t kDataChunkTimeOutMs = 1000;
constexpr uint64_t kSingleChunkBelow = 100000;
constexpr uint32_t kMaxCommandText = 1023;

using StreamerCommandFn = int32_t (*)(uint32_t serial, char* buffer, uint32_t size);

std::atomic_ref<uint32_t> OfflineFlag(uint32_t cn) { return std::atomic_ref<uint32_t>(CP[cn].Offline); }
std::atomic_ref<plat::Socket> SockRef(plat::Socket& s) { return std::atomic_ref<plat::Socket>(s); }

// Only the pool-update thread may talk to a camera marked lost.
bool RefusedAsLost(uint32_t cn) {
    return OfflineFlag(cn).load() != 0 && plat::GetCurrentThreadId() != EnumThreadID.load();
}

// Closes a socket parked by a close that could not take the command mutex;
// the caller holds the mutex.
void ClosePendingComSock(uint32_t cn) {
    plat::Socket s = SockRef(CP[cn].ComSockClosePending).exchange(plat::kInvalidSocket);
    if (SocketIsSet(s)) plat::CloseSocket(s);
}

// The command socket of a record, or kInvalidSocket.
plat::Socket ComSocket(uint32_t cn) {
    plat::Socket s = SockRef(CP[cn].ComSock).load();
    return SocketIsSet(s) ? s : plat::kInvalidSocket;
}

ErrCode CloseNow(plat::Socket s) {
    if (!plat::CloseSocket(s)) return -plat::WsaLastError();
    return 0;
}

}  // namespace

// ---- lost cameras and their sockets ----------------------------------------

plat::Socket AcquireDataSock(uint32_t cn) {
    if (cn >= kMaxCameras) return plat::kInvalidSocket;
    std::atomic_ref<uint32_t>(CP[cn].DataSockUsers).fetch_add(1);
    plat::Socket s = SockRef(CP[cn].DataSock).load();
    return SocketIsSet(s) ? s : plat::kInvalidSocket;
}

void ReleaseDataSock(uint32_t cn) {
    if (cn >= kMaxCameras) return;
    if (std::atomic_ref<uint32_t>(CP[cn].DataSockUsers).fetch_sub(1) != 1) return;
    // The last reader of a socket that was closed meanwhile closes it.
    plat::Socket s = SockRef(CP[cn].DataSockClosePending).exchange(plat::kInvalidSocket);
    if (SocketIsSet(s)) plat::CloseSocket(s);
}

ErrCode CloseCameraSockets(uint32_t cn) {
    if (cn >= kMaxCameras) return qv::kBadCameraNumber;
    CameraRecord& r = CP[cn];
    ErrCode status = 0;

    // Data socket: shut it down (a blocked receive wakes up), then close it
    // here only when no receive is using it; otherwise its last user does.
    plat::Socket d = SockRef(r.DataSock).exchange(plat::kInvalidSocket);
    if (SocketIsSet(d)) {
        plat::Shutdown(d);
        plat::Socket older = SockRef(r.DataSockClosePending).exchange(d);
        if (SocketIsSet(older)) plat::CloseSocket(older);   // its users were woken long ago
        if (std::atomic_ref<uint32_t>(r.DataSockUsers).load() == 0) {
            plat::Socket mine = SockRef(r.DataSockClosePending).exchange(plat::kInvalidSocket);
            if (SocketIsSet(mine)) Merge(status, CloseNow(mine));
        }
    }

    // Command socket: every reader holds the command mutex. Shut down first so
    // that a reader blocked on it lets go of the mutex soon.
    plat::Socket c = ComSocket(cn);
    if (SocketIsSet(c)) plat::Shutdown(c);
    if (!r.hCmdMutex) {
        // No mutex, so no exchange can be reading the socket.
        plat::Socket mine = SockRef(r.ComSock).exchange(plat::kInvalidSocket);
        if (SocketIsSet(mine)) Merge(status, CloseNow(mine));
        ClosePendingComSock(cn);
    } else if (QvfAcquireMutex(r.hCmdMutex, kCmdMutexWaitMs) == 0) {
        plat::Socket mine = SockRef(r.ComSock).exchange(plat::kInvalidSocket);
        if (SocketIsSet(mine)) Merge(status, CloseNow(mine));
        ClosePendingComSock(cn);
        QvfReleaseMutex(r.hCmdMutex);
    } else {
        // Left for the next exchange, which takes the mutex anyway.
        plat::Socket mine = SockRef(r.ComSock).exchange(plat::kInvalidSocket);
        if (SocketIsSet(mine)) {
            plat::Shutdown(mine);
            plat::Socket older = SockRef(r.ComSockClosePending).exchange(mine);
            if (SocketIsSet(older)) plat::CloseSocket(older);
        }
    }
    return status;
}

void MarkCameraLost(uint32_t cn, bool closeSockets) {
    if (cn >= kMaxCameras) return;
    // Only network cameras can be lost; a stray command to a simulated or
    // FireWire record must not take that camera offline.
    if (!IsNetworkKind(CP[cn].CameraKind)) return;
    OfflineFlag(cn).store(1);
    if (DebOn(2)) Debprintf("\nCamera %u marked lost", cn);
    if (closeSockets) CloseCameraSockets(cn);
}

// ---- exchanges --------------------------------------------------------------

ErrCode WriteCmdGRTimeOut(uint32_t cn, char* buffer, uint32_t timeoutMs) {
    if (cn >= kMaxCameras) return qv::kBadCameraNumber;
    if (!buffer) return qv::kNullPointer;
    CameraRecord& r = CP[cn];
    if (ErrCode st = QvfAcquireMutex(r.hCmdMutex, kCmdMutexWaitMs)) return st;
    if (RefusedAsLost(cn)) {
        if (QvfReleaseMutex(r.hCmdMutex)) return qv::kMutexRelease;
        return qv::kCmdTimeout;
    }
    ClosePendingComSock(cn);

    ErrCode status = WriteCmdGRTimeOutSock(ComSocket(cn), buffer, timeoutMs, cn);
    if (status == qv::kCmdTimeout || status == qv::kCmdEmpty) MarkCameraLost(cn, CameraOps(cn).closeSocketsWhenLost);
    if (status == qv::kCmdErrReply) CopyBounded(r.CamErrText, kErrTextSize, buffer);

    if (QvfReleaseMutex(r.hCmdMutex)) return qv::kMutexRelease;
    return status;
}

ErrCode WriteCmdGR(uint32_t cn, char* buffer) {
    if (cn >= kMaxCameras) return qv::kBadCameraNumber;
    return WriteCmdGRTimeOut(cn, buffer, CommandTimeOut(cn));
}

ErrCode WriteCommandTimeOut(uint32_t cn, const char* command, uint32_t timeoutMs) {
    if (!command) return qv::kNullPointer;
    // The request holds at most 1,023 characters; a longer text is refused by
    // the exchange rather than sent cut.
    static thread_local char buffer[kCmdBufferSize];
    size_t len = strnlen(command, kMaxCommandText + 1);
    std::memcpy(buffer, command, len);
    buffer[len] = 0;
    return WriteCmdGRTimeOut(cn, buffer, timeoutMs);
}

ErrCode WriteCommand(uint32_t cn, const char* command) {
    if (cn >= kMaxCameras) return qv::kBadCameraNumber;
    return WriteCommandTimeOut(cn, command, CommandTimeOut(cn));
}

ErrCode WriteLongCmd(uint32_t cn, const char* command, char* response, uint32_t responseSize) {
    if (cn >= kMaxCameras) return qv::kBadCameraNumber;
    if (!command) return qv::kNullPointer;
    if (DebOn(0)) Debprintf("\nWriteLongCmd CN=%d Command: %.100s", static_cast<int>(cn), command);
    if (!response) responseSize = 0;
    if (RefusedAsLost(cn)) {
        if (responseSize) response[0] = 0;
        return qv::kCmdTimeout;
    }
    CameraRecord& r = CP[cn];

    static thread_local char local[kCmdBufferSize];
    const bool useCaller = responseSize > kCmdBufferSize;
    char* target = useCaller ? response : local;
    const uint32_t targetSize = useCaller ? responseSize : kCmdBufferSize;
    target[0] = 0;

    if (ErrCode st = QvfAcquireMutex(r.hCmdMutex, kLongCmdMutexWaitMs)) return st;
    ClosePendingComSock(cn);
    ErrCode status = 0;
    const uint64_t start = plat::GetTickCount64();
    if (r.CameraKind != kKindStreamer) {
        plat::Socket s = ComSocket(cn);
        if (s == plat::kInvalidSocket) {
            status = qv::kCmdTimeout;
        } else {
            const uint64_t len = std::strlen(command);
            const uint32_t t = std::strncmp(command, "iload", 5) == 0
                                   ? kIloadTimeOutMs
                                   : AdjustCmdTimeOut(cn, DataTimeOut(cn, targetSize));
            // A camera that never stops sending, or stopped reading, is lost.
            if (!FlushSocket(s, kFlushQuietMs, t) || static_cast<uint64_t>(SendBuffer(s, command, len)) < len)
                status = qv::kCmdTimeout;
            else
                status = GetResponseSock(s, target, targetSize, t);
        }
        if (status == qv::kCmdTimeout) MarkCameraLost(cn, true);
        if (DebOn(0))
            Debprintf("\nResponse: %.100s, longCmdDuration: %d", target,
                      static_cast<int>(plat::GetTickCount64() - start));
    } else {
        if (DebOn(0)) Debprintf("\nWriteLongCmd CN = %d [Streamer Camera] Command: %s", static_cast<int>(cn), command);
        CopyBounded(target, targetSize, command);
        if (auto fn = reinterpret_cast<StreamerCommandFn>(StreamerProc("QvStreamerCommand"))) {
            fn(r.Serial, target, targetSize);
            target[targetSize - 1] = 0;
        } else {
            // Without the streamer library the echoed command is no answer.
            status = qv::kDllFunctionMissing;
        }
    }
    if (status >= 0) Merge(status, CheckResponseErr(target));
    // The camera's text comes from this exchange's reply: the library-wide
    // copy may already hold another camera's.
    if (status == qv::kCmdErrReply) CopyBounded(r.CamErrText, kErrTextSize, target);
    if (QvfReleaseMutex(r.hCmdMutex)) status = qv::kMutexRelease;

    if (!useCaller && responseSize) CopyBounded(response, responseSize, local);
    return status;
}

ErrCode WriteCmdGetConsole_5(uint32_t cn, char* buffer) {
    if (cn >= kMaxCameras) return qv::kBadCameraNumber;
    if (!buffer) return qv::kNullPointer;
    if (DebOn(0)) Debprintf("\nWriteCmdGetConsole_5 CN=%d Command: %.100s", static_cast<int>(cn), buffer);
    if (RefusedAsLost(cn)) return qv::kCmdTimeout;
    CameraRecord& r = CP[cn];
    if (ErrCode st = QvfAcquireMutex(r.hCmdMutex, kConsoleMutexWaitMs)) return st;
    ClosePendingComSock(cn);

    // Always the socket, also for a streamer camera.
    ErrCode status = 0;
    plat::Socket s = ComSocket(cn);
    if (s == plat::kInvalidSocket) {
        buffer[0] = 0;
        status = qv::kCmdTimeout;
    } else {
        const uint64_t len = strnlen(buffer, kCmdBufferSize - 1);
        const uint32_t t = AdjustCmdTimeOut(cn, DataTimeOut(cn, kCmdBufferSize));
        const bool sent =
            FlushSocket(s, kFlushQuietMs, t) && static_cast<uint64_t>(SendBuffer(s, buffer, len)) == len;
        plat::Sleep(kConsoleSettleMs);
        std::memset(buffer, 0, kCmdBufferSize);
        status = sent ? GetResponseSockConsole_5(s, buffer, t) : qv::kCmdTimeout;
    }
    if (status == qv::kCmdTimeout || status == qv::kCmdEmpty) MarkCameraLost(cn, true);

    if (status >= 0) Merge(status, CheckResponseErr(buffer));
    if (DebOn(0)) {
        if (status == qv::kCmdEmpty) Debprintf("\nWriteCmdGetConsole_5... No response from camera:\n");
        if (status == qv::kCmdErrReply)
            Debprintf("\nWriteCmdGetConsole_5... Error message from camera:\n %s Response: %.800s", buffer, buffer);
    }
    if (status == qv::kCmdErrReply) CopyBounded(r.CamErrText, kErrTextSize, buffer);
    if (QvfReleaseMutex(r.hCmdMutex)) status = qv::kMutexRelease;
    buffer[kCmdBufferSize - 1] = 0;
    return status;
}

// ---- data socket --------------------------------------------------------------

int64_t DataRecvl(uint32_t cn, void* buffer, uint64_t length, uint32_t timeoutMs) {
    if (cn >= kMaxCameras || !buffer || length == 0) return 0;
    CameraRecord& r = CP[cn];
    uint64_t chunks = std::max<uint64_t>((static_cast<uint64_t>(timeoutMs) + 999) / 1000, 1);
    if (length < kSingleChunkBelow) chunks = 1;
    chunks = std::min(chunks, length);
    const uint64_t chunkLen = length / chunks;

    plat::Socket s = AcquireDataSock(cn);
    const uint64_t start = plat::GetTickCount64();
    const int64_t startNs = plat::QueryPerformanceCounter();
    if (DebOn(0)) {
        Debprintf("\nDataRecvl CN=%d len=%d TimeOut=%d, chunks=%d, chunk length=%d, chunk timeout=%d",
                  static_cast<int>(cn), static_cast<int>(length), static_cast<int>(timeoutMs),
                  static_cast<int>(chunks), static_cast<int>(chunkLen), static_cast<int>(kDataChunkTimeOutMs));
        if (s != plat::kInvalidSocket && plat::WaitReadable(s, 1000) > 0)
            Debprintf("\nFirst %d bytes received after:  %d us", static_cast<int>(plat::PendingBytes(s)),
                      static_cast<int>((plat::QueryPerformanceCounter() - startNs) / 1000));
    }
    // A trickling sender keeps each retry alive; bound the whole transfer.
    const uint64_t overallMs = std::max<uint64_t>(timeoutMs, 1000) * 2 + 1000;
    uint64_t total = 0;
    char* out = static_cast<char*>(buffer);
    for (uint64_t c = 0; c < chunks && s != plat::kInvalidSocket; ++c) {
        const uint64_t want = c + 1 == chunks ? length - total : chunkLen;
        uint64_t got = 0;
        bool stalled = false;
        while (got < want) {
            void* dst = out + total + got;
            int64_t n = multirecvl(1, &s, &dst, want - got, kDataChunkTimeOutMs);
            if (n <= 0) {
                if (DebOn(0)) Debprintf("  === TIMEOUT ===");
                stalled = true;
                break;
            }
            got += static_cast<uint64_t>(n);
            if (got < want) {
                if (DebOn(0)) Debprintf("  === RETRY ===");
                if (plat::GetTickCount64() - start > overallMs) {
                    stalled = true;
                    break;
                }
            }
        }
        total += got;
        if (stalled) break;
    }
    ReleaseDataSock(cn);

    if (total == length) {
        const double seconds =
            std::max<double>(static_cast<double>(plat::QueryPerformanceCounter() - startNs) / 1e9, 1e-6);
        uint32_t idx = r.DataSpeedIndex + 1;
        if (idx >= 10) idx = 0;
        r.DataSpeedIndex = idx;
        r.DataSpeedRing[idx] = static_cast<double>(length) / seconds;
        if (DebOn(0)) Debprintf("\nGlobal data request speed %.2f MB/s", r.DataSpeedRing[idx] / 1048576.0);
    }
    return static_cast<int64_t>(total);
}
