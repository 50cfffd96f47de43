// The setup block and the hardware adjustments: plain little-endian byte
// images kept in .stg files and camera flash, several fields unaligned.
#pragma once

#include <cstdint>
#include <cstring>

struct Setup {
    uint8_t bytes[10416];
};
static_assert(sizeof(Setup) == 10416);

struct HardAdj {
    uint32_t word[235];   // word N at byte 4N
};
static_assert(sizeof(HardAdj) == 940);

// Unaligned little-endian access to a block's bytes.
template <typename T>
inline T GetAt(const void* block, size_t offset) {
    T v;
    std::memcpy(&v, static_cast<const uint8_t*>(block) + offset, sizeof v);
    return v;
}
template <typename T>
inline void SetAt(void* block, size_t offset, T v) {
    std::memcpy(static_cast<uint8_t*>(block) + offset, &v, sizeof v);
}
