// Sources of the simulated frame: the colour-filter layouts, placing a picture
// (a BMP file or a uniform colour) on the frame, the numbered test patterns
// and the moving bar.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "diag/debug_log.h"
#include "core/block_layout.h"
#include "core/library_state.h"
#include "platform/files.h"
#include "camera/camera_identity.h"
#include "core/camera_record.h"
#include "camera/simulated_images.h"
#include "qvcon/params.h"
#include "core/record_blocks.h"
#include "QvInt.h"

namespace {

constexpr uint8_t kMidGray = 128;
constexpr double kAntiCrosstalk = -0.165;

// Byte of a blue-green-red pixel that each colour-filter site samples.
enum Channel : uint8_t { kBlue = 0, kGreen = 1, kRed = 2 };

// Colour-filter layouts by CFA code: the site index is (x mod 4) + 4 (y mod 2)
// for codes 1 and 2, (x mod 2) + 2 (y mod 2) for codes 3 to 6; y counts from
// the top of the picture.
struct CfaLayout {
    uint32_t code;
    uint32_t columns;   // 4 or 2 sites a row
    Channel sites[8];
};
constexpr CfaLayout kCfaLayouts[] = {
    {1, 4, {kGreen, kBlue, kRed, kGreen, kRed, kGreen, kGreen, kBlue}},
    {2, 4, {kBlue, kGreen, kGreen, kRed, kGreen, kRed, kBlue, kGreen}},
    {3, 2, {kGreen, kBlue, kRed, kGreen}},
    {4, 2, {kRed, kGreen, kGreen, kBlue}},
    {5, 2, {kGreen, kRed, kBlue, kGreen}},
    {6, 2, {kBlue, kGreen, kGreen, kRed}},
};

// Null for monochrome (0) and for codes without a layout (above 6).
const CfaLayout* LayoutOf(uint32_t cfa) {
    for (const CfaLayout& l : kCfaLayouts)
        if (l.code == cfa) return &l;
    return nullptr;
}

Channel SiteChannel(const CfaLayout& l, uint64_t x, uint64_t y) {
    const uint64_t index = l.columns == 4 ? (x % 4) + 4 * (y % 2) : (x % 2) + 2 * (y % 2);
    return l.sites[index];
}

uint64_t Dim(int32_t v) { return v > 0 ? static_cast<uint64_t>(v) : 0; }

// Frame of a four-head camera whose head version is 62: each head delivers one
// quarter of the picture.
void HeadSize(uint32_t cn, uint64_t* w, uint64_t* h) {
    if (IsMultiheadVersion62(cn)) {
        *w /= 2;
        *h /= 2;
    }
}

// Frame rate of the moving bar: the default acquisition parameters of cine 0,
// at least 20 frames a second.
double BarFrameRate() {
    const uint32_t rate = GetAt<uint32_t>(&DefaultCineParams[0], kApFrameRateInt);
    return rate < 20 ? 20.0 : static_cast<double>(rate);
}

// One stretch of rows or columns of the source that lands on the frame.
struct Span {
    int64_t src, dst, count;
};
// A source smaller than the frame is centred on it; a larger one gives as
// many rows (columns) as the frame has, from its centre, or for a source at
// least as large as the sensor from the frame's own window on the sensor.
Span PlaceSpan(int64_t frame, int64_t source, int64_t sensor, int64_t origin) {
    if (source < frame) return {0, (frame - source) / 2, source};
    int64_t start = source < sensor ? (source - frame) / 2 : (source - sensor) / 2 + origin;
    start = std::clamp<int64_t>(start, 0, source - frame);
    return {start, 0, frame};
}

// One piece of a source row into a frame row, bounds checked on both sides.
struct Placement {
    uint8_t* frame;
    int64_t fw, fh;
    const SimSource* src;
    uint32_t cfa;
    std::vector<uint8_t>* scratch;
};
void ConvertPiece(const Placement& p, int64_t srcRow, int64_t srcCol, int64_t dstRow, int64_t dstCol, int64_t n,
                  uint64_t phaseX, uint64_t phaseY) {
    const SimSource& s = *p.src;
    if (n <= 0 || srcRow < 0 || srcRow >= s.height || srcCol < 0 || srcCol + n > s.width) return;
    if (dstRow < 0 || dstRow >= p.fh || dstCol < 0 || dstCol + n > p.fw) return;
    const uint8_t* row = s.bottomRow + srcRow * s.rowStep + srcCol * static_cast<int64_t>(s.bytesPerPixel);
    if (s.bytesPerPixel == 1) {
        // Gray pictures count as the same value in all three channels.
        p.scratch->resize(static_cast<size_t>(n) * 3);
        uint8_t* wide = p.scratch->data();
        for (int64_t i = 0; i < n; ++i) wide[3 * i] = wide[3 * i + 1] = wide[3 * i + 2] = row[i];
        row = wide;
    }
    RgbRowToCfa(p.frame + dstRow * p.fw + dstCol, row, static_cast<uint32_t>(n), p.cfa, static_cast<uint32_t>(phaseX),
                static_cast<uint32_t>(phaseY));
}

// ---- Test patterns ----

enum class PatternKind { Fill, Squares, Channels, Ramp };
struct PatternRow {
    int32_t number;
    PatternKind kind;
    int32_t base, step;   // the fill value, or the squares' base and step
};
// Numbers of the "Special images" list; 30 has no image of its own.
constexpr PatternRow kPatterns[] = {
    {0, PatternKind::Fill, 0, 0},          {1, PatternKind::Fill, 127, 0},
    {2, PatternKind::Fill, 255, 0},        {10, PatternKind::Fill, 25, 0},
    {11, PatternKind::Fill, 127, 0},       {12, PatternKind::Fill, 229, 0},
    {20, PatternKind::Squares, 32, 32},    {21, PatternKind::Squares, 128, 32},
    {22, PatternKind::Squares, 223, -32},  {31, PatternKind::Channels, 0, 0},
    {40, PatternKind::Ramp, 0, 0},
};

uint8_t SquareLevel(int64_t index, int32_t base, int32_t step) {
    return static_cast<uint8_t>((index - 3) * step / 4 + base);
}

// 4 x 4 blocks, block column and row counted from the upper left; seven
// levels from base - 3 step / 4 to base + 3 step / 4. Images narrower or lower
// than 4 pixels get blocks of one pixel, and the pixels right of or below the
// fourth block belong to it.
void MakeSquaresPattern(uint8_t* frame, uint64_t w, uint64_t h, int32_t base, int32_t step) {
    const uint64_t bw = std::max<uint64_t>(w / 4, 1), bh = std::max<uint64_t>(h / 4, 1);
    for (uint64_t r = 0; r < h; ++r) {
        const uint64_t y = h - 1 - r;
        const int64_t blockRow = static_cast<int64_t>(std::min<uint64_t>(y / bh, 3));
        uint8_t* row = frame + r * w;
        for (uint64_t x = 0; x < w; ++x) {
            const int64_t blockCol = static_cast<int64_t>(std::min<uint64_t>(x / bw, 3));
            row[x] = SquareLevel(blockCol + blockRow, base, step);
        }
    }
    // The left end of the bottom row shows the seven levels in order.
    const uint64_t shown = std::min<uint64_t>(7, w * h);
    for (uint64_t i = 0; i < shown; ++i) frame[i] = SquareLevel(static_cast<int64_t>(i), base, step);
}

// ---- Moving bar ----

// Channel offsets of the bar: red, green and blue start a third apart.
uint64_t BarChannelOffset(Channel c, uint64_t green, uint64_t blue) {
    return c == kRed ? 0 : c == kGreen ? green : blue;
}

void MakeMovingBar8(uint32_t cn, uint64_t w, uint64_t h, uint8_t* dest, int64_t t) {
    const double s = 1000.0 / BarFrameRate();
    const uint32_t cfa = CP[cn].CfaCode;
    if (cfa == 0) {
        if (h == 0) return;
        for (uint64_t x = 0; x < w; ++x)
            dest[x] = static_cast<uint8_t>(static_cast<int64_t>((static_cast<double>(x) + t * s) * 3 + 0.5));
        for (uint64_t r = 1; r < h; ++r) std::memcpy(dest + r * w, dest, w);
        return;
    }
    const CfaLayout* layout = LayoutOf(cfa);
    if (!layout) return;   // codes above 6 leave the pixels as they are
    for (uint64_t r = 0; r < h; ++r) {
        const uint64_t y = h - 1 - r;
        uint8_t* row = dest + r * w;
        if (y < 2) {
            std::memset(row, 0, w);
            continue;
        }
        for (uint64_t x = 0; x < w; ++x) {
            const double c = static_cast<double>(BarChannelOffset(SiteChannel(*layout, x, y), 85, 170));
            row[x] = static_cast<uint8_t>(static_cast<int64_t>(t * s + static_cast<double>(x) + c + 0.5));
        }
    }
}

void MakeMovingBar16(uint32_t cn, const IH* header, uint64_t w, uint64_t h, uint16_t* dest, int64_t t) {
    uint64_t m = header->biClrImportant ? static_cast<uint64_t>(header->biClrImportant) - 1 : 4095;
    if (QvfIsCameraPixelLeftAligned(cn)) m = 65280;
    if (m == 0) m = 1;   // one level: every pixel 0
    const double md = static_cast<double>(m);
    const double s = md / 256.0 * 1000.0 / BarFrameRate();
    const uint32_t cfa = CP[cn].CfaCode;
    auto level = [m](double v) { return static_cast<uint16_t>(static_cast<uint16_t>(static_cast<int64_t>(v)) % m); };
    if (cfa == 0) {
        if (h == 0) return;
        for (uint64_t x = 0; x < w; ++x) dest[x] = level((static_cast<double>(x) * md / 256.0 + t * s) * 3 + 0.5);
        for (uint64_t r = 1; r < h; ++r) std::memcpy(dest + r * w, dest, w * 2);
        return;
    }
    // The 16-bit bar knows the Bayer layouts only; other colour codes use 3's.
    const CfaLayout* layout = LayoutOf(cfa);
    if (!layout || layout->columns != 2) layout = LayoutOf(3);
    for (uint64_t r = 0; r < h; ++r) {
        const uint64_t y = h - 1 - r;
        uint16_t* row = dest + r * w;
        if (y < 2) {
            std::memset(row, 0, w * 2);
            continue;
        }
        for (uint64_t x = 0; x < w; ++x) {
            const double c = static_cast<double>(BarChannelOffset(SiteChannel(*layout, x, y), m / 3, 2 * m / 3));
            row[x] = level(t * s + static_cast<double>(x) * md / 256.0 + c + 0.5);
        }
    }
}

}  // namespace

