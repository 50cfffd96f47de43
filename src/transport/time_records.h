// Time values and the per-image time records of cameras.
#pragma once

#include <cstdint>

// The camera's clock runs in local time rather than UTC.
bool CameraKeepsLocalTime(uint32_t cn);
