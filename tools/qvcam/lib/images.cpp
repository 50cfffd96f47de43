#include "images.h"

namespace qvcam::detail {

uint32_t PatternValue(int32_t image, uint32_t row, uint32_t col) {
    return static_cast<uint32_t>(image) * 7u + row * 3u + col;
}

uint64_t ImageBytes(const ImageSpec& spec) {
    const uint64_t pixels = static_cast<uint64_t>(spec.width) * spec.height * spec.count;
    switch (spec.format) {
    case PixelFormat::Eight: return pixels;
    case PixelFormat::Sixteen: return pixels * 2;
    case PixelFormat::P10: return pixels * 5 / 4;
    case PixelFormat::P12L: return pixels * 3 / 2;
    }
    return 0;
}

std::string RenderImages(const ImageSpec& spec) {
    std::string out;
    out.reserve(ImageBytes(spec));
    const uint32_t mask16 = spec.bits >= 16 ? 0xFFFFu : (1u << spec.bits) - 1u;
    const uint32_t shift16 = spec.leftAligned && spec.bits < 16 ? 16 - spec.bits : 0;
    // Packed codes gather across row ends: the stream of one image is
    // continuous, as the camera's packer sees it.
    uint64_t bitBuffer = 0;
    int bitCount = 0;
    auto pushBits = [&](uint32_t value, int bits) {
        bitBuffer = (bitBuffer << bits) | value;
        bitCount += bits;
        while (bitCount >= 8) {
            bitCount -= 8;
            out += static_cast<char>((bitBuffer >> bitCount) & 0xFF);
        }
    };
    for (uint32_t i = 0; i < spec.count; ++i) {
        const int32_t image = spec.firstImage + static_cast<int32_t>(i);
        for (uint32_t r = 0; r < spec.height; ++r) {
            for (uint32_t c = 0; c < spec.width; ++c) {
                const uint32_t v = PatternValue(image, r + spec.rowOffset, c + spec.colOffset);
                switch (spec.format) {
                case PixelFormat::Eight: out += static_cast<char>(v & 0xFF); break;
                case PixelFormat::Sixteen: {
                    const uint32_t p = (v & mask16) << shift16;
                    out += static_cast<char>(p & 0xFF);
                    out += static_cast<char>((p >> 8) & 0xFF);
                    break;
                }
                case PixelFormat::P10: pushBits(v & 0x3FF, 10); break;
                case PixelFormat::P12L: pushBits(v & 0xFFF, 12); break;
                }
            }
        }
        // An image whose pixel count leaves a partial byte is padded with zero bits.
        if (bitCount > 0) pushBits(0, 8 - bitCount);
        bitBuffer = 0;
    }
    return out;
}

}  // namespace qvcam::detail
