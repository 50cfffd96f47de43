// The state of one cine as the camera reports it: the element of the arrays
// that QvGetCineStatus fills (the interface names the type only).
#pragma once

#include <cstdint>

struct CineStatus {
    uint32_t Stored;      // holds a recording
    uint32_t Active;      // being recorded into
    uint32_t Triggered;
};
static_assert(sizeof(CineStatus) == 12);
