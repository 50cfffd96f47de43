// Simulated images: the test patterns, the frame cache (reuse, rebuild, its
// size bound), the picture sources (BMP file, uniform colour) in the
// colour-filter layouts, the moving bar, the stamps, pre-distortion, heads of a
// four-head camera, and delivery as 8, 16, P10 and P12L.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/library_state.h"
#include "imaging/packed_formats.h"
#include "platform/dialog.h"
#include "platform/handle.h"
#include "platform/mutex.h"
#include "camera/camera_identity.h"
#include "core/camera_record.h"
#include "camera/simulated_images.h"
#include "qvcon/params.h"
#include "core/record_blocks.h"
#include "QvInt.h"

namespace {

constexpr uint32_t kCamVer = 7001;
constexpr uint32_t kOptOneHead = 0x8, kOptP10 = 0x100, kOpt16 = 0x200, kOptP12L = 0x400;

IH Header(int32_t w, int32_t h, uint16_t bits) {
    IH hd{};
    hd.biSize = 40;
    hd.biWidth = w;
    hd.biHeight = h;
    hd.biPlanes = 1;
    hd.biBitCount = bits;
    hd.biClrImportant = bits == 16 ? 65536 : 0;
    return hd;
}

// A BMP file: 14-byte file header, 40-byte info header, (a grey palette for
// 8 bits,) rows bottom-up padded to four bytes. value(x, r) gives the gray of
// pixel x of buffer row r; rgb, when set, gives blue, green, red instead.
struct BmpSpec {
    int32_t width, height;
    uint16_t bits = 24;
    bool topDown = false;
    std::function<uint8_t(int x, int r)> value;
    std::function<void(int x, int r, uint8_t* bgr)> rgb;
};
std::vector<uint8_t> BmpBytes(const BmpSpec& s) {
    const uint32_t stride = (s.width * s.bits + 31) / 32 * 4;
    const uint32_t palette = s.bits == 8 ? 1024 : 0;
    const uint32_t offset = 54 + palette;
    std::vector<uint8_t> b(offset + stride * s.height, 0xEE);   // padding bytes 0xEE
    b[0] = 'B';
    b[1] = 'M';
    SetAt<uint32_t>(b.data(), 2, static_cast<uint32_t>(b.size()));
    SetAt<uint32_t>(b.data(), 10, offset);
    SetAt<uint32_t>(b.data(), 14, 40);
    SetAt<int32_t>(b.data(), 18, s.width);
    SetAt<int32_t>(b.data(), 22, s.topDown ? -s.height : s.height);
    SetAt<uint16_t>(b.data(), 26, 1);
    SetAt<uint16_t>(b.data(), 28, s.bits);
    SetAt<uint32_t>(b.data(), 30, 0);
    for (uint32_t i = 0; i < palette; ++i) b[54 + i] = static_cast<uint8_t>(255 - i / 4);   // must not be used
    for (int r = 0; r < s.height; ++r) {
        const int fileRow = s.topDown ? s.height - 1 - r : r;
        uint8_t* row = b.data() + offset + static_cast<size_t>(fileRow) * stride;
        for (int x = 0; x < s.width; ++x) {
            if (s.bits == 8) {
                row[x] = s.value(x, r);
            } else if (s.rgb) {
                s.rgb(x, r, row + 3 * x);
            } else {
                row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = s.value(x, r);
            }
        }
    }
    return b;
}

class SimImages : public ::testing::Test {
protected:
    void SetUp() override {
        savedSettings_ = SimImage;
        savedRate_ = GetAt<uint32_t>(&DefaultCineParams[0], 8);
        std::memcpy(savedPath_, PreviewBmpPath, sizeof savedPath_);
        savedDebug_ = DebugOption;
        savedPool_ = PoolValid;
        PoolValid = 0;
        if (!hSimMutex) {
            hSimMutex = plat::CreateMutex();
            ownMutex_ = true;
        }
        Camera(kCamVer, 0);
        SimImage = {kSimSourcePattern, 0, 0, 0, 0, false, false, true, false};
        SimFrameCounter = 0;
        SetAt<uint32_t>(&DefaultCineParams[0], 8, 100);   // moving bar: 10 columns an image
        bmpPath_ = std::string(std::getenv("QVCON_TEST_ROOT")) + "/preview.bmp";
        std::snprintf(PreviewBmpPath, sizeof PreviewBmpPath, "%s", bmpPath_.c_str());
        std::remove(bmpPath_.c_str());
        MarkSimFrameCacheStale();
    }
    void TearDown() override {
        FreeSimFrameCache();
        plat::SetDialogScript({});
        plat::SetKeyPressed(0xA0, false);
        plat::SetKeyPressed(0xA2, false);
        std::memset(&CP[0], 0, sizeof CP[0]);
        SimImage = savedSettings_;
        SetAt<uint32_t>(&DefaultCineParams[0], 8, savedRate_);
        std::memcpy(PreviewBmpPath, savedPath_, sizeof savedPath_);
        DebugOption = savedDebug_;
        PoolValid = savedPool_;
        if (ownMutex_) {
            plat::CloseHandle(hSimMutex);
            hSimMutex = nullptr;
        }
    }

