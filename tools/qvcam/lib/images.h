// Generated images: a cheap pattern that a test can recompute, in the
// transfer formats of the "img" request.
#pragma once

#include <cstdint>
#include <string>

namespace qvcam::detail {

enum class PixelFormat { Eight, Sixteen, P10, P12L };

struct ImageSpec {
    int32_t firstImage = 0;    // image number of the first image sent
    uint32_t count = 1;
    uint32_t width = 0;        // of each image sent
    uint32_t height = 0;
    PixelFormat format = PixelFormat::Eight;
    uint32_t bits = 8;         // significant bits of a 16-bit pixel
    bool leftAligned = false;  // 16-bit pixels shifted to the top bits ("P16")
    uint32_t rowOffset = 0;    // position of this head's quarter in the whole image
    uint32_t colOffset = 0;
};

// Bytes of the transfer: 8: w*h, 16: 2*w*h, P10: w*h*5/4, P12L: w*h*3/2, times count.
uint64_t ImageBytes(const ImageSpec& spec);

// The pixels, top row first, images in order.
std::string RenderImages(const ImageSpec& spec);

// The pattern value before it is cut to the format (see qvcam.h).
uint32_t PatternValue(int32_t image, uint32_t row, uint32_t col);

}  // namespace qvcam::detail
