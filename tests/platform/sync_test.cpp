// Mutexes, semaphores and events behind HANDLEs: the outcomes the logged waits
// of the frame map to status codes.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "platform/clock.h"
#include "platform/handle.h"
#include "platform/mutex.h"
#include "platform/semaphore.h"
#include "platform/thread.h"

namespace {

using plat::WaitResult;

// Runs f on a thread of its own and waits for that thread to end.
template <class F>
auto OnOtherThread(F f) {
    decltype(f()) result{};
    std::thread t([&] { result = f(); });
    t.join();
    return result;
}

struct MutexCase {
    const char* what;
    // Prepares the mutex (from whichever threads the case needs), then the
    // calling thread waits for it with timeoutMs.
    std::function<void(HANDLE)> prepare;
    uint32_t timeoutMs;
    WaitResult expected;
};

const MutexCase kMutexCases[] = {
    {"a free mutex is taken at once", [](HANDLE) {}, 0, WaitResult::Signaled},
    {"the owner re-enters (recursive)",
     [](HANDLE m) { ASSERT_EQ(plat::AcquireMutex(m, 0), WaitResult::Signaled); }, 0, WaitResult::Signaled},
    {"held by a live thread: time-out",
     // The holder is a detached thread parked on an event that is never set:
     // it stays alive and owns the mutex for the rest of the process.
     [](HANDLE m) {
         static HANDLE never = plat::CreateEvent(true, false);
         HANDLE taken = plat::CreateEvent(true, false);
         std::thread([m, taken] {
             plat::AcquireMutex(m, 0);
             plat::SetEvent(taken);
             plat::WaitForObject(never, plat::kInfinite);
         }).detach();
         ASSERT_EQ(plat::WaitForObject(taken, 5000), WaitResult::Signaled);
         plat::CloseHandle(taken);
     },
     30, WaitResult::Timeout},
    {"owner thread ended while holding it: abandoned",
     [](HANDLE m) { EXPECT_EQ(OnOtherThread([m] { return plat::AcquireMutex(m, 0); }), WaitResult::Signaled); }, 0,
     WaitResult::Abandoned},
    {"released by its owner thread before it ended: not abandoned",
     [](HANDLE m) {
         EXPECT_TRUE(OnOtherThread([m] { return plat::AcquireMutex(m, 0) == WaitResult::Signaled && plat::ReleaseMutex(m); }));
     },
     0, WaitResult::Signaled},
};

// Catches a wrong outcome for each way a mutex wait can end; a time-out that
// returns before its bound; an abandoned mutex that is not handed over.
TEST(PlatformMutex, WaitOutcomes) {
    for (const MutexCase& c : kMutexCases) {
        SCOPED_TRACE(c.what);
        HANDLE m = plat::CreateMutex();
        ASSERT_NE(m, nullptr);
        c.prepare(m);
        const uint64_t start = plat::GetTickCount64();
        EXPECT_EQ(plat::AcquireMutex(m, c.timeoutMs), c.expected);
        const uint64_t elapsed = plat::GetTickCount64() - start;
        if (c.expected == WaitResult::Timeout) {
            EXPECT_GE(elapsed, c.timeoutMs);
        } else {
            // The waiter owns it now, whatever the outcome: its release succeeds.
            EXPECT_TRUE(plat::ReleaseMutex(m));
        }
        plat::CloseHandle(m);
    }
}

// Abandonment is reported once, to the next waiter only; after that the mutex
// is an ordinary one again.
TEST(PlatformMutex, AbandonedIsReportedOnce) {
    HANDLE m = plat::CreateMutex();
    OnOtherThread([m] { return plat::AcquireMutex(m, 0); });
    EXPECT_EQ(plat::AcquireMutex(m, 0), WaitResult::Abandoned);
    EXPECT_TRUE(plat::ReleaseMutex(m));
    EXPECT_EQ(plat::AcquireMutex(m, 0), WaitResult::Signaled);
    EXPECT_TRUE(plat::ReleaseMutex(m));
    plat::CloseHandle(m);
}

// A recursive mutex is freed only by as many releases as acquisitions, and
// never by a thread that does not own it.
TEST(PlatformMutex, ReleaseCountsAndOwnership) {
    HANDLE m = plat::CreateMutex();
    ASSERT_EQ(plat::AcquireMutex(m, 0), WaitResult::Signaled);
    ASSERT_EQ(plat::AcquireMutex(m, 0), WaitResult::Signaled);

    EXPECT_FALSE(OnOtherThread([m] { return plat::ReleaseMutex(m); }));
    EXPECT_EQ(OnOtherThread([] { return plat::ReleaseMutex(nullptr) ? 0u : plat::GetLastError(); }), 6u);

    EXPECT_TRUE(plat::ReleaseMutex(m));
    EXPECT_EQ(OnOtherThread([m] { return plat::AcquireMutex(m, 0); }), WaitResult::Timeout);   // still held once
    EXPECT_TRUE(plat::ReleaseMutex(m));
    EXPECT_FALSE(plat::ReleaseMutex(m));   // not owned any more
    EXPECT_EQ(plat::GetLastError(), 288u);
    plat::CloseHandle(m);
}

// A bad handle fails (invalid handle) instead of crashing: null, closed, a
// pointer that is no handle, or a handle of another type.
TEST(PlatformHandle, BadHandlesFail) {
    int notAnObject = 0;
    // Made before the mutex is closed, so it cannot take over its address.
    HANDLE sem = plat::CreateSemaphore(1, 1);
    HANDLE closed = plat::CreateMutex();
    ASSERT_TRUE(plat::CloseHandle(closed));
    const HANDLE bad[] = {nullptr, closed, &notAnObject};
    for (HANDLE h : bad) {
        plat::SetLastError(0);
        EXPECT_EQ(plat::WaitForObject(h, 0), WaitResult::Failed);
        EXPECT_EQ(plat::GetLastError(), 6u);
        EXPECT_EQ(plat::AcquireMutex(h, 0), WaitResult::Failed);
        EXPECT_FALSE(plat::ReleaseSemaphore(h, 1, nullptr));
    }
    EXPECT_EQ(plat::AcquireMutex(sem, 0), WaitResult::Failed);   // a semaphore is no mutex
    EXPECT_FALSE(plat::CloseHandle(closed));                      // closing twice fails
    EXPECT_TRUE(plat::CloseHandle(nullptr));
    plat::CloseHandle(sem);
}

// The last error is per thread: a failure on one thread does not show on another.
TEST(PlatformHandle, LastErrorIsPerThread) {
    plat::SetLastError(1234);
    EXPECT_EQ(OnOtherThread([] {
                  plat::WaitForObject(nullptr, 0);
                  return plat::GetLastError();
              }),
              6u);
    EXPECT_EQ(plat::GetLastError(), 1234u);
}

// A release past the maximum fails and releases nothing: the count stays
// where it was (the next two waits: one succeeds, one times out).
TEST(PlatformSemaphore, ReleasePastMaximumKeepsCount) {
    HANDLE s = plat::CreateSemaphore(1, 2);
    int32_t previous = -7;
    EXPECT_FALSE(plat::ReleaseSemaphore(s, 2, &previous));
    EXPECT_EQ(plat::GetLastError(), 298u);
    EXPECT_EQ(previous, -7);
    EXPECT_FALSE(plat::ReleaseSemaphore(s, 0, &previous));   // nothing to release
    EXPECT_EQ(plat::WaitSemaphore(s, 0), WaitResult::Signaled);
    EXPECT_EQ(plat::WaitSemaphore(s, 0), WaitResult::Timeout);

    EXPECT_TRUE(plat::ReleaseSemaphore(s, 2, &previous));   // exactly to the maximum
    EXPECT_EQ(previous, 0);
    EXPECT_EQ(plat::WaitForObject(s, 0), WaitResult::Signaled);
    EXPECT_EQ(plat::WaitForObject(s, 0), WaitResult::Signaled);
    EXPECT_EQ(plat::WaitForObject(s, 0), WaitResult::Timeout);
    plat::CloseHandle(s);
}

// Invalid counts give no semaphore.
TEST(PlatformSemaphore, CreateRejectsBadCounts) {
    const int32_t bad[][2] = {{-1, 1}, {2, 1}, {0, 0}, {0, -5}};
    for (const auto& b : bad) EXPECT_EQ(plat::CreateSemaphore(b[0], b[1]), nullptr) << b[0] << "," << b[1];
}

// A semaphore released by another thread wakes the thread blocked on it.
TEST(PlatformSemaphore, ReleaseByAnotherThreadWakesWaiter) {
    HANDLE s = plat::CreateSemaphore(0, 1);
    std::atomic<int32_t> previous{-1};
    std::thread releaser([&] {
        int32_t p = -1;
        plat::Sleep(20);
        if (plat::ReleaseSemaphore(s, 1, &p)) previous = p;
    });
    EXPECT_EQ(plat::WaitSemaphore(s, 10000), WaitResult::Signaled);
    releaser.join();
    EXPECT_EQ(previous.load(), 0);
    plat::CloseHandle(s);
}

// An auto-reset event lets one wait through per set; a manual one stays set
// until reset.
TEST(PlatformEvent, AutoAndManualReset) {
    HANDLE autoEvent = plat::CreateEvent(false, true);
    EXPECT_EQ(plat::WaitForObject(autoEvent, 0), WaitResult::Signaled);
    EXPECT_EQ(plat::WaitForObject(autoEvent, 0), WaitResult::Timeout);

    HANDLE manual = plat::CreateEvent(true, false);
    EXPECT_EQ(plat::WaitForObject(manual, 0), WaitResult::Timeout);
    EXPECT_TRUE(plat::SetEvent(manual));
    EXPECT_EQ(plat::WaitForObject(manual, 0), WaitResult::Signaled);
    EXPECT_EQ(plat::WaitForObject(manual, 0), WaitResult::Signaled);
    EXPECT_TRUE(plat::ResetEvent(manual));
    EXPECT_EQ(plat::WaitForObject(manual, 0), WaitResult::Timeout);
    plat::CloseHandle(autoEvent);
    plat::CloseHandle(manual);
}

// The new thread's id is known before its procedure runs, and it is the id
// the thread itself reports.
TEST(PlatformThread, IdKnownBeforeProcedureRuns) {
    struct Shared {
        uint32_t id = 0;
        std::atomic<int> seen{0};   // 1 the id matched inside the thread, 2 it did not
        HANDLE done = plat::CreateEvent(true, false);
    } shared;
    auto proc = [](void* p) -> uint32_t {
        auto* s = static_cast<Shared*>(p);
        s->seen = s->id == plat::GetCurrentThreadId() ? 1 : 2;
        plat::SetEvent(s->done);
        return 0;
    };
    ASSERT_TRUE(plat::StartThread(proc, &shared, &shared.id));
    ASSERT_EQ(plat::WaitForObject(shared.done, 10000), WaitResult::Signaled);
    EXPECT_EQ(shared.seen.load(), 1);
    EXPECT_NE(shared.id, plat::GetCurrentThreadId());
    plat::CloseHandle(shared.done);
}

// Counters run forward at the advertised frequency.
TEST(PlatformClock, CountersAreMonotonicNanoseconds) {
    EXPECT_EQ(plat::QueryPerformanceFrequency(), 1000000000);
    const int64_t c0 = plat::QueryPerformanceCounter();
    const uint64_t t0 = plat::GetTickCount64();
    plat::Sleep(5);
    EXPECT_GE(plat::QueryPerformanceCounter() - c0, 5000000);
    EXPECT_GE(plat::GetTickCount64() - t0, 4u);
    const uint32_t t32 = plat::GetTickCount();   // the low 32 bits of the 64-bit count
    EXPECT_LE(static_cast<uint32_t>(plat::GetTickCount64()) - t32, 1u);
}

}  // namespace
