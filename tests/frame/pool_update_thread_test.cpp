// The pool-update thread: its period rules and its stop handshake. The sleep
// and the pass are injected, so no test waits for the real periods.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/status_codes.h"
#include "core/library_state.h"
#include "frame/pool_update_thread.h"
#include "frame/registration.h"
#include "frame/startup_trace.h"
#include "platform/clock.h"
#include "pool/record_lifecycle.h"

namespace {

// What the thread did, in order: 'P' a pass, 'S' a 500 ms sleep.
struct Recorder {
    std::mutex lock;
    std::condition_variable changed;
    std::string events;
    std::set<uint32_t> passThreads;
    std::atomic<bool> blockPasses{false};
    std::atomic<bool> blocked{false};
    std::vector<uint32_t> badSleeps;
};
Recorder* gRec = nullptr;

void RecordSleep(uint32_t ms) {
    std::lock_guard<std::mutex> g(gRec->lock);
    if (ms != kEnumSleepStepMs) gRec->badSleeps.push_back(ms);
    gRec->events += 'S';
    gRec->changed.notify_all();
    std::this_thread::yield();
}

void RecordPass() {
    {
        std::lock_guard<std::mutex> g(gRec->lock);
        gRec->events += 'P';
        gRec->passThreads.insert(plat::GetCurrentThreadId());
        gRec->changed.notify_all();
    }
    // A slow pass: held until the test lets it go.
    while (gRec->blockPasses.load()) {
        gRec->blocked = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (gRec->blocked.exchange(false)) TraceStep("PassEnded");
    std::this_thread::yield();
}

class PoolUpdateThread : public ::testing::Test {
protected:
    void SetUp() override {
        gRec = &rec_;
        EnableDllMessages = 0;
        SetEnumHooksForTest(RecordSleep, RecordPass);
        const std::string repo = std::string(std::getenv("QVCON_TEST_ROOT") ? std::getenv("QVCON_TEST_ROOT") : "/tmp") + "/pool_update_repo";
        ASSERT_GE(QvRegisterClientEx(nullptr, repo.c_str(), 0, 800), 0);
    }
    void TearDown() override {
        rec_.blockPasses = false;
        QvConfigPoolUpdate(0);
        while (registerClientCnt > 0) QvUnregisterClient(nullptr);
        SetEnumHooksForTest(nullptr, nullptr);
        SetEnumStopWaitForTest(0);
        StartupTraceEnable(false);
        // A forgotten thread may still be on its way out.
        for (int i = 0; i < 1000 && rec_.blocked.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EnumPeriod = 3000;
    }
    // Waits (generously) until the thread did at least n passes.
    bool WaitForPasses(size_t n) {
        std::unique_lock<std::mutex> g(rec_.lock);
        return rec_.changed.wait_for(g, std::chrono::seconds(20),
                                     [&] { return size_t(std::count(rec_.events.begin(), rec_.events.end(), 'P')) >= n; });
    }
    std::string Events() {
        std::lock_guard<std::mutex> g(rec_.lock);
        return rec_.events;
    }
    Recorder rec_;
};

// Every pass is followed by (period - 1000) / 500 sleeps before the next one:
// none at 1000 ms and below, three at 2999, four at the default 3000.
TEST_F(PoolUpdateThread, SleepsBetweenPassesFollowThePeriod) {
    struct PeriodCase {
        uint32_t period;
        size_t sleeps;
    };
    for (PeriodCase c : {PeriodCase{1000, 0}, PeriodCase{400, 0}, PeriodCase{1001, 0}, PeriodCase{1500, 1},
                         PeriodCase{2999, 3}, PeriodCase{3000, 4}}) {
        {
            std::lock_guard<std::mutex> g(rec_.lock);
            rec_.events.clear();
        }
        EXPECT_EQ(QvConfigPoolUpdate(c.period), 0);
        ASSERT_TRUE(WaitForPasses(3)) << c.period;
        EXPECT_EQ(QvConfigPoolUpdate(0), 0);
        const std::string events = Events();
        const std::string cycle = "P" + std::string(c.sleeps, 'S');
        for (size_t i = 0; i < events.size(); ++i)
            ASSERT_EQ(events[i], cycle[i % cycle.size()]) << "period " << c.period << ": " << events;
        EXPECT_TRUE(rec_.badSleeps.empty());
    }
}

// QvConfigPoolUpdate(0) returns only once the thread answered; nothing runs
// after it, and a period given while a thread ran counts from the next start.
TEST_F(PoolUpdateThread, StopByZeroPeriodAndNewPeriodOnRestart) {
    EXPECT_EQ(QvConfigPoolUpdate(1000), 0);
    ASSERT_TRUE(WaitForPasses(2));
    EXPECT_EQ(QvConfigPoolUpdate(3000), 0);   // the running thread keeps 1000
    const size_t before = Events().size();
    ASSERT_TRUE(WaitForPasses(before + 2));
    EXPECT_EQ(Events().find('S'), std::string::npos);
    EXPECT_EQ(QvConfigPoolUpdate(0), 0);
    EXPECT_EQ(EnumThreadID.load(), 0u);
    EXPECT_EQ(EnumStopFlag.load(), 0u);
    EXPECT_EQ(bNewEnum.load(), 1u);
    const std::string stopped = Events();

    EXPECT_EQ(QvConfigPoolUpdate(3000), 0);
    ASSERT_TRUE(WaitForPasses(std::count(stopped.begin(), stopped.end(), 'P') + 2));
    EXPECT_EQ(QvConfigPoolUpdate(0), 0);
    EXPECT_NE(Events().find("PSSSSP", stopped.size()), std::string::npos) << Events();
}

// Two clients configuring the update at the same moment start one thread.
TEST_F(PoolUpdateThread, ConcurrentStartsMakeOneThread) {
    std::vector<std::thread> callers;
    std::atomic<bool> go{false};
    for (int i = 0; i < 8; ++i)
        callers.emplace_back([&] {
            while (!go) std::this_thread::yield();
            QvConfigPoolUpdate(1000);
        });
    go = true;
    for (auto& t : callers) t.join();
    ASSERT_TRUE(WaitForPasses(5));
    EXPECT_EQ(QvConfigPoolUpdate(0), 0);
    EXPECT_EQ(rec_.passThreads.size(), 1u);
}

// Unregistration of one of two clients does not wait forever for a slow pass:
// the thread is forgotten, and when it wakes up it ends without running
// another pass or disturbing the thread started after it.
TEST_F(PoolUpdateThread, UnregistrationForgetsASlowThread) {
    ASSERT_EQ(QvRegisterClientEx(nullptr, nullptr, 0, 800), 0);   // a second client
    SetEnumStopWaitForTest(20);
    rec_.blockPasses = true;
    EXPECT_EQ(QvConfigPoolUpdate(1000), 0);
    ASSERT_TRUE(WaitForPasses(1));
    const uint32_t slowThread = *rec_.passThreads.begin();

    EXPECT_EQ(QvUnregisterClient(nullptr), 0);
    EXPECT_EQ(EnumThreadID.load(), 0u);
    EXPECT_EQ(registerClientCnt, 1u);
    EXPECT_TRUE(LibraryStarted.load());

    // A new thread runs beside the forgotten one and stops normally.
    rec_.blockPasses = false;
    EXPECT_EQ(QvConfigPoolUpdate(1000), 0);
    ASSERT_TRUE(WaitForPasses(4));
    EXPECT_EQ(QvConfigPoolUpdate(0), 0);
    EXPECT_EQ(EnumThreadID.load(), 0u);
    {
        std::lock_guard<std::mutex> g(rec_.lock);
        EXPECT_EQ(rec_.passThreads.size(), 2u);
        EXPECT_TRUE(rec_.passThreads.count(slowThread));
    }
}

// The last client leaving while a forgotten pass still runs: nothing the pass
// may touch is removed before it ended.
TEST_F(PoolUpdateThread, LastUnregistrationWaitsForARunningPass) {
    SetEnumStopWaitForTest(20);
    rec_.blockPasses = true;
    EXPECT_EQ(QvConfigPoolUpdate(1000), 0);
    ASSERT_TRUE(WaitForPasses(1));
    ClearStartupTrace();
    StartupTraceEnable(true);

    ErrCode rc = -1;
    std::thread leaving([&] { rc = QvUnregisterClient(nullptr); });
    // Once the stop wait gave up, the pass is let go.
    for (int i = 0; i < 20000 && EnumThreadID.load() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    rec_.blockPasses = false;
    leaving.join();
    EXPECT_EQ(rc, 0);

    const auto trace = StartupTrace();
    const auto ended = std::find(trace.begin(), trace.end(), "PassEnded");
    const auto removed = std::find(trace.begin(), trace.end(), "RemoveCamera");
    ASSERT_NE(ended, trace.end());
    ASSERT_NE(removed, trace.end());
    EXPECT_LT(ended, removed);
    EXPECT_EQ(registerClientCnt, 0u);
    // The forgotten thread itself has ended too: nothing of it runs on into
    // the library's end (its log, its statics).
    const uint32_t slowThread = *rec_.passThreads.begin();
    EXPECT_FALSE(std::filesystem::exists("/proc/self/task/" + std::to_string(slowThread)));
}

// Without a registered library there is no pool to keep: no thread starts
// then, but a client that gave its period before registering gets the
// thread with the library; a zero period withdraws the wish.
TEST_F(PoolUpdateThread, PeriodGivenBeforeRegistrationStartsWithTheLibrary) {
    const std::string repo = std::string(std::getenv("QVCON_TEST_ROOT") ? std::getenv("QVCON_TEST_ROOT") : "/tmp") + "/pool_update_repo";
    QvUnregisterClient(nullptr);
    EXPECT_EQ(QvConfigPoolUpdate(1000), 0);
    EXPECT_EQ(EnumThreadID.load(), 0u);
    EXPECT_EQ(Events(), "");

    ASSERT_GE(QvRegisterClientEx(nullptr, repo.c_str(), 0, 700), 0);
    EXPECT_NE(EnumThreadID.load(), 0u);
    EXPECT_TRUE(WaitForPasses(2));
    EXPECT_EQ(Events().find('S'), std::string::npos);   // the period given before: 1000 ms
    EXPECT_EQ(bNewEnum.load(), 1u);
    QvUnregisterClient(nullptr);
    EXPECT_EQ(EnumThreadID.load(), 0u);

    EXPECT_EQ(QvConfigPoolUpdate(1000), 0);
    EXPECT_EQ(QvConfigPoolUpdate(0), 0);
    ASSERT_GE(QvRegisterClientEx(nullptr, repo.c_str(), 0, 800), 0);
    EXPECT_EQ(EnumThreadID.load(), 0u);
}

}  // namespace
