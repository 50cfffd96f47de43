// Bits per pixel of a cine in camera memory.
#pragma once

#include <cstdint>

// At most the deepest of the camera's memory depths; 8 when it names none.
uint32_t GetCineMemBpp(uint32_t cn, int32_t cine);
