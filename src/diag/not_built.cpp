#include "diag/not_built.h"

#include <atomic>

#include "diag/debug_log.h"

void NotBuiltOnce(const char* function, bool* logged) {
    // The flag is per call site; a benign race only logs the line twice.
    if (*logged || !(DebugMask & 1)) return;
    *logged = true;
    Debprintf("\n[QvCon] %s: not built yet", function);
}