    // Record 0 as a simulated camera of this model and colour filter.
    static CameraRecord& Camera(uint32_t camVer, uint32_t cfa) {
        CameraRecord& r = CP[0];
        std::memset(&r, 0, sizeof r);
        r.ComSock = r.DataSock = plat::kInvalidSocket;
        r.pSetup = &DefaultSetup;
        r.pHardAdj = &DefaultHardAdj;
        r.CineParams = DefaultCineParams;
        r.CameraKind = kKindSimulated;
        r.CamVer = camVer;
        r.CfaCode = cfa;
        QvfFillCapabilities(camVer, 0, &r.Caps);
        return r;
    }

    void WriteBmp(const std::vector<uint8_t>& bytes) {
        std::ofstream(bmpPath_, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }

    // One frame through the generator, 8 bits.
    static std::vector<uint8_t> Frame8(int32_t w, int32_t h, uint32_t options = 0, bool live = false,
                                       int64_t imageNo = 0) {
        IH hd = Header(w, h, 8);
        std::vector<uint8_t> out(static_cast<size_t>(w) * h, 0xCD);
        EXPECT_EQ(MakeSimulatedFrame(0, live, imageNo, &hd, out.data(), options), 0);
        return out;
    }
    static std::vector<uint16_t> Frame16(int32_t w, int32_t h) {
        IH hd = Header(w, h, 16);
        std::vector<uint16_t> out(static_cast<size_t>(w) * h, 0xCDCD);
        EXPECT_EQ(MakeSimulatedFrame(0, false, 0, &hd, out.data(), 0), 0);
        return out;
    }

    std::string bmpPath_;

private:
    SimImageSettings savedSettings_{};
    uint32_t savedRate_ = 0, savedDebug_ = 0, savedPool_ = 0;
    char savedPath_[sizeof PreviewBmpPath]{};
    bool ownMutex_ = false;
};

// ---- Test patterns ----

// Each numbered pattern of the dialog's list gives its documented image; a
// slip in the table (a swapped number, a wrong level, rows counted from the
// wrong end) changes at least one pixel.
TEST_F(SimImages, PatternTable) {
    struct Case {
        int32_t number;
        int32_t w, h;
        std::function<uint8_t(uint64_t x, uint64_t r, uint64_t w, uint64_t h)> expected;   // r: buffer row
    };
    // Squares: 4 x 4 blocks counted from the upper left, level 8 (1 + column
    // + row) for 20; the left end of the bottom row shows the seven levels.
    auto squares = [](int first, int delta) {
        return [=](uint64_t x, uint64_t r, uint64_t w, uint64_t h) -> uint8_t {
            if (r == 0 && x < 7) return static_cast<uint8_t>(first + delta * static_cast<int>(x));
            const uint64_t blocks = x / (w / 4) + (h - 1 - r) / (h / 4);
            return static_cast<uint8_t>(first + delta * static_cast<int>(blocks));
        };
    };
    const Case cases[] = {
        {0, 5, 3, [](auto...) { return uint8_t{0}; }},
        {1, 5, 3, [](auto...) { return uint8_t{127}; }},
        {2, 5, 3, [](auto...) { return uint8_t{255}; }},
        {10, 5, 3, [](auto...) { return uint8_t{25}; }},
        {11, 5, 3, [](auto...) { return uint8_t{127}; }},
        {12, 5, 3, [](auto...) { return uint8_t{229}; }},
        {20, 64, 64, squares(8, 8)},      // 8, 16, ... 56
        {21, 64, 64, squares(104, 8)},    // 104 ... 152
        {22, 64, 64, squares(247, -8)},   // 247 down to 199
        {31, 20, 3, [](uint64_t x, uint64_t r, uint64_t, uint64_t) { return uint8_t(8 * (x % 16) + 128 * (r % 2)); }},
        // every value in turn over the whole frame (320 pixels: wraps once)
        {40, 20, 16, [](uint64_t x, uint64_t r, uint64_t w, uint64_t) { return uint8_t((r * w + x) % 256); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        SimImage.pattern = c.number;
        MarkSimFrameCacheStale();
        const std::vector<uint8_t> f = Frame8(c.w, c.h);
        for (int r = 0; r < c.h; ++r)
            for (int x = 0; x < c.w; ++x)
                ASSERT_EQ(f[r * c.w + x], c.expected(x, r, c.w, c.h)) << "x " << x << " row " << r;
    }
}

// Squares on a frame narrower than four pixels must not divide by a zero
// block size; the seven levels still lead the bottom row.
TEST_F(SimImages, SquaresOnTinyFrame) {
    SimImage.pattern = 20;
    const std::vector<uint8_t> f = Frame8(3, 2);
    EXPECT_EQ(f, (std::vector<uint8_t>{8, 16, 24, 32, 40, 48}));
}

// Pattern 30 has no image of its own: the frame keeps what it held.
TEST_F(SimImages, PatternWithoutImageKeepsFrame) {
    SimImage.pattern = 12;
    Frame8(8, 4);
    SimImage.pattern = 30;
    EXPECT_EQ(Frame8(8, 2), std::vector<uint8_t>(16, 229));
}

// ---- The frame cache ----

// The frame is built once per format: a same-size request reuses it (a
// changed setting shows only after a rebuild), another size, another bit
// count or a stale mark rebuilds it.
TEST_F(SimImages, CacheReuseAndRebuild) {
    SimImage.pattern = 2;
    EXPECT_EQ(Frame8(8, 4), std::vector<uint8_t>(32, 255));
    SimImage.pattern = 0;
    EXPECT_EQ(Frame8(8, 4), std::vector<uint8_t>(32, 255)) << "same format: reused";
    EXPECT_EQ(Frame8(8, 6), std::vector<uint8_t>(48, 0)) << "other size: rebuilt";
    SimImage.pattern = 2;
    EXPECT_EQ(Frame16(8, 6), std::vector<uint16_t>(48, 65535)) << "other bit count: rebuilt";
    SimImage.pattern = 1;
    EXPECT_EQ(Frame16(8, 6), std::vector<uint16_t>(48, 65535)) << "same format: reused";
    MarkSimFrameCacheStale();
    EXPECT_EQ(Frame16(8, 6), std::vector<uint16_t>(48, 127 * 257)) << "marked stale: rebuilt";
    FreeSimFrameCache();
    SimImage.pattern = 10;
    EXPECT_EQ(Frame16(8, 6), std::vector<uint16_t>(48, 25 * 257)) << "freed: allocated and built again";
}

// A frame larger than the cache is refused before anything is written; the
// largest one that fits is built.
TEST_F(SimImages, FrameCheckedAgainstCache) {
    SimImage.pattern = 2;
    struct Case {
        int32_t w, h;
        uint16_t bits;
        ErrCode expected;
    } cases[] = {
        {4096, 4921, 8, -308},    // 20,156,416 bytes
        {4096, 2461, 16, -308},   // 20,160,512 bytes
        {4096, 2460, 16, 0},      // 20,152,320 bytes: exactly the cache
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << "x" << c.bits);
        IH hd = Header(c.w, c.h, c.bits);
        const size_t bytes = c.expected ? 16 : static_cast<size_t>(c.w) * c.h * 2;
        std::vector<uint8_t> out(bytes, 0xCD);
        EXPECT_EQ(MakeSimulatedFrame(0, false, 0, &hd, out.data(), 0), c.expected);
        EXPECT_EQ(out[0], c.expected ? 0xCD : 0xFF);
        EXPECT_EQ(out.back(), c.expected ? 0xCD : 0xFF);
    }
}

// Several threads making images of different sizes each get their own
// frame: the generator is serialised by hSimMutex.
TEST_F(SimImages, ThreadsShareTheCache) {
    SimImage.pattern = 40;
    auto worker = [](int32_t w, int32_t h, bool* ok) {
        for (int i = 0; i < 100 && *ok; ++i) {
            IH hd = Header(w, h, 8);
            std::vector<uint8_t> out(static_cast<size_t>(w) * h);
            MakeSimulatedFrame(0, false, 0, &hd, out.data(), 0);
            for (size_t p = 0; p < out.size(); ++p)
                if (out[p] != static_cast<uint8_t>(p)) *ok = false;
        }
    };
    bool ok1 = true, ok2 = true;
    std::thread a(worker, 40, 30, &ok1), b(worker, 17, 9, &ok2);
    a.join();
    b.join();
    EXPECT_TRUE(ok1);
    EXPECT_TRUE(ok2);
}

// A generator that cannot take hSimMutex returns its failure and a black
// image, never a frame another thread is building.
TEST_F(SimImages, MutexFailureGivesBlackImage) {
    HANDLE saved = hSimMutex;
    hSimMutex = nullptr;
    IH hd = Header(4, 2, 8);
    std::vector<uint8_t> out(8, 0xCD);
    EXPECT_LT(MakeSimulatedFrame(0, false, 0, &hd, out.data(), 0), 0);
    hSimMutex = saved;
    EXPECT_EQ(out, std::vector<uint8_t>(8, 0));
}

// ---- Colour-filter layouts ----

// Each CFA code samples the documented channel at each site; monochrome and
// unknown codes give the weighted gray. Blue 10, green 20, red 30 tell the
// channels apart; gray = (151 x 20 + 77 x 30 + 28 x 10) / 256 = 21.
TEST(SimCfa, RowConversionTable) {
    const uint8_t bgr[] = {10, 20, 30, 10, 20, 30, 10, 20, 30, 10, 20, 30};
    struct Case {
        uint32_t cfa, x, y;
        uint8_t expected[4];
    } cases[] = {
        {1, 0, 0, {20, 10, 30, 20}}, {1, 0, 1, {30, 20, 20, 10}}, {1, 1, 0, {10, 30, 20, 20}},
        {2, 0, 0, {10, 20, 20, 30}}, {2, 0, 1, {20, 30, 10, 20}}, {3, 0, 0, {20, 10, 20, 10}},
        {3, 0, 1, {30, 20, 30, 20}}, {4, 0, 0, {30, 20, 30, 20}}, {4, 0, 1, {20, 10, 20, 10}},
        {4, 1, 3, {10, 20, 10, 20}}, {5, 0, 0, {20, 30, 20, 30}}, {5, 0, 1, {10, 20, 10, 20}},
        {6, 0, 0, {10, 20, 10, 20}}, {6, 0, 1, {20, 30, 20, 30}}, {0, 0, 0, {21, 21, 21, 21}},
        {7, 0, 1, {21, 21, 21, 21}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "cfa " << c.cfa << " x " << c.x << " y " << c.y);
        uint8_t out[4] = {};
        RgbRowToCfa(out, bgr, 4, c.cfa, c.x, c.y);
        EXPECT_EQ(std::vector<uint8_t>(out, out + 4), std::vector<uint8_t>(c.expected, c.expected + 4));
    }
}

// A uniform colour lands in the camera's layout with the phase counted from
// the upper left: CFA 4 has red there (buffer row 1 is the top row).
TEST_F(SimImages, UniformColourInLayout) {
    SimImage.source = kSimSourceUniform;
    SimImage.red = 200;
    SimImage.green = 100;
    SimImage.blue = 50;
    Camera(kCamVer, 4);
    EXPECT_EQ(Frame8(2, 2), (std::vector<uint8_t>{100, 50, 200, 100}));
    Camera(kCamVer, 0);
    MarkSimFrameCacheStale();
    // (151 x 100 + 77 x 200 + 28 x 50) / 256 = 124
    EXPECT_EQ(Frame8(2, 2), std::vector<uint8_t>(4, 124));
}

// ---- BMP files ----

// A small picture is centred on mid gray; rows padded to four bytes in the
// file are read at their stride (a width of 3 pads every row).
TEST_F(SimImages, SmallBmpCentredOnGray) {
    SimImage.source = kSimSourceBmp;
    WriteBmp(BmpBytes({3, 2, 24, false, [](int x, int r) { return static_cast<uint8_t>(10 + x + 3 * r); }}));
    const std::vector<uint8_t> f = Frame8(7, 6);
    for (int r = 0; r < 6; ++r)
        for (int x = 0; x < 7; ++x) {
            // offsets (7 - 3) / 2 = 2 and (6 - 2) / 2 = 2
            const bool inside = x >= 2 && x < 5 && r >= 2 && r < 4;
            ASSERT_EQ(f[r * 7 + x], inside ? 10 + (x - 2) + 3 * (r - 2) : 128) << x << "," << r;
        }
}

// A large 8-bit picture is cropped around its centre; its palette is not
// used (each value counts as gray). A top-down file gives the same frame.
TEST_F(SimImages, LargeBmpCroppedAroundCentre) {
    SimImage.source = kSimSourceBmp;
    auto value = [](int x, int r) { return static_cast<uint8_t>(16 * r + x); };
    for (bool topDown : {false, true}) {
        SCOPED_TRACE(topDown);
        WriteBmp(BmpBytes({8, 8, 8, topDown, value}));
        MarkSimFrameCacheStale();
        const std::vector<uint8_t> f = Frame8(4, 4);
        for (int r = 0; r < 4; ++r)
            for (int x = 0; x < 4; ++x) ASSERT_EQ(f[r * 4 + x], value(x + 2, r + 2)) << x << "," << r;
    }
}

// A colour picture of the frame's size is sampled by site: CFA 4, red at
// the upper left.
TEST_F(SimImages, ColourBmpSampledBySite) {
    SimImage.source = kSimSourceBmp;
    Camera(kCamVer, 4);
    WriteBmp(BmpBytes({2, 2, 24, false, {}, [](int x, int r, uint8_t* bgr) {
                           bgr[0] = static_cast<uint8_t>(1 + x + 2 * r);    // blue
                           bgr[1] = static_cast<uint8_t>(11 + x + 2 * r);   // green
                           bgr[2] = static_cast<uint8_t>(21 + x + 2 * r);   // red
                       }}));
    // top row (buffer row 1): red of (0,1), green of (1,1); bottom: green of (0,0), blue of (1,0)
    EXPECT_EQ(Frame8(2, 2), (std::vector<uint8_t>{11, 2, 23, 14}));
}

// Headers are checked before use: anything but an uncompressed 8- or 24-bit
// picture whose pixels lie within the file gives 112 and leaves the frame.
TEST_F(SimImages, BmpHeaderChecks) {
    const std::vector<uint8_t> good = BmpBytes({4, 4, 24, false, [](int, int) { return uint8_t{7}; }});
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> spoil;
        ErrCode expected;
    } cases[] = {
        {"valid", [](std::vector<uint8_t>&) {}, 0},
        {"signature", [](std::vector<uint8_t>& b) { b[1] = 'A'; }, 112},
        {"16 bits", [](std::vector<uint8_t>& b) { SetAt<uint16_t>(b.data(), 28, 16); }, 112},
        {"RLE", [](std::vector<uint8_t>& b) { SetAt<uint32_t>(b.data(), 30, 1); }, 112},
        {"width 0", [](std::vector<uint8_t>& b) { SetAt<int32_t>(b.data(), 18, 0); }, 112},
        {"height 0", [](std::vector<uint8_t>& b) { SetAt<int32_t>(b.data(), 22, 0); }, 112},
        {"huge height", [](std::vector<uint8_t>& b) { SetAt<int32_t>(b.data(), 22, 0x7FFFFFFF); }, 112},
        {"short pixels", [](std::vector<uint8_t>& b) { b.resize(b.size() - 1); }, 112},
        {"offset past end", [](std::vector<uint8_t>& b) { SetAt<uint32_t>(b.data(), 10, 0xFFFFFFF0u); }, 112},
        {"info header 12", [](std::vector<uint8_t>& b) { SetAt<uint32_t>(b.data(), 14, 12); }, 112},
        {"only headers", [](std::vector<uint8_t>& b) { b.resize(30); }, 112},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = good;
        c.spoil(bytes);
        WriteBmp(bytes);
        const IH hd = Header(4, 4, 8);
        std::vector<uint8_t> frame(16, 0xCD);
        EXPECT_EQ(LoadSimulatedBmp(0, &hd, frame.data()), c.expected);
        EXPECT_EQ(frame, std::vector<uint8_t>(16, c.expected ? 0xCD : 7));
    }
    std::remove(bmpPath_.c_str());
    const IH hd = Header(4, 4, 8);
    std::vector<uint8_t> frame(16);
    EXPECT_EQ(LoadSimulatedBmp(0, &hd, frame.data()), 112) << "missing file";
}

// A four-head camera takes source and frame as four quadrants: a picture of
// the frame's size comes out unchanged, and every quadrant is converted with
// the colour phase of the first one (with 3 x 3 quadrants a single sensor
// would start the others on the opposite phase).
TEST_F(SimImages, MultiHeadPlacementByQuadrant) {
    CameraRecord& r = Camera(39, 0);
    r.HeadCamVer = 6;   // two-halves heads: the whole frame is delivered
    ASSERT_TRUE(IsMultiheadCamera(0));
    ASSERT_FALSE(IsMultiheadVersion62(0));
    SimImage.source = kSimSourceBmp;
    auto value = [](int x, int r) { return static_cast<uint8_t>(10 * r + x); };
    WriteBmp(BmpBytes({4, 4, 24, false, value}));
    const std::vector<uint8_t> f = Frame8(4, 4);
    for (int row = 0; row < 4; ++row)
        for (int x = 0; x < 4; ++x) ASSERT_EQ(f[row * 4 + x], value(x, row)) << x << "," << row;

    r.CfaCode = 4;
    SimImage.source = kSimSourceUniform;
    SimImage.red = 200;
    SimImage.green = 100;
    SimImage.blue = 50;
    MarkSimFrameCacheStale();
    const std::vector<uint8_t> c = Frame8(6, 6);
    for (int row = 0; row < 3; ++row)
        for (int x = 0; x < 3; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << row);
            EXPECT_EQ(c[row * 6 + x + 3], c[row * 6 + x]);
            EXPECT_EQ(c[(row + 3) * 6 + x], c[row * 6 + x]);
            EXPECT_EQ(c[(row + 3) * 6 + x + 3], c[row * 6 + x]);
        }
    // the quadrant first in memory keeps its own phase from the top: buffer
    // row 0 is row 5 from the top (green, blue), buffer row 1 row 4 (red, green)
    EXPECT_EQ(std::vector<uint8_t>(c.begin(), c.begin() + 2), (std::vector<uint8_t>{100, 50}));
    EXPECT_EQ(std::vector<uint8_t>(c.begin() + 6, c.begin() + 8), (std::vector<uint8_t>{200, 100}));
}

// ---- Moving bar ----

// Without "preview.bmp" the first request turns to the moving bar for good,
// and the bar moves 1,000 / R columns an image, R at least 20.
TEST_F(SimImages, MissingBmpTurnsToMovingBar) {
    struct Case {
        uint32_t rate, shift;
    } cases[] = {{100, 10}, {250, 4}, {20, 50}, {5, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        SimImage.source = -1;
        MarkSimFrameCacheStale();
        SetAt<uint32_t>(&DefaultCineParams[0], 8, c.rate);
        IH hd = Header(64, 2, 8);
        std::vector<uint8_t> out(2 * 128);
        EXPECT_EQ(DeliverSimulatedImages(0, 1, false, &hd, 0, 0, 2, out.data(), out.size()), 100);
        EXPECT_EQ(SimImage.source, kSimSourceMovingBar);
        for (uint32_t x = 0; x < 64; ++x) ASSERT_EQ(out[x], static_cast<uint8_t>(3 * x)) << x;   // image 0
        for (uint32_t x = 0; x + c.shift < 64; ++x) ASSERT_EQ(out[128 + x], out[x + c.shift]) << x;
        EXPECT_EQ(0, std::memcmp(out.data(), out.data() + 64, 64)) << "every row the same";
    }
}

// The live bar moves with the frame counter, a recorded one with the image
// number (negative numbers before the trigger included).
TEST_F(SimImages, MovingBarFrameNumber) {
    SimImage.source = kSimSourceMovingBar;
    SimFrameCounter = 7;
    EXPECT_EQ(Frame8(2, 1, 0, true, 123)[0], 210);           // (0 + 7 x 10) x 3
    EXPECT_EQ(Frame8(2, 1, 0, false, 3)[0], 90);             // (0 + 3 x 10) x 3
    EXPECT_EQ(Frame8(2, 1, 0, false, -1)[0], 227);           // trunc(-10 x 3 + 0.5) = -29, modulo 256
}

// A colour bar leaves the top two rows black and offsets green and blue by
// 85 and 170 per site (CFA 4: red green / green blue from the upper left).
TEST_F(SimImages, ColourMovingBar) {
    SimImage.source = kSimSourceMovingBar;
    Camera(kCamVer, 4);
    const std::vector<uint8_t> f = Frame8(4, 4);
    const std::vector<uint8_t> expected = {
        85, 171, 87, 173,   // y = 3: green, blue
        0, 86, 2, 88,       // y = 2: red, green
        0, 0, 0, 0, 0, 0, 0, 0,
    };
    EXPECT_EQ(f, expected);
}

// The 16-bit bar climbs M / 256 a column and wraps as a 16-bit value modulo
// M: M is 65,535 for the full range, 65,280 for left-aligned cameras.
TEST_F(SimImages, MovingBar16) {
    struct Case {
        uint32_t camVer;
        bool leftAligned;
        uint16_t at1, at100;
    } cases[] = {
        {1030, false, 768, 11263},   // trunc(255.996 x 3 + 0.5); 76,799 - 65,536
        {7001, true, 765, 10964},    // 255 x 3; 76,500 - 65,536
    };
    SimImage.source = kSimSourceMovingBar;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.camVer);
        Camera(c.camVer, 0);
        ASSERT_EQ(QvfIsCameraPixelLeftAligned(0), c.leftAligned);
        const std::vector<uint16_t> f = Frame16(101, 1);
        EXPECT_EQ(f[0], 0);
        EXPECT_EQ(f[1], c.at1);
        EXPECT_EQ(f[100], c.at100);
    }
}

