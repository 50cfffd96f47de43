#include "core/progress.h"

#include <atomic>

#include "diag/debug_log.h"
#include "core/status_codes.h"

// Slots and the stop request are shared by every operation and client without
// a lock (slot numbers keep concurrent operations apart); atomic_ref keeps the
// individual reads and writes whole.
uint32_t ProgressTable[kProgressSlots];
uint32_t ContinueFlag = 1;

namespace {

uint32_t SlotReport(uint32_t slot, uint32_t percent) {
    std::atomic_ref<uint32_t>(ProgressTable[slot]).store(percent, std::memory_order_relaxed);
    std::atomic_ref<uint32_t> flag(ContinueFlag);
    const uint32_t go = flag.load(std::memory_order_relaxed);
    if (go) return go;
    // One stop request stops exactly one report; the next one goes on.
    flag.store(1, std::memory_order_relaxed);
    return 0;
}

}  // namespace

uint32_t ReportProgress(ProgressCallback progress, uint32_t value, uint32_t percent) {
    if (progress == 0) return 1;
    if (progress < kProgressSlots) return SlotReport(static_cast<uint32_t>(progress), percent);
    auto client = reinterpret_cast<ProgressFunc>(progress);
    return static_cast<uint32_t>(client(value, percent));
}

uint32_t FileProgressToSlot(uint32_t percent, uint32_t slot) {
    if (slot >= kProgressSlots) return 1;   // not a slot: nothing to report into
    return SlotReport(slot, percent);
}

QVAPI ErrCode QvLVProgress(uint32_t slot, uint32_t* percent, uint32_t continueValue) {
    if (slot >= kProgressSlots) return LogErr(qv::kImproperArg, "QvLVProgress");
    if (!percent) return LogErr(qv::kNullPointer, "QvLVProgress");
    std::atomic_ref<uint32_t>(ContinueFlag).store(continueValue, std::memory_order_relaxed);
    *percent = std::atomic_ref<uint32_t>(ProgressTable[slot]).load(std::memory_order_relaxed);
    return qv::kOk;
}
