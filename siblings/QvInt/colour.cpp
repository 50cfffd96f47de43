// Colour interpolation of raw colour-filter images into blue, green, red
// samples, in place in a buffer three times the raw size. Bayer layouts go
// through OpenCV's demosaicing (bilinear for algorithm 0, edge-aware for any
// other); the four-column layouts 1 and 2 take, for each missing colour, the
// nearest site of that colour; monochrome images become gray.
#include <algorithm>
#include <cstring>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "QvInt.h"
#include "bitmap_header.h"
#include "call_recorder.h"

namespace qvint {
namespace {

// OpenCV names a Bayer layout by the colours of the first two rows in memory.
struct BayerCode {
    int first[3];   // colours of memory rows 0 (columns 0, 1) and 1 (column 0)
    int bilinear, edgeAware;
};
constexpr BayerCode kBayerCodes[] = {
    {{kRed, kGreen, kGreen}, cv::COLOR_BayerBG2BGR, cv::COLOR_BayerBG2BGR_EA},
    {{kGreen, kRed, kBlue}, cv::COLOR_BayerGB2BGR, cv::COLOR_BayerGB2BGR_EA},
    {{kGreen, kBlue, kRed}, cv::COLOR_BayerGR2BGR, cv::COLOR_BayerGR2BGR_EA},
    {{kBlue, kGreen, kGreen}, cv::COLOR_BayerRG2BGR, cv::COLOR_BayerRG2BGR_EA},
};

// Rows are stored bottom-up: memory row 0 is the picture's last row, so the
// layout OpenCV sees follows the parity of the height.
int OpenCvCode(uint32_t cfa, uint64_t rows, bool edgeAware) {
    const uint32_t y0 = static_cast<uint32_t>(rows - 1), y1 = static_cast<uint32_t>(rows - 2);
    const int first[3] = {CfaColour(cfa, y0, 0), CfaColour(cfa, y0, 1), CfaColour(cfa, y1, 0)};
    for (const BayerCode& b : kBayerCodes)
        if (std::equal(first, first + 3, b.first)) return edgeAware ? b.edgeAware : b.bilinear;
    return -1;
}

// For each site phase (picture row parity, column mod 4) and colour, the
// offsets (dy picture rows, dx columns) to try, nearest first.
struct Offset {
    int dy, dx;
};
std::vector<Offset> NearestFirst() {
    std::vector<Offset> all;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -4; dx <= 4; ++dx) all.push_back({dy, dx});
    std::stable_sort(all.begin(), all.end(), [](Offset a, Offset b) {
        return a.dy * a.dy + a.dx * a.dx < b.dy * b.dy + b.dx * b.dx;
    });
    return all;
}

template <typename T>
void NearestFill(uint32_t cfa, const T* raw, T* out, uint64_t w, uint64_t rows) {
    static const std::vector<Offset> kOrder = NearestFirst();
    for (uint64_t m = 0; m < rows; ++m) {
        const int64_t y = static_cast<int64_t>(rows - 1 - m);
        for (uint64_t x = 0; x < w; ++x) {
            T* px = out + (m * w + x) * 3;
            for (int colour = 0; colour < 3; ++colour) {
                T v = raw[m * w + x];
                for (const Offset o : kOrder) {
                    const int64_t yy = y + o.dy, xx = static_cast<int64_t>(x) + o.dx;
                    if (yy < 0 || yy >= static_cast<int64_t>(rows) || xx < 0 || xx >= static_cast<int64_t>(w)) continue;
                    if (CfaColour(cfa, static_cast<uint32_t>(yy), static_cast<uint32_t>(xx)) != colour) continue;
                    v = raw[(rows - 1 - static_cast<uint64_t>(yy)) * w + static_cast<uint64_t>(xx)];
                    break;
                }
                px[2 - colour] = v;   // blue, green, red
            }
        }
    }
}

template <typename T>
void Gray(const T* raw, T* out, uint64_t n) {
    for (uint64_t i = 0; i < n; ++i) out[i * 3] = out[i * 3 + 1] = out[i * 3 + 2] = raw[i];
}

template <typename T>
void Interpolate(uint32_t cfa, uint32_t algorithm, T* pixels, uint64_t w, uint64_t rows) {
    const uint64_t n = w * rows;
    // The raw plane is read from a copy: the colour image overwrites it.
    const std::vector<T> raw(pixels, pixels + n);
    const int code = (cfa >= 3 && cfa <= 6 && rows >= 2 && w >= 2) ? OpenCvCode(cfa, rows, (algorithm & 0xFF) != 0) : -1;
    if (code >= 0) {
        const int depth = sizeof(T) == 1 ? CV_8U : CV_16U;
        const cv::Mat src(static_cast<int>(rows), static_cast<int>(w), CV_MAKETYPE(depth, 1), const_cast<T*>(raw.data()));
        cv::Mat dst(static_cast<int>(rows), static_cast<int>(w), CV_MAKETYPE(depth, 3), pixels);
        try {
            cv::demosaicing(src, dst, code);
            if (dst.data == reinterpret_cast<uchar*>(pixels)) return;
        } catch (const cv::Exception&) {
        }
    }
    if (cfa == 1 || cfa == 2 || (cfa >= 3 && cfa <= 6))
        NearestFill(cfa, raw.data(), pixels, w, rows);
    else
        Gray(raw.data(), pixels, n);
}

}  // namespace
}  // namespace qvint

using namespace qvint;

extern "C" {

// Raw 8- or 16-bit images become 24- or 48-bit colour images of the same
// size; the header follows. Packed or colour images are left alone.
void QvInterpolateColor(void* header, void* pixels, uint32_t cfaWord, uint32_t algorithm) {
    CallHook hook("QvInterpolateColor", header, pixels, pixels, cfaWord, algorithm);
    Bmih h = ReadHeader(header);
    if (!header || !pixels || PackingOf(h) != 0 || (h.biBitCount != 8 && h.biBitCount != 16)) return;
    if (h.biWidth <= 0 || h.biHeight <= 0) return;
    const uint64_t w = static_cast<uint64_t>(h.biWidth), rows = static_cast<uint64_t>(h.biHeight);
    // OpenCV's sizes are int.
    if (w > 0x7FFFFFF || rows > 0x7FFFFFF) return;
    const uint32_t cfa = cfaWord & 0xFF;
    if (h.biBitCount == 16) {
        Interpolate(cfa, algorithm, static_cast<uint16_t*>(pixels), w, rows);
        h.biBitCount = 48;
    } else {
        Interpolate(cfa, algorithm, static_cast<uint8_t*>(pixels), w, rows);
        h.biBitCount = 24;
    }
    h.biCompression = 0;
    h.biSizeImage = static_cast<uint32_t>(std::min<uint64_t>(ImageBytes(h), 0xFFFFFFFFu));
    WriteHeader(header, h);
}

}  // extern "C"
