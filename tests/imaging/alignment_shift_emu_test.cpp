// The alignment of 16-bit images from a camera that sends its pixels in the
// top bits (left-aligned): the image comes back right-aligned at the depth
// the library takes the cine to have, which is the cine's memory depth
// capped by the depths the camera's HardAdj allows (without word 172 only 8
// bits). Pixels from the emulated camera, read through QvGetImage; the
// expected values are the camera's pattern cut to that depth.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "QvCon.h"
#include "core/block_layout.h"
#include "core/camera_record.h"
#include "qvcon/acquire.h"
#include "transport/emu_data_fixture.h"

namespace {

constexpr uint32_t kCn = emu::LiveCineDataTest::kLiveCn;
constexpr uint32_t kModel = 10;   // left-aligned 16-bit pixels, leaves calibration to the library
constexpr uint32_t kW = 96, kH = 32;
constexpr int32_t kImage = 5;

struct DepthCase {
    const char* name;
    uint32_t use16Bit;     // HardAdj word 172
    uint32_t memoryBits;   // the cine's "cam.membpp"
    uint32_t keptBits;     // the depth the library takes the cine to have
};

// The camera sends pattern & (2^memoryBits - 1) in the top memoryBits bits;
// the library keeps the top keptBits of those, right-aligned.
uint32_t Expected(const DepthCase& k, uint32_t row, uint32_t col) {
    const uint32_t sent = (emu::Pattern(kImage, row, col) & ((1u << k.memoryBits) - 1)) << (16 - k.memoryBits);
    return sent >> (16 - k.keptBits);
}

class AlignmentShift : public emu::LiveCineDataTest, public ::testing::WithParamInterface<DepthCase> {
protected:
    void TearDown() override {
        CP[kCn].pHardAdj = &DefaultHardAdj;
        LiveCineDataTest::TearDown();
    }
    HardAdj ha_{};
};

// Catches the alignment step leaving the pixels in the top bits (a header of
// 256 levels read as 16 significant bits), shifting by the camera's memory
// depth where the library keeps fewer bits, or not at all for a 12-bit cine.
TEST_P(AlignmentShift, PixelsComeBackRightAlignedAtTheKeptDepth) {
    const DepthCase& k = GetParam();
    qvcam::Camera& cam = StartCamera("127.0.0.2", 21001, kModel);
    AttachWithData(kCn, cam);
    SetCineSize(cam, kCn, 1, kW, kH);
    CameraRecord& r = CP[kCn];
    r.CfaCode = 0;
    r.Caps.xinc_cam = 16;   // no column bars
    r.Caps.mdepths = (1u << 8) | (1u << 12);
    ha_ = DefaultHardAdj;
    ha_.word[kHaUse16Bit] = k.use16Bit;
    r.pHardAdj = &ha_;
    cam.SetVar("c1.cam.membpp", std::to_string(k.memoryBits));
    cam.ClearRequests();

    std::vector<uint8_t> buf(size_t{kW} * kH * 2, 0xEE);
    int32_t cine = 1;
    const ImageRange one{kImage, 1};
    ASSERT_EQ(QvGetImage(kCn, &cine, &one, QV_IMG_16BIT | QV_IMG_NO_STRETCH, buf.data()), 0);
    const auto requests = ImageRequests(cam);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].find("fmt:P16R"), std::string::npos) << requests[0];
    uint32_t wrong = 0;
    for (uint32_t m = 0; m < kH; ++m)
        for (uint32_t c = 0; c < kW; ++c) {
            uint16_t got;
            std::memcpy(&got, &buf[2 * (size_t{m} * kW + c)], 2);
            const uint32_t want = Expected(k, kH - 1 - m, c);
            if (got != want && ++wrong <= 5)
                ADD_FAILURE() << "memory row " << m << " column " << c << ": " << got << ", want " << want;
        }
    EXPECT_EQ(wrong, 0u);
}

const DepthCase kDepthCases[] = {
    // The stock HardAdj allows no depth above 8: a 12-bit cine is taken as
    // 8 bits, its top 8 bits right-aligned.
    {"TwelveBitCineUnderTheStockHardAdj", 0, 12, 8},
    {"TwelveBitCineWithSixteenBitDepths", 1, 12, 12},
    // A cine recorded at 8 bits arrives in the top byte.
    {"EightBitCine", 1, 8, 8},
};
INSTANTIATE_TEST_SUITE_P(Depths, AlignmentShift, ::testing::ValuesIn(kDepthCases),
                         [](const ::testing::TestParamInfo<DepthCase>& i) { return std::string(i.param.name); });

}  // namespace