// ---- Stamps ----

// The live stamp shows the frame counter, which goes 99,999, 100,000, 0, 1;
// a recorded image shows its number, further left.
TEST_F(SimImages, StampTexts) {
    struct Case {
        bool live;
        uint32_t counterBefore;
        const char* text;
        int32_t x;
        uint32_t counterAfter;
    } cases[] = {
        {true, 0, "CrtImg 0,3,1", 228, 1},
        {true, 99998, "CrtImg 0,3,99999", 228, 99999},
        {true, 99999, "CrtImg 0,3,100000", 228, 100000},
        {true, 100000, "CrtImg 0,3,0", 228, 0},
        {false, 5, "RecImg 0,3,17", 150, 6},
    };
    IH hd = Header(400, 300, 8);
    std::vector<uint8_t> image(400 * 300);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SimFrameCounter = c.counterBefore;
        const SimStamp s = StampSimulatedImage(0, 3, &hd, image.data(), 17, c.live);
        EXPECT_TRUE(s.drawn);
        EXPECT_STREQ(s.text, c.text);
        EXPECT_EQ(s.x, c.x);
        EXPECT_EQ(s.y, 270);
        EXPECT_EQ(SimFrameCounter.load(), c.counterAfter);
    }
    SimImage.noStamp = true;
    SimFrameCounter = 0;
    EXPECT_FALSE(StampSimulatedImage(0, 3, &hd, image.data(), 17, true).drawn);
    EXPECT_EQ(SimFrameCounter.load(), 1u) << "the counter runs on without stamps";
}

