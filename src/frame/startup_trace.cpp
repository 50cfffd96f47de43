#include "frame/startup_trace.h"

#include <atomic>
#include <map>
#include <mutex>

namespace {

std::atomic<bool> gTraceOn{false};
std::mutex gTraceLock;
std::vector<std::string> gTrace;
std::map<std::string, ErrCode> gInjected;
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
    auto it = gInjected.find(name);
    return it == gInjected.end() ? actual : it->second;
}

void InjectStepCode(const char* name, ErrCode code) {
    std::lock_guard<std::mutex> lock(gTraceLock);
    gInjected[name] = code;
    gAnyInjected.store(true);
}

void ClearInjectedStepCodes() {
    std::lock_guard<std::mutex> lock(gTraceLock);
    gInjected.clear();
    gAnyInjected.store(false);
}
