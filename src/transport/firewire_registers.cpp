// Asynchronous register and memory access of FireWire cameras.
#include "transport/firewire_registers.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "diag/debug_log.h"
#include "core/library_state.h"
#include "core/sync_wrappers.h"
#include "platform/clock.h"
#include "platform/module.h"
#include "core/camera_record.h"

// Moves bytes between host memory and a camera's address space, and reads or writes its registers
// as 4-byte transfers. Both directions end in Transfer, which cuts the range into pieces, puts
// each into one reused request block, and leaves the attempts and the command mutex to
// TransferPiece. The driver calls, the pauses and the clock all go through the gBackend table.
// That table has no lock, so it must be set before transfers start.
uint32_t FireWireBlockSize = kFwDefaultBlockSize;

namespace {

constexpr uint32_t kFwAttempts = 20;
constexpr uint32_t kFwShortPauseAttempts = 18;   // attempts followed by the short pause
constexpr uint32_t kFwShortPauseMs = 100;
constexpr uint32_t kFwLongPauseMs = 1000;
constexpr uint32_t kFwCmdMutexWaitMs = 10000;
constexpr uint16_t kFwLocalNode = 0xFFC1;        // local bus 0x3FF, node 1
constexpr size_t kFwBlockAlign = 16;

// "AsyncRead"/"AsyncWrite": (0, device name, request block) -> 0 when done.
using AsyncFn = int32_t (*)(void* reserved, const char* device, void* block);

int32_t DriverAsync(uint32_t cn, uint8_t* block, const char* name) {
    // The function is looked up by name on each call. A library or function that is not there
    // counts as a failed attempt, so TransferPiece repeats it like a bus error.
    if (!Qv1394Loaded || !hQv1394Dll) return qv::kDllFunctionMissing;
    auto fn = reinterpret_cast<AsyncFn>(plat::GetProcAddress(hQv1394Dll, name));
    if (!fn) return qv::kDllFunctionMissing;
    return fn(nullptr, CP[cn].DeviceName, block);
}

int32_t DriverRead(void*, uint32_t cn, uint8_t* block) { return DriverAsync(cn, block, "AsyncRead"); }
int32_t DriverWrite(void*, uint32_t cn, uint8_t* block) { return DriverAsync(cn, block, "AsyncWrite"); }
void RealPause(void*, uint32_t ms) { plat::Sleep(ms); }
uint32_t RealTick(void*) { return plat::GetTickCount(); }

constexpr FwBackend kDriverBackend = {DriverRead, DriverWrite, RealPause, RealTick, nullptr};
// Set by tests before any transfer runs.
FwBackend gBackend = kDriverBackend;

const FwBackend& Backend() { return gBackend; }

// A piece is whole camera words: another size would swap bytes across the
// camera's words (CopySwap32 reverses each group of four).
uint32_t BlockSize() {
    // Transfer calls this once, so a change by another thread takes effect at the next transfer,
    // not between two pieces. Examples: 0 gives 64, 3 gives 4, 70 gives 68, 70,000 gives 65,536.
    const uint32_t b = std::atomic_ref<uint32_t>(FireWireBlockSize).load(std::memory_order_relaxed);
    if (b == 0) return kFwDefaultBlockSize;
    if (b < kFwMinBlockSize) return kFwMinBlockSize;
    return (b > kFwMaxBlockSize ? kFwMaxBlockSize : b) & ~3u;
}

// Every whole 32-bit word byte-reversed, a trailing one to three bytes as
// they are (the same in both directions).
void CopySwap32(uint8_t* dst, const uint8_t* src, uint32_t length) {
    // Bytes 11 22 33 44 55 become 44 33 22 11 55; a second pass restores them. The buffers must
    // not overlap, because dst[i] is written before src[i] is read.
    uint32_t i = 0;
    for (; i + 4 <= length; i += 4) {
        dst[i] = src[i + 3];
        dst[i + 1] = src[i + 2];
        dst[i + 2] = src[i + 1];
        dst[i + 3] = src[i];
    }
    for (; i < length; ++i) dst[i] = src[i];
}

void FillHeader(uint8_t* block, uint64_t address, uint32_t low, uint32_t piece, uint32_t b) {
    // Only the 36 header bytes are cleared, not the data behind them. Address 0xFFFFFF000160 is
    // split into high part 0xFFFF and low part 0xFF000160.
    std::memset(block, 0, kFwBlockHeader);
    SetAt<uint32_t>(block, 4, 1);
    SetAt<uint16_t>(block, kFwBlockOffNode, kFwLocalNode);
    SetAt<uint16_t>(block, kFwBlockOffAddrHigh, static_cast<uint16_t>(address >> 32));
    SetAt<uint32_t>(block, kFwBlockOffAddrLow, low);
    SetAt<uint32_t>(block, kFwBlockOffLength, piece);
    SetAt<uint32_t>(block, kFwBlockOffBlockSize, b);
}

// One piece with its attempts; the command mutex is held per attempt only.
ErrCode TransferPiece(uint32_t cn, uint8_t* block, bool write) {
    const FwBackend& be = Backend();
    ErrCode status = qv::kOk;
    for (uint32_t attempt = 1; attempt <= kFwAttempts; ++attempt) {
        status = QvfAcquireMutex(CP[cn].hCmdMutex, kFwCmdMutexWaitMs);
        if (status != qv::kOk) continue;   // a failed wait is retried at once
        status = write ? be.asyncWrite(be.ctx, cn, block) : be.asyncRead(be.ctx, cn, block);
        // A failed release ends the piece at once, even if the driver call worked; Transfer then
        // reports it as an async error.
        if (QvfReleaseMutex(CP[cn].hCmdMutex) != qv::kOk) return qv::kMutexRelease;
        if (status == qv::kOk) return status;
        // The pause comes after the release, so other threads can send commands between attempts.
        // It also follows the last attempt: a piece whose driver calls all fail pauses 18 x 100 +
        // 2 x 1,000 = 3,800 ms.
        be.pause(be.ctx, attempt <= kFwShortPauseAttempts ? kFwShortPauseMs : kFwLongPauseMs);
    }
    return status;
}

ErrCode Transfer(uint32_t cn, uint8_t* dest, const uint8_t* src, uint64_t address, uint32_t length) {
    // The direction follows from src alone, so a caller passes exactly one of the two pointers.
    const bool write = src != nullptr;
    const char* fname = write ? "Write1394" : "Read1394";
    if (cn >= kMaxCameras) return LogErr(qv::kBadCameraNumber, fname);
    if (length == 0) return qv::kOk;
    if (!dest && !src) return LogErr(qv::kNullPointer, fname);

    const uint32_t b = BlockSize();
    // aligned_alloc needs a size that is a multiple of the alignment: for b = 64, 64 + 40 = 104 is
    // rounded up to 112.
    const size_t blockBytes = (static_cast<size_t>(b) + 40 + kFwBlockAlign - 1) / kFwBlockAlign * kFwBlockAlign;
    auto* block = static_cast<uint8_t*>(std::aligned_alloc(kFwBlockAlign, blockBytes));
    if (!block) return LogErr(qv::kNoMemory, fname);
    std::memset(block, 0, blockBytes);

    ErrCode status = qv::kOk;
    uint64_t at = address & kFwAddressMask;
    uint64_t done = 0;
    while (done < length) {
        // With b = 64, 150 bytes travel as 64, 64 and 22.
        const uint32_t piece = static_cast<uint32_t>(length - done < b ? length - done : b);
        const uint32_t high = static_cast<uint32_t>(at >> 32);
        const uint32_t low = static_cast<uint32_t>(at);
        FillHeader(block, at, low, piece, b);
        if (write) CopySwap32(block + kFwBlockHeader, src + done, piece);
        const ErrCode st = TransferPiece(cn, block, write);
        if (st != qv::kOk) {
            if (DebOn(0))
                Debprintf(write ? "\nAsync write error at 1394 address 0x%x:0x%x, size:%u"
                                : "\nAsync read error at 1394 address 0x%x:0x%x, size:%u",
                          high, low, piece);
            // The loop goes on after a failure, and later good pieces do not clear the error.
            status = write ? qv::kAsyncWrite : qv::kAsyncRead;
        }
        // The copy runs after a failed read too, so dest is meaningful throughout only when the
        // result is kOk.
        if (!write) CopySwap32(dest + done, block + kFwBlockHeader, piece);
        at = FwAdvance(at, piece);   // a piece past 4 GB goes on in the next high part
        done += piece;
    }
    std::free(block);
    return LogErr(status, fname);
}

}  // namespace

