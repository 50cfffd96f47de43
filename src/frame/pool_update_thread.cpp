#include "frame/pool_update_thread.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "diag/debug_log.h"
#include "core/library_state.h"
#include "pool/camera_pool.h"
#include "transport/streamer_bridge.h"
#include "platform/clock.h"
#include "platform/thread.h"

namespace {

// EnumThreadID while a start is under way: never a real thread id.
constexpr uint32_t kStarting = 0xFFFFFFFFu;
constexpr uint32_t kForever = 0xFFFFFFFFu;

// Each started thread has a generation; a stop that timed out moves it on, so
// a forgotten thread knows it is no longer the pool-update thread and ends
// without touching the handshake of its successor.
std::atomic<uint32_t> gGeneration{0};
// Passes may run only while the library is started; shut-down waits for a
// running pass before it frees what the pass touches.
std::atomic<bool> gPassesAllowed{false};
std::atomic<uint32_t> gPassesRunning{0};
// A period given while no library ran, for the next start.
std::atomic<bool> gStartRequested{false};

// The generation of the pool-update thread this is (0: another thread).
thread_local uint32_t tGeneration = 0;

// One started thread, kept until it is waited for: a thread that outlived a
// stop must not still be running (and logging) when the library's statics go.
struct EnumThread {
    plat::ThreadHandle handle = 0;
    uint32_t generation = 0;
    std::atomic<bool> done{false};
};
std::mutex gThreadsLock;
std::vector<std::unique_ptr<EnumThread>> gThreads;

void DefaultPass() {
    QvUpdateCameraPool();
    if (StreamerLoaded()) QvStreamerUpdateCameraPool();
}

std::atomic<EnumSleepFn> gSleep{nullptr};
std::atomic<EnumPassFn> gPass{nullptr};
std::atomic<uint32_t> gStopWaitMs{kEnumStopWaitMs};

void EnumSleep(uint32_t ms) {
    if (EnumSleepFn f = gSleep.load()) return f(ms);
    plat::Sleep(ms);
}

bool RunPass() {
    gPassesRunning.fetch_add(1);
    const bool allowed = gPassesAllowed.load();
    if (allowed) {
        if (EnumPassFn f = gPass.load())
            f();
        else
            DefaultPass();
    }
    gPassesRunning.fetch_sub(1);
    return allowed;
}

bool StopAsked(uint32_t generation) {
    return EnumStopFlag.load() != 0 || gGeneration.load() != generation;
}

// The pool's question before each camera of a pass: a pass ends early when
// the library stops, or when the thread that runs it was asked to stop or
// was forgotten.
bool PassShouldStop() {
    if (!gPassesAllowed.load()) return true;
    return tGeneration != 0 && StopAsked(tGeneration);
}
const bool kPassStopTestSet = (SetPoolPassStopTest(PassShouldStop), true);

uint32_t ElapsedMs(int64_t since) {
    const int64_t perMs = plat::QueryPerformanceFrequency() / 1000;
    return static_cast<uint32_t>((plat::QueryPerformanceCounter() - since) / (perMs > 0 ? perMs : 1));
}

// Waits for the threads that have ended and forgets them; with `all`, first
// gives every one boundMs in all to end, and lets go of those still running.
bool JoinThreads(bool all, uint32_t boundMs) {
    std::vector<std::unique_ptr<EnumThread>> ended, running;
    {
        std::lock_guard<std::mutex> lock(gThreadsLock);
        ended.swap(gThreads);
    }
    const int64_t start = plat::QueryPerformanceCounter();
    for (auto& t : ended) {
        while (all && !t->done.load() && ElapsedMs(start) < boundMs) plat::Sleep(1);
        if (!t->done.load()) {
            running.push_back(std::move(t));
            continue;
        }
        plat::JoinThread(t->handle);
        t.reset();
    }
    const bool allEnded = running.empty();
    if (all) {
        for (auto& t : running) {
            if (DebOn(0)) Debprintf("\nA pool-update thread did not end in %u ms; it is let go", boundMs);
            plat::DetachThread(t->handle);
            // It still marks its end in its block: the block stays.
            (void)t.release();
        }
        running.clear();
    }
    std::lock_guard<std::mutex> lock(gThreadsLock);
    for (auto& t : running) gThreads.push_back(std::move(t));
    return allEnded;
}

}  // namespace

