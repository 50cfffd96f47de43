// The processing library's conversion to 8 bits (mode 1) of data that is
// still packed: P10 and P12L bit streams are unpacked, their rows turned into
// bitmap order, and each code keeps its top eight bits, in place.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "QvInt.h"
#include "packed_reference.h"

namespace {

using namespace packed_test;

// Catches packed data reduced as if it were 16-bit samples, rows left in
// camera order, or the shift of the wrong depth (2 for P10's ten bits, 4 for
// P12L's twelve).
TEST(QvIntPacked, ModeOneUnpacksThenKeepsEightBits) {
    struct Case {
        const char* name;
        const Layout* layout;
        uint32_t compression;
        std::vector<uint16_t> codes;   // camera order, 4 x 2
        unsigned shift;
    };
    const Case cases[] = {
        {"P10", &kP10, qv::kCompressionP10, {1023, 512, 4, 0, 100, 200, 300, 400}, 2},
        {"P12L", &kP12L, qv::kCompressionP12L, {4095, 2048, 16, 0, 400, 800, 1200, 1600}, 4},
    };
    for (const Case& c : cases) {
        IH ih = PackedHeader(4, 2, c.compression);
        std::vector<uint16_t> buf(8, 0);
        const std::vector<uint8_t> packed = ReferencePack(*c.layout, c.codes);
        std::memcpy(buf.data(), packed.data(), packed.size());
        QvProcessImage(buf.data(), buf.data(), &ih, 1, 1.0f);
        std::vector<uint8_t> got(8);
        std::memcpy(got.data(), buf.data(), 8);
        std::vector<uint8_t> want(8);
        for (int i = 0; i < 8; ++i) want[(1 - i / 4) * 4 + i % 4] = static_cast<uint8_t>(c.codes[i] >> c.shift);
        EXPECT_EQ(got, want) << c.name;
        EXPECT_EQ(ih.biBitCount, 8) << c.name;
        EXPECT_EQ(ih.biCompression, 0u) << c.name;
        EXPECT_EQ(ih.biClrImportant, 256u) << c.name;
        EXPECT_EQ(ih.biSizeImage, 8u) << c.name;
    }
}

}  // namespace