void SetFwBackend(const FwBackend* backend) {
    // The table is copied, so the caller's struct may go away, but whatever ctx points to must
    // stay valid while the backend is set.
    gBackend = backend ? *backend : kDriverBackend;
    // A backend that only replaces the clock keeps the driver library.
    if (!gBackend.asyncRead) gBackend.asyncRead = DriverRead;
    if (!gBackend.asyncWrite) gBackend.asyncWrite = DriverWrite;
    if (!gBackend.pause) gBackend.pause = RealPause;
    if (!gBackend.tickMs) gBackend.tickMs = RealTick;
}

void FwPause(uint32_t ms) { Backend().pause(Backend().ctx, ms); }
uint32_t FwTickMs() { return Backend().tickMs(Backend().ctx); }

ErrCode Read1394(uint32_t cn, uint8_t* dest, uint64_t address, uint32_t length) {
    return Transfer(cn, dest, nullptr, address, length);
}

ErrCode Write1394(uint32_t cn, const uint8_t* src, uint64_t address, uint32_t length) {
    return Transfer(cn, nullptr, src, address, length);
}

ErrCode ReadRegister(uint32_t cn, uint32_t offset, uint32_t* value) {
    // The local buffer keeps a failed read away from *value, since Transfer writes its destination
    // even then. A null value still performs the read.
    uint8_t bytes[4] = {};
    const ErrCode status = Read1394(cn, bytes, FwRegister(offset), sizeof bytes);
    if (value && status == qv::kOk) std::memcpy(value, bytes, sizeof bytes);
    return status;
}

ErrCode WriteRegister(uint32_t cn, uint32_t offset, uint32_t value) {
    uint8_t bytes[4];
    std::memcpy(bytes, &value, sizeof bytes);
    return Write1394(cn, bytes, FwRegister(offset), sizeof bytes);
}
