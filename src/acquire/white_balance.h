// White balance and CFA colour: the colour of a raw pixel, the channel sums
// of a square around a point of a colour or raw image, and the gains that
// make that square gray, measured on a camera's averaged live images.
// The exported calls are declared in qvcon/calibration.h.
#pragma once

#include <cstdint>

#include "qvcon/calibration.h"

// Colours of CfaColorTable.
constexpr uint32_t kColorRed = 0, kColorGreen = 1, kColorBlue = 2;
constexpr uint32_t kCfaCodes = 7;   // 0 monochrome, 1 and 2 four-column layouts, 3 to 6 Bayer layouts

// Colour of each raw site by CFA code, picture-row parity (rows counted from
// the top) and column mod 4: entry (code * 2 + parity) * 4 + phase.
extern const uint32_t CfaColorTable[kCfaCodes * 8];

// The colour of picture column x, picture row y (0 the top row) for a code
// 0 to 6.
uint32_t CfaColorAt(uint32_t code, uint32_t x, uint32_t y);

struct WbSquare {
    int32_t left = 0, top = 0, right = 0, bottom = 0;   // right and bottom exclusive
};

struct ChannelSums {
    uint64_t red = 0, green = 0, blue = 0;
};

// The square of side n around *point, inside the image; a raw image's point
// is aligned in place first.
WbSquare SquareAroundPoint(const IH* header, QvWbPoint* point, int32_t n);
// Raw image: each sample of the square added to its site's colour (codes 1
// to 6; other codes add nothing), the green sum halved.
ChannelSums SumCfaChannels(const IH* header, const void* pixels, const WbSquare& sq, uint32_t cfa);
// Colour image (blue, green, red samples): each sample to its channel.
ChannelSums SumRgbChannels(const IH* header, const void* pixels, const WbSquare& sq);
// Pixels of the square with a sample at 0 or at the format's saturation.
uint32_t CountSaturated(const IH* header, const void* pixels, const WbSquare& sq);
