// Corrections of particular sensors: the column bars of cameras read out in
// groups of 48 columns, the crosstalk of binned readout, the segment of a
// four-segment head and the blanking of absent heads of four-head cameras.
#pragma once

#include <cstdint>

#include "qvcon/imaging.h"

namespace qv {

// Column-bar compensation (8-bit; 16-bit images go to CompensateBars16).
void CompensateBars(uint32_t cn, const IH* ih, void* pixels);
void CompensateBars16(uint32_t cn, const IH* ih, uint16_t* pixels);
// True when the bar compensation leaves this image as it is whatever its
// pixels: fewer than three groups, no coefficients, or no 8- or 16-bit image.
bool BarsChangeNothing(uint32_t cn, const IH* ih);
// Crosstalk between the interleaved rows of a band of 32; k = 0 changes nothing.
void BinningXtalk8(int32_t k, uint8_t* pixels, const IH* ih);
void BinningXtalk16(int32_t k, uint16_t* pixels, const IH* ih);
// Segment 0-3 of a version-6 frame (2w x 2h) moved to the start of the buffer.
void CopySegment(int32_t segment, const IH* ih, void* pixels);
// Blanks the quarters of absent heads, or the whole image when the one head
// asked for is absent.
void MaskAbsentHeads(uint32_t cn, const IH* ih, uint32_t options, void* pixels);

}  // namespace qv
