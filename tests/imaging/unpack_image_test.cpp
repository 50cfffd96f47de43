// QvfUnpackImage and QvfRepackImage on a client's cache: decoding by Bayer
// site, the flaw search, headers, and the repacking rules.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "imaging/companding_tables.h"
#include "imaging/packed_formats.h"
#include "packed_reference.h"

using namespace packed_test;

namespace {

std::unique_ptr<UnpackCache> NewCache(uint32_t tableMode, uint32_t cfa, uint32_t bits = 14) {
    auto c = std::make_unique<UnpackCache>();
    std::memset(c.get(), 0, sizeof *c);
    c->TableMode = tableMode;
    c->CFA = cfa;
    c->Bits = bits;
    c->RedGain = c->GreenGain = c->BlueGain = 1.0f;
    return c;
}

// A w x h P10 image of the given codes (camera order), in a buffer of the
// unpacked size.
std::vector<uint16_t> PackedP10(const std::vector<uint16_t>& codes) {
    std::vector<uint16_t> buf(codes.size());
    const std::vector<uint8_t> packed = ReferencePack(kP10, codes);
    std::memcpy(buf.data(), packed.data(), packed.size());
    return buf;
}

// A 2 x 2 image of code 128 (level 62, 248 at 14 bits) with gains 2, 1, 0.5,
// normalised to 4, 2, 1: red sites 992, green 496, blue 248. Memory row 0 is
// the bottom picture row (y = 1).
TEST(UnpackImage, DecodesEachBayerSiteWithItsTable) {
    struct Case {
        uint32_t tableMode, cfa;
        std::vector<uint16_t> expected;   // memory order
    };
    const Case cases[] = {
        {1, 3, {992, 496, 496, 248}},   // y0: G B, y1: R G
        {1, 4, {496, 248, 992, 496}},   // y0: R G, y1: G B
        {1, 5, {248, 496, 496, 992}},   // y0: G R, y1: B G
        {1, 6, {496, 992, 248, 496}},   // y0: B G, y1: G R
        {1, 0, {248, 248, 248, 248}},   // monochrome: LUT
        {1, 0x103, {992, 496, 496, 248}},   // only the low byte names the pattern
        {2, 3, {248, 248, 248, 248}},   // mode 2: LUT for every site
        {0, 3, {128, 128, 128, 128}},   // no decoding: the codes stay
    };
    for (const Case& c : cases) {
        auto cache = NewCache(c.tableMode, c.cfa);
        cache->RedGain = 2.0f;
        cache->BlueGain = 0.5f;
        cache->NoRepair = 1;
        IH ih = PackedHeader(2, 2, qv::kCompressionP10);
        std::vector<uint16_t> px = PackedP10({128, 128, 128, 128});
        ASSERT_EQ(QvfUnpackImage(&ih, px.data(), cache.get()), 0);
        EXPECT_EQ(px, c.expected) << "mode " << c.tableMode << " CFA " << c.cfa;
        EXPECT_EQ(cache->Ready, 1u);
        EXPECT_EQ(ih.biCompression, 0u);
        EXPECT_EQ(ih.biClrImportant, 16384u);
        EXPECT_EQ(ih.biSizeImage, 8u);
    }
}

// Flaws are listed by bitmap-order index (after the rows are turned over),
// are rebuilt from their good neighbours, and the search runs once per cine.
TEST(UnpackImage, FlawsAreListedInBitmapOrderOnce) {
    // 4 x 3, camera row 0 column 1 and camera row 2 column 3 flagged: bitmap
    // indices (3 - 1 - 0) x 4 + 1 = 9 and 0 x 4 + 3 = 3.
    std::vector<uint16_t> codes(12, 512);
    codes[1] = 1016;
    codes[2 * 4 + 3] = 1023;
    auto cache = NewCache(2, 0);
    IH ih = PackedHeader(4, 3, qv::kCompressionP10);
    std::vector<uint16_t> px = PackedP10(codes);
    ASSERT_EQ(QvfUnpackImage(&ih, px.data(), cache.get()), 0);
    ASSERT_EQ(cache->FlawCount, 2u);
    EXPECT_EQ(cache->FlawList[0] & 0xFFFFFF, 3u);
    EXPECT_EQ(cache->FlawList[1] & 0xFFFFFF, 9u);
    EXPECT_EQ(cache->FlawsFound, 1u);
    // Index 3 (bottom right) from its left neighbour, index 9 (top row) from
    // the mean of left and right: code 512 decodes alike everywhere.
    EXPECT_NE(px[2], 16383);
    EXPECT_EQ(px[3], px[2]);
    EXPECT_EQ(px[9], (px[8] + px[10]) / 2);

    // The next image of the cine keeps the list although it has no flaws.
    IH ih2 = PackedHeader(4, 3, qv::kCompressionP10);
    std::vector<uint16_t> clean = PackedP10(std::vector<uint16_t>(12, 512));
    ASSERT_EQ(QvfUnpackImage(&ih2, clean.data(), cache.get()), 0);
    EXPECT_EQ(cache->FlawCount, 2u);

    // NoRepair: no search at all.
    auto quiet = NewCache(2, 0);
    quiet->NoRepair = 1;
    IH ih3 = PackedHeader(4, 3, qv::kCompressionP10);
    std::vector<uint16_t> px3 = PackedP10(codes);
    ASSERT_EQ(QvfUnpackImage(&ih3, px3.data(), quiet.get()), 0);
    EXPECT_EQ(quiet->FlawCount, 0u);
    EXPECT_EQ(quiet->FlawsFound, 0u);
}

// 40,001 flagged pixels: the list stops at its 40,000 entries, no further.
TEST(UnpackImage, FlawListStopsAtItsCapacity) {
    auto cache = NewCache(2, 0);
    IH ih = PackedHeader(40001, 1, qv::kCompressionP10);
    std::vector<uint16_t> px = PackedP10(std::vector<uint16_t>(40001, 1020));
    ASSERT_EQ(QvfUnpackImage(&ih, px.data(), cache.get()), 0);
    ASSERT_EQ(cache->FlawCount, 40000u);
    EXPECT_EQ(cache->FlawList[39999] & 0xFFFFFF, 39999u);
}

// P12L through QvfUnpackImage: levels at 12 bits, four times the code in
// the 14-bit form; headers say so.
TEST(UnpackImage, P12LUnpacksToLevelsOrThe14BitForm) {
    const std::vector<uint16_t> codes = {64, 4064, 2064, 100};   // camera order, 2 x 2
    struct Case {
        uint32_t bits;
        std::vector<uint16_t> expected;
        uint32_t levels;
    };
    const Case cases[] = {
        {12, {ExactP12LLevel(2064), ExactP12LLevel(100), 0, 4095}, 4096},
        {14, {4 * 2064, 400, 256, 16256}, 16384},
    };
    for (const Case& c : cases) {
        auto cache = NewCache(2, 0, c.bits);
        IH ih = PackedHeader(2, 2, qv::kCompressionP12L);
        std::vector<uint16_t> px(4);
        const std::vector<uint8_t> packed = ReferencePack(kP12L, codes);
        std::memcpy(px.data(), packed.data(), packed.size());
        ASSERT_EQ(QvfUnpackImage(&ih, px.data(), cache.get()), 0);
        EXPECT_EQ(px, c.expected) << c.bits;
        EXPECT_EQ(ih.biCompression, 0u);
        EXPECT_EQ(ih.biClrImportant, c.levels);
        EXPECT_EQ(ih.biSizeImage, 8u);
    }
}

// Headers that are not packed (or not 16-bit) leave pixels, header and
// cache as they were.
TEST(UnpackImage, OtherHeadersAreLeftAlone) {
    struct Case {
        uint32_t compression;
        uint16_t bitCount;
    };
    const Case cases[] = {{0, 16}, {16384, 16}, {3, 16}, {256, 8}};
    for (const Case& c : cases) {
        auto cache = NewCache(2, 0);
        IH ih = PackedHeader(4, 2, c.compression);
        ih.biBitCount = c.bitCount;
        const IH before = ih;
        std::vector<uint16_t> px = {1, 2, 3, 4, 5, 6, 7, 8};
        const std::vector<uint16_t> original = px;
        ASSERT_EQ(QvfUnpackImage(&ih, px.data(), cache.get()), 0);
        EXPECT_EQ(px, original) << c.compression;
        EXPECT_EQ(0, std::memcmp(&ih, &before, sizeof ih)) << c.compression;
        EXPECT_EQ(cache->Ready, 0u);
    }
    IH ih = PackedHeader(4, 2, 256);
    uint16_t px[8] = {};
    auto cache = NewCache(2, 0);
    EXPECT_EQ(QvfUnpackImage(nullptr, px, cache.get()), -200);
    EXPECT_EQ(QvfUnpackImage(&ih, nullptr, cache.get()), -200);
    EXPECT_EQ(QvfUnpackImage(&ih, px, nullptr), -200);
}

IH PlainHeader(int32_t w, int32_t h) {
    IH ih = PackedHeader(w, h, 0);
    ih.biClrImportant = 65536;
    return ih;
}

// Bits other than 10 and 12 change nothing at all.
TEST(RepackImage, OtherBitsChangeNothing) {
    for (uint8_t bits : {0, 8, 11, 14, 16, 255}) {
        auto cache = NewCache(2, 0);
        IH ih = PlainHeader(4, 1);
        const IH before = ih;
        std::vector<uint16_t> px = {0, 100, 40000, 65535};
        const std::vector<uint16_t> original = px;
        ASSERT_EQ(QvfRepackImage(&ih, px.data(), cache.get(), bits), 0);
        EXPECT_EQ(px, original) << int(bits);
        EXPECT_EQ(0, std::memcmp(&ih, &before, sizeof ih)) << int(bits);
        EXPECT_EQ(cache->RepackReady, 0u);
    }
}

// P12L packing maps 0..65535 onto 64..4064 and packs the pairs from the first.
TEST(RepackImage, P12LMapsTheFullRangeOntoBlackToWhite) {
    auto cache = NewCache(2, 0);
    IH ih = PlainHeader(5, 1);
    std::vector<uint16_t> px = {65535, 0, 32768, 1, 16384};
    ASSERT_EQ(QvfRepackImage(&ih, px.data(), cache.get(), 12), 0);
    std::vector<uint16_t> codes(5);
    qv::UnpackP12LStream(reinterpret_cast<const uint8_t*>(px.data()), codes.data(), 5, qv::P12LOutput::Codes);
    // trunc(p x 4000 / 65535) + 64: 4064, 64, 2064, 64, 1064.
    EXPECT_EQ(codes, (std::vector<uint16_t>{4064, 64, 2064, 64, 1064}));
    EXPECT_EQ(ih.biCompression, 1024u);
    EXPECT_EQ(ih.biClrImportant, 4096u);
    EXPECT_EQ(ih.biSizeImage, 8u);   // 5 pixels: 60 bits in 8 bytes
}

// P10 packing goes through the companding table of the curve and depth:
// full scale to white and zero to black of each variant, then a ramp comes
// back through decoding in order and with its ends exact.
TEST(RepackImage, P10CompandsThroughTheTableOfItsDepth) {
    struct Case {
        uint32_t variant, bits;
        uint16_t black, white;
    };
    const Case cases[] = {{0, 14, 64, 1014}, {1, 14, 0, 1019}, {0, 12, 64, 1014}};
    for (const Case& c : cases) {
        auto cache = NewCache(2, 0, c.bits);
        cache->CurveVariant = c.variant;
        IH ih = PlainHeader(4, 1);
        std::vector<uint16_t> px = {0, 65535, 0, 65535};
        ASSERT_EQ(QvfRepackImage(&ih, px.data(), cache.get(), 10), 0);
        std::vector<uint16_t> codes(4);
        qv::UnpackP10Stream(reinterpret_cast<const uint8_t*>(px.data()), codes.data(), 4);
        EXPECT_EQ(codes, (std::vector<uint16_t>{c.black, c.white, c.black, c.white})) << c.variant << "/" << c.bits;
        EXPECT_EQ(ih.biCompression, 256u);
        EXPECT_EQ(ih.biClrImportant, 1024u);
        EXPECT_EQ(ih.biSizeImage, 5u);
        EXPECT_EQ(cache->RepackReady, 1u);
    }

    // A one-row ramp: repacked, then unpacked with decoding (no flip for one row).
    auto cache = NewCache(2, 0, 14);
    cache->NoRepair = 1;
    IH ih = PlainHeader(1024, 1);
    std::vector<uint16_t> px(1024);
    for (uint32_t i = 0; i < 1024; ++i) px[i] = static_cast<uint16_t>(i * 64);
    px[1023] = 65535;
    ASSERT_EQ(QvfRepackImage(&ih, px.data(), cache.get(), 10), 0);
    ASSERT_EQ(QvfUnpackImage(&ih, px.data(), cache.get()), 0);
    EXPECT_EQ(px[0], 0);
    EXPECT_EQ(px[1023], 16383);
    for (uint32_t i = 1; i < 1024; ++i) ASSERT_GE(px[i], px[i - 1]) << i;
}

}  // namespace
