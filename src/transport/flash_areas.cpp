// Flash area transfer for FireWire and network cameras.
#include "transport/flash_areas.h"

#include "transport/camera_kinds.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "diag/debug_log.h"
#include "core/progress.h"
#include "core/sync_wrappers.h"
#include "platform/mutex.h"
#include "core/camera_record.h"
#include "transport/base64.h"
#include "transport/command_channel.h"
#include "transport/firewire_registers.h"

namespace {

constexpr uint32_t kEncodeRoom = 20000;       // room of one chunk's base64 block
constexpr uint32_t kWriteReplySize = 1000;
constexpr uint32_t kReadReplySize = 20000;
constexpr int64_t kMaxNetworkAddress = 0x7FFFFFFF;

// The exchange itself failed (lost camera, time-out, its mutex not taken):
// the camera said nothing about its flash. The codes of a reply the camera
// did send (-259, -260, -320, -321) still mean bad content.
bool ExchangeFailed(ErrCode status) {
    return status < 0 && status != qv::kCmdEmpty && status != qv::kCmdErrReply && status != qv::kCmdBusy &&
           status != qv::kCmdUnknown;
}

// One lock per camera number keeps two flash transfers of a camera from
// interleaving their chunks (area 0's settings image, area 2's factory data).
std::atomic<HANDLE> gFlashLocks[kMaxCameras];

HANDLE FlashLock(uint32_t cn) {
    HANDLE h = gFlashLocks[cn].load();
    if (h) return h;
    HANDLE made = plat::CreateMutex();
    if (!made) return nullptr;
    if (gFlashLocks[cn].compare_exchange_strong(h, made)) return made;
    plat::CloseHandle(made);   // another thread made it first
    return h;
}

// Holds the camera's flash lock for one transfer.
class FlashGuard {
public:
    explicit FlashGuard(uint32_t cn) : lock_(FlashLock(cn)) {
        status_ = lock_ ? QvfAcquireMutex(lock_, kFlashLockWaitMs) : qv::kMutexNotCreated;
    }
    ~FlashGuard() {
        if (status_ == qv::kOk) QvfReleaseMutex(lock_);
    }
    FlashGuard(const FlashGuard&) = delete;
    FlashGuard& operator=(const FlashGuard&) = delete;
    ErrCode status() const { return status_; }

private:
    HANDLE lock_;
    ErrCode status_;
};

uint32_t Percent(int64_t done, int64_t total) { return static_cast<uint32_t>(done * 100 / total); }

// The checks every transfer makes before its first progress report.
ErrCode CheckTransfer(uint32_t cn, const void* buffer, uint32_t area, uint32_t offset, int32_t length) {
    if (cn >= kMaxCameras) return qv::kBadCameraNumber;
    if (length < 0) return qv::kImproperArg;
    if (length > 0 && !buffer) return qv::kNullPointer;
    const int64_t first = static_cast<int64_t>(area) * kFlashAreaStride + offset;
    if (CameraOps(cn).network && first + length - 1 > kMaxNetworkAddress) return qv::kImproperArg;
    if (CP[cn].CameraKind == kKindFireWire && static_cast<int64_t>(offset) + length > 0xFFFFFFFFll)
        return qv::kImproperArg;
    return qv::kOk;
}

// Waits for the camera to clear the flash command register. The bound is
// checked before the register's value on each poll.
ErrCode WaitWriteDone(uint32_t cn) {
    const uint32_t start = FwTickMs();
    for (;;) {
        FwPause(kFwFlashWritePollMs);
        uint32_t cmd = 0xFFFFFFFFu;
        const ErrCode st = ReadRegister(cn, kFwRegFlashCommand, &cmd);
        if (FwTickMs() - start > kFwFlashWriteBoundMs) return qv::kFlashWriteTimeout;
        if (st != qv::kOk) return st;
        if (cmd == 0) return qv::kOk;
    }
}

// The offset and size registers of one FireWire chunk; the size is not set
// when the offset was refused.
ErrCode SetChunkRegisters(uint32_t cn, uint32_t offset, uint32_t chunk) {
    const ErrCode status = WriteRegister(cn, kFwRegFlashOffset, offset);
    if (status != qv::kOk) return status;
    return WriteRegister(cn, kFwRegFlashCount, chunk);
}

// Walks `length` bytes in flash chunks, reading and writing alike.
// `move(done, chunk, status)` moves one chunk, `done` bytes from the start,
// and says whether the walk goes on (the status it leaves is the answer when
// not). After each chunk the caller's progress hears the share done and may
// stop the walk; `reportLast` false keeps it silent after the last chunk.
template <typename Move>
ErrCode ForEachChunk(uint32_t cn, ProgressCallback progress, int32_t length, bool reportLast, Move move) {
    ErrCode status = qv::kOk;
    int64_t remaining = length;
    while (remaining > 0) {
        const uint32_t chunk = static_cast<uint32_t>(remaining < kFlashChunk ? remaining : kFlashChunk);
        if (!move(static_cast<uint32_t>(length - remaining), chunk, status)) return status;
        remaining -= chunk;
        if ((reportLast || remaining > 0) && !ReportProgress(progress, cn, Percent(length - remaining, length)))
            return status;
    }
    return status;
}

}  // namespace

