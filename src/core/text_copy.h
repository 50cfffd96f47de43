// Copying text into a buffer the caller sized: the library's replies, names
// and reports all go out this way.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

// Cut to size - 1 characters and terminated; no buffer or a size of 0 writes
// nothing.
inline void CopyBounded(char* out, size_t size, std::string_view text) {
    if (!out || size == 0) return;
    const size_t n = std::min(text.size(), size - 1);
    if (n) std::memcpy(out, text.data(), n);   // an empty view may carry no data pointer
    out[n] = 0;
}

// A C string, read no further than the buffer takes (it may fill a fixed
// field to its end without a terminator).
inline void CopyBounded(char* out, size_t size, const char* text) {
    CopyBounded(out, size, std::string_view(text ? text : "", text && size ? strnlen(text, size - 1) : 0));
}
