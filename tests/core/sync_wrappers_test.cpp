// Logged waits: every outcome of the platform's mutex and semaphore calls
// becomes the library's code.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "core/status_codes.h"
#include "core/sync_wrappers.h"
#include "platform/handle.h"
#include "platform/mutex.h"
#include "platform/semaphore.h"

namespace {

// Drives the mutex and semaphore wrappers into one outcome after another and compares the returned
// code with the one its table row expects. Scenarios that need a handle create and close their
// own, so rows share no state and their order does not matter. Checks inside a scenario cover what
// the call left behind, such as ownership or count, while the returned code is judged by the table
// loop.
struct SyncCase {
    const char* name;
    std::function<ErrCode()> run;
    ErrCode expected;
};

void Close(HANDLE h) {
    if (h) plat::CloseHandle(h);
}

ErrCode AbandonedAfterOwnerExit() {
    HANDLE m = plat::CreateMutex();
    // The thread ends still owning the mutex, which is what abandons it; the join makes sure it
    // has ended before the next wait.
    std::thread([m] { EXPECT_EQ(QvfAcquireMutex(m, 1000), 0); }).join();
    const ErrCode rc = QvfAcquireMutex(m, 1000);
    // -5001 hands the mutex to the caller: it must be releasable by it.
    EXPECT_EQ(QvfReleaseMutex(m), 0);
    Close(m);
    return rc;
}

ErrCode TimeoutWhileHeld() {
    HANDLE m = plat::CreateMutex();
    std::thread([m] { EXPECT_EQ(QvfAcquireMutex(m, 1000), 0); EXPECT_EQ(QvfReleaseMutex(m), 0); }).join();
    ErrCode rc = 0;
    std::atomic<bool> held{false}, done{false};
    std::thread owner([&] {
        QvfAcquireMutex(m, 1000);
        // Set only after the acquire, so the 10 ms wait below cannot start before the owner has
        // had its turn at the mutex.
        held = true;
        while (!done) std::this_thread::yield();
        QvfReleaseMutex(m);
    });
    while (!held) std::this_thread::yield();
    rc = QvfAcquireMutex(m, 10);
    // Must come after the timed wait: the owner spins on this flag and releases as soon as it sees
    // it.
    done = true;
    owner.join();
    Close(m);
    return rc;
}

ErrCode ReleaseByAnotherThread() {
    HANDLE m = plat::CreateMutex();
    EXPECT_EQ(QvfAcquireMutex(m, 0), 0);
    ErrCode rc = 0;
    std::thread([&] { rc = QvfReleaseMutex(m); }).join();
    // The owner's release still succeeds, so the refused one from the other thread did not take
    // the ownership away.
    EXPECT_EQ(QvfReleaseMutex(m), 0);
    Close(m);
    return rc;
}

ErrCode RecursiveOwnership() {
    HANDLE m = plat::CreateMutex();
    ErrCode rc = QvfAcquireMutex(m, 0);
    Merge(rc, QvfAcquireMutex(m, 0));
    Merge(rc, QvfReleaseMutex(m));
    Merge(rc, QvfReleaseMutex(m));
    // Two acquires need two releases; the third must be refused, so that refusal is turned into 0
    // and any other result into -1.
    Merge(rc, QvfReleaseMutex(m) == qv::kMutexRelease ? 0 : -1);   // not owned any more
    Close(m);
    return rc;
}

ErrCode SemaphoreTimeout() {
    HANDLE s = plat::CreateSemaphore(0, 1);
    const ErrCode rc = QvfWaitSemaphore(s, 10);
    Close(s);
    return rc;
}

ErrCode SemaphorePastMaximum() {
    // Count 1 of maximum 1: releasing one more would make 2, so the call has to fail.
    HANDLE s = plat::CreateSemaphore(1, 1);
    int32_t previous = -1;
    const ErrCode rc = QvfReleaseSemaphore(s, 1, &previous);
    EXPECT_EQ(QvfWaitSemaphore(s, 0), 0);   // nothing was released by the failed call
    EXPECT_EQ(QvfWaitSemaphore(s, 0), qv::kSemTimeout);
    Close(s);
    return rc;
}

ErrCode SemaphoreReleasedByAnotherThread() {
    HANDLE s = plat::CreateSemaphore(0, 2);
    int32_t previous = -1;
    ErrCode rc = 0;
    // A semaphore has no owner, so a thread that never waited may raise the count from 0 to 2; the
    // two waits below then use up both.
    std::thread([&] { rc = QvfReleaseSemaphore(s, 2, &previous); }).join();
    EXPECT_EQ(previous, 0);
    Merge(rc, QvfWaitSemaphore(s, 0));
    Merge(rc, QvfWaitSemaphore(s, 0));
    Merge(rc, QvfReleaseSemaphore(s, 1, nullptr));   // the previous count is optional
    Close(s);
    return rc;
}

// Each row is one outcome a caller branches on; a wrong mapping makes a
// caller retry a dead mutex or report a time-out as a failure.
TEST(SyncWrappers, OutcomeTable) {
    const SyncCase cases[] = {
        {"abandoned after the owner thread exited", AbandonedAfterOwnerExit, qv::kMutexAbandoned},
        {"time-out while another thread holds it", TimeoutWhileHeld, qv::kMutexTimeout},
        {"wait on no mutex", [] { return QvfAcquireMutex(nullptr, 0); }, qv::kMutexFailed},
        {"release by a thread that does not own it", ReleaseByAnotherThread, qv::kMutexRelease},
        {"release of no mutex", [] { return QvfReleaseMutex(nullptr); }, qv::kMutexRelease},
        {"recursive ownership", RecursiveOwnership, qv::kOk},
        {"semaphore time-out", SemaphoreTimeout, qv::kSemTimeout},
        {"wait on no semaphore", [] { return QvfWaitSemaphore(nullptr, 0); }, qv::kSemFailed},
        {"semaphore release past its maximum", SemaphorePastMaximum, qv::kSemRelease},
        {"semaphore released by another thread", SemaphoreReleasedByAnotherThread, qv::kOk},
    };
    for (const SyncCase& c : cases) EXPECT_EQ(c.run(), c.expected) << c.name;
}

}  // namespace
