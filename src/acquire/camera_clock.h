// A camera's real-time clock and its time zone.
#pragma once

#include <cstdint>

#include "qvcon/types.h"

// Sets the camera clock (seconds since 1970).
QVAPI ErrCode QvSetCameraTime(uint32_t CN, uint32_t seconds);
// Keeps the zone of a camera whose clock runs in UTC in step with the host.
ErrCode SetIPCameraTimeZone(uint32_t cn);
