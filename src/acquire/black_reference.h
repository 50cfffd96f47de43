// Black reference: the dark level of every pixel becomes the camera's
// offset map. The camera makes it itself (streamer cameras, Ethernet models
// that calibrate themselves in a current-session reference, the two-step
// family), or the library averages 16 live images with the shutter closed.
// The exported calls are declared in qvcon/calibration.h.
#pragma once

#include <cstdint>
#include <vector>

#include "qvcon/calibration.h"

// The rounded mean of 16 images from their per-pixel sum.
constexpr uint32_t MeanOf16(uint32_t sum) { return (sum + 8) / 16; }

// The statistics of an offset histogram into a caller's record: the low
// limit 1 counts the pixels at 0, the high limit is mean + 6 deviations (at
// most the highest level) and the count above it runs from its integer part
// + 1 to the top of the histogram.
void OffsetStats(const std::vector<uint32_t>& histogram, CalibStats* stats);

// Camera versions of the family that calibrates in two steps ("calib 1",
// "calib 2").
bool CalibratesInTwoSteps(uint32_t camVer);
