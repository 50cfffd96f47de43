// Tone curves: the record a camera and the cine-file library exchange, and
// its text form.
#pragma once

#include <cstdint>

// A tone curve as the camera and the cine-file library exchange it.
struct ToneCurveRec {
    uint32_t count;       // points
    float points[64];     // x, y pairs
    char name[256];
};
static_assert(sizeof(ToneCurveRec) == 516);

// The tone-curve text: an optional name, then x, y numbers (at most 64 values).
void ParseToneCurve(ToneCurveRec* out, const char* text);