// An offline simulated camera returns black images and stamps nothing.
TEST_F(SimImages, OfflineCameraGivesBlackUnstamped) {
    SimImage.pattern = 2;
    CP[0].Offline = 1;
    IH hd = Header(8, 4, 8);
    std::vector<uint8_t> out(64, 0xCD);
    EXPECT_EQ(DeliverSimulatedImages(0, 1, true, &hd, 0, 0, 2, out.data(), out.size()), 100);
    EXPECT_EQ(out, std::vector<uint8_t>(64, 0));
    EXPECT_EQ(SimFrameCounter.load(), 0u);
}

// ---- Delivery ----

// The header of each format, also for a header-only request.
TEST_F(SimImages, DeliveryHeaders) {
    struct Case {
        uint32_t options;
        uint16_t bits;
        uint32_t compression, important;
    } cases[] = {
        {kOptP10, 16, 256, 1024},
        {kOptP10 | kOptP12L | kOpt16, 16, 256, 1024},   // P10 first
        {kOptP12L, 16, 1024, 4096},
        {kOptP12L | kOpt16, 16, 1024, 4096},
        {0, 8, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        IH hd = Header(8, 4, 24);
        EXPECT_EQ(DeliverSimulatedImages(0, 1, false, &hd, c.options, 0, 1, nullptr, 0), 100);
        EXPECT_EQ(hd.biBitCount, c.bits);
        EXPECT_EQ(hd.biCompression, c.compression);
        EXPECT_EQ(hd.biClrImportant, c.important);
        EXPECT_EQ(hd.biSizeImage, QvfPixarSize(&hd));
    }
}

// P10 and P12L images lie end to end at their packed size (the last partial
// group of an odd pixel count included); nothing is written past them.
TEST_F(SimImages, PackedSizes) {
    struct Case {
        uint32_t options;
        int32_t w, h;
        uint32_t bytes, compression, important;
    } cases[] = {
        {kOptP10, 8, 4, 40, 256, 1024},   {kOptP12L, 8, 4, 48, 1024, 4096},
        {kOptP10, 3, 3, 12, 256, 1024},   // 90 bits
        {kOptP12L, 3, 3, 14, 1024, 4096}, // 108 bits
    };
    SimImage.pattern = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.options << " " << c.w << "x" << c.h);
        IH hd = Header(c.w, c.h, 8);
        std::vector<uint8_t> out(3 * c.bytes + 8, 0xCD);
        EXPECT_EQ(DeliverSimulatedImages(0, 1, false, &hd, c.options, 0, 3, out.data(), 3 * c.bytes), 100);
        EXPECT_EQ(hd.biCompression, c.compression);
        EXPECT_EQ(hd.biBitCount, 16);
        EXPECT_EQ(hd.biClrImportant, c.important);
        EXPECT_EQ(hd.biSizeImage, c.bytes);
        EXPECT_EQ(0, std::memcmp(out.data(), out.data() + c.bytes, c.bytes));
        EXPECT_EQ(0, std::memcmp(out.data(), out.data() + 2 * c.bytes, c.bytes));
        EXPECT_EQ(std::vector<uint8_t>(out.end() - 8, out.end()), std::vector<uint8_t>(8, 0xCD));
        // one byte short: refused before any byte is written
        std::vector<uint8_t> small(3 * c.bytes - 1, 0xCD);
        IH hd2 = Header(c.w, c.h, 8);
        EXPECT_EQ(DeliverSimulatedImages(0, 1, false, &hd2, c.options, 0, 3, small.data(), small.size()), -308);
        EXPECT_EQ(small, std::vector<uint8_t>(small.size(), 0xCD));
    }
}

