// The emulated camera's image making: the row-copying renderer against a
// plain pixel-by-pixel statement of the pattern, and the cache of recent
// transfers.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../../tools/qvcam/lib/images.h"

namespace {

using qvcam::detail::ImageCache;
using qvcam::detail::ImageSpec;
using qvcam::detail::PixelFormat;

// The pattern one pixel at a time, codes packed most significant bit first
// across row ends, each image padded to a whole byte.
std::string Reference(const ImageSpec& s) {
    std::string out;
    const uint32_t mask16 = s.bits >= 16 ? 0xFFFFu : (1u << s.bits) - 1u;
    const uint32_t shift16 = s.leftAligned && s.bits < 16 ? 16 - s.bits : 0;
    for (uint32_t i = 0; i < s.count; ++i) {
        uint64_t acc = 0;
        int n = 0;
        auto push = [&](uint32_t v, int bits) {
            acc = (acc << bits) | v;
            n += bits;
            for (; n >= 8; n -= 8) out += static_cast<char>((acc >> (n - 8)) & 0xFF);
        };
        for (uint32_t r = 0; r < s.height; ++r)
            for (uint32_t c = 0; c < s.width; ++c) {
                const uint32_t v = (static_cast<uint32_t>(s.firstImage) + i) * 7u + (r + s.rowOffset) * 3u +
                                   c + s.colOffset;
                switch (s.format) {
                case PixelFormat::Eight: out += static_cast<char>(v & 0xFF); break;
                case PixelFormat::Sixteen: {
                    const uint32_t p = (v & mask16) << shift16;
                    out += static_cast<char>(p & 0xFF);
                    out += static_cast<char>(p >> 8);
                    break;
                }
                case PixelFormat::P10: push(v & 0x3FF, 10); break;
                case PixelFormat::P12L: push(v & 0xFFF, 12); break;
                }
            }
        if (n > 0) push(0, 8 - n);
    }
    return out;
}

ImageSpec Spec(PixelFormat f, uint32_t w, uint32_t h, int32_t first = 0, uint32_t count = 1) {
    ImageSpec s;
    s.format = f;
    s.width = w;
    s.height = h;
    s.firstImage = first;
    s.count = count;
    return s;
}

// Catches a renderer that drifts from the pattern where rows are copied in
// pieces: packed rows that start inside a group (widths not a multiple of
// the group), rows longer than the value period (the copy wraps), values
// wrapping at 2^32, head offsets, 16-bit depths and left alignment, and
// several images with a partial last byte each.
TEST(QvcamImages, RowCopiesMatchThePixelPattern) {
    std::vector<ImageSpec> cases;
    for (PixelFormat f : {PixelFormat::Eight, PixelFormat::Sixteen, PixelFormat::P10, PixelFormat::P12L}) {
        for (uint32_t w : {1u, 2u, 3u, 5u, 7u, 8u, 13u, 1030u, 4101u}) cases.push_back(Spec(f, w, 5, -3, 3));
        cases.push_back(Spec(f, 70000, 2, 7));            // longer than any ramp
        cases.push_back(Spec(f, 9, 4, INT32_MIN, 2));    // image numbers wrap
        cases.push_back(Spec(f, 6, 3, INT32_MAX, 2));
        ImageSpec head = Spec(f, 11, 3, 5);
        head.rowOffset = 3;
        head.colOffset = 11;
        cases.push_back(head);
    }
    for (uint32_t bits : {8u, 10u, 12u, 16u})
        for (bool left : {false, true}) {
            ImageSpec s = Spec(PixelFormat::Sixteen, 70001, 2, 40, 2);
            s.bits = bits;
            s.leftAligned = left;
            cases.push_back(s);
        }
    for (const ImageSpec& s : cases) {
        const std::string want = Reference(s);
        const std::string got = qvcam::detail::RenderImages(s);
        ASSERT_EQ(got.size(), want.size()) << "fmt " << int(s.format) << " w " << s.width << " first " << s.firstImage;
        size_t at = 0;
        while (at < got.size() && got[at] == want[at]) ++at;
        EXPECT_EQ(at, got.size()) << "first differing byte; fmt " << int(s.format) << " w " << s.width << " bits "
                                  << s.bits << " left " << s.leftAligned << " first " << s.firstImage;
    }
}

// The pattern drawn as a scene, pixel by pixel.
class PatternScene : public qvcam::detail::ImageScene {
public:
    explicit PatternScene(uint32_t base = 0) : base_(base) {}
    uint32_t Value(int32_t image, uint32_t row, uint32_t col) const override {
        return static_cast<uint32_t>(image) * 7u + row * 3u + col + base_;
    }

private:
    uint32_t base_;
};

// Catches a scene renderer that packs, shifts, offsets or pads differently
// from the pattern's: a scene that draws the pattern must give its bytes in
// every format, and one that draws something else must never be answered
// from the cache of the pattern.
TEST(QvcamImages, ScenesDrawInEveryFormatAndAreNotConfusedWithThePattern) {
    auto scene = std::make_shared<const PatternScene>();
    for (PixelFormat f : {PixelFormat::Eight, PixelFormat::Sixteen, PixelFormat::P10, PixelFormat::P12L})
        for (uint32_t w : {1u, 3u, 5u, 13u}) {
            ImageSpec s = Spec(f, w, 3, -2, 3);
            s.bits = 12;
            s.leftAligned = f == PixelFormat::Sixteen;
            s.rowOffset = 3;
            s.colOffset = w;
            const std::string want = Reference(s);
            s.scene = scene;
            EXPECT_EQ(qvcam::detail::RenderImages(s), want) << "fmt " << int(f) << " w " << w;
        }
    ImageCache cache;
    const ImageSpec plain = Spec(PixelFormat::Eight, 4, 2);
    ImageSpec drawn = plain;
    drawn.scene = std::make_shared<const PatternScene>(100);
    EXPECT_EQ(*cache.Get(plain), Reference(plain));
    const std::string got = *cache.Get(drawn);
    ASSERT_EQ(got.size(), 8u);
    EXPECT_EQ(static_cast<uint8_t>(got[0]), 100u);
    EXPECT_EQ(static_cast<uint8_t>(got[7]), 100u + 3u + 3u);
}

// Catches a cache key that misses a field (the wrong images served for a
// request that differs in only that field) and a cache that keeps serving
// what it made before the variables changed.
TEST(QvcamImages, CacheServesOnlyTheSameTransfer) {
    ImageCache cache;
    const ImageSpec base = Spec(PixelFormat::P10, 6, 3, 4);
    const auto first = cache.Get(base);
    EXPECT_EQ(*first, Reference(base));
    EXPECT_EQ(cache.Get(base), first);   // a repeat is served from the cache

    struct Change {
        const char* field;
        void (*apply)(ImageSpec&);
    };
    const Change kChanges[] = {
        {"firstImage", [](ImageSpec& s) { s.firstImage += 1; }},
        {"count", [](ImageSpec& s) { s.count = 2; }},
        {"width", [](ImageSpec& s) { s.width = 7; }},
        {"height", [](ImageSpec& s) { s.height = 2; }},
        {"format", [](ImageSpec& s) { s.format = PixelFormat::P12L; }},
        {"bits", [](ImageSpec& s) { s.format = PixelFormat::Sixteen, s.bits = 10; }},
        {"leftAligned", [](ImageSpec& s) { s.format = PixelFormat::Sixteen, s.bits = 10, s.leftAligned = true; }},
        {"rowOffset", [](ImageSpec& s) { s.rowOffset = 3; }},
        {"colOffset", [](ImageSpec& s) { s.colOffset = 6; }},
        {"cine", [](ImageSpec& s) { s.cine = 2; }},
        {"raw", [](ImageSpec& s) { s.raw = true; }},
    };
    for (const Change& c : kChanges) {
        ImageSpec other = base;
        c.apply(other);
        const auto got = cache.Get(other);
        EXPECT_NE(got, cache.Get(base)) << c.field;
        EXPECT_EQ(*got, Reference(other)) << c.field;
    }
    EXPECT_LE(cache.Size(), ImageCache::kEntries);

    // Changed variables: everything made before goes, a late request made
    // under the old variables is served but not kept.
    ImageSpec later = base;
    later.modelChanges = 1;
    const auto fresh = cache.Get(later);
    EXPECT_NE(fresh, first);
    EXPECT_EQ(*fresh, *first);
    EXPECT_EQ(cache.Size(), 1u);
    EXPECT_EQ(*cache.Get(Spec(PixelFormat::Eight, 4, 1)), Reference(Spec(PixelFormat::Eight, 4, 1)));
    EXPECT_EQ(cache.Size(), 1u);
    EXPECT_EQ(cache.Get(later), fresh);
}

}  // namespace
