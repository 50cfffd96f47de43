// The window flaw list of a camera, found in its calibration maps.
#pragma once

#include <cstdint>

#include "qvcon/imaging.h"

namespace qv {

// Every list holds at most this many flaw words.
constexpr uint32_t kMaxFlaws = UnpackMaxFlaws;
// A flaw word holds a 24-bit pixel index under its repair code.
constexpr uint32_t kFlawIndexBits = 24;
constexpr uint32_t kFlawIndexMask = (1u << kFlawIndexBits) - 1;
constexpr uint32_t FlawIndex(uint32_t word) { return word & kFlawIndexMask; }
constexpr uint32_t FlawCode(uint32_t word) { return word >> kFlawIndexBits; }

// After the window maps are cut (before the pedestal and the gain scaling):
// lists the pixels whose window gain or offset is out of bounds, in
// ascending index order, gives them repair codes and notes the count in
// HardAdj word 170. list holds kMaxFlaws words.
void BuildFlawListFromMaps(uint32_t cn, const IH* ih, int32_t segment, uint32_t* list, uint32_t* count);

// Which quarters of the picture have a head (0 upper left, 1 upper right,
// 2 lower left, 3 lower right).
void HeadsPresent(uint32_t cn, int32_t segment, bool present[4]);

}  // namespace qv
