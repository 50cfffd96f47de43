#include "frame/pool_update_thread.h"

#include <atomic>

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

uint32_t ElapsedMs(int64_t since) {
    const int64_t perMs = plat::QueryPerformanceFrequency() / 1000;
    return static_cast<uint32_t>((plat::QueryPerformanceCounter() - since) / (perMs > 0 ? perMs : 1));
}

}  // namespace

uint32_t EnumerateThread(void* arg) {
    const auto generation = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(arg));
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
    return 0;
}

void StartEnumThread() {
    uint32_t expected = 0;
    if (!EnumThreadID.compare_exchange_strong(expected, kStarting)) return;   // one runs or starts
    const uint32_t generation = gGeneration.fetch_add(1) + 1;
    EnumStopFlag.store(0);
    uint32_t id = 0;
    if (!plat::StartThread(EnumerateThread, reinterpret_cast<void*>(static_cast<uintptr_t>(generation)), &id)) {
        expected = kStarting;
        EnumThreadID.compare_exchange_strong(expected, 0);
        return;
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

void SetEnumHooksForTest(EnumSleepFn sleep, EnumPassFn pass) {
    gSleep.store(sleep);
    gPass.store(pass);
}

void SetEnumStopWaitForTest(uint32_t ms) { gStopWaitMs.store(ms ? ms : kEnumStopWaitMs); }
