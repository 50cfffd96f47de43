// The exported log entry points the sibling modules share: dp0 ... dp31 (one
// per mask bit), dp (the text alone), the time since load and DebBP.
#include "diag/debug_log.h"
#include "platform/clock.h"
#include "platform/format.h"
#include "diag/log_format.h"

#define QV_DEFINE_DP(n)                                                   \
    QVAPI __attribute__((noinline)) void dp##n(const char* format, ...) { \
        if (!DebOn(n)) return;                                            \
        va_list args;                                                     \
        va_start(args, format);                                           \
        VDebprintfFrom(format, args, __builtin_return_address(0));        \
        va_end(args);                                                     \
    }

QV_DEFINE_DP(0) QV_DEFINE_DP(1) QV_DEFINE_DP(2) QV_DEFINE_DP(3) QV_DEFINE_DP(4) QV_DEFINE_DP(5)
QV_DEFINE_DP(6) QV_DEFINE_DP(7) QV_DEFINE_DP(8) QV_DEFINE_DP(9) QV_DEFINE_DP(10) QV_DEFINE_DP(11)
QV_DEFINE_DP(12) QV_DEFINE_DP(13) QV_DEFINE_DP(14) QV_DEFINE_DP(15) QV_DEFINE_DP(16) QV_DEFINE_DP(17)
QV_DEFINE_DP(18) QV_DEFINE_DP(19) QV_DEFINE_DP(20) QV_DEFINE_DP(21) QV_DEFINE_DP(22) QV_DEFINE_DP(23)
QV_DEFINE_DP(24) QV_DEFINE_DP(25) QV_DEFINE_DP(26) QV_DEFINE_DP(27) QV_DEFINE_DP(28) QV_DEFINE_DP(29)
QV_DEFINE_DP(30) QV_DEFINE_DP(31)

#undef QV_DEFINE_DP

QVAPI void dp(const char* format, ...) {
    if (!format) return;
    char text[kDpLineSize];
    va_list args;
    va_start(args, format);
    plat::FormatV(text, sizeof text, format, args);
    va_end(args);
    text[sizeof text - 1] = 0;
    Debputs(text);
}

namespace {

// Ticks since load scaled to `unit` per second without overflowing: the
// counter counts nanoseconds, and ticks * 1,000,000 would pass 2^63 after
// two and a half hours.
int64_t SinceLoad(int64_t unit) {
    int64_t freq = CounterFrequency > 0 ? CounterFrequency : plat::QueryPerformanceFrequency();
    if (freq <= 0) return 0;
    int64_t ticks = plat::QueryPerformanceCounter() - LoadCounter;
    return (ticks / freq) * unit + (ticks % freq) * unit / freq;
}

}  // namespace

QVAPI int64_t QvfMicrosec(void) { return SinceLoad(1000000); }
QVAPI int64_t QvfMicrosec64(void) { return SinceLoad(1000000); }
QVAPI int64_t QvfMilisec(void) { return SinceLoad(1000); }

QVAPI void DebBP(void) {}