// FireWire: area register, then per chunk offset, size, data window and the
// write-start command, each chunk waited for. The first failed step ends the
// write, so no command is given over a window that was not filled.
ErrCode FireWireFlashWrite(uint32_t cn, ProgressCallback progress, const uint8_t* src, uint32_t area, uint32_t offset,
                      int32_t length) {
    if (const ErrCode st = WriteRegister(cn, kFwRegFlashArea, area); st != qv::kOk) return st;
    return ForEachChunk(cn, progress, length, true, [&](uint32_t done, uint32_t chunk, ErrCode& status) {
        return (status = SetChunkRegisters(cn, offset + done, chunk)) == qv::kOk &&
               (status = Write1394(cn, src + done, FwRegister(kFwRegFlashWindow), chunk)) == qv::kOk &&
               (status = WriteRegister(cn, kFwRegFlashCommand, kFwFlashCmdWriteStart)) == qv::kOk &&
               (status = WaitWriteDone(cn)) == qv::kOk;
    });
}

// Network: one "wrset" per chunk with the chunk as a base64 block. A chunk
// that cannot be encoded is not sent, and the first failed chunk ends the
// write.
ErrCode NetworkFlashWrite(uint32_t cn, ProgressCallback progress, const uint8_t* src, uint32_t area, uint32_t offset,
                     int32_t length) {
    std::vector<char> command(kEncodeRoom + 64);
    char reply[kWriteReplySize];
    const int64_t address = static_cast<int64_t>(area) * kFlashAreaStride + offset;
    return ForEachChunk(cn, progress, length, false, [&](uint32_t done, uint32_t chunk, ErrCode& status) {
        const int prefix = std::snprintf(command.data(), command.size(), "wrset {addr:%d, len:%d, data: ",
                                         static_cast<int>(address + done), static_cast<int>(chunk));
        int32_t size = kEncodeRoom;
        if ((status = encode_block(src + done, static_cast<int32_t>(chunk), command.data() + prefix, &size)) !=
            qv::kOk)
            return false;
        reply[0] = '\0';
        return (status = WriteLongCmd(cn, command.data(), reply, sizeof reply)) == qv::kOk;
    });
}

ErrCode FireWireFlashRead(uint32_t cn, ProgressCallback progress, uint8_t* dst, uint32_t area, uint32_t offset,
                     int32_t length) {
    if (const ErrCode st = WriteRegister(cn, kFwRegFlashArea, area); st != qv::kOk) return st;
    return ForEachChunk(cn, progress, length, true, [&](uint32_t done, uint32_t chunk, ErrCode& status) {
        return (status = SetChunkRegisters(cn, offset + done, chunk)) == qv::kOk &&
               (status = Read1394(cn, dst + done, FwRegister(kFwRegFlashWindow), chunk)) == qv::kOk;
    });
}

namespace {

// An "rdset" reply begins "Ok" (either case), without the image reply's "!".
bool FlashReplyOk(std::string_view reply) {
    return reply.size() >= 2 && std::tolower(static_cast<unsigned char>(reply[0])) == 'o' &&
           std::tolower(static_cast<unsigned char>(reply[1])) == 'k';
}

}  // namespace

// The chunk's bytes from an "rdset" reply: "Ok" and a base64 block after the
// first brace. Anything else, or another size, is bad flash content.
ErrCode DecodeReadReply(std::string_view reply, uint8_t* dst, uint32_t chunk) {
    const size_t brace = reply.find('{');
    if (!FlashReplyOk(reply) || brace == std::string_view::npos) return qv::kFlashContentBad;
    const std::string_view block = reply.substr(brace + 1);
    int32_t size = static_cast<int32_t>(chunk);
    const ErrCode st = decode_block(block.data(), static_cast<int32_t>(block.size()), dst, &size);
    if (size != static_cast<int32_t>(chunk)) return qv::kFlashContentBad;
    return st;
}

