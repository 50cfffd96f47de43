// The state of every cine of a camera (stored, active, triggered) and the
// "DEF" word of a cine's state.
#pragma once

#include <cstdint>

#include "qvcon/types.h"

struct CineStatus {
    uint32_t Stored;
    uint32_t Active;
    uint32_t Triggered;
};
static_assert(sizeof(CineStatus) == 12);

// Fills an array of as many entries as the caller sees cines
// (CineCountForCaller).
QVAPI ErrCode QvGetCineStatus(uint32_t CN, CineStatus* states);
// Adds (set != 0) or removes the word DEF in the cine's state.
QVAPI ErrCode QvSetDEFAttr(uint32_t CN, int32_t cine, int32_t set);
