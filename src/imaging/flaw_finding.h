// Flaw lists filled into an unpack cache for any image: copied from the
// camera's window flaw list, or found in the image as saturated pixels and as
// pixels that stand out from their neighbours.
#pragma once

#include <cstdint>

#include "qvcon/imaging.h"

namespace qv {

// Search modes (bits).
constexpr uint32_t kFindSaturated = 1;   // the list is emptied first
constexpr uint32_t kFindHot = 2;         // the list is kept and extended
constexpr uint32_t kFindFarNeighbours = 4;

// The registry value of the hot-pixel threshold and its default.
constexpr const char* kFlawThresholdValue = "FlashFlawPixelThreshold";
constexpr int32_t kDefaultFlawThreshold = 27;

// Does the pixel at a (distance d, row stride in pixels) keep close to its
// six neighbours? threshold in the image's units.
bool PassesHotTest(const uint16_t* pixels, int64_t a, int64_t d, int64_t stride, int32_t threshold);
// Ends with the list ascending and without repeats, codes assigned and
// FlawsFound set. threshold in 8-bit units.
void FindFlawsInImage(const IH* ih, const void* pixels, UnpackCache* cache, uint32_t mode, int32_t threshold);
// A negative camera number searches the image.
void FillFlawInfo(int32_t cn, const IH* ih, const void* pixels, UnpackCache* cache, uint32_t mode,
                  int32_t threshold);

}  // namespace qv
