/*
 * Answers a fixed difference while a test has set one, else asks the library's time services anew.
 */
#include "settings/host_time_zone.h"

#include <atomic>

#include "QvInt.h"

namespace {

std::atomic<bool> gFixed{false};
std::atomic<int32_t> gFixedDiff{0};

}  // namespace

int32_t HostTimeZoneDiff() {
    if (gFixed.load()) return gFixedDiff.load();
    return QvfGetTimeZoneDiffUT(QvfTimeUINT32(nullptr));
}

void SetHostTimeZoneDiffForTest(std::optional<int32_t> diff) {
    // Stored before the flag, so a reader that sees the flag newly set finds this value.
    gFixedDiff.store(diff.value_or(0));
    gFixed.store(diff.has_value());
}
