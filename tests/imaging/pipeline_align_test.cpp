// Left-aligned 16-bit images through the pipeline: however the alignment
// shift is arranged (inside the offset/gain pass on large corrected images,
// on its own otherwise), the image equals the steps done one after another:
// the shift, the column bars, offsets and gains, the repair of the listed
// flaws. The main case is also checked against the formula itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "QvCon.h"
#include "QvInt.h"
#include "core/block_layout.h"
#include "core/camera_record.h"
#include "imaging/calib_fixture.h"
#include "imaging/calib_maps.h"
#include "imaging/image_pipeline.h"
#include "imaging/sensor_corrections.h"

namespace {

using calib_test::Header;
using calib_test::MapsCamera;
constexpr uint32_t kCn = 13;
constexpr uint32_t kKept16 = QV_IMG_16BIT | QV_IMG_NO_STRETCH;

struct AlignCase {
    const char* name;
    uint32_t camVer;        // 10: left-aligned, corrected here; 2001: left-aligned, calibrates itself
    int32_t w, h;           // the image
    uint32_t W, H;          // the sensor and its maps
    uint32_t options;
    uint32_t xinc = 0;      // a multiple of 48 lets the column bars run
    int32_t barRise = 0;    // HardAdj word 227
};

// 12 significant bits in the top of 16: 4,096 levels.
std::vector<uint16_t> LeftAligned(uint64_t n) {
    std::vector<uint16_t> px(n);
    for (uint64_t i = 0; i < n; ++i) px[i] = static_cast<uint16_t>(((i * 37 + i / 611) % 4096) << 4);
    return px;
}

void PlantMaps(MapsCamera& cam, uint32_t W, uint32_t H) {
    const uint64_t n = uint64_t{W} * H;
    for (uint64_t i = 0; i < n; ++i) {
        cam.SetOffset(i, static_cast<uint32_t>(i % 11));
        cam.Gains()[i] = static_cast<uint16_t>(8000 + i % 397);
    }
    // Flaws three apart on a lattice, away from the sides: each is rebuilt
    // from eight good neighbours.
    const uint64_t rows = (H - 4) / 3, cols = (W - 4) / 3;
    for (uint64_t k = 0; k < 300; ++k) cam.Gains()[(2 + (k % rows) * 3) * W + 2 + ((k * 7) % cols) * 3] = 65535;
}

TEST(PipelineAlignment, EqualsTheStepsOneAfterAnother) {
    const AlignCase cases[] = {
        {"large, corrected", 10, 512, 128, 512, 128, kKept16},
        {"large window of a larger sensor", 10, 480, 160, 512, 192, kKept16},
        {"small, corrected", 10, 64, 32, 64, 32, kKept16},
        {"large, raw", 10, 512, 128, 512, 128, kKept16 | QV_IMG_RAW},
        {"large, larger than the sensor", 10, 512, 128, 256, 128, kKept16},
        {"large, camera calibrates itself", 2001, 512, 128, 512, 128, kKept16},
        {"large, column bars", 10, 480, 160, 480, 160, kKept16, 48, 256},
        {"large, bar groups without coefficients", 10, 480, 160, 480, 160, kKept16, 48, 0},
    };
    for (const AlignCase& c : cases) {
        MapsCamera cam(kCn, c.camVer, c.W, c.H, 12);
        PlantMaps(cam, c.W, c.H);
        CP[kCn].Caps.xinc_cam = c.xinc;
        cam.Ha().word[kHaBarRising] = static_cast<uint32_t>(c.barRise);
        cam.Ha().word[kHaBarFalling] = static_cast<uint32_t>(c.barRise);
        const uint64_t n = uint64_t(c.w) * c.h;
        const std::vector<uint16_t> sent = LeftAligned(n);

        std::vector<uint16_t> got = sent;
        IH ih = Header(c.w, c.h, 16, 4096);
        ProcessImage(kCn, -1, &ih, c.options, 16, got.data());

        // The same steps one by one, with the maps and flaw list the
        // pipeline left in the record.
        std::vector<uint16_t> want = sent;
        IH step = Header(c.w, c.h, 16, 4096);
        QvfShiftPixar(&step, want.data(), static_cast<int32_t>(QvfEffectiveBits(&step)) - 16);
        if (c.xinc % 48 == 0) qv::CompensateBars(kCn, &step, want.data());
        if (!(c.options & QV_IMG_RAW)) {
            if (!QvfCameraDoesCalibration(c.camVer)) qv::ApplyOffGain(kCn, &step, want.data());
            QvfRepairPix(&step, 0, CP[kCn].FlawCount, static_cast<uint32_t*>(CP[kCn].FlawList), want.data());
        }
        EXPECT_TRUE(got == want) << c.name;
        EXPECT_EQ(ih.biBitCount, 16) << c.name;
        EXPECT_EQ(ih.biClrImportant, 4096u) << c.name;
        // Every case shifted: nothing is left in the top four bits unless
        // the gain carried it there, and the gains here stay near 1.0.
        EXPECT_LE(*std::max_element(got.begin(), got.end()), 4095) << c.name;
    }
}

// The main case against the formula: ((p >> 4) - offset) x gain >> 13,
// clamped to 12 bits, and each flaw the floor of its eight neighbours' mean.
TEST(PipelineAlignment, LargeCorrectedImageEqualsTheFormula) {
    const uint32_t w = 512, h = 160;
    MapsCamera cam(kCn, 10, w, h, 12);
    PlantMaps(cam, w, h);
    const uint64_t n = uint64_t{w} * h;
    const std::vector<uint16_t> sent = LeftAligned(n);
    std::vector<uint16_t> px = sent;
    IH ih = Header(w, h, 16, 4096);
    ProcessImage(kCn, -1, &ih, kKept16, 16, px.data());
    std::vector<int64_t> ref(n);
    for (uint64_t i = 0; i < n; ++i)
        ref[i] = std::clamp<int64_t>(((int64_t{sent[i]} >> 4) - int64_t(i % 11)) * cam.Gains()[i] >> 13, 0, 4095);
    uint32_t flaws = 0;
    for (uint64_t i = 0; i < n; ++i) {
        if (cam.Gains()[i] != 65535) continue;
        ++flaws;
        int64_t sum = 0;
        for (const int64_t dy : {-1, 0, 1})
            for (const int64_t dx : {-1, 0, 1})
                if (dy || dx) sum += ref[static_cast<uint64_t>(static_cast<int64_t>(i) + dy * w + dx)];
        ref[i] = sum >> 3;
    }
    EXPECT_EQ(CP[kCn].FlawCount, flaws);
    for (uint64_t i = 0; i < n; ++i) ASSERT_EQ(px[i], ref[i]) << "pixel " << i;
}

}  // namespace
