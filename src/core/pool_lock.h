// The pool lock. A pool build and a pool-update pass hold it for their whole
// run: they move, swap, add and free camera records. A client call that
// walks several records takes it too, so that it never meets two records in
// the middle of being exchanged.
#pragma once

#include <cstdint>

#include "platform/handle.h"

// How long a client call waits for a build or a pass that holds the lock: as
// long as the last unregistration waits for a running pass.
constexpr uint32_t kPoolLockWaitMs = 30000;
uint32_t PoolLockWaitMs();
// Tests only: another bound for PoolLockWaitMs() (0: kPoolLockWaitMs again).
void SetPoolLockWaitForTest(uint32_t ms);

// One hold of the pool lock, given back when it goes out of scope. The lock
// is recursive (a build reaches code that takes it again on its own thread)
// and, like every mutex of the library, timed: the wait ends after timeoutMs
// (plat::kInfinite: no bound), and Held() tells whether it was taken. A lock
// left by a thread that ended is taken over.
class PoolLockHold {
public:
    explicit PoolLockHold(uint32_t timeoutMs);
    ~PoolLockHold();
    PoolLockHold(const PoolLockHold&) = delete;
    PoolLockHold& operator=(const PoolLockHold&) = delete;
    bool Held() const { return held_; }

private:
    bool held_ = false;
};
