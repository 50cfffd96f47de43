// Video output: playback frequency of the camera's video system.
#pragma once

#include <cstdint>

#include "qvcon/types.h"

// Video frame frequency of the camera's video system, in mHz.
QVAPI uint32_t QvfVideoFrequency(uint32_t CN);
