// Texts that describe the system for support: the registration banner, the
// time line of unregistration, the camera report and the cameras' own logs.
#pragma once

#include <cstdint>

#include "qvcon/types.h"

void LogRegistrationBanner();
// "\nCurrent computer time: %s Computer tick: %u"
void LogTimeLine();

// Camera lines into buffer (size bytes, terminated); -200 for a null buffer.
QVAPI ErrCode QvfCamerasReport(char* buffer, uint32_t size);
// Appends the camera's own log to the file, or to the log when it is its path.
QVAPI ErrCode QvSaveCameraLog(uint32_t CN, const char* path);
