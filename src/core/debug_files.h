// Diagnostic files the library leaves in the repository folder for support:
// raw dumps of buffers and gray bitmaps of calibration images.
#pragma once

#include <cstdint>

#include "qvcon/types.h"

// An 8-bit gray bitmap of per-pixel sums: each pixel is its sum / divisor;
// for bit depths of 9 or more the means are scaled by 255 / (largest mean,
// at least 1), else their low byte is taken. headerWithPalette is a 40-byte
// bitmap-info header (width, height) followed by a 256-entry palette; the
// file carries it with bit count 8. Rows are padded to four bytes so that
// any width gives a valid file.
ErrCode WriteGrayBmp(const void* headerWithPalette, uint32_t bitDepth, const uint32_t* sums, uint32_t divisor,
                     const char* path);
// Creates or truncates the file and writes the buffer; -2014 when it cannot.
ErrCode WriteBinFile(const char* path, const void* buffer, uint64_t size);
