// Simulated range data: 16 bytes an image, four little-endian words that tests
// can predict: image number, camera number, cine number, range-data type.
#include <cstring>

#include "QvRange.h"

namespace {

constexpr uint32_t kMaxImages = 1u << 24;   // far beyond any cine's image count

}  // namespace

extern "C" {

QvSibStatus QvFillSimRangeData(uint32_t cn, uint32_t rangeType, int32_t cine, const void* range, void* buffer) {
    if (!range || !buffer) return -200;
    int32_t first;
    uint32_t count;
    std::memcpy(&first, range, 4);
    std::memcpy(&count, static_cast<const uint8_t*>(range) + 4, 4);
    if (count > kMaxImages) return -200;
    auto* out = static_cast<uint8_t*>(buffer);
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t words[4] = {static_cast<uint32_t>(first) + k, cn, static_cast<uint32_t>(cine), rangeType};
        std::memcpy(out + static_cast<size_t>(k) * 16, words, sizeof words);
    }
    return 0;
}

}  // extern "C"
