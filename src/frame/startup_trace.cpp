#include "frame/startup_trace.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

std::atomic<bool> gTraceOn{false};
std::mutex gTraceLock;
std::vector<std::string> gTrace;
// A few named codes; a fixed table keeps library-specific templates out of
// the exported symbols.
struct Injected {
    char name[64];
    ErrCode code;
};
constexpr size_t kMaxInjected = 32;
Injected gInjected[kMaxInjected];
size_t gInjectedCount = 0;
std::atomic<bool> gAnyInjected{false};

}  // namespace

void StartupTraceEnable(bool on) { gTraceOn.store(on); }
bool StartupTraceOn() { return gTraceOn.load(std::memory_order_relaxed); }

void TraceStep(const char* name) {
    if (!StartupTraceOn()) return;
    std::lock_guard<std::mutex> lock(gTraceLock);
    gTrace.emplace_back(name);
}

std::vector<std::string> StartupTrace() {
    std::lock_guard<std::mutex> lock(gTraceLock);
    return gTrace;
}

void ClearStartupTrace() {
    std::lock_guard<std::mutex> lock(gTraceLock);
    gTrace.clear();
}

ErrCode StepResult(const char* name, ErrCode actual) {
    TraceStep(name);
    if (!gAnyInjected.load(std::memory_order_relaxed)) return actual;
    std::lock_guard<std::mutex> lock(gTraceLock);
    for (size_t i = 0; i < gInjectedCount; ++i)
        if (std::strcmp(gInjected[i].name, name) == 0) return gInjected[i].code;
    return actual;
}

void InjectStepCode(const char* name, ErrCode code) {
    std::lock_guard<std::mutex> lock(gTraceLock);
    size_t i = 0;
    while (i < gInjectedCount && std::strcmp(gInjected[i].name, name) != 0) ++i;
    if (i == kMaxInjected || std::strlen(name) >= sizeof gInjected[i].name) return;
    std::strcpy(gInjected[i].name, name);
    gInjected[i].code = code;
    if (i == gInjectedCount) ++gInjectedCount;
    gAnyInjected.store(true);
}

void ClearInjectedStepCodes() {
    std::lock_guard<std::mutex> lock(gTraceLock);
    gInjectedCount = 0;
    gAnyInjected.store(false);
}