void RgbRowToCfa(uint8_t* dest, const uint8_t* bgr, uint32_t count, uint32_t cfa, uint32_t x, uint32_t y) {
    const CfaLayout* layout = LayoutOf(cfa);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* p = bgr + 3 * static_cast<uint64_t>(i);
        if (layout)
            dest[i] = p[SiteChannel(*layout, static_cast<uint64_t>(x) + i, y)];
        else
            dest[i] = static_cast<uint8_t>((151u * p[kGreen] + 77u * p[kRed] + 28u * p[kBlue]) / 256u);
    }
}

void PlaceSourceImage(uint32_t cn, const IH* frameHeader, uint8_t* frame, const SimSource& source) {
    const int64_t fw = static_cast<int64_t>(Dim(frameHeader->biWidth));
    const int64_t fh = static_cast<int64_t>(Dim(frameHeader->biHeight));
    std::memset(frame, kMidGray, static_cast<size_t>(fw * fh));
    if (source.width <= 0 || source.height <= 0 || !source.bottomRow) return;

    const CameraRecord& r = CP[cn];
    const int64_t sensorW = r.Caps.xmax, sensorH = r.Caps.ymax;
    // The frame's window on the sensor, centred.
    const int64_t originX = sensorW > fw ? (sensorW - fw) / 2 : 0;
    const int64_t originY = sensorH > fh ? (sensorH - fh) / 2 : 0;
    const Span rows = PlaceSpan(fh, source.height, sensorH, originY);
    const Span cols = PlaceSpan(fw, source.width, sensorW, originX);

    std::vector<uint8_t> scratch;
    const Placement p{frame, fw, fh, &source, r.CfaCode, &scratch};
    if (IsMultiheadCamera(cn)) {
        // Four heads: each quarter of the source goes to the same place of its
        // quarter of the frame, all with the colour phase of the upper-left one.
        const int64_t halfRows = rows.count / 2, halfCols = cols.count / 2;
        const int64_t srcHalfH = source.height / 2, srcHalfW = source.width / 2;
        for (int64_t k = 0; k < halfRows; ++k) {
            const int64_t dstRow = rows.dst + k;
            const uint64_t phaseY = static_cast<uint64_t>(fh - 1 - dstRow);
            for (int64_t qy = 0; qy < 2; ++qy)
                for (int64_t qx = 0; qx < 2; ++qx)
                    ConvertPiece(p, rows.src + k + qy * srcHalfH, cols.src + qx * srcHalfW, dstRow + qy * halfRows,
                                 cols.dst + qx * halfCols, halfCols, static_cast<uint64_t>(cols.dst), phaseY);
        }
    } else {
        for (int64_t k = 0; k < rows.count; ++k) {
            const int64_t dstRow = rows.dst + k;
            ConvertPiece(p, rows.src + k, cols.src, dstRow, cols.dst, cols.count, static_cast<uint64_t>(cols.dst),
                         static_cast<uint64_t>(fh - 1 - dstRow));
        }
    }

    if (!SimImage.noAntiCTFilter) {
        IH h8 = *frameHeader;
        h8.biBitCount = 8;
        h8.biCompression = 0;
        h8.biSizeImage = static_cast<uint32_t>(fw * fh);
        QvfAntiCTFilter(&h8, frame, kAntiCrosstalk);
    }
}

