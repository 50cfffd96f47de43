// Bits per pixel of a cine in camera memory.
#pragma once

#include <cstdint>

// At most the deepest of the camera's memory depths; 8 when it names none.
// A RAM cine's answer is kept in the record until ForgetCineMemBpp.
uint32_t GetCineMemBpp(uint32_t cn, int32_t cine);
// Where a cine's memory depth can change (a recording starts, a cine's
// parameters are written or read): the next GetCineMemBpp asks the camera.
void ForgetCineMemBpp(uint32_t cn);