// P10 codes come from the companding table: black 0 is code 64, white is
// code 1014.
TEST_F(SimImages, P10Levels) {
    for (auto [pattern, code] : {std::pair{0, 64}, std::pair{2, 1014}}) {
        SCOPED_TRACE(pattern);
        SimImage.pattern = pattern;
        MarkSimFrameCacheStale();
        IH hd = Header(8, 2, 8);
        std::vector<uint8_t> out(20);
        ASSERT_EQ(DeliverSimulatedImages(0, 1, false, &hd, kOptP10, 0, 1, out.data(), out.size()), 100);
        std::vector<uint16_t> codes(16);
        qv::UnpackP10Stream(out.data(), codes.data(), 16);
        EXPECT_EQ(codes, std::vector<uint16_t>(16, static_cast<uint16_t>(code)));
    }
}

// P12L images travel top row first with the full 16-bit range mapped to
// 64 .. 4064: pattern 31 on two rows has 0, 8, 16, 24 at the bottom and
// 128 ... 152 at the top; 128 x 257 x 4000 / 65535 = 2007.8, so code 2071.
TEST_F(SimImages, P12LRowOrderAndCodes) {
    SimImage.pattern = 31;
    IH hd = Header(4, 2, 8);
    std::vector<uint8_t> out(12);
    ASSERT_EQ(DeliverSimulatedImages(0, 1, false, &hd, kOptP12L, 0, 1, out.data(), out.size()), 100);
    std::vector<uint16_t> codes(8);
    qv::UnpackP12LStream(out.data(), codes.data(), 8, qv::P12LOutput::Codes);
    auto code = [](uint32_t p8) { return static_cast<uint16_t>(p8 * 257u * 4000u / 65535u + 64u); };
    EXPECT_EQ(codes[0], 2071);
    for (uint32_t x = 0; x < 4; ++x) {
        EXPECT_EQ(codes[x], code(128 + 8 * x)) << x;
        EXPECT_EQ(codes[4 + x], code(8 * x)) << x;
    }
}

