// How many images a cine holds when no camera says so (simulated cameras
// and default records), from the camera's memory, its partitions and the
// frame size; and the bitmap-info header of a cine's images.
#pragma once

#include <cstdint>

#include "core/record_blocks.h"
#include "core/status_codes.h"
#include "qvcon/params.h"

// A cine's bitmap-info header: the 40-byte header followed by the grey
// palette of 256 four-byte entries. Every caller passes this much room.
constexpr uint32_t kBitmapInfoBytes = 40 + 256 * 4;
static_assert(kBitmapInfoBytes == QV_BITMAP_INFO_SIZE);

// Sets the image count, record count and first image of ap for the camera's
// memory (-2 the simulated active cine, 0 the live cine); 0.
ErrCode EstimateImCount(uint32_t cn, int32_t cine, AcquiParams* ap);
// Memory units one frame of that size and bit depth takes.
uint64_t FrameMemUnits(uint32_t cn, uint32_t width, uint32_t height, uint32_t bitsPerPixel);
// MB of camera memory available to cines (never below 0).
uint64_t UsableMemMB(uint32_t cn);
// The header and palette of a cine of that size: 8 bits a pixel, or 24 for
// colour; kBitmapInfoBytes into header.
void FillBitmapInfoHeader(uint32_t cn, uint32_t width, uint32_t height, bool colour, void* header);
