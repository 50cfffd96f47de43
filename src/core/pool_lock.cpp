#include "core/pool_lock.h"

#include <atomic>

#include "platform/mutex.h"

namespace {

std::atomic<uint32_t> gWaitMs{kPoolLockWaitMs};

// Made at its first use and kept for the life of the process.
HANDLE PoolMutex() {
    static const HANDLE mutex = plat::CreateMutex();
    return mutex;
}

}  // namespace

uint32_t PoolLockWaitMs() { return gWaitMs.load(); }

void SetPoolLockWaitForTest(uint32_t ms) { gWaitMs.store(ms ? ms : kPoolLockWaitMs); }

PoolLockHold::PoolLockHold(uint32_t timeoutMs) {
    const plat::WaitResult got = plat::AcquireMutex(PoolMutex(), timeoutMs);
    held_ = got == plat::WaitResult::Signaled || got == plat::WaitResult::Abandoned;
}

PoolLockHold::~PoolLockHold() {
    if (held_) plat::ReleaseMutex(PoolMutex());
}
