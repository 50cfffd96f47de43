// Signal acquisition: arming for a camera's coming recording and the
// range-data display preference. This stand-in has no signal hardware; it
// keeps what it was asked so the request is visible.
#include <atomic>

#include "QvSigV.h"

namespace {

std::atomic<int32_t> RangeDisplayPreference{0};
std::atomic<uint32_t> ArmCount{0};
std::atomic<uint32_t> LastArmedCamera{0xFFFFFFFFu};

}  // namespace

extern "C" {

QvSibStatus QvStartQvSigV(void) { return 0; }
QvSibStatus QvStopQvSigV(void) { return 0; }

QvSibStatus QvRecordSignals(uint32_t cn, const struct Setup* setup) {
    if (!setup) return -200;
    LastArmedCamera.store(cn);
    ArmCount.fetch_add(1);
    return 0;
}

QvSibStatus QvfSignalSetRangeDataDisplayPreferences(int32_t value) {
    RangeDisplayPreference.store(value);
    return 0;
}

int32_t QvfSignalGetRangeDataDisplayPreferences(void) { return RangeDisplayPreference.load(); }

}  // extern "C"
