// A colour matrix as the camera and the cine-file library exchange it.
#pragma once

#include <cstdint>

struct ColorMatrixRec {
    float m[9];       // row by row
    char name[256];
};
static_assert(sizeof(ColorMatrixRec) == 292);
