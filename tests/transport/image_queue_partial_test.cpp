// Packed images whose pixel count is not a whole number of groups: each
// image ends on a whole byte, and the request, the receive, the unpackers and
// the emulated camera all count it so, for one image or several a transfer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../tools/qvcam/lib/images.h"
#include "QvFile.h"
#include "QvInt.h"
#include "acquire/image_transfer.h"
#include "core/camera_record.h"
#include "imaging/packed_formats.h"
#include "imaging/packed_reference.h"
#include "qvcon/acquire.h"
#include "transport/emu_data_fixture.h"
#include "transport/image_queue.h"

namespace {

using emu::Pattern;
using qvcam::detail::ImageSpec;
using qvcam::detail::PixelFormat;

constexpr uint32_t kCn = emu::LiveCineDataTest::kLiveCn;

struct Shape {
    uint32_t width, height;
};
// 33 x 3 = 99 pixels (P10: 3 codes in the last group, P12L: 1), 31 x 5 = 155
// (3 and 1), 66 x 3 = 198 (P10: 2; whole P12L pairs), 64 x 2 (whole groups).
constexpr Shape kShapes[] = {{33, 3}, {31, 5}, {66, 3}, {64, 2}};

struct Packed {
    const char* name;
    int32_t pixFmt;
    PixelFormat emulator;
    unsigned bits;
};
constexpr Packed kPacked[] = {{"P10", kPixFmtP10, PixelFormat::P10, 10}, {"P12L", kPixFmtP12L, PixelFormat::P12L, 12}};

IH PackedHeader(const Shape& s, int32_t pixFmt) {
    return packed_test::PackedHeader(static_cast<int32_t>(s.width), static_cast<int32_t>(s.height),
                                     pixFmt == kPixFmtP10 ? qv::kCompressionP10 : qv::kCompressionP12L);
}

// Catches the library and the camera counting a transfer differently: a
// byte left over on the data path delays the next request by the flush's
// second; a byte short cuts the last pixel and shifts every later image.
TEST(PartialGroups, OneByteCountForRequestCameraAndUnpacker) {
    for (const Shape& s : kShapes)
        for (const Packed& p : kPacked)
            for (uint32_t count : {1u, 2u, 3u}) {
                SCOPED_TRACE(std::string(p.name) + " " + std::to_string(s.width) + "x" + std::to_string(s.height) +
                             " x" + std::to_string(count));
                const uint64_t pixels = uint64_t{s.width} * s.height;
                const uint64_t image = (pixels * p.bits + 7) / 8;
                const IH ih = PackedHeader(s, p.pixFmt);
                EXPECT_EQ(ImageTransferSize(&ih, p.pixFmt, uint64_t{count}, 0), image * count);
                EXPECT_EQ(QvfPixarSize(&ih), image);
                ImageSpec spec;
                spec.width = s.width;
                spec.height = s.height;
                spec.count = count;
                spec.format = p.emulator;
                EXPECT_EQ(qvcam::detail::ImageBytes(spec), image * count);
                EXPECT_EQ(qvcam::detail::RenderImages(spec).size(), image * count);
            }
}

class PartialGroupTransfer : public emu::LiveCineDataTest {
protected:
    void SetUp() override {
        LiveCineDataTest::SetUp();
        StartLive(64, 32);
    }
    void UseShape(const Shape& s) { SetCineSize(*cam_, kCn, 1, s.width, s.height); }
};

// Catches the second and third image of a transfer shifted by the bytes the
// first one was counted short, and the last pixel of each lost: the images
// come back end to end exactly as the camera packed them, and the request
// after them gets its own image.
TEST_F(PartialGroupTransfer, SeveralImagesATransferArriveWhole) {
    const uint32_t asSent[] = {QV_IMG_P10, QV_IMG_AS_SENT | QV_IMG_P12L};
    for (const Shape& s : kShapes) {
        UseShape(s);
        for (int k = 0; k < 2; ++k) {
            const Packed& p = kPacked[k];
            for (uint32_t count : {2u, 3u}) {
                SCOPED_TRACE(std::string(p.name) + " " + std::to_string(s.width) + "x" + std::to_string(s.height) +
                             " x" + std::to_string(count));
                const std::vector<uint8_t> want = emu::PackedPattern(
                    p.bits == 10 ? packed_test::kP10 : packed_test::kP12L, 7, count, s.width, s.height);
                std::vector<uint8_t> buf(uint64_t{s.width} * s.height * 2 * count + 16, 0xAB);
                int32_t cine = 1;
                const ImageRange rng{7, count};
                ASSERT_EQ(QvGetImage(kCn, &cine, &rng, asSent[k], buf.data()), 0);
                EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + want.size()), want);
                EXPECT_EQ(buf[want.size()], 0xAB);

                // Unpacked by the raw export: every pixel, the last included.
                std::vector<uint16_t> raw(uint64_t{s.width} * s.height * count + 8, 0xABAB);
                int32_t fmt = 0, w = 0, h = 0;
                ASSERT_EQ(QvfGetRawImage(kCn, 1, 0, p.pixFmt == kPixFmtP10 ? QV_IMG_P10 : QV_IMG_P12L, &fmt, &w, &h,
                                         &rng, raw.data(), static_cast<uint32_t>(raw.size() * 2)),
                          0);
                for (uint32_t i = 0; i < count; ++i)
                    for (uint32_t row = 0; row < s.height; ++row)
                        for (uint32_t c = 0; c < s.width; ++c) {
                            const uint32_t code = Pattern(7 + static_cast<int32_t>(i), row, c) & ((1u << p.bits) - 1);
                            const uint16_t v = p.bits == 10 ? static_cast<uint16_t>(code) : qv::P12LLevel(code);
                            // Bitmap order: the camera's top row last.
                            ASSERT_EQ(raw[(uint64_t{i} * s.height + (s.height - 1 - row)) * s.width + c], v)
                                << "image " << i << " row " << row << " col " << c;
                        }
                EXPECT_EQ(raw[uint64_t{s.width} * s.height * count], 0xABAB);
            }
        }
        // The data path holds nothing of these transfers: an 8-bit image
        // read next is its own.
        std::vector<uint8_t> eight(uint64_t{s.width} * s.height);
        int32_t cine = 1;
        const ImageRange one{3, 1};
        ASSERT_EQ(QvGetImage(kCn, &cine, &one, QV_IMG_NO_STRETCH, eight.data()), 0);
        for (uint32_t k = 0; k < s.height; ++k)
            for (uint32_t c = 0; c < s.width; ++c)
                ASSERT_EQ(eight[k * s.width + c], static_cast<uint8_t>(Pattern(3, s.height - 1 - k, c)));
    }
}

}  // namespace
