// Packed pixel formats: bit layouts, in-place and out-of-place unpacking in
// every kernel, repacking, and the P12L level map.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "imaging/packed_formats.h"
#include "imaging/unpack_simd.h"
#include "packed_reference.h"

using namespace packed_test;
using qv::P12LOutput;
using qv::VectorLevel;

namespace {

// Unpacks packed bytes of n pixels both ways; returns the out-of-place
// result after checking that the in-place one is the same.
std::vector<uint16_t> UnpackBothWays(const Layout& L, const std::vector<uint8_t>& packed, uint64_t n,
                                     P12LOutput out = P12LOutput::Codes) {
    std::vector<uint16_t> oop(n + 1, 0xBEEF);   // one guard pixel past the end
    std::vector<uint16_t> inplace(n + 1, 0xBEEF);
    std::memcpy(inplace.data(), packed.data(), packed.size());
    if (L.bitsPerPixel == 10) {
        qv::UnpackP10Stream(packed.data(), oop.data(), n);
        qv::UnpackP10InPlace(inplace.data(), n);
    } else {
        qv::UnpackP12LStream(packed.data(), oop.data(), n, out);
        qv::UnpackP12LInPlace(inplace.data(), n, out);
    }
    EXPECT_EQ(oop[n], 0xBEEF) << "wrote past the last pixel";
    EXPECT_EQ(inplace[n], 0xBEEF) << "wrote past the last pixel";
    oop.pop_back();
    inplace.pop_back();
    EXPECT_EQ(inplace, oop) << "in place differs from out of place";
    return oop;
}

std::vector<uint8_t> OwnPack(const Layout& L, std::vector<uint16_t> px) {
    const uint64_t n = px.size();
    std::vector<uint8_t> out((n * L.bitsPerPixel + 7) / 8);
    auto* inplace = reinterpret_cast<uint8_t*>(px.data());
    if (L.bitsPerPixel == 10) {
        qv::PackP10Stream(px.data(), out.data(), n);
        qv::PackP10Stream(px.data(), inplace, n);
    } else {
        qv::PackP12LStream(px.data(), out.data(), n);
        qv::PackP12LStream(px.data(), inplace, n);
    }
    EXPECT_EQ(0, std::memcmp(out.data(), inplace, out.size())) << "in-place packing differs";
    return out;
}

// Every kernel the processor has: plain code, SSSE3, AVX2.
class PackedKernels : public ::testing::TestWithParam<VectorLevel> {
protected:
    void SetUp() override {
        if (static_cast<int>(GetParam()) > static_cast<int>(qv::ProcessorVectorLevel()))
            GTEST_SKIP() << "processor lacks this vector level";
        qv::LimitUnpackVectorLevel(GetParam());
    }
    void TearDown() override { qv::LimitUnpackVectorLevel(VectorLevel::Avx2); }
};

// The documented groups: a wrong bit order or nibble swap shows at once.
TEST_P(PackedKernels, DocumentedGroupsUnpack) {
    struct Case {
        const Layout* layout;
        std::vector<uint8_t> bytes;
        P12LOutput out;
        std::vector<uint16_t> expected;
    };
    const Case cases[] = {
        {&kP10, {0xFF, 0xC0, 0x0F, 0xFC, 0x00}, P12LOutput::Codes, {1023, 0, 1023, 0}},
        {&kP12L, {0x04, 0x0F, 0xE0}, P12LOutput::Codes, {64, 4064}},
        {&kP12L, {0x04, 0x0F, 0xE0}, P12LOutput::Levels, {0, 4095}},
        {&kP12L, {0x04, 0x0F, 0xE0}, P12LOutput::Times4, {256, 16256}},
    };
    for (const Case& c : cases) {
        // Repeated so the vector blocks see the group too, not only the tail.
        std::vector<uint8_t> packed;
        std::vector<uint16_t> expected;
        for (int k = 0; k < 40; ++k) {
            packed.insert(packed.end(), c.bytes.begin(), c.bytes.end());
            expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        }
        EXPECT_EQ(UnpackBothWays(*c.layout, packed, expected.size(), c.out), expected);
    }
}

// Every code in every position of a group, against the table-built packer:
// catches a wrong shift or mask for one position or one range of codes.
TEST_P(PackedKernels, EveryCodeInEveryGroupPositionRoundTrips) {
    for (const Layout* L : {&kP10, &kP12L}) {
        const uint32_t codes = 1u << L->bitsPerPixel;
        for (int pos = 0; pos < L->groupPixels; ++pos) {
            std::vector<uint16_t> px(static_cast<size_t>(codes) * L->groupPixels);
            for (uint32_t g = 0; g < codes; ++g)
                for (int j = 0; j < L->groupPixels; ++j)
                    px[g * L->groupPixels + j] = static_cast<uint16_t>(j == pos ? g : (g * 7 + j * 131 + 5) % codes);
            const std::vector<uint8_t> packed = ReferencePack(*L, px);
            EXPECT_EQ(UnpackBothWays(*L, packed, px.size()), px) << L->bitsPerPixel << " bits, position " << pos;
            EXPECT_EQ(OwnPack(*L, px), packed) << L->bitsPerPixel << " bits, position " << pos;
        }
    }
}

// Odd pixel counts end in a partial group that must be unpacked too, and
// the vector blocks must not read or write past the image.
TEST_P(PackedKernels, PartialLastGroupsUnpackWhole) {
    std::mt19937 rng(7);
    for (const Layout* L : {&kP10, &kP12L}) {
        for (uint64_t n : {1u, 2u, 3u, 5u, 15u, 16u, 17u, 31u, 33u, 47u, 63u, 65u, 257u, 1001u}) {
            std::vector<uint16_t> px(n);
            for (auto& v : px) v = static_cast<uint16_t>(rng() & ((1u << L->bitsPerPixel) - 1));
            const std::vector<uint8_t> packed = ReferencePack(*L, px);
            EXPECT_EQ(UnpackBothWays(*L, packed, n), px) << L->bitsPerPixel << " bits, n " << n;
            EXPECT_EQ(OwnPack(*L, px), packed) << L->bitsPerPixel << " bits, n " << n;
        }
    }
}

// All 4,096 codes through the vector and scalar level map against the exact
// rule: the multiply-and-shift form must round exactly like the division.
TEST_P(PackedKernels, P12LLevelMapIsExactForEveryCode) {
    std::vector<uint16_t> codes(4096);
    for (uint32_t p = 0; p < 4096; ++p) codes[p] = static_cast<uint16_t>(p);
    const std::vector<uint8_t> packed = ReferencePack(kP12L, codes);
    const std::vector<uint16_t> levels = UnpackBothWays(kP12L, packed, 4096, P12LOutput::Levels);
    const std::vector<uint16_t> times4 = UnpackBothWays(kP12L, packed, 4096, P12LOutput::Times4);
    for (uint32_t p = 0; p < 4096; ++p) {
        ASSERT_EQ(levels[p], ExactP12LLevel(p)) << "code " << p;
        ASSERT_EQ(qv::P12LLevel(p), ExactP12LLevel(p)) << "code " << p;
        ASSERT_EQ(times4[p], 4 * p) << "code " << p;
    }
}

// Packing from the full 16-bit range: every value, through the vector and
// scalar forms, must land on 64 + trunc(p x 4000 / 65535).
TEST_P(PackedKernels, FullRangeP12LPackingIsExactForEveryValue) {
    std::vector<uint16_t> px(65536 + 3);   // an odd count: a partial pair at the end
    for (uint32_t p = 0; p < px.size(); ++p) px[p] = static_cast<uint16_t>(p < 65536 ? p : 65535 - p);
    std::vector<uint16_t> expected(px.size());
    for (size_t i = 0; i < px.size(); ++i) expected[i] = static_cast<uint16_t>(px[i] * 4000ull / 65535 + 64);
    std::vector<uint8_t> packed(qv::P12LBytes(px.size()));
    qv::FullRangePackP12LStream(px.data(), packed.data(), px.size());
    EXPECT_EQ(packed, ReferencePack(kP12L, expected));
    // In place gives the same bytes.
    std::vector<uint16_t> inplace = px;
    qv::FullRangePackP12LStream(inplace.data(), reinterpret_cast<uint8_t*>(inplace.data()), px.size());
    EXPECT_EQ(0, std::memcmp(inplace.data(), packed.data(), packed.size()));
}

// Whole images of odd sizes: rows come out in bitmap order, in place and out
// of place alike, for row sizes of whole bytes (packed rows turned over) and
// rows that end inside a byte (unpacked rows turned over).
TEST_P(PackedKernels, RandomImagesOfOddSizesUnpackFlipped) {
    struct Size {
        int32_t w, h;
    };
    const Size sizes[] = {{1, 1}, {3, 1}, {5, 3}, {7, 5}, {8, 5}, {13, 3}, {17, 19}, {33, 17}, {64, 9}, {4097, 1}, {1, 7}};
    std::mt19937 rng(11);
    for (const Layout* L : {&kP10, &kP12L}) {
        const uint32_t compression = L->bitsPerPixel == 10 ? qv::kCompressionP10 : qv::kCompressionP12L;
        for (const Size& s : sizes) {
            const size_t n = static_cast<size_t>(s.w) * s.h;
            std::vector<uint16_t> px(n);
            for (auto& v : px) v = static_cast<uint16_t>(rng() & ((1u << L->bitsPerPixel) - 1));
            const std::vector<uint8_t> packed = ReferencePack(*L, px);
            std::vector<uint16_t> expected = Flipped(px, s.w, s.h);
            if (L->bitsPerPixel == 12)
                for (auto& v : expected) v = ExactP12LLevel(v);
            const IH ih = PackedHeader(s.w, s.h, compression);

            std::vector<uint16_t> inplace(n + 1, 0xBEEF), oop(n + 1, 0xBEEF);
            std::memcpy(inplace.data(), packed.data(), packed.size());
            if (L->bitsPerPixel == 10) {
                qv::UnpackP10(&ih, inplace.data());
                qv::UnpackP10To(&ih, packed.data(), oop.data());
            } else {
                qv::UnpackP12L(&ih, inplace.data());
                qv::UnpackP12LTo(&ih, packed.data(), oop.data(), P12LOutput::Levels);
            }
            EXPECT_EQ(inplace[n], 0xBEEF);
            EXPECT_EQ(oop[n], 0xBEEF);
            inplace.pop_back();
            oop.pop_back();
            EXPECT_EQ(inplace, expected) << L->bitsPerPixel << " bits " << s.w << "x" << s.h;
            EXPECT_EQ(oop, expected) << L->bitsPerPixel << " bits " << s.w << "x" << s.h;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, PackedKernels,
                         ::testing::Values(VectorLevel::Scalar, VectorLevel::Ssse3, VectorLevel::Avx2),
                         [](const auto& info) {
                             switch (info.param) {
                             case VectorLevel::Scalar: return "Scalar";
                             case VectorLevel::Ssse3: return "Ssse3";
                             default: return "Avx2";
                             }
                         });

// The image unpackers act only on their own marker: a P12L image handed to
// the P10 unpacker (or a plain one to either) must come back untouched.
TEST(PackedFormats, UnpackersIgnoreOtherMarkers) {
    const std::vector<uint16_t> original = {1, 2, 3, 4, 5, 6, 7, 8};
    struct Case {
        uint32_t compression;
        void (*unpack)(const IH*, uint16_t*);
    };
    const Case cases[] = {{qv::kCompressionP12L, qv::UnpackP10},
                          {qv::kCompressionPlain, qv::UnpackP10},
                          {qv::kCompressionP10, qv::UnpackP12L},
                          {qv::kCompressionP10, qv::UnpackP12LTo14}};
    for (const Case& c : cases) {
        std::vector<uint16_t> px = original;
        const IH ih = PackedHeader(4, 2, c.compression);
        c.unpack(&ih, px.data());
        EXPECT_EQ(px, original) << c.compression;
    }
}

}  // namespace
