// The image counts a cine would hold, worked out by hand from the camera's
// memory, its partitions and the frame size; and the bitmap-info header of
// a cine with its grey palette.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/block_layout.h"
#include "params/cine_estimates.h"
#include "params_fixture.h"

namespace {

using params_test::RecordTest;

// A 1280 x 800 sensor of 12-bit memory in 64-unit kernels, frames rounded to
// 64 images, 16 GB of memory:
//   units = 16384 MB x 2^20 / 64 = 268,435,456
//   frame = 1280 x 800 x 12 / (64 x 8) = 24,000 units (a multiple of 12 x 64 / 8 = 96)
//   kept  = 20 x ((1280 x 800 x 2 / 64) / 96 = 333) x 96 = 639,360 units
//   usable = ((268,435,456 - 639,360) / 24,000 - 2) x 24,000 = 267,744,000 units
//          = ((267,744,000 >> 10) x 64) >> 10 = 16,341 MB
class CineEstimates : public RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        CameraRecord& r = Camera(7);
        Capabilities& c = r.Caps;
        c.kernsz = 64;
        c.membpp = 12;
        c.framround = 64;
        c.xmax = 1280;
        c.ymax = 800;
        c.xinc_cam = 0;
        r.FBMSize = 16384;
        r.Options.RAMBitDepth = 12;
        std::memset(&setup_, 0, sizeof setup_);
        r.pSetup = &setup_;
        Shares({100.0f});
    }
    void Shares(const std::vector<float>& shares) {
        CP[0].PartitionCnt = static_cast<uint32_t>(shares.size());
        for (size_t i = 0; i < shares.size(); ++i) SetAt<float>(&setup_, kSetupPartitionShares + 4 * i, shares[i]);
    }
    static AcquiParams Frame() {
        AcquiParams ap;
        std::memset(&ap, 0, sizeof ap);
        ap.Width = 1280;
        ap.Height = 800;
        ap.PTFrames = 100;
        return ap;
    }
    ::Setup setup_;
};

TEST_F(CineEstimates, FrameUnitsAndUsableMemory) {
    EXPECT_EQ(FrameMemUnits(0, 1280, 800, 12), 24000u);
    // 1000 x 10 x 12 / 512 = 234.4 -> 235 units, rounded up to 96 x 3 = 288.
    EXPECT_EQ(FrameMemUnits(0, 1000, 10, 12), 288u);
    EXPECT_EQ(UsableMemMB(0), 16341u);
    // Less memory than the camera keeps for itself is none, not a wrapped number.
    CP[0].FBMSize = 1;
    EXPECT_EQ(UsableMemMB(0), 0u);
    // A record without kernel size or rounding divides by nothing.
    CP[0].Caps.kernsz = 0;
    CP[0].Caps.framround = 0;
    CP[0].FBMSize = 1024;
    EXPECT_GT(UsableMemMB(0), 0u);
}

struct EstimateRow {
    std::vector<float> shares;
    int32_t cine;
    uint32_t activeSim;
    uint32_t images;
    int32_t first;
};

// Catches the partition's share taken from the wrong entry, the default cine
// not following the simulated active cine, the preview of a divided memory
// given more than one image, and a damaged share counted.
TEST_F(CineEstimates, ImageCountsByHand) {
    const EstimateRow rows[] = {
        // 16,341 x (1024 / 64) x 1024 / 24,000 = 11,155.
        {{100.0f}, 1, 0, 11155, 100 - 11155},
        {{100.0f}, 0, 0, 11155, 100 - 11155},   // the preview of one partition is partition 1
        {{100.0f}, -2, 0, 11155, 100 - 11155},
        // trunc(16,341 x 75 / 100) = 12,255 MB -> 8,366 images; 25 %: 4,085 MB -> 2,788.
        {{25.0f, 75.0f}, 2, 0, 8366, 100 - 8366},
        {{25.0f, 75.0f}, -2, 1, 2788, 100 - 2788},
        {{25.0f, 75.0f}, 0, 1, 1, 0},
        {{25.0f, 75.0f}, 3, 0, 0, 100},          // no such partition
        {{150.0f}, 1, 0, 0, 100},
        {{std::numeric_limits<float>::quiet_NaN()}, 1, 0, 0, 100},
    };
    for (const EstimateRow& row : rows) {
        SCOPED_TRACE(testing::Message() << row.shares.size() << " partitions, cine " << row.cine);
        Shares(row.shares);
        CP[0].ActiveCineSim = row.activeSim;
        AcquiParams ap = Frame();
        EXPECT_EQ(EstimateImCount(0, row.cine, &ap), 0);
        EXPECT_EQ(ap.ImCount, row.images);
        EXPECT_EQ(ap.RecordedCount, row.images);
        EXPECT_EQ(ap.FirstIm, row.first);
    }
}

// Catches a header sized for the wrong pixel width and a palette that is
// not the grey ramp.
TEST_F(CineEstimates, BitmapHeaderAndGreyPalette) {
    std::vector<uint8_t> h(kBitmapInfoBytes + 16, 0xEE);
    FillBitmapInfoHeader(0, 1280, 800, false, h.data());
    int32_t ppm = 0;
    QvfSensorPelsPerMeter(7, &ppm, nullptr);
    EXPECT_EQ(GetAt<uint32_t>(h.data(), 0), 40u);
    EXPECT_EQ(GetAt<int32_t>(h.data(), 4), 1280);
    EXPECT_EQ(GetAt<int32_t>(h.data(), 8), 800);
    EXPECT_EQ(GetAt<uint16_t>(h.data(), 12), 1);
    EXPECT_EQ(GetAt<uint16_t>(h.data(), 14), 8);
    EXPECT_EQ(GetAt<uint32_t>(h.data(), 16), 0u);
    EXPECT_EQ(GetAt<uint32_t>(h.data(), 20), 1280u * 800);
    EXPECT_EQ(GetAt<int32_t>(h.data(), 24), ppm);
    EXPECT_EQ(GetAt<int32_t>(h.data(), 28), ppm);
    EXPECT_EQ(GetAt<uint32_t>(h.data(), 32), 0u);
    EXPECT_EQ(GetAt<uint32_t>(h.data(), 36), 0u);
    for (uint32_t i = 0; i < 256; ++i) EXPECT_EQ(GetAt<uint32_t>(h.data(), 40 + 4 * i), i * 0x010101u) << i;
    EXPECT_EQ(h[kBitmapInfoBytes], 0xEE) << "nothing past the palette";
    FillBitmapInfoHeader(0, 1280, 800, true, h.data());
    EXPECT_EQ(GetAt<uint16_t>(h.data(), 14), 24);
    EXPECT_EQ(GetAt<uint32_t>(h.data(), 20), 3u * 1280 * 800);
}

}  // namespace
