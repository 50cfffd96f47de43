// Reading and writing the bitmap-info header fields the services use. The
// header may sit unaligned in a caller's block, so fields are copied.
#pragma once

#include <cstdint>
#include <cstring>

namespace qvint {

struct Bmih {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};
static_assert(sizeof(Bmih) == 40);

inline Bmih ReadHeader(const void* p) {
    Bmih h{};
    if (p) std::memcpy(&h, p, sizeof h);
    return h;
}
inline void WriteHeader(void* p, const Bmih& h) {
    if (p) std::memcpy(p, &h, sizeof h);
}

constexpr uint32_t kCompressionP10 = 256;
constexpr uint32_t kCompressionP12L = 1024;

// Pixels of one image (|width| x |height|, 64 bits); negative sizes count as 0.
inline uint64_t PixelCount(const Bmih& h) {
    const uint64_t w = h.biWidth > 0 ? static_cast<uint64_t>(h.biWidth) : 0;
    const int64_t hh = h.biHeight;
    const uint64_t rows = static_cast<uint64_t>(hh < 0 ? -hh : hh);
    return w * rows;
}

// Colours of raw colour-filter sites: by CFA code 0-6, the picture row's
// parity (row 0 the top) and the column modulo 4. Codes above 6 read as 0.
enum CfaSiteColour { kRed = 0, kGreen = 1, kBlue = 2 };
inline int CfaColour(uint32_t code, uint32_t pictureRow, uint32_t column) {
    static constexpr uint8_t kTable[7][2][4] = {
        {{0, 0, 0, 0}, {0, 0, 0, 0}}, {{1, 2, 0, 1}, {0, 1, 1, 2}}, {{2, 1, 1, 0}, {1, 0, 2, 1}},
        {{1, 2, 1, 2}, {0, 1, 0, 1}}, {{0, 1, 0, 1}, {1, 2, 1, 2}}, {{1, 0, 1, 0}, {2, 1, 2, 1}},
        {{2, 1, 2, 1}, {1, 0, 1, 0}},
    };
    return code > 6 ? 0 : kTable[code][pictureRow & 1][column & 3];
}

int32_t PackingOf(const Bmih& h);       // 0 plain, 1 P10, 2 P12L
uint32_t SamplesPerPixel(const Bmih& h);  // 3 for colour, else 1
bool Is16Bit(const Bmih& h);
uint32_t MaxSample(const Bmih& h);
uint64_t ImageBytes(const Bmih& h);

}  // namespace qvint
