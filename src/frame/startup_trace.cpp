/*
 * Keeps the trace of steps and a table of codes injected in place of real ones, both shared
 * between threads under one mutex. A step's result is recorded by name first, then a matching
 * entry replaces its code. Two atomic flags let calls skip the mutex while nothing is recorded or
 * injected.
 */
#include "frame/startup_trace.h"

#include <atomic>
#include <mutex>
#include <ostream>

namespace {

std::atomic<bool> gTraceOn{false};
std::mutex gTraceLock;
std::vector<StepName> gTrace;
// A few named codes; a fixed table keeps library-specific templates out of
// the exported symbols. A step's text lives as long as the program, so the
// table keeps the pointer only.
struct Injected {
    const char* name;
    ErrCode code;
};
constexpr size_t kMaxInjected = 32;
Injected gInjected[kMaxInjected];
size_t gInjectedCount = 0;
std::atomic<bool> gAnyInjected{false};

}  // namespace

std::ostream& operator<<(std::ostream& out, StepName name) { return out << name.Text(); }

void StartupTraceEnable(bool on) { gTraceOn.store(on); }
bool StartupTraceOn() { return gTraceOn.load(std::memory_order_relaxed); }

void TraceStep(StepName name) {
    if (!StartupTraceOn()) return;
    std::lock_guard<std::mutex> lock(gTraceLock);
    gTrace.push_back(name);
}

std::vector<StepName> StartupTrace() {
    std::lock_guard<std::mutex> lock(gTraceLock);
    return gTrace;
}

void ClearStartupTrace() {
    std::lock_guard<std::mutex> lock(gTraceLock);
    gTrace.clear();
}

ErrCode StepResult(StepName name, ErrCode actual) {
    // TraceStep takes and releases the lock itself; calling it with the lock held would deadlock,
    // as the mutex is not recursive.
    TraceStep(name);
    if (!gAnyInjected.load(std::memory_order_relaxed)) return actual;
    std::lock_guard<std::mutex> lock(gTraceLock);
    for (size_t i = 0; i < gInjectedCount; ++i)
        if (name == gInjected[i].name) return gInjected[i].code;
    return actual;
}

void InjectStepCode(StepName name, ErrCode code) {
    std::lock_guard<std::mutex> lock(gTraceLock);
    size_t i = 0;
    while (i < gInjectedCount && name != gInjected[i].name) ++i;
    // i gets this far only when 32 other names are stored: a further name is dropped, while a
    // known one still gets its new code.
    if (i == kMaxInjected) return;
    gInjected[i] = {name.Text(), code};
    if (i == gInjectedCount) ++gInjectedCount;
    gAnyInjected.store(true);
}

void ClearInjectedStepCodes() {
    std::lock_guard<std::mutex> lock(gTraceLock);
    gInjectedCount = 0;
    gAnyInjected.store(false);
}