ErrCode LoadSimulatedBmp(uint32_t cn, const IH* frameHeader, uint8_t* frame) {
    // Bounds of a picture worth placing: far beyond any sensor, far below
    // what would exhaust memory.
    constexpr uint64_t kMaxBmpFileBytes = 512ull << 20;

    const std::string path(PreviewBmpPath, strnlen(PreviewBmpPath, sizeof PreviewBmpPath));
    uint64_t fileBytes = 0;
    std::vector<uint8_t> data;
    if (path.empty() || !plat::FileSize(path, &fileBytes) || fileBytes > kMaxBmpFileBytes ||
        !plat::ReadWholeFile(path, &data))
        return LogErr(qv::kNoSimulatedImageFile, "LoadSimulatedBmp");
    return PlaceSimulatedBmp(cn, frameHeader, frame, data.data(), data.size());
}

ErrCode PlaceSimulatedBmp(uint32_t cn, const IH* frameHeader, uint8_t* frame, const uint8_t* file, size_t size) {
    constexpr int32_t kMaxBmpSide = 65536;
    constexpr size_t kFileHeaderBytes = 14, kInfoHeaderBytes = 40;
    if (!file || size < kFileHeaderBytes + kInfoHeaderBytes || file[0] != 'B' || file[1] != 'M')
        return LogErr(qv::kNoSimulatedImageFile, "LoadSimulatedBmp");

    const uint8_t* info = file + kFileHeaderBytes;
    const uint64_t pixelOffset = GetAt<uint32_t>(file, 10);
    const uint32_t infoSize = GetAt<uint32_t>(info, 0);
    const int32_t width = GetAt<int32_t>(info, 4);
    const int32_t height = GetAt<int32_t>(info, 8);
    const uint16_t bits = GetAt<uint16_t>(info, 14);
    const uint32_t compression = GetAt<uint32_t>(info, 16);
    if (infoSize < kInfoHeaderBytes || (bits != 8 && bits != 24) || compression != 0 || width <= 0 ||
        width > kMaxBmpSide || height == 0 || height < -kMaxBmpSide || height > kMaxBmpSide)
        return LogErr(qv::kNoSimulatedImageFile, "LoadSimulatedBmp");

    // Rows of a BMP file are padded to four bytes; a top-down file has a
    // negative height.
    const uint64_t rows = static_cast<uint64_t>(height < 0 ? -static_cast<int64_t>(height) : height);
    const uint64_t bytesPerPixel = bits / 8;
    const uint64_t stride = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
    const uint64_t lastRowEnd = pixelOffset + stride * (rows - 1) + static_cast<uint64_t>(width) * bytesPerPixel;
    if (pixelOffset < kFileHeaderBytes + kInfoHeaderBytes || lastRowEnd > size)
        return LogErr(qv::kNoSimulatedImageFile, "LoadSimulatedBmp");

    SimSource source{width, static_cast<int32_t>(rows), file + pixelOffset, static_cast<int64_t>(stride),
                     static_cast<uint32_t>(bytesPerPixel)};
    if (height < 0) {
        source.bottomRow = file + pixelOffset + stride * (rows - 1);
        source.rowStep = -static_cast<int64_t>(stride);
    }
    PlaceSourceImage(cn, frameHeader, frame, source);
    return qv::kOk;
}

