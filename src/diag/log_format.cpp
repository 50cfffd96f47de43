// The line formatter: leading line breaks, the time and thread-index prefix,
// the text, and the caller attribution, all in one stack buffer.
#include <cstdio>
#include <cstring>
#include <mutex>

#include "diag/log_format.h"

#include "diag/debug_log.h"
#include "platform/clock.h"
#include "platform/format.h"

// ---- Thread table ----
// Lookups run on every line without a lock; additions are serialised so that
// two new threads never take the same slot.
namespace {

std::atomic<uint32_t> gThreadIds[kMaxLogThreads];
std::atomic<uint32_t> gThreadCount{0};
std::atomic<uint32_t> gThreadTableEpoch{0};
std::mutex gThreadAddLock;

// The last index found by this thread, valid while the table was not emptied.
thread_local uint32_t tCachedEpoch = UINT32_MAX;
thread_local uint32_t tCachedIndex = 0;

bool FindThread(uint32_t id, uint32_t* index) {
    uint32_t n = gThreadCount.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < n; ++i)
        if (gThreadIds[i].load(std::memory_order_relaxed) == id) {
            *index = i;
            return true;
        }
    return false;
}

}  // namespace

uint32_t LogThreadIds(uint32_t* ids, uint32_t max) {
    uint32_t n = gThreadCount.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < n && i < max && ids; ++i) ids[i] = gThreadIds[i].load(std::memory_order_relaxed);
    return n;
}

void ClearLogThreads() {
    std::lock_guard<std::mutex> guard(gThreadAddLock);
    gThreadCount.store(0, std::memory_order_release);
    gThreadTableEpoch.fetch_add(1, std::memory_order_acq_rel);
}

uint32_t LogThreadIndex() {
    uint32_t epoch = gThreadTableEpoch.load(std::memory_order_acquire);
    if (tCachedEpoch == epoch) return tCachedIndex;
    uint32_t id = plat::GetCurrentThreadId();
    uint32_t index = 0;
    if (FindThread(id, &index)) {
        tCachedEpoch = epoch;
        tCachedIndex = index;
        return index;
    }
    uint32_t count;
    {
        std::lock_guard<std::mutex> guard(gThreadAddLock);
        count = gThreadCount.load(std::memory_order_relaxed);
        if (count >= kMaxLogThreads) {   // not recorded: shown as 1000
            tCachedEpoch = gThreadTableEpoch.load(std::memory_order_acquire);
            tCachedIndex = kMaxLogThreads;
            return kMaxLogThreads;
        }
        gThreadIds[count].store(id, std::memory_order_relaxed);
        gThreadCount.store(count + 1, std::memory_order_release);
        index = count;
        epoch = gThreadTableEpoch.load(std::memory_order_acquire);
    }
    tCachedEpoch = epoch;
    tCachedIndex = index;
    // The announcement with its own prefix and the ids in table order, built
    // here as one text so that it stays one line and needs no second line
    // buffer on the caller's stack.
    uint32_t n = index + 1;
    char text[kMaxLogThreads * 12 + 128];
    size_t used = 0;
    text[used++] = '\n';
    used += FormatTimePrefix(text + used, sizeof text - used, QvfMicrosec());
    int w = snprintf(text + used, sizeof text - used, "%03d New thread called  QvSDK functions; ThreadsCount = %d : ",
                     static_cast<int>(index), static_cast<int>(n));
    if (w > 0) used += static_cast<size_t>(w);
    for (uint32_t i = 0; i < n && used + 13 < sizeof text; ++i) {
        w = snprintf(text + used, sizeof text - used, " %d", static_cast<int>(gThreadIds[i].load(std::memory_order_relaxed)));
        if (w > 0) used += static_cast<size_t>(w);
    }
    Debputs(text);
    return index;
}

// ---- The line ----

size_t FormatTimePrefix(char* out, size_t size, int64_t t) {
    auto u = static_cast<uint64_t>(t < 0 ? 0 : t);
    int n;
    if (u < 1000)
        n = snprintf(out, size, "%u:", static_cast<unsigned>(u));
    else if (u < 1000000)
        n = snprintf(out, size, "%u,%03u:", static_cast<unsigned>(u / 1000), static_cast<unsigned>(u % 1000));
    else
        n = snprintf(out, size, "%u,%03u,%03u:", static_cast<unsigned>(u / 1000000),
                     static_cast<unsigned>((u % 1000000) / 1000), static_cast<unsigned>(u % 1000));
    if (n < 0) return 0;
    return static_cast<size_t>(n) < size ? static_cast<size_t>(n) : size - 1;
}

size_t FormatLogLine(char* out, const char* format, va_list args, void* caller, void* callersCaller) {
    const size_t cap = kLogLineSize;
    out[0] = 0;
    if (!format) return 0;
    uint32_t mask = DebugMaskNow();
    size_t len = 0;
    const char* rest = format;
    if (mask & 0x80000000u) {
        while ((*rest == '\n' || *rest == '\r') && len < cap - 64) out[len++] = *rest++;
        if (len > 0) {
            // The thread first: a new thread's announcement precedes this line.
            uint32_t index = LogThreadIndex();
            len += FormatTimePrefix(out + len, cap - len, QvfMicrosec());
            int n = snprintf(out + len, cap - len, "%03d ", static_cast<int>(index));
            if (n > 0) len += static_cast<size_t>(n);
        }
    }
    out[len] = 0;
    va_list copy;
    va_copy(copy, args);
    plat::FormatV(out + len, cap - len, rest, copy);
    va_end(copy);
    len += strnlen(out + len, cap - len - 1);
    out[len] = 0;
    if (mask & 0x40000000u) len = AppendCallerAttribution(out, len, cap, ModuleRanges(), caller, callersCaller);
    return len;
}

void VDebprintfFrom(const char* format, va_list args, void* caller) {
    char line[kLogLineSize];
    void* callersCaller = nullptr;
    if (DebOn(30)) callersCaller = CallerOfCaller(caller);
    FormatLogLine(line, format, args, caller, callersCaller);
    Debputs(line);
}

__attribute__((noinline)) void VDebprintf(const char* format, va_list args) {
    VDebprintfFrom(format, args, __builtin_return_address(0));
}

QVAPI __attribute__((noinline)) void Debprintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    VDebprintfFrom(format, args, __builtin_return_address(0));
    va_end(args);
}
