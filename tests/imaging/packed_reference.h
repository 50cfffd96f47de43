// A packer written from the byte tables of the packed formats alone: each
// output byte is listed as the pieces of pixel bits it carries, most
// significant first. It checks the library's own shifts and vector code.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/packed_formats.h"

namespace packed_test {

struct Piece {
    int pixel, hi, lo;   // bits hi..lo of pixel `pixel` of the group
};
struct Layout {
    int groupPixels;
    int bitsPerPixel;
    std::vector<std::vector<Piece>> bytes;   // one entry per byte of a group
};

// b0 = p0 9-2; b1 = p0 1-0, p1 9-4; b2 = p1 3-0, p2 9-6; b3 = p2 5-0, p3 9-8; b4 = p3 7-0.
inline const Layout kP10 = {4, 10, {{{0, 9, 2}}, {{0, 1, 0}, {1, 9, 4}}, {{1, 3, 0}, {2, 9, 6}}, {{2, 5, 0}, {3, 9, 8}}, {{3, 7, 0}}}};
// b0 = p0 11-4; b1 = p0 3-0 (high nibble), p1 11-8 (low nibble); b2 = p1 7-0.
inline const Layout kP12L = {2, 12, {{{0, 11, 4}}, {{0, 3, 0}, {1, 11, 8}}, {{1, 7, 0}}}};

// Packs n pixels; a last partial group has its missing pixels as zero and
// keeps only the bytes the pixels present reach.
inline std::vector<uint8_t> ReferencePack(const Layout& L, const std::vector<uint16_t>& px) {
    const uint64_t n = px.size();
    const uint64_t total = (n * L.bitsPerPixel + 7) / 8;
    std::vector<uint8_t> out;
    for (uint64_t g = 0; out.size() < total; ++g) {
        for (const auto& pieces : L.bytes) {
            unsigned byte = 0;
            for (const Piece& p : pieces) {
                const uint64_t i = g * L.groupPixels + p.pixel;
                const unsigned v = i < n ? px[i] : 0;
                const int width = p.hi - p.lo + 1;
                byte = (byte << width) | ((v >> p.lo) & ((1u << width) - 1));
            }
            if (out.size() < total) out.push_back(static_cast<uint8_t>(byte));
        }
    }
    return out;
}

// A header of a packed image of w x h pixels.
inline IH PackedHeader(int32_t w, int32_t h, uint32_t compression) {
    IH ih{};
    ih.biSize = 48;
    ih.biWidth = w;
    ih.biHeight = h;
    ih.biPlanes = 1;
    ih.biBitCount = 16;
    ih.biCompression = compression;
    ih.biClrImportant = compression == qv::kCompressionP10 ? 1024 : 4096;
    return ih;
}

// Camera order (top row first) to bitmap order (bottom row first).
inline std::vector<uint16_t> Flipped(const std::vector<uint16_t>& px, int32_t w, int32_t h) {
    std::vector<uint16_t> out(px.size());
    for (int32_t r = 0; r < h; ++r)
        for (int32_t x = 0; x < w; ++x) out[static_cast<size_t>(h - 1 - r) * w + x] = px[static_cast<size_t>(r) * w + x];
    return out;
}

// The exact level map of P12L codes.
inline uint16_t ExactP12LLevel(int64_t p) {
    const int64_t num = 4095 * p - 260080;
    int64_t v = num / 4000;   // C++ division truncates toward zero
    if (v < 0) v = 0;
    if (v > 4095) v = 4095;
    return static_cast<uint16_t>(v);
}

}  // namespace packed_test