void MakeTestPattern(const IH* frameHeader, uint8_t* frame) {
    const uint64_t w = Dim(frameHeader->biWidth), h = Dim(frameHeader->biHeight);
    const PatternRow* row = nullptr;
    for (const PatternRow& p : kPatterns)
        if (p.number == SimImage.pattern) row = &p;
    if (!row) return;   // no image of its own: the frame keeps what it holds
    switch (row->kind) {
    case PatternKind::Fill:
        std::memset(frame, row->base, w * h);
        break;
    case PatternKind::Squares:
        MakeSquaresPattern(frame, w, h, row->base, row->step);
        break;
    case PatternKind::Channels:
        for (uint64_t r = 0; r < h; ++r)
            for (uint64_t x = 0; x < w; ++x) frame[r * w + x] = static_cast<uint8_t>(8 * (x % 16) + 128 * (r % 2));
        break;
    case PatternKind::Ramp:
        for (uint64_t i = 0; i < w * h; ++i) frame[i] = static_cast<uint8_t>(i);
        break;
    }
}

void MakeMovingBar(uint32_t cn, const IH* header, void* dest, int64_t t) {
    uint64_t w = Dim(header->biWidth), h = Dim(header->biHeight);
    // The quarter of a four-head camera's frame, in 16 bits as well as in 8.
    HeadSize(cn, &w, &h);
    if (QvfIs16BitDIB(header))
        MakeMovingBar16(cn, header, w, h, static_cast<uint16_t*>(dest), t);
    else
        MakeMovingBar8(cn, w, h, static_cast<uint8_t*>(dest), t);
}
