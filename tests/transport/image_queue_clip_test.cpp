// Row clipping against the emulated camera: a cine narrower than the rows
// the camera stores comes back as the middle of each row, byte for byte what
// an unclipped read of the same images holds there, in every format,
// whatever the margin and however the rows fall on the packed groups.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "QvFile.h"
#include "core/camera_record.h"
#include "imaging/packed_reference.h"
#include "qvcon/acquire.h"
#include "transport/emu_data_fixture.h"

namespace {

constexpr uint32_t kCn = emu::LiveCineDataTest::kLiveCn;
constexpr uint32_t kRows = 3;     // odd: the middle row is not swapped by a flip
constexpr uint32_t kImages = 2;

struct Format {
    const char* name;
    uint32_t options;
    unsigned bits;    // of a code in the transfer
    bool packed;
};
// As transferred (no pipeline), so the bytes are the camera's.
constexpr Format kFormats[] = {
    {"8", QV_IMG_AS_SENT, 8, false},
    {"16", QV_IMG_AS_SENT | QV_IMG_16BIT, 16, false},
    {"P10", QV_IMG_AS_SENT | QV_IMG_P10, 10, true},
    {"P12L", QV_IMG_AS_SENT | QV_IMG_P12L, 12, true},
};

// Camera row widths with the width step that rounds every clipped width up
// to them: 1024 (whole P10 groups), 66 (P10 rows end inside a group), 33
// (odd: P10 and P12L rows both end inside a group).
struct Rows {
    uint32_t width, step;
};
constexpr Rows kRowWidths[] = {{1024, 16}, {66, 22}, {33, 33}};

// Code of pixel (row, col) of image i in a transfer as the camera sent it:
// packed images are one most-significant-bit-first stream per image, plain
// ones rows of whole bytes (bottom-up once received).
uint32_t CodeAt(const uint8_t* image, const Format& f, uint32_t width, uint32_t row, uint32_t col) {
    if (!f.packed) {
        const uint32_t bytes = f.bits / 8;
        const uint8_t* p = image + (uint64_t{kRows - 1 - row} * width + col) * bytes;
        return bytes == 1 ? p[0] : uint32_t{p[0]} | uint32_t{p[1]} << 8;
    }
    const uint64_t bit = (uint64_t{row} * width + col) * f.bits;
    uint32_t v = 0;
    for (unsigned k = 0; k < f.bits; ++k) {
        const uint64_t b = bit + k;
        v = (v << 1) | ((image[b / 8] >> (7 - b % 8)) & 1u);
    }
    return v;
}

// The bytes a caller gets for width x kRows images of these codes.
std::vector<uint8_t> Encode(const Format& f, const std::vector<uint16_t>& codes, uint32_t width) {
    if (f.packed) return packed_test::ReferencePack(f.bits == 10 ? packed_test::kP10 : packed_test::kP12L, codes);
    std::vector<uint8_t> out;
    for (uint32_t k = 0; k < kRows; ++k)   // bitmap order
        for (uint32_t c = 0; c < width; ++c) {
            const uint16_t v = codes[uint64_t{kRows - 1 - k} * width + c];
            out.push_back(static_cast<uint8_t>(v));
            if (f.bits == 16) out.push_back(static_cast<uint8_t>(v >> 8));
        }
    return out;
}

uint64_t ImageBytes(const Format& f, uint32_t width) { return (uint64_t{width} * kRows * f.bits + 7) / 8; }

class ImageClipping : public emu::LiveCineDataTest {
protected:
    void SetUp() override {
        LiveCineDataTest::SetUp();
        StartLive(64, 32);
    }
    // kImages images from image 4 of cine 1, the record asking for `width`.
    std::vector<uint8_t> Read(const Format& f, uint32_t width, ErrCode* st) {
        SetAt<uint32_t>(&CP[kCn].CineParams[1], 0, width);
        SetAt<uint32_t>(&CP[kCn].CineParams[1], 4, kRows);
        std::vector<uint8_t> buf(uint64_t{width} * kRows * 2 * kImages + 64, 0xAB);
        int32_t cine = 1;
        const ImageRange rng{4, kImages};
        *st = QvGetImage(kCn, &cine, &rng, f.options, buf.data());
        return buf;
    }
};

// Catches a clipped packed row cut at a whole byte instead of a whole pixel
// (a 1020-pixel P10 cine read from 1024-pixel rows came back with 5,083 of
// 5,100 bytes wrong and status 0), rows that lose their place where they end
// inside a group, and images that do not lie end to end.
TEST_F(ImageClipping, EveryMarginIsTheMiddleOfTheUnclippedRow) {
    for (const Rows& rows : kRowWidths) {
        CP[kCn].Caps.xinc_cam = rows.step;
        cam_->SetVar("c1.res", std::to_string(rows.width) + " x " + std::to_string(kRows));
        for (const Format& f : kFormats) {
            ErrCode st;
            const std::vector<uint8_t> whole = Read(f, rows.width, &st);
            ASSERT_EQ(st, 0) << f.name << " unclipped, width " << rows.width;
            for (uint32_t margin = 1; margin <= 7; ++margin) {
                SCOPED_TRACE(std::string(f.name) + " width " + std::to_string(rows.width) + " margin " +
                             std::to_string(margin));
                const uint32_t width = rows.width - 2 * margin;
                const std::vector<uint8_t> got = Read(f, width, &st);
                ASSERT_EQ(st, 0);
                uint64_t at = 0;
                for (uint32_t i = 0; i < kImages; ++i) {
                    const uint8_t* src = whole.data() + i * ImageBytes(f, rows.width);
                    std::vector<uint16_t> codes;
                    for (uint32_t r = 0; r < kRows; ++r)
                        for (uint32_t c = 0; c < width; ++c)
                            codes.push_back(static_cast<uint16_t>(CodeAt(src, f, rows.width, r, c + margin)));
                    const std::vector<uint8_t> want = Encode(f, codes, width);
                    ASSERT_EQ(std::vector<uint8_t>(got.begin() + at, got.begin() + at + want.size()), want)
                        << "image " << i;
                    at += want.size();
                }
                // Nothing written past the images.
                EXPECT_EQ(got[at], 0xAB);
            }
        }
    }
}

}  // namespace