// Plain 16-bit images are widened by 257 and marked full range.
TEST_F(SimImages, Plain16Widened) {
    SimImage.pattern = 1;
    IH hd = Header(4, 2, 8);
    std::vector<uint16_t> out(16, 0xCDCD);
    EXPECT_EQ(DeliverSimulatedImages(0, 1, false, &hd, kOpt16, 0, 2, out.data(), 32), 100);
    EXPECT_EQ(out, std::vector<uint16_t>(16, 127 * 257));
    EXPECT_EQ(hd.biCompression, 0u);
    EXPECT_EQ(hd.biClrImportant, 65536u);
    EXPECT_EQ(hd.biSizeImage, 16u);
}

// ---- Four-head cameras ----

// Each head of a version-62 camera gets its quadrant of the frame (head 1
// the upper right), at a quarter of the size, and the header is halved.
TEST_F(SimImages, HeadQuadrants) {
    CameraRecord& r = Camera(39, 0);
    r.HeadCamVer = 62;
    ASSERT_TRUE(IsMultiheadVersion62(0));
    SimImage.pattern = 40;   // pixel = buffer index: row r, column x is 8r + x
    struct Case {
        uint32_t head, row, col;
    } cases[] = {{0, 2, 0}, {1, 2, 4}, {2, 0, 0}, {3, 0, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head);
        IH hd = Header(8, 4, 8);
        std::vector<uint8_t> out(8 + 4, 0xCD);
        EXPECT_EQ(DeliverSimulatedImages(0, 1, false, &hd, kOptOneHead | (c.head << 4), 0, 1, out.data(), 8), 100);
        for (uint32_t j = 0; j < 2; ++j)
            for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(out[j * 4 + x], 8 * (c.row + j) + c.col + x);
        EXPECT_EQ(out[8], 0xCD);
        EXPECT_EQ(hd.biWidth, 4);
        EXPECT_EQ(hd.biHeight, 2);
    }
}

