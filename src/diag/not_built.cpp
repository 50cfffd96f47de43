#include "diag/not_built.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "diag/debug_log.h"

namespace {

// The flags that were set, so that a test reset can clear them again.
std::mutex gLoggedLock;
std::vector<bool*> gLogged;

}  // namespace

void NotBuiltOnce(const char* function, bool* logged) {
    // The flag is per call site; a benign race only logs the line twice.
    if (*logged || !(DebugMask & 1)) return;
    *logged = true;
    {
        std::lock_guard<std::mutex> guard(gLoggedLock);
        gLogged.push_back(logged);
    }
    Debprintf("\n[QvCon] %s: not built yet", function);
}

void ForgetNotBuiltLinesForTest() {
    std::lock_guard<std::mutex> guard(gLoggedLock);
    for (bool* logged : gLogged) *logged = false;
    gLogged.clear();
}
