// Reading one image from a camera of the pool and writing it as a PGM file
// that any image viewer opens. Header-only: include it in a client that
// includes QvCon.h and links libQvCon.so.
//
//     ErrCode st = QvExampleWriteImagePgm(cn, -1, 0, false, "image.pgm");
//
// The image is read with QvfGetRawImage, which also tells its size: the
// pixels as the camera sends them (packed formats unpacked to 16 bits).
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "QvCon.h"

// Image `image` of cine `cine` (-1: the live image) of camera cn into `path`
// as a binary PGM ("P5", top row first): 8-bit pixels, or with sixteenBits
// 16-bit ones (big-endian, the largest value rounded up to 2^k - 1 as the
// maximum). Returns the read's status, or -1 when the file cannot be written.
inline ErrCode QvExampleWriteImagePgm(uint32_t cn, int32_t cine, int32_t image, bool sixteenBits, const char* path) {
    // A buffer for the largest image the sensor makes, 2 bytes a pixel.
    QvResolution max = {0, 0};
    uint32_t adcBits = 0;
    uint64_t pixels = 4096ull * 4096ull;
    if (QvfGetMaxResolution(cn, &max, &adcBits) >= 0 && max.x > 0 && max.y > 0)
        pixels = static_cast<uint64_t>(max.x) * static_cast<uint64_t>(max.y);
    std::vector<uint8_t> buffer(pixels * 2);

    int32_t format = 0, width = 0, height = 0;
    const ImageRange range = {image, 1};
    const ErrCode status = QvfGetRawImage(cn, cine, 0, sixteenBits ? QV_IMG_16BIT : 0, &format, &width, &height,
                                          &range, buffer.data(), static_cast<uint32_t>(buffer.size()));
    if (status < 0) return status;
    const uint32_t bytesPerPixel = sixteenBits ? 2 : 1;
    const uint64_t rowBytes = static_cast<uint64_t>(width > 0 ? width : 0) * bytesPerPixel;
    if (width <= 0 || height <= 0 || rowBytes * static_cast<uint64_t>(height) > buffer.size()) return -308;

    uint32_t maxValue = 255;
    if (sixteenBits) {
        uint32_t largest = 1;
        for (uint64_t i = 0; i + 1 < rowBytes * static_cast<uint64_t>(height); i += 2) {
            const uint32_t v = buffer[i] | (static_cast<uint32_t>(buffer[i + 1]) << 8);
            if (v > largest) largest = v;
        }
        maxValue = 1;
        while (maxValue < largest) maxValue = maxValue * 2 + 1;
    }

    std::FILE* f = std::fopen(path, "wb");
    if (!f) return -1;
    bool ok = std::fprintf(f, "P5\n%d %d\n%u\n", width, height, maxValue) > 0;
    std::vector<uint8_t> row(rowBytes);
    // The library keeps bitmaps bottom-up; PGM starts with the top row.
    for (int32_t y = height - 1; ok && y >= 0; --y) {
        const uint8_t* src = buffer.data() + static_cast<uint64_t>(y) * rowBytes;
        if (sixteenBits) {
            for (uint64_t x = 0; x < rowBytes; x += 2) {
                row[x] = src[x + 1];   // PGM's 16-bit samples are big-endian
                row[x + 1] = src[x];
            }
            ok = std::fwrite(row.data(), 1, rowBytes, f) == rowBytes;
        } else {
            ok = std::fwrite(src, 1, rowBytes, f) == rowBytes;
        }
    }
    if (std::fclose(f) != 0) ok = false;
    return ok ? status : -1;
}
