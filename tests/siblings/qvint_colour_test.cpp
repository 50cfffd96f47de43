// QvInt's colour services: a flat colour seen through each colour filter
// comes back as that colour inside the image (8 and 16 bits, both height
// parities), white balance scales only red and blue sites, planes separate.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "QvCon.h"
#include "QvInt.h"

namespace {

// The image header's first 40 bytes are the bitmap-info header QvInt reads.
using Bmih = IH;

// Colour of picture row y (0 the top), column x, by CFA code.
int Colour(int cfa, int y, int x) {
    static const int t[7][2][4] = {{{0, 0, 0, 0}, {0, 0, 0, 0}}, {{1, 2, 0, 1}, {0, 1, 1, 2}}, {{2, 1, 1, 0}, {1, 0, 2, 1}},
                                   {{1, 2, 1, 2}, {0, 1, 0, 1}}, {{0, 1, 0, 1}, {1, 2, 1, 2}}, {{1, 0, 1, 0}, {2, 1, 2, 1}},
                                   {{2, 1, 2, 1}, {1, 0, 1, 0}}};
    return t[cfa][y & 1][x & 3];
}

template <typename T>
void CheckFlat(int cfa, int w, int h, uint32_t algorithm, const uint32_t rgb[3]) {
    std::vector<T> px(size_t(w) * h * 3, 0);
    for (int m = 0; m < h; ++m)
        for (int x = 0; x < w; ++x) px[size_t(m) * w + x] = static_cast<T>(rgb[Colour(cfa, h - 1 - m, x)]);
    Bmih hd{40, w, h, 1, static_cast<uint16_t>(sizeof(T) * 8), 0, 0, 0, 0, 0, sizeof(T) == 1 ? 256u : 4096u};
    QvInterpolateColor(&hd, px.data(), static_cast<uint32_t>(cfa), algorithm);
    ASSERT_EQ(hd.biBitCount, sizeof(T) * 24);
    for (int m = 3; m < h - 3; ++m)
        for (int x = 4; x < w - 4; ++x) {
            const T* p = &px[(size_t(m) * w + x) * 3];
            ASSERT_EQ(p[0], rgb[2]) << "cfa " << cfa << " h " << h << " at " << m << "," << x;
            ASSERT_EQ(p[1], rgb[1]);
            ASSERT_EQ(p[2], rgb[0]);
        }
}

TEST(QvIntColour, FlatColourComesBackThroughEveryFilter) {
    const uint32_t rgb8[3] = {200, 120, 40}, rgb16[3] = {3000, 2000, 700};
    for (int cfa = 1; cfa <= 6; ++cfa)
        for (int h : {16, 15})
            for (uint32_t algorithm : {0u, 1u}) {
                CheckFlat<uint8_t>(cfa, 20, h, algorithm, rgb8);
                CheckFlat<uint16_t>(cfa, 20, h, algorithm | (32u << 8), rgb16);
            }
}

TEST(QvIntColour, MonochromeBecomesGray) {
    std::vector<uint8_t> px(4 * 2 * 3, 0);
    for (int i = 0; i < 8; ++i) px[i] = static_cast<uint8_t>(i * 10);
    Bmih hd{40, 4, 2, 1, 8, 0, 0, 0, 0, 0, 256};
    QvInterpolateColor(&hd, px.data(), 0, 0);
    EXPECT_EQ(hd.biBitCount, 24);
    EXPECT_EQ(px[3 * 5 + 0], 50);
    EXPECT_EQ(px[3 * 5 + 2], 50);
}

TEST(QvIntColour, WhiteBalanceScalesRedAndBlueSites) {
    // CFA 3, 4 x 2: bottom memory row is picture row 1 (R G R G), top is G B G B.
    std::vector<uint8_t> px(8, 100);
    Bmih hd{40, 4, 2, 1, 8, 0, 0, 0, 0, 0, 256};
    QvWBAdjustUnint(&hd, px.data(), 3, 1.5f, 3.0f);
    EXPECT_EQ(px, (std::vector<uint8_t>{150, 100, 150, 100, 100, 255, 100, 255}));
}

TEST(QvIntColour, PlanesAndEightBits) {
    std::vector<uint8_t> bgr = {1, 2, 3, 4, 5, 6};
    Bmih hd{40, 2, 1, 1, 24, 0, 0, 0, 0, 0, 256};
    QvfSeparateChannels(&hd, bgr.data(), 0, 1);
    EXPECT_EQ(bgr, (std::vector<uint8_t>{1, 4, 2, 5, 3, 6}));
    // Mode 1 keeps the top eight of twelve bits, in place.
    std::vector<uint16_t> p16 = {4095, 16, 2048, 0};
    Bmih h16{40, 4, 1, 1, 16, 0, 8, 0, 0, 0, 4096};
    QvProcessImage(p16.data(), p16.data(), &h16, 1, 1.0f);
    uint8_t out[4];
    std::memcpy(out, p16.data(), 4);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[1], 1);
    EXPECT_EQ(out[2], 128);
    EXPECT_EQ(out[3], 0);
    EXPECT_EQ(h16.biBitCount, 8);
    EXPECT_EQ(h16.biSizeImage, 4u);
}

}  // namespace
