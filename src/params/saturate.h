// Numbers a camera or a client gives, brought into the word that holds them:
// a 64-bit result saturates instead of wrapping, and a signed field kept in
// an unsigned word (rectangle edges, profile image numbers) reads as signed.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

inline int32_t SaturateI32(int64_t v) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}
inline uint32_t SaturateU32(int64_t v) {
    return static_cast<uint32_t>(std::clamp<int64_t>(v, 0, std::numeric_limits<uint32_t>::max()));
}
// A signed value in an unsigned word, and back.
inline int64_t SignedWord(uint32_t word) { return static_cast<int32_t>(word); }
inline uint32_t WordOfSigned(int64_t v) { return static_cast<uint32_t>(SaturateI32(v)); }