ErrCode NetworkFlashRead(uint32_t cn, ProgressCallback progress, uint8_t* dst, uint32_t area, uint32_t offset,
                    int32_t length) {
    std::vector<char> reply(kReadReplySize);
    const int64_t address = static_cast<int64_t>(area) * kFlashAreaStride + offset;
    return ForEachChunk(cn, progress, length, true, [&](uint32_t done, uint32_t chunk, ErrCode& status) {
        char command[64];
        std::snprintf(command, sizeof command, "rdset {addr:%d, len:%d}\r\n", static_cast<int>(address + done),
                      static_cast<int>(chunk));
        reply[0] = '\0';
        const ErrCode sent = WriteLongCmd(cn, command, reply.data(), kReadReplySize);
        if (ExchangeFailed(sent)) {   // the loss, not "bad content"
            status = sent;
            return false;
        }
        Merge(status, sent);
        reply.back() = '\0';
        const ErrCode st = DecodeReadReply(std::string_view(reply.data()), dst + done, chunk);
        if (st == qv::kFlashContentBad) {
            status = st;
            return false;
        }
        Merge(status, st);
        return true;
    });
}


ErrCode FireWireFlashErase(uint32_t cn, uint32_t area) {
    FlashGuard guard(cn);
    if (guard.status() != qv::kOk) return LogErr(guard.status(), "EraseFlashArea");
    // No erase command unless the camera took the area number.
    ErrCode status = WriteRegister(cn, kFwRegFlashArea, area);
    if (status == qv::kOk) status = WriteRegister(cn, kFwRegFlashCommand, kFwFlashCmdErase);
    if (status != qv::kOk) return LogErr(status, "EraseFlashArea");
    const uint32_t start = FwTickMs();
    uint32_t elapsed = 0;   // as measured at the previous poll
    for (;;) {
        FwPause(kFwFlashErasePollMs);
        if (elapsed > kFwFlashEraseBoundMs) return LogErr(qv::kFlashEraseTimeout, "EraseFlashArea");
        uint32_t cmd = 0xFFFFFFFFu;
        Merge(status, ReadRegister(cn, kFwRegFlashCommand, &cmd));
        if (cmd == 0) break;
        elapsed = FwTickMs() - start;
    }
    return LogErr(status, "EraseFlashArea");
}

ErrCode EraseFlashArea(uint32_t cn, uint32_t area) {
    if (cn >= kMaxCameras) return LogErr(qv::kBadCameraNumber, "EraseFlashArea");
    const ErrCode status = CameraOps(cn).flashErase(cn, area);
    return status == qv::kImproperArg ? LogErr(status, "EraseFlashArea") : status;
}

ErrCode WriteToFlash(uint32_t cn, ProgressCallback progress, const uint8_t* src, uint32_t area, uint32_t offset,
                     int32_t length) {
    ErrCode status = CheckTransfer(cn, src, area, offset, length);
    if (status != qv::kOk) return LogErr(status, "WriteToFlash");
    if (!ReportProgress(progress, cn, length == 0 ? 100 : 0)) return qv::kOk;
    FlashGuard guard(cn);
    if (guard.status() != qv::kOk) return LogErr(guard.status(), "WriteToFlash");
    status = CameraOps(cn).flashWrite(cn, progress, src, area, offset, length);
    return LogErr(status, "WriteToFlash");
}

ErrCode ReadFromFlash(uint32_t cn, ProgressCallback progress, uint8_t* dst, uint32_t area, uint32_t offset,
                      int32_t length) {
    ErrCode status = CheckTransfer(cn, dst, area, offset, length);
    if (status != qv::kOk) return LogErr(status, "ReadFromFlash");
    if (!ReportProgress(progress, cn, length == 0 ? 100 : 0)) return qv::kOk;
    FlashGuard guard(cn);
    if (guard.status() != qv::kOk) return LogErr(guard.status(), "ReadFromFlash");
    status = CameraOps(cn).flashRead(cn, progress, dst, area, offset, length);
    return LogErr(status, "ReadFromFlash");
}
