// Raw dumps and gray bitmaps for support: the bitmaps are written so that any
// image viewer opens them.
#include "core/debug_files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/status_codes.h"

namespace {

constexpr uint32_t kFileHeaderBytes = 14;
constexpr uint32_t kInfoBytes = 40;
constexpr uint32_t kPaletteBytes = 1024;
constexpr uint32_t kPixelOffset = kFileHeaderBytes + kInfoBytes + kPaletteBytes;   // 1,078

// memcpy, because header fields such as the one at offset 2 are not aligned for a direct store.
void Put16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
void Put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

}  // namespace

// The caller supplies 1,064 readable bytes of header and palette, and width * height sums.
// Everything is checked and computed in memory before the file is opened, so a refused argument
// leaves an existing file untouched.
ErrCode WriteGrayBmp(const void* headerWithPalette, uint32_t bitDepth, const uint32_t* sums, uint32_t divisor,
                     const char* path) {
    if (!headerWithPalette || !sums || !path) return qv::kNullPointer;
    uint8_t info[kInfoBytes + kPaletteBytes];
    std::memcpy(info, headerWithPalette, sizeof info);
    int32_t w = 0, h = 0;
    std::memcpy(&w, info + 4, 4);
    std::memcpy(&h, info + 8, 4);
    if (w <= 0 || h == 0) return qv::kImproperArg;
    const uint64_t width = static_cast<uint64_t>(w);
    // A negative height marks a top-down bitmap. Widening before the negation keeps the smallest
    // 32-bit value from overflowing.
    const uint64_t height = static_cast<uint64_t>(h < 0 ? -static_cast<int64_t>(h) : h);
    // A width of 5 gives rows of 8 bytes; the 3 extra bytes stay 0.
    const uint64_t stride = (width + 3) / 4 * 4;
    const uint64_t imageBytes = stride * height;
    // The file size field has only 32 bits.
    if (imageBytes + kPixelOffset > 0xFFFFFFFFu) return qv::kImproperArg;
    const uint32_t d = divisor ? divisor : 1;

    const uint64_t n = width * height;
    // Starting at 1 keeps an all-black image from dividing by zero below.
    uint32_t largest = 1;
    if (bitDepth >= 9)
        for (uint64_t i = 0; i < n; ++i) largest = std::max(largest, sums[i] / d);
    std::vector<uint8_t> pixels(imageBytes, 0);
    for (uint64_t y = 0; y < height; ++y)
        for (uint64_t x = 0; x < width; ++x) {
            const uint32_t mean = sums[y * width + x] / d;
            // With a largest mean of 1024, a mean of 512 becomes 127. At 8 bits a mean of 300
            // keeps its low byte, 44.
            pixels[y * stride + x] = static_cast<uint8_t>(
                bitDepth >= 9 ? std::min<uint64_t>(255, uint64_t{mean} * 255 / largest) : mean & 0xFF);
        }

    uint8_t fileHeader[kFileHeaderBytes] = {'B', 'M'};
    Put32(fileHeader + 2, static_cast<uint32_t>(imageBytes + kPixelOffset));
    Put32(fileHeader + 10, kPixelOffset);
    // These fields are overwritten in the local copy, so the caller's header is unchanged; width,
    // height and palette stay as given.
    Put32(info, kInfoBytes);
    Put16(info + 12, 1);
    Put16(info + 14, 8);
    Put32(info + 16, 0);
    Put32(info + 20, static_cast<uint32_t>(imageBytes));
    Put32(info + 32, 256);

    std::FILE* f = std::fopen(path, "wb");
    if (!f) return qv::kCannotOpenStg;
    bool ok = std::fwrite(fileHeader, 1, sizeof fileHeader, f) == sizeof fileHeader &&
              std::fwrite(info, 1, sizeof info, f) == sizeof info &&
              std::fwrite(pixels.data(), 1, pixels.size(), f) == pixels.size();
    // fclose comes first so that it runs even after a failed write; it also reports errors from
    // flushing buffered data.
    ok = std::fclose(f) == 0 && ok;
    return ok ? qv::kOk : qv::kCannotOpenStg;
}

// A null buffer is accepted with size 0 and produces an empty file.
ErrCode WriteBinFile(const char* path, const void* buffer, uint64_t size) {
    if (!path || (!buffer && size)) return qv::kNullPointer;
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return qv::kCannotWriteFile;
    bool ok = size == 0 || std::fwrite(buffer, 1, size, f) == size;
    ok = std::fclose(f) == 0 && ok;
    return ok ? qv::kOk : qv::kCannotWriteFile;
}
