// The support files: gray bitmaps read back by an independent reader
// (bmptopnm of netpbm), at widths that need row padding and at depths whose
// means are scaled; raw dumps written whole.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/debug_files.h"
#include "core/status_codes.h"

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string TestPath(const std::string& name) {
    const char* root = std::getenv("QVCON_TEST_ROOT");
    return std::string(root ? root : "/tmp") + "/" + name + "-" + std::to_string(getpid());
}

// A header as the calibrations hand it over: a 16-bit image's bitmap-info
// header followed by a gray palette.
std::vector<uint8_t> HeaderWithPalette(int32_t w, int32_t h) {
    std::vector<uint8_t> b(40 + 1024, 0);
    const uint32_t size = 40;
    const uint16_t planes = 1, bits = 16;
    const uint32_t image = static_cast<uint32_t>(w * h * 2);
    std::memcpy(&b[0], &size, 4);
    std::memcpy(&b[4], &w, 4);
    std::memcpy(&b[8], &h, 4);
    std::memcpy(&b[12], &planes, 2);
    std::memcpy(&b[14], &bits, 2);
    std::memcpy(&b[20], &image, 4);
    for (int i = 0; i < 256; ++i) b[40 + 4 * i] = b[41 + 4 * i] = b[42 + 4 * i] = static_cast<uint8_t>(i);
    return b;
}

// The pixels of a PNM file (P5, or P6 taking the first channel), top row first.
bool ReadPnm(const std::string& text, uint32_t* w, uint32_t* h, std::vector<uint8_t>* gray) {
    std::istringstream in(text);
    std::string magic;
    uint32_t maxval = 0;
    in >> magic >> *w >> *h >> maxval;
    in.get();
    if ((magic != "P5" && magic != "P6") || maxval != 255) return false;
    const uint32_t channels = magic == "P6" ? 3 : 1;
    std::vector<char> raw(static_cast<size_t>(*w) * *h * channels);
    in.read(raw.data(), static_cast<std::streamsize>(raw.size()));
    if (static_cast<size_t>(in.gcount()) != raw.size()) return false;
    gray->resize(static_cast<size_t>(*w) * *h);
    for (size_t i = 0; i < gray->size(); ++i) (*gray)[i] = static_cast<uint8_t>(raw[i * channels]);
    return true;
}

// Catches rows that are not padded (any width not a multiple of 4 reads
// skewed), sizes counted without the padding, means scaled in the wrong
// order (255 / largest first truncates to 0 or 1), a divisor of 0, and a
// caller's header changed.
TEST(DebugFiles, GrayBitmapsReadBackByAnIndependentReader) {
    struct Case {
        int32_t w, h;
        uint32_t bits, divisor;
    };
    const Case cases[] = {{37, 5, 8, 1}, {64, 3, 8, 2}, {37, 5, 12, 16}, {64, 3, 12, 0}, {1, 1, 12, 3}};
    for (const Case& c : cases) {
        const uint32_t n = static_cast<uint32_t>(c.w * c.h);
        std::vector<uint32_t> sums(n);
        for (uint32_t i = 0; i < n; ++i) sums[i] = (i * 2654435761u) % (c.bits > 8 ? 4096u * 16 : 256u * 3) + i;
        const uint32_t d = c.divisor ? c.divisor : 1;
        uint32_t largest = 1;
        for (uint32_t s : sums) largest = std::max(largest, s / d);
        const std::vector<uint8_t> header = HeaderWithPalette(c.w, c.h);
        const std::vector<uint8_t> before = header;
        const std::string bmp = TestPath("gray") + ".bmp", pnm = TestPath("gray") + ".pnm";
        ASSERT_EQ(WriteGrayBmp(header.data(), c.bits, sums.data(), c.divisor, bmp.c_str()), 0);
        EXPECT_EQ(header, before) << "the caller's header changed";

        const std::string file = ReadFile(bmp);
        const uint32_t stride = (static_cast<uint32_t>(c.w) + 3) / 4 * 4;
        uint32_t fileSize = 0, offset = 0, imageSize = 0;
        uint16_t bitCount = 0;
        ASSERT_GE(file.size(), 54u);
        std::memcpy(&fileSize, file.data() + 2, 4);
        std::memcpy(&offset, file.data() + 10, 4);
        std::memcpy(&bitCount, file.data() + 14 + 14, 2);
        std::memcpy(&imageSize, file.data() + 14 + 20, 4);
        EXPECT_EQ(file.substr(0, 2), "BM");
        EXPECT_EQ(offset, 1078u);
        EXPECT_EQ(bitCount, 8u);
        EXPECT_EQ(imageSize, stride * static_cast<uint32_t>(c.h));
        EXPECT_EQ(fileSize, 1078u + stride * static_cast<uint32_t>(c.h));
        EXPECT_EQ(file.size(), fileSize);

        ASSERT_EQ(std::system(("bmptopnm " + bmp + " > " + pnm + " 2>/dev/null").c_str()), 0) << "bmptopnm (netpbm)";
        uint32_t w = 0, h = 0;
        std::vector<uint8_t> gray;
        ASSERT_TRUE(ReadPnm(ReadFile(pnm), &w, &h, &gray));
        ASSERT_EQ(w, static_cast<uint32_t>(c.w));
        ASSERT_EQ(h, static_cast<uint32_t>(c.h));
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                // Bitmap rows run bottom-up: the first row of sums is the last one shown.
                const uint32_t mean = sums[y * w + x] / d;
                const uint32_t want =
                    c.bits >= 9 ? static_cast<uint32_t>(uint64_t{mean} * 255 / largest) : (mean & 0xFF);
                ASSERT_EQ(gray[(h - 1 - y) * w + x], want) << c.w << "x" << c.h << " bits " << c.bits << " at " << x
                                                           << "," << y;
            }
        std::remove(bmp.c_str());
        std::remove(pnm.c_str());
    }
}

TEST(DebugFiles, RawDumps) {
    const std::string path = TestPath("dump") + ".bin";
    std::string bytes(70000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31);
    std::ofstream(path) << "an older, longer file that must go entirely" << std::string(80000, 'x');
    ASSERT_EQ(WriteBinFile(path.c_str(), bytes.data(), bytes.size()), 0);
    EXPECT_EQ(ReadFile(path), bytes);
    EXPECT_EQ(WriteBinFile((path + "/no/such/folder").c_str(), bytes.data(), 4), qv::kCannotWriteFile);
    EXPECT_EQ(WriteBinFile(path.c_str(), nullptr, 4), qv::kNullPointer);
    std::remove(path.c_str());
}

}  // namespace
