// Monotonic tick and performance counters, sleeping and thread ids.
#include "platform/clock.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>

namespace plat {
namespace {

int64_t MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The thread id is cached per thread; a fork gives the child's only thread a
// new id, so the cache is tied to a fork generation.
std::atomic<uint32_t> gForkGeneration{1};
thread_local uint32_t tCachedId = 0;
thread_local uint32_t tCachedGeneration = 0;

void AfterForkInChild() { gForkGeneration.fetch_add(1, std::memory_order_relaxed); }

[[maybe_unused]] const int kForkHook = pthread_atfork(nullptr, nullptr, AfterForkInChild);

}  // namespace

uint64_t GetTickCount64() { return static_cast<uint64_t>(MonotonicNs() / 1000000); }
uint32_t GetTickCount() { return static_cast<uint32_t>(GetTickCount64()); }

int64_t QueryPerformanceCounter() { return MonotonicNs(); }
int64_t QueryPerformanceFrequency() { return 1000000000; }

void Sleep(uint32_t ms) {
    timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

uint32_t GetCurrentThreadId() {
    const uint32_t generation = gForkGeneration.load(std::memory_order_relaxed);
    if (tCachedGeneration != generation) {
        tCachedId = static_cast<uint32_t>(syscall(SYS_gettid));
        tCachedGeneration = generation;
    }
    return tCachedId;
}

}  // namespace plat

uint32_t LoadTick;
int64_t LoadCounter;
int64_t CounterFrequency = 1;

uint32_t MsSinceLoad() {
    const int64_t elapsed = plat::QueryPerformanceCounter() - LoadCounter;
    const int64_t frequency = CounterFrequency > 0 ? CounterFrequency : 1;
    return static_cast<uint32_t>(elapsed / (frequency / 1000 > 0 ? frequency / 1000 : 1));
}
