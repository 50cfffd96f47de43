// Offset and gain calibration maps of a camera.
#pragma once

#include <cstdint>

// The gain value that means 1.0 in a camera's gain maps.
uint32_t GetUnityGain(uint32_t cn);