// The moving bar of a head is a quarter of the frame in 16 bits as well:
// nothing is written beyond the quarter the caller's buffer holds.
TEST_F(SimImages, HeadMovingBarStaysInQuarter) {
    CameraRecord& r = Camera(39, 0);
    r.HeadCamVer = 62;
    SimImage.source = kSimSourceMovingBar;
    IH hd = Header(8, 4, 8);
    std::vector<uint16_t> out(8 + 4, 0xCDCD);
    EXPECT_EQ(DeliverSimulatedImages(0, 1, false, &hd, kOpt16 | kOptOneHead, 0, 1, out.data(), 16), 100);
    EXPECT_EQ(std::vector<uint16_t>(out.begin() + 8, out.end()), std::vector<uint16_t>(4, 0xCDCD));
}

// ---- Pre-distortion ----

// With compensation on, each pixel becomes value x unity / gain + offset,
// limited to the pixel range; a zero gain is first made 1 in the map.
TEST_F(SimImages, CompensationPreDistorts) {
    uint32_t unity = 0;
    ASSERT_GE(QvGet(0, 3001, &unity), 0);
    ASSERT_GT(unity, 0u);
    uint16_t gains[4] = {static_cast<uint16_t>(2 * unity), 0, static_cast<uint16_t>(unity),
                         static_cast<uint16_t>(unity)};
    int16_t offsets[4] = {3, 0, -30, 0};
    CP[0].pPixGainXfer = gains;
    CP[0].pPixOffXfer = offsets;
    SimImage.pattern = 10;   // 25
    SimImage.compensate = true;
    const std::vector<uint8_t> f = Frame8(2, 2);
    CP[0].pPixGainXfer = nullptr;
    CP[0].pPixOffXfer = nullptr;
    // 25 / 2 + 3; 25 x unity / 1 limited to 255; 25 - 30 limited to 0; 25
    EXPECT_EQ(f, (std::vector<uint8_t>{15, 255, 0, 25}));
    EXPECT_EQ(gains[1], 1);
}

