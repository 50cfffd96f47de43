// What a camera's reply may make the transfer write: never more than the
// caller's buffer and the images the request asked for, whatever sizes the
// camera announces and whether or not its sensor maxima are known.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "QvFile.h"
#include "core/block_layout.h"
#include "core/camera_record.h"
#include "core/record_blocks.h"
#include "qvcon/acquire.h"
#include "transport/emu_data_fixture.h"

namespace {

using emu::Pattern;

class ImageBounds : public emu::LiveCineOf<64, 32> {
protected:
    void SetUp() override {
        LiveCineOf::SetUp();
        // A camera whose maxima were never read: no sensor bound to lean on.
        CP[kCn].Caps.xmax = 0;
        CP[kCn].Caps.ymax = 0;
        // The live cine's header follows the setup: 64 x 32 there, the
        // images the caller's buffer is made for.
        setup_ = *CP[kCn].pSetup;
        SetAt<uint16_t>(&setup_, kSetupImWidth, kW);
        SetAt<uint16_t>(&setup_, kSetupImHeight, kH);
        CP[kCn].pSetup = &setup_;
        QvfDestroyCine(CP[kCn].hLiveCine);
        CP[kCn].hLiveCine = nullptr;
        ASSERT_EQ(QvfNewCineLive(&CP[kCn].hLiveCine, kCn, 0), 0);
    }
    void TearDown() override {
        CP[kCn].pSetup = &DefaultSetup;
        LiveCineDataTest::TearDown();
    }
    // The camera's cines (live and stored) take this size; the record keeps
    // the size the caller asks for.
    void CameraSends(const std::string& res) {
        cam_->SetVar("c0.res", res);
        cam_->SetVar("c1.res", res);
    }
    static bool Lost() { return std::atomic_ref<uint32_t>(CP[kCn].Offline).load() != 0; }
    ::Setup setup_;
};

struct BoundCase {
    const char* name;
    int32_t cine;            // -1 live, 1 stored
    const char* cameraRes;   // what the camera announces and sends
    uint32_t options;
    uint32_t bufferBytes;    // exactly what the caller allocated
    bool unbounded;          // QvGetImage: the library is not told the size
};

// 64 x 32 asked: 2,048 bytes at 8 bits, 2,560 in P10, 4,096 at 16 bits.
constexpr BoundCase kBoundCases[] = {
    // (A stored cine's wider rows are clipped to the asked width: they fit.)
    {"live, wider than asked", -1, "4000 x 32", QV_IMG_NO_STRETCH, 2048, true},
    {"live P10, wider than asked", -1, "4000 x 32", QV_IMG_P10, 2560, true},
    {"stored, taller than asked", 1, "64 x 40", QV_IMG_NO_STRETCH, 2048, true},
    {"stored, lower than asked", 1, "64 x 16", QV_IMG_NO_STRETCH, 2048, true},
    {"stored, narrower than asked", 1, "32 x 32", QV_IMG_NO_STRETCH, 2048, true},
    {"stored P10, taller than asked", 1, "64 x 33", QV_IMG_P10, 2560, true},
    {"stored 16-bit, taller than asked", 1, "64 x 33", QV_IMG_16BIT | QV_IMG_NO_STRETCH, 4096, true},
    {"as asked, buffer one byte short", 1, "64 x 32", QV_IMG_NO_STRETCH, 2047, false},
    {"live wider, buffer size given", -1, "4000 x 32", QV_IMG_NO_STRETCH, 2048, false},
};

// Catches a transfer sized by the camera's reply alone: with no sensor
// maxima the check was skipped and a 4000 x 32 live reply wrote 128,000
// bytes into a 2,048-byte buffer (AddressSanitizer: heap overflow). Nothing
// may be written, the announced data must be read off the data path, and
// the next request must get its own images.
TEST_F(ImageBounds, RepliesThatDoNotFitTheRequestWriteNothing) {
    for (const BoundCase& c : kBoundCases) {
        SCOPED_TRACE(c.name);
        CameraSends(c.cameraRes);
        std::unique_ptr<uint8_t[]> buf(new uint8_t[c.bufferBytes]);
        std::memset(buf.get(), 0xAB, c.bufferBytes);
        int32_t cine = c.cine;
        const ImageRange one{2, 1};
        ErrCode st;
        if (c.unbounded) {
            st = QvGetImage(kCn, &cine, c.cine == -1 ? nullptr : &one, c.options, buf.get());
        } else {
            QvCineHandle handle = CP[kCn].hLiveCine;
            IH record{};
            record.biWidth = kW;
            record.biHeight = kH;
            if (c.cine != -1) {
                ASSERT_EQ(QvfNewCineGetImageOld(&handle, nullptr, &record, kCn, c.cine), 0);
            }
            IH ih{};
            st = QvfGetCameraImageEx(handle, &cine, &ih, c.cine == -1 ? nullptr : &one, c.options, buf.get(),
                                     c.bufferBytes);
            if (c.cine != -1) QvDestroyCine(handle);
        }
        EXPECT_EQ(st, -308);
        EXPECT_EQ(std::vector<uint8_t>(buf.get(), buf.get() + c.bufferBytes), std::vector<uint8_t>(c.bufferBytes, 0xAB));
        // The refused images were read whole: the camera is still in step.
        EXPECT_FALSE(Lost());

        CameraSends("64 x 32");
        std::vector<uint8_t> again(kW * kH);
        cine = 1;
        ASSERT_EQ(QvGetImage(kCn, &cine, &one, QV_IMG_NO_STRETCH, again.data()), 0);
        for (uint32_t k = 0; k < kH; ++k)
            for (uint32_t col = 0; col < kW; ++col)
                ASSERT_EQ(again[k * kW + col], static_cast<uint8_t>(Pattern(2, kH - 1 - k, col))) << k << "," << col;
    }
}

// Catches the bound taken from a buffer size the caller never gave: a
// request whose images have no known size, on a camera with no known
// maxima, into a buffer of unknown size cannot be received at all.
TEST_F(ImageBounds, NoKnownSizeAtAllIsRefused) {
    CameraSends("64 x 32");
    QvCineHandle handle = nullptr;
    IH record{};   // neither width nor height
    ASSERT_EQ(QvfNewCineGetImageOld(&handle, nullptr, &record, kCn, 1), 0);
    std::vector<uint8_t> buf(kW * kH, 0xAB);
    IH ih{};
    int32_t cine = 0;
    const ImageRange one{0, 1};
    EXPECT_EQ(QvfGetCameraImageEx(handle, &cine, &ih, &one, QV_IMG_NO_STRETCH, buf.data(), 0xFFFFFFFFu), -308);
    EXPECT_EQ(buf, std::vector<uint8_t>(kW * kH, 0xAB));
    // The same request with the buffer's size is read.
    EXPECT_EQ(QvfGetCameraImageEx(handle, &cine, &ih, &one, QV_IMG_NO_STRETCH, buf.data(),
                                  static_cast<uint32_t>(buf.size())),
              0);
    QvDestroyCine(handle);
    EXPECT_EQ(ih.biWidth, static_cast<int32_t>(kW));
    EXPECT_EQ(ih.biHeight, static_cast<int32_t>(kH));
}

}  // namespace
