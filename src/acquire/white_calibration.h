// White calibration, gray check and forced bad pixels: the gain map made
// from 16 flat-field images, the pixels marked bad whose corrected level
// leaves a range the operator confirms, and pixels a client marks bad.
// The exported calls are declared in qvcon/calibration.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qvcon/calibration.h"

// The bad-pixel marker of a gain map (and, on a multi-head camera calibrated
// as a whole, of its offset map).
constexpr uint16_t kBadPixel = 65535;
constexpr uint16_t kLargestGoodGain = 65534;

// A pixel is good for its colour when its signal exceeds this level of a
// sensor whose largest value is `max`.
constexpr uint32_t GoodSignalThreshold(uint32_t max) { return (4 * max + 4) / 256; }

// The gain limits that follow from the statistics of the gains.
struct GainLimits {
    uint32_t minGain = 0, maxGain = 0;
    double maxdSHF = 0;
};
GainLimits GainLimitsOf(uint32_t unity, double mean, double deviation);

// The gains of one calibration format (memory order, rows bottom-up) from
// each pixel's signal and its colour's level; pixels that cannot be
// corrected become bad. On a multi-head camera calibrated as a whole, a
// quadrant (q = right half + 2 x lower half) whose head gives no light in
// more than an eighth of the image's pixels is left as it was.
struct WhiteFrame {
    uint64_t w = 0, h = 0;
    int16_t* offsets = nullptr;
    uint16_t* gains = nullptr;
    const uint32_t* signal = nullptr;
    const uint8_t* colour = nullptr;
};
struct WhiteGains {
    bool capped[4] = {false, false, false, false};
    uint32_t badOffsets = 0, lowGains = 0, highGains = 0;
    std::vector<uint32_t> gainHist;    // 65,536 bins of the gains made
    std::vector<uint8_t> processed;    // 1 where a gain was made
};
WhiteGains ComputeWhiteGains(const WhiteFrame& frame, const double average[3], int64_t maxOffset, double unity,
                             bool wholeMultihead);

// The gray check's dialog: the mean level of the histogram and the range it
// proposes, its two tables of levels below and above the mean, and the
// number of pixels outside a range.
struct GrayRow {
    uint32_t level, percent, pixels;
};
struct GrayDialog {
    uint32_t mean = 0, low = 0, high = 0;
    GrayRow below[7] = {}, above[7] = {};
};
GrayDialog GrayDialogDefaults(const std::vector<uint32_t>& histogram, uint64_t pixels);
uint64_t PixelsOutside(const std::vector<uint32_t>& histogram, uint32_t low, uint32_t high);
std::string GrayDialogText(const GrayDialog& d, uint64_t outside);

// A dialog does not move on this platform.
void CenterWindow(void* window);
