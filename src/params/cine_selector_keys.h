// Cine selectors: which of them exist on a camera, per cine and live.
#pragma once

#include <cstdint>

// 1 when the live form of a cine selector exists on the camera (also the
// answer of the capability selectors 9008-9017).
uint32_t LiveSelSupported(uint32_t cn, uint32_t sel);
