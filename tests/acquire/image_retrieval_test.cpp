// The exported image calls: argument checks, cine handles and numbers, the
// per-image steps and levels, the FireWire ring slot, the four-head join and
// the short forms, against the emulated camera where pixels travel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <cstring>
#include <string>
#include <vector>

#include "../../examples/read_image.h"
#include "QvFile.h"
#include "acquire/image_retrieval.h"
#include "imaging/packed_formats.h"
#include "imaging/packed_reference.h"
#include "core/camera_record.h"
#include "qvcon/acquire.h"
#include "core/record_blocks.h"
#include "transport/command_channel.h"
#include "transport/emu_data_fixture.h"
#include "transport/image_queue.h"

namespace {

using emu::Pattern;

constexpr uint32_t kCn = 1;
static_assert(kCn == emu::LiveCineDataTest::kLiveCn, "the fixture's camera");
constexpr uint32_t kW = 64, kH = 32;

// 8-bit image of the pattern in bitmap order (rows bottom-up).
// Processed images that must keep the pixels as sent: no level stretch.
constexpr uint32_t kNoStretch = QV_IMG_NO_STRETCH;

std::vector<uint8_t> Bitmap8(int32_t image, uint32_t w = kW, uint32_t h = kH) {
    std::vector<uint8_t> out(size_t{w} * h);
    for (uint32_t k = 0; k < h; ++k)
        for (uint32_t c = 0; c < w; ++c) out[k * w + c] = static_cast<uint8_t>(Pattern(image, h - 1 - k, c));
    return out;
}

std::vector<uint8_t> Bytes(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    return std::vector<uint8_t>(b, b + n);
}

class ImageRetrieval : public emu::LiveCineDataTest {
protected:
    void SetUp() override {
        LiveCineDataTest::SetUp();
        StartLive(kW, kH);
    }
    // A handle for a stored cine whose header has the given size.
    static QvCineHandle StoredHandle(int32_t cine, int32_t w, int32_t h) {
        IH record{};
        record.biWidth = w;
        record.biHeight = h;
        QvCineHandle handle = nullptr;
        EXPECT_EQ(QvfNewCineGetImageOld(&handle, nullptr, &record, kCn, cine), 0);
        return handle;
    }

};

// Catches an image call that reads or writes through a bad argument, or does
// not tell the caller which cine it refused.
TEST_F(ImageRetrieval, ArgumentsAreCheckedBeforeAnyTransfer) {
    std::vector<uint8_t> buf(kW * kH);
    const ImageRange one{0, 1};
    int32_t cine = 1;
    EXPECT_EQ(QvGetImage(kCn, nullptr, &one, 0, buf.data()), -200);
    EXPECT_EQ(QvGetImage(63, &cine, &one, 0, buf.data()), -292);
    PoolValid = 1;
    EXPECT_EQ(QvGetImage(5, &cine, &one, 0, buf.data()), -292);
    EXPECT_EQ(QvGetPreviewImage(5, nullptr, 0, buf.data()), -292);
    EXPECT_EQ(QvfGetTransferSpeed(5, 1, 1, nullptr), -292);
    PoolValid = 0;
    cine = 20;   // beyond the 16 cines a caller of this version sees
    EXPECT_EQ(QvGetImage(kCn, &cine, &one, 0, buf.data()), -293);

    IH ih{};
    int32_t out = 0;
    uint32_t notAHandle[4] = {1, 2, 3, 4};
    EXPECT_EQ(QvfGetCameraImageEx(nullptr, &out, &ih, &one, 0, buf.data(), 0xFFFFFFFF), -2000);
    EXPECT_EQ(QvfGetCameraImageEx(notAHandle, &out, &ih, &one, 0, buf.data(), 0xFFFFFFFF), -2000);
    QvCineHandle h = StoredHandle(1, kW, kH);
    EXPECT_EQ(QvfGetCameraImageEx(h, &out, nullptr, &one, 0, buf.data(), 0xFFFFFFFF), -200);
    out = 99;
    EXPECT_EQ(QvfGetCameraImageEx(h, &out, &ih, nullptr, 0, buf.data(), 0xFFFFFFFF), -200);
    EXPECT_EQ(out, 1);
    out = 99;
    const ImageRange none{0, 0};
    EXPECT_EQ(QvfGetCameraImageEx(h, &out, &ih, &none, 0, buf.data(), 0xFFFFFFFF), -307);
    EXPECT_EQ(out, 1);
    QvDestroyCine(h);
    EXPECT_EQ(QvfGetCameraImage(kCn, &cine, &ih, &one, 0, buf.data()), 121);
    EXPECT_TRUE(ImageRequests(*cam_).empty());
}

// Catches a live read that needs a range, or a stored read that guesses one.
TEST_F(ImageRetrieval, OnlyTheLiveCineTakesNoRange) {
    std::vector<uint8_t> buf(kW * kH);
    int32_t cine = -1;
    ASSERT_EQ(QvGetImage(kCn, &cine, nullptr, kNoStretch, buf.data()), 0);
    EXPECT_EQ(cine, 0);   // the cine the camera answered with
    ASSERT_EQ(ImageRequests(*cam_).size(), 1u);
    EXPECT_NE(ImageRequests(*cam_)[0].find("img {cine:-1, start:0, cnt:1,"), std::string::npos);
    EXPECT_EQ(buf, Bitmap8(0));

    cine = 1;
    EXPECT_EQ(QvGetImage(kCn, &cine, nullptr, 0, buf.data()), -200);
    EXPECT_EQ(cine, 1);
    EXPECT_EQ(ImageRequests(*cam_).size(), 1u);
}

// Catches a flash cine read from a camera whose flash is a file system (there
// is no image to read there), with anything written.
TEST_F(ImageRetrieval, FlashCineOfAFileSystemCameraIsLeftAlone) {
    CP[kCn].CamVer = 7001;
    std::vector<uint8_t> buf(kW * kH, 0xAB);
    int32_t cine = 101;
    const ImageRange one{0, 1};
    EXPECT_EQ(QvGetImage(kCn, &cine, &one, 0, buf.data()), 0);
    EXPECT_EQ(cine, 101);
    EXPECT_EQ(buf, std::vector<uint8_t>(kW * kH, 0xAB));
    EXPECT_TRUE(ImageRequests(*cam_).empty());
}

// Catches cine 1 read from its partition while the camera keeps the
// recording elsewhere: the caller must get (and be told) the other cine.
TEST_F(ImageRetrieval, CineOneFollowsTheCineBeingRecorded) {
    ASSERT_EQ(WriteCommand(kCn, "partition 2"), 0);
    cam_->SetVar("c2.state", "{STR TRG }");
    cam_->SetVar("c2.firstfr", "-10");
    cam_->SetVar("c2.lastfr", "10");
    SetCineSize(*cam_, kCn, 2, kW, kH);
    SetCineSize(*cam_, kCn, 1, kW, kH);
    CP[kCn].FlashRedirectCine = 2;
    cam_->ClearRequests();
    std::vector<uint8_t> buf(kW * kH);
    int32_t cine = 1;
    const ImageRange one{4, 1};
    ASSERT_EQ(QvGetImage(kCn, &cine, &one, kNoStretch, buf.data()), 0);
    EXPECT_EQ(cine, 2);
    EXPECT_NE(ImageRequests(*cam_).at(0).find("img {cine:2, start:4, cnt:1,"), std::string::npos);
    EXPECT_EQ(buf, Bitmap8(4));
}

// Catches levels and packing marks that do not say what the buffer holds.
TEST_F(ImageRetrieval, LevelsAndMarksFollowTheOptions) {
    struct Case {
        const char* name;
        uint32_t options;
        uint32_t compression, levels;
        int32_t black, white;
    };
    const Case cases[] = {
        {"processed 8 bits", kNoStretch, 0, 256, 0, 255},
        {"as sent, default levels", 0x1000, 0, 256, 0, 254},
        {"as sent, full range", 0x5000, 16384, 65536, 0, 65535},
        {"P10 as sent", 0x1100, 256, 1024, 64, 1014},
        {"P10 processed", 0x100, 256, 1024, 0, 1023},
    };
    for (const Case& c : cases) {
        QvCineHandle h = StoredHandle(1, kW, kH);
        std::vector<uint8_t> buf(kW * kH * 2 * 2, 0);
        IH ih{};
        int32_t cine = 0;
        const ImageRange two{20, 2};
        ASSERT_EQ(QvfGetCameraImageEx(h, &cine, &ih, &two, c.options, buf.data(), static_cast<uint32_t>(buf.size())),
                  0)
            << c.name;
        QvDestroyCine(h);
        EXPECT_EQ(ih.biSize, 48u) << c.name;
        EXPECT_EQ(ih.biWidth, static_cast<int32_t>(kW)) << c.name;
        EXPECT_EQ(ih.biHeight, static_cast<int32_t>(kH)) << c.name;
        EXPECT_EQ(ih.biCompression, c.compression) << c.name;
        EXPECT_EQ(ih.biClrImportant, c.levels) << c.name;
        EXPECT_EQ(ih.BlackLevel, c.black) << c.name;
        EXPECT_EQ(ih.WhiteLevel, c.white) << c.name;
        if (c.options & 0x100) {
            // Packed images stay end to end as transferred.
            const std::vector<uint8_t> want = emu::PackedPattern(packed_test::kP10, 20, 2, kW, kH);
            EXPECT_EQ(Bytes(buf.data(), want.size()), want) << c.name;
        } else if (c.options != 0x5000) {
            EXPECT_EQ(Bytes(buf.data() + kW * kH, kW * kH), Bitmap8(21)) << c.name;
        }
    }
}

// Catches P10 images repacked after processing but left at the offsets of
// 16-bit images: the caller of a P10 result expects them end to end.
TEST_F(ImageRetrieval, RepackedP10ImagesAreCompacted) {
    constexpr uint32_t w = 8, h = 4, n = w * h;
    const uint64_t packed = qv::P10Bytes(n), plain = uint64_t{n} * 2;
    std::vector<std::vector<uint8_t>> images;
    for (uint32_t k = 0; k < 3; ++k) {
        std::vector<uint16_t> codes(n);
        for (uint32_t i = 0; i < n; ++i) codes[i] = static_cast<uint16_t>(64 + 20 * i + 97 * k);
        images.push_back(packed_test::ReferencePack(packed_test::kP10, codes));
    }
    IH transferred = packed_test::PackedHeader(w, h, qv::kCompressionP10);
    // Each image processed on its own: the reference.
    std::vector<uint8_t> expected;
    for (const auto& img : images) {
        std::vector<uint8_t> one(plain);
        std::copy(img.begin(), img.end(), one.begin());
        IH ih = transferred;
        const ImageRange single{0, 1};
        ASSERT_EQ(ProcessTransferredImages(kCn, 101, &ih, 0x400, 0x400, 266, single, one.data(), 0xFFFFFFFF, nullptr), 0);
        EXPECT_EQ(ih.biCompression, qv::kCompressionP10);
        expected.insert(expected.end(), one.begin(), one.begin() + packed);
    }
    std::vector<uint8_t> all(3 * plain, 0);
    for (uint32_t k = 0; k < 3; ++k) std::copy(images[k].begin(), images[k].end(), all.begin() + k * packed);
    IH ih = transferred;
    const ImageRange three{0, 3};
    ASSERT_EQ(ProcessTransferredImages(kCn, 101, &ih, 0x400, 0x400, 266, three, all.data(), 0xFFFFFFFF, nullptr), 0);
    EXPECT_EQ(Bytes(all.data(), 3 * packed), expected);

    // Processed images that would not fit the caller's buffer are refused.
    ih = transferred;
    EXPECT_EQ(ProcessTransferredImages(kCn, 101, &ih, 0x400, 0x400, 266, three, all.data(),
                                       static_cast<uint32_t>(3 * plain - 1), nullptr),
              -308);
}

// Catches the FireWire ring slot taken from the wrong end of the ring, and an
// image beyond it that is not reported.
TEST(ImageRetrievalFireWire, ImageNumberToRingSlot) {
    CameraRecord& r = CP[3];
    std::vector<AcquiParams> params(2);
    SetAt<uint32_t>(&params[1], 24, 60);   // post-trigger frames P
    r.CineParams = params.data();
    struct Case {
        uint32_t size, base;
        int32_t image;
        ErrCode status;
        uint32_t slot;
    };
    const Case cases[] = {
        {100, 30, 60 - 100, 0, 30},    // the oldest image: the ring's base
        {100, 30, 59, 0, 29},          // the newest one
        {100, 30, 60, -218, 30},       // past the ring: reported, read anyway
        {0, 30, 0, -218, 0},           // no ring
    };
    for (const Case& c : cases) {
        r.FwImageRing[0] = c.base;
        r.FwImageRing[1] = c.size;
        uint32_t slot = 77;
        EXPECT_EQ(TranslateImageNo(3, c.image, &slot), c.status) << c.image;
        EXPECT_EQ(slot, c.slot) << c.image;
    }
    r.CineParams = nullptr;
}

// Catches heads put into the wrong quarter of the joined picture.
TEST(ImageRetrievalHeads, JoinPutsEachHeadInItsQuarter) {
    // Four heads of 2 x 1 pixels, each pixel its head number; two images.
    std::vector<uint8_t> buf;
    for (uint8_t head = 0; head < 4; ++head)
        for (int i = 0; i < 2; ++i) buf.insert(buf.end(), {static_cast<uint8_t>(head * 10 + i), static_cast<uint8_t>(head * 10 + i)});
    const ImageRange two{0, 2};
    ASSERT_EQ(JoinHeadQuadrants(&two, 2, 1, buf.data()), 0);
    // Rows bottom-up: the lower heads 2 and 3 first, then heads 0 and 1.
    const std::vector<uint8_t> expected = {20, 20, 30, 30, 0,  0,  10, 10,
                                           21, 21, 31, 31, 1,  1,  11, 11};
    EXPECT_EQ(buf, expected);
}

// Catches a missing head read anyway, its quarter overwritten, or the joined
// header left at the head size.
TEST_F(ImageRetrieval, FourHeadsAreJoinedAndAMissingOneKeepsTheBuffer) {
    CameraRecord& r = CP[kCn];
    r.CamVer = 39;
    r.HeadCamVer = 62;
    const uint32_t serials[4] = {11, 0, 13, 14};
    std::memcpy(r.HeadSerial, serials, sizeof serials);
    // The camera's cine is the whole picture; each head sends its quarter.
    cam_->SetVar("c1.res", "64 x 32");
    SetAt<uint32_t>(&r.CineParams[1], 0, kW / 2);
    SetAt<uint32_t>(&r.CineParams[1], 4, kH / 2);
    QvCineHandle h = StoredHandle(1, kW / 2, kH / 2);
    std::vector<uint8_t> buf(kW * kH, 0xCD);
    IH ih{};
    int32_t cine = 0;
    const ImageRange one{6, 1};
    ASSERT_EQ(QvfGetCameraImageEx(h, &cine, &ih, &one, kNoStretch, buf.data(), static_cast<uint32_t>(buf.size())), 0);
    QvDestroyCine(h);
    EXPECT_EQ(ih.biWidth, static_cast<int32_t>(kW));
    EXPECT_EQ(ih.biHeight, static_cast<int32_t>(kH));
    EXPECT_EQ(ih.biBitCount, 8);
    const auto requests = ImageRequests(*cam_);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_NE(requests[0].find("head: 0}"), std::string::npos) << requests[0];
    EXPECT_NE(requests[1].find("head: 2}"), std::string::npos) << requests[1];
    EXPECT_NE(requests[2].find("head: 3}"), std::string::npos) << requests[2];
    std::vector<uint8_t> expected = Bitmap8(6);
    for (uint32_t k = kH / 2; k < kH; ++k)   // the upper right quarter: head 1
        for (uint32_t c = kW / 2; c < kW; ++c) expected[k * kW + c] = 0xCD;
    EXPECT_EQ(buf, expected);
}

// Catches the block count of QvGetRecordedBlock taken from anything but the
// sensor area over the header's.
TEST_F(ImageRetrieval, RecordedBlockReadsAsManyImagesAsFitTheSensor) {
    CP[kCn].Caps.xmax = kW;
    CP[kCn].Caps.ymax = kH;
    IH quarter{};
    quarter.biWidth = kW / 2;
    quarter.biHeight = kH / 2;
    std::vector<uint8_t> buf(kW * kH * 4);
    ASSERT_EQ(QvGetRecordedBlock(kCn, &quarter, -3, kNoStretch, buf.data()), 0);
    ASSERT_EQ(ImageRequests(*cam_).size(), 1u);
    EXPECT_NE(ImageRequests(*cam_)[0].find("img {cine:1, start:-3, cnt:4,"), std::string::npos);
    EXPECT_EQ(Bytes(buf.data() + 3 * kW * kH, kW * kH), Bitmap8(0));
    IH empty{};
    EXPECT_EQ(QvGetRecordedBlock(kCn, &empty, 0, 0, buf.data()), -307);
    EXPECT_EQ(QvGetRecordedBlock(kCn, nullptr, 0, 0, buf.data()), -200);

    ASSERT_EQ(QvGetRecordedImage(kCn, nullptr, 9, kNoStretch, buf.data()), 0);
    EXPECT_EQ(Bytes(buf.data(), kW * kH), Bitmap8(9));
    ASSERT_EQ(QvGetPreviewImage(kCn, nullptr, kNoStretch, buf.data()), 0);
    EXPECT_EQ(Bytes(buf.data(), kW * kH), Bitmap8(0));
}

// Catches a speed probe that reports a speed for a failed transfer, or
// touches the result of a mode it does not know.
TEST_F(ImageRetrieval, TransferSpeedProbe) {
    double speed = -1;
    EXPECT_EQ(QvfGetTransferSpeed(kCn, 7, 1, &speed), 0);
    EXPECT_EQ(speed, -1);
    EXPECT_EQ(QvfGetTransferSpeed(kCn, 1, 0, &speed), 0);
    EXPECT_GT(speed, 0);

    // Cine 1 holds 1000 images from -900, 128 x 16 at 8 bits: 512 of them in 1 MiB.
    CP[kCn].PartitionCnt = 1;
    CP[kCn].FBMSize = 8192;
    cam_->SetVar("c1.state", "{STR TRG }");
    cam_->SetVar("c1.res", "128 x 16");
    cam_->SetVar("c1.format", "8");
    cam_->SetVar("c1.frcount", "1000");
    cam_->SetVar("c1.firstfr", "-900");
    cam_->SetVar("c1.lastfr", "99");
    cam_->ClearRequests();
    EXPECT_EQ(QvfGetTransferSpeed(kCn, 2, 1, &speed), 0);
    EXPECT_GT(speed, 0);
    ASSERT_EQ(ImageRequests(*cam_).size(), 1u);
    EXPECT_NE(ImageRequests(*cam_)[0].find("start:-900, cnt:512,"), std::string::npos) << ImageRequests(*cam_)[0];

    cam_->SetErrorReply("img", "ERR: range");
    speed = -1;
    EXPECT_EQ(QvfGetTransferSpeed(kCn, 2, 1, &speed), -260);
    EXPECT_EQ(speed, 0);
}

// Catches a PGM that a viewer shows upside down or cannot open (header, size,
// maximum value).
TEST_F(ImageRetrieval, ExampleWritesAViewablePgm) {
    const std::string path = std::string(std::getenv("QVCON_TEST_ROOT") ? std::getenv("QVCON_TEST_ROOT") : "/tmp") +
                             "/image.pgm";
    ASSERT_EQ(QvExampleWriteImagePgm(kCn, 1, 3, false, path.c_str()), 0);
    std::ifstream in(path, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string header = "P5\n64 32\n255\n";
    ASSERT_EQ(file.size(), header.size() + kW * kH);
    EXPECT_EQ(file.substr(0, header.size()), header);
    for (uint32_t r = 0; r < kH; ++r)
        for (uint32_t c = 0; c < kW; ++c)
            ASSERT_EQ(static_cast<uint8_t>(file[header.size() + r * kW + c]), static_cast<uint8_t>(Pattern(3, r, c)))
                << r << "," << c;
    EXPECT_LT(QvExampleWriteImagePgm(kCn, 1, 5000, false, path.c_str()), 0);   // beyond the cine
}

}  // namespace