// ---- GetSimulatedImage ----

// Arguments are checked before any record is read; a negative cine becomes
// the simulated active cine.
TEST_F(SimImages, RequestArguments) {
    IH hd{};
    int32_t cine = -1;
    EXPECT_EQ(GetSimulatedImage(63, &cine, true, &hd, 0, 0, 1, nullptr, 0), -292);
    EXPECT_EQ(GetSimulatedImage(0, nullptr, true, &hd, 0, 0, 1, nullptr, 0), -200);
    EXPECT_EQ(GetSimulatedImage(0, &cine, true, nullptr, 0, 0, 1, nullptr, 0), -200);
    CP[0].ActiveCineSim = 5;
    CP[0].PartitionCnt = 5;   // a cine the camera has
    EXPECT_GE(GetSimulatedImage(0, &cine, true, &hd, kOptP10, 0, 1, nullptr, 0), 0);
    EXPECT_EQ(cine, 5);
    EXPECT_EQ(hd.biCompression, 256u);
}

// ---- The dialog ----

// Scripted answers choose the source and its settings; OK takes them,
// Cancel leaves everything; a BMP choice without a readable file becomes the
// moving bar.
TEST_F(SimImages, DialogChoices) {
    struct Case {
        const char* name;
        std::vector<int> answers;
        bool ok;
        std::function<void(const SimImageSettings&)> check;
    } cases[] = {
        {"uniform colour",
         {kSimImgDlgSourceUniform, kSimImgDlgRed | 200, kSimImgDlgGreen | 100, kSimImgDlgBlue | 999,
          kSimImgDlgNoStamp, kSimImgDlgOk},
         true,
         [](const SimImageSettings& s) {
             EXPECT_EQ(s.source, kSimSourceUniform);
             EXPECT_EQ(s.red, 200);
             EXPECT_EQ(s.green, 100);
             EXPECT_EQ(s.blue, 255);
             EXPECT_TRUE(s.noStamp);
         }},
        {"pattern by list entry",
         {kSimImgDlgSourcePattern, kSimImgDlgPatternEntry | 11, kSimImgDlgOk},
         true,
         [](const SimImageSettings& s) {
             EXPECT_EQ(s.source, kSimSourcePattern);
             EXPECT_EQ(s.pattern, 40);
         }},
        {"cancel",
         {kSimImgDlgSourceUniform, kSimImgDlgCompensate, kSimImgDlgCancel},
         false,
         [](const SimImageSettings& s) {
             EXPECT_EQ(s.source, kSimSourcePattern);
             EXPECT_FALSE(s.compensate);
         }},
        {"missing BMP", {kSimImgDlgSourceBmp, kSimImgDlgOk}, true,
         [](const SimImageSettings& s) { EXPECT_EQ(s.source, kSimSourceMovingBar); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimImage = {kSimSourcePattern, 0, 0, 0, 0, false, false, true, false};
        size_t next = 0;
        const std::vector<int> answers = c.answers;
        plat::SetDialogScript([&](const std::string& caption, const std::string&, int) {
            EXPECT_EQ(caption, "Simulated image");
            return next < answers.size() ? answers[next++] : kSimImgDlgCancel;
        });
        EXPECT_EQ(ShowSimulatedImageDialog(), c.ok);
        c.check(SimImage);
    }
}

// Left Ctrl and left Shift in debug mode open the dialog and rebuild the
// frame even when its format did not change.
TEST_F(SimImages, DialogHotKeysRebuild) {
    SimImage.pattern = 2;
    EXPECT_EQ(Frame8(4, 2), std::vector<uint8_t>(8, 255));
    std::vector<int> answers = {kSimImgDlgPatternEntry | 0, kSimImgDlgOk};
    size_t next = 0;
    plat::SetDialogScript([&](const std::string&, const std::string&, int) {
        return next < answers.size() ? answers[next++] : kSimImgDlgCancel;
    });
    DebugOption = 1;
    plat::SetKeyPressed(0xA0, true);
    plat::SetKeyPressed(0xA2, true);
    EXPECT_EQ(Frame8(4, 2), std::vector<uint8_t>(8, 0));
    EXPECT_EQ(next, 2u);
}

}  // namespace
