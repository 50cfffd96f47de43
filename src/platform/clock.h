// Tick and performance counters (monotonic), sleeping, thread ids.
#pragma once

#include <cstdint>

namespace plat {

uint32_t GetTickCount();               // ms, wraps like the original
uint64_t GetTickCount64();
int64_t QueryPerformanceCounter();     // ns since an arbitrary origin
int64_t QueryPerformanceFrequency();   // 1,000,000,000
void Sleep(uint32_t ms);
uint32_t GetCurrentThreadId();         // gettid()

}  // namespace plat

// The load time base, taken at process attach: the log's times and the
// exported microsecond clocks count from it.
extern uint32_t LoadTick;
extern int64_t LoadCounter;
extern int64_t CounterFrequency;

// Milliseconds since the library was loaded.
uint32_t MsSinceLoad();
