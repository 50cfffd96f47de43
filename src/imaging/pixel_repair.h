// Flaw lists and the repair of the listed pixels from their neighbours.
#pragma once

#include <cstdint>

#include "qvcon/imaging.h"

// Gives every entry of list (count pixel indices) the repair code its
// neighbourhood and the colour filter allow.
void AssignRepairCodes(IH* h, uint32_t cfa, uint32_t count, uint32_t* list);
// Rebuilds the listed pixels in place from the neighbours their codes name.
QVAPI ErrCode QvfRepairPix(IH* h, uint32_t cfa, uint32_t count, uint32_t* list, void* pixels);
