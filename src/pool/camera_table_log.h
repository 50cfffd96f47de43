// The table of the cameras in the log, as the pool writes it after a build
// and after each camera a pool update adds.
#pragma once

#include <cstdint>

// Logs the table of the cameras from firstCn on.
void DebPrCameraList(uint32_t firstCn);
