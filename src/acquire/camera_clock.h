// A camera's real-time clock and its time zone, and the time stamps of cine
// 1 (QvGetCameraTime, QvSetCameraTime, QvGetCineTime, QvGetTriggerTime are
// declared in qvcon/acquire.h).
#pragma once

#include <cstdint>

#include "qvcon/acquire.h"
#include "qvcon/types.h"

// Keeps the zone of a camera whose clock runs in UTC in step with the host.
ErrCode SetIPCameraTimeZone(uint32_t cn);

// Times of count images made from the cine's trigger time: image k at
// trigger + (firstOffset + k) / rate seconds, both flag bits set. A rate of
// 0 or below gives every image the trigger time.
void LocalImageTimes(Time64 trigger, int64_t firstOffset, uint32_t count, double rate, Time64* out);
// An exposure in ns as units of 2^-32 s, saturating at 0xFFFFFFFF.
uint32_t ExposureUnits(uint32_t ns);
// Adds d = the host's zone at the first entry's seconds to the first count
// entries (times kept in local time become UTC).
void LocalToUtc(Time64* times, uint32_t count);
