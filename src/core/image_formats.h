// The formats an image travels in: the transfer formats of a request
// (PixFmt) and the compression words of an image header.
#pragma once

#include <cstdint>

// Transfer formats (PixFmt).
constexpr int32_t kPixFmt8 = 8;
constexpr int32_t kPixFmt16 = 16;
constexpr int32_t kPixFmtP10 = 266;
constexpr int32_t kPixFmt16Left = 272;
constexpr int32_t kPixFmtFlashSized = 516;
constexpr int32_t kPixFmtP12L = 524;
constexpr int32_t kPixFmtStreamerFlash8 = -8;
constexpr int32_t kPixFmtStreamerFlash16 = -272;
constexpr int32_t kPixFmtLimit = 528;       // a reply's format beyond +-528 is refused

// Bytes of one packed image of n pixels (10 or 12 bits a code): its codes run
// on as one stream across the rows and the image ends on a whole byte. The
// one count of the request, the receive, the unpackers and the camera.
constexpr uint64_t PackedImageBytes(uint64_t pixels, uint32_t bitsPerCode) { return (pixels * bitsPerCode + 7) / 8; }

namespace qv {
// biCompression of an image header.
constexpr uint32_t kCompressionPlain = 0;
constexpr uint32_t kCompressionP10 = 256;
constexpr uint32_t kCompressionP12L = 1024;
using ::kPixFmtP10;
using ::kPixFmtP12L;
}  // namespace qv