uint32_t EnumerateThread(void* arg) {
    auto* thread = static_cast<EnumThread*>(arg);
    const uint32_t generation = thread->generation;
    tGeneration = generation;
    const uint32_t self = plat::GetCurrentThreadId();
    // The starter stores the id too; whichever comes first makes it visible.
    uint32_t expected = kStarting;
    EnumThreadID.compare_exchange_strong(expected, self);

    const uint32_t period = EnumPeriod.load();
    const uint32_t steps = period > 1000 ? (period - 1000) / kEnumSleepStepMs : 0;
    if (DebOn(0)) Debprintf("\nEnumerate thread started, period: %d ms", period);

    bool stopped = false;
    while (RunPass()) {
        for (uint32_t i = 0; i < steps && !stopped; ++i) {
            if (StopAsked(generation))
                stopped = true;
            else
                EnumSleep(kEnumSleepStepMs);
        }
        if (stopped || StopAsked(generation)) {
            stopped = true;
            break;
        }
    }

    if (gGeneration.load() == generation) {
        if (!stopped) {
            // Ended on its own (the library stopped): nobody waits for a
            // handshake, so make room for a later start.
            uint32_t mine = self;
            if (!EnumThreadID.compare_exchange_strong(mine, 0)) {
                mine = kStarting;
                EnumThreadID.compare_exchange_strong(mine, 0);
            }
        }
        EnumStopFlag.store(0);
    }
    if (DebOn(0)) Debprintf("\nEnumerate thread terminated");
    tGeneration = 0;
    // The last thing the thread does: from here on it touches nothing of the
    // library, and whoever waits for it may go on.
    thread->done.store(true);
    return 0;
}

void StartEnumThread() {
    uint32_t expected = 0;
    if (!EnumThreadID.compare_exchange_strong(expected, kStarting)) return;   // one runs or starts
    // Threads that ended since the last start are waited for now, so the
    // list never grows with starts and stops.
    JoinThreads(false, 0);
    auto thread = std::make_unique<EnumThread>();
    thread->generation = gGeneration.fetch_add(1) + 1;
    EnumStopFlag.store(0);
    uint32_t id = 0;
    plat::ThreadHandle handle = 0;
    if (!plat::StartJoinableThread(EnumerateThread, thread.get(), &id, &handle)) {
        expected = kStarting;
        EnumThreadID.compare_exchange_strong(expected, 0);
        return;
    }
    {
        // Listed with its handle once it runs; until then nobody else can
        // reach it, so it outlives the thread either way.
        std::lock_guard<std::mutex> lock(gThreadsLock);
        thread->handle = handle;
        gThreads.push_back(std::move(thread));
    }
    expected = kStarting;
    EnumThreadID.compare_exchange_strong(expected, id);
}

bool StopEnumThread(uint32_t boundMs) {
    if (EnumThreadID.load() == 0) return true;
    EnumStopFlag.store(1);
    const int64_t start = plat::QueryPerformanceCounter();
    bool answered = true;
    // Poll with a short sleep: the thread answers at its next stop test. A
    // thread that failed to start, or ended, clears its id and answers too.
    while (EnumStopFlag.load() != 0 && EnumThreadID.load() != 0) {
        if (boundMs != kForever && ElapsedMs(start) >= boundMs) {
            answered = false;
            gGeneration.fetch_add(1);   // forget it
            EnumStopFlag.store(0);
            break;
        }
        plat::Sleep(1);
    }
    EnumThreadID.store(0);
    // A thread that answered is on its way out: it is waited for at the next
    // start or at the last shut-down, a forgotten one too.
    return answered;
}

uint32_t EnumStopWaitMs() { return gStopWaitMs.load(); }

bool DrainEnumPasses(uint32_t boundMs) {
    gPassesAllowed.store(false);
    const int64_t start = plat::QueryPerformanceCounter();
    while (gPassesRunning.load() != 0) {
        if (ElapsedMs(start) >= boundMs) return false;
        plat::Sleep(1);
    }
    return true;
}

void AllowEnumPasses() { gPassesAllowed.store(true); }

bool JoinEnumThreads(uint32_t boundMs) {
    // Every remembered thread is forgotten, so each ends at its next test.
    gGeneration.fetch_add(1);
    return JoinThreads(true, boundMs);
}

void RequestEnumThreadAtStart(bool wanted) { gStartRequested.store(wanted); }

void StartRequestedEnumThread() {
    if (!gStartRequested.exchange(false)) return;
    if (EnableDllMessages & (kMsgNoIpEnum | kMsgSimulatedOnly)) return;
    bNewEnum.store(1);
    StartEnumThread();
}

void SetEnumHooksForTest(EnumSleepFn sleep, EnumPassFn pass) {
    gSleep.store(sleep);
    gPass.store(pass);
}

void SetEnumStopWaitForTest(uint32_t ms) { gStopWaitMs.store(ms ? ms : kEnumStopWaitMs); }
