// Flaw lists and the repair of the listed pixels from their neighbours: the
// repair codes (which neighbours rebuild a pixel), their choice from the
// neighbourhood and the colour filter, the repair kernels and the debug
// overlay that paints the flaws.
#pragma once

#include <cstdint>

#include "qvcon/imaging.h"

// Gives every entry of list (count flaw words) the repair code its
// neighbourhood and the colour filter allow. Entries outside the image keep
// code 0, which repairs nothing.
void AssignRepairCodes(const IH* h, uint32_t cfa, uint32_t count, uint32_t* list);

namespace qv {

// Modes of the multi-neighbour kernels (the debug keys choose them).
enum RepairMode : int { kRepairMean = 0, kRepairPairs = 1, kRepairTrimmed = 2, kRepairRank = 3 };

// The kernels over the arguments in the code table's order.
uint32_t Kernel4(int mode, uint32_t q1, uint32_t q2, uint32_t q3, uint32_t q4);
uint32_t Kernel6(int mode, const uint32_t q[6]);
uint32_t Kernel8(int mode, const uint32_t q[8]);

// The code AssignRepairCodes gives the pixel at index a when the pixels of
// bad (w x h bytes, non-zero = listed) are the flaws; 0 outside the image.
uint8_t ChooseRepairCode(uint32_t cfa, uint32_t w, uint32_t h, const uint8_t* bad, uint32_t a);

// QvfRepairPix with a repair mode of the caller's choice.
void RepairPixels(const IH* h, uint32_t cfa, uint32_t count, const uint32_t* list, void* pixels, int mode);

}  // namespace qv
