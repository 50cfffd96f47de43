// Packed transfers through the image pipeline: neither the record's window
// maps nor its flaw list touch a P10 or P12L image, a P12L image not asked
// back in P12L comes out as its 12-bit levels, and the flaw overlay paints
// the list each kind of image was repaired from.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "QvCon.h"
#include "QvInt.h"
#include "core/library_state.h"
#include "imaging/calib_fixture.h"
#include "imaging/image_pipeline.h"
#include "imaging/unpack_cache.h"
#include "packed_reference.h"
#include "platform/dialog.h"
#include "qvcon/acquire.h"

namespace {

using calib_test::Header;
using calib_test::MapsCamera;
using namespace packed_test;
constexpr uint32_t kCn = 16;
constexpr uint32_t kVer = 10;   // corrected by the library, left-aligned 16-bit transfers
constexpr int32_t kW = 32, kH = 16;
constexpr uint32_t kN = kW * kH;
constexpr uint32_t kSensorFlaw = 5 * kW + 9;   // memory order

// Maps that would change every pixel (offset 50 at 8 bits, gain 2.0) with a
// flaw at kSensorFlaw.
void PlantMaps(MapsCamera& cam) {
    const uint32_t unity = MapsCamera::GetUnityGainForTest(kVer);
    for (uint32_t i = 0; i < kN; ++i) {
        cam.SetOffset(i, 50);
        cam.Gains()[i] = static_cast<uint16_t>(2 * unity);
    }
    cam.Gains()[kSensorFlaw] = 65535;
}

// A plain image of the packed image's size and levels first: it leaves the
// window maps and the record's flaw list built for that format.
void PlainImageFirst(uint32_t levels) {
    IH plain = Header(kW, kH, 16, levels);
    plain.biSizeImage = QvfPixarSize(&plain);
    std::vector<uint16_t> px(kN * 3, 1000);
    ProcessImage(kCn, -1, &plain, QV_IMG_16BIT | QV_IMG_NO_STRETCH, 16, px.data());
}

std::vector<uint16_t> Codes(uint32_t top, uint32_t seed) {
    std::vector<uint16_t> codes(kN);
    for (uint16_t& c : codes) c = static_cast<uint16_t>(((seed = seed * 1103515245u + 12345u) >> 10) % top);
    return codes;
}

struct Packed {
    int32_t pixFmt;
    uint32_t compression, levels;
    const Layout* layout;
};
const Packed kP10Image{qv::kPixFmtP10, qv::kCompressionP10, 1024, &kP10};
const Packed kP12LImage{qv::kPixFmtP12L, qv::kCompressionP12L, 4096, &kP12L};

// One packed image through the pipeline on a camera with active or neutral
// maps; the pixels as the pipeline leaves them (16-bit or 8-bit samples).
std::vector<uint32_t> RunPacked(const Packed& k, const std::vector<uint16_t>& codes, uint32_t options, bool active,
                          IH* out) {
    MapsCamera cam(kCn, kVer, kW, kH);
    if (active) PlantMaps(cam);
    PlainImageFirst(k.levels);
    if (active) {
        EXPECT_EQ(CP[kCn].FlawCount, 1u) << "the record's list holds the planted flaw";
    }
    IH ih = PackedHeader(kW, kH, k.compression);
    ih.biSizeImage = QvfPixarSize(&ih);
    std::vector<uint16_t> buf(kN * 3, 0);
    const std::vector<uint8_t> bytes = ReferencePack(*k.layout, codes);
    std::memcpy(buf.data(), bytes.data(), bytes.size());
    ProcessImage(kCn, -1, &ih, options, k.pixFmt, buf.data());
    *out = ih;
    std::vector<uint32_t> px(kN);
    const bool sixteen = ih.biBitCount == 16;
    for (uint32_t i = 0; i < kN; ++i) px[i] = sixteen ? buf[i] : reinterpret_cast<const uint8_t*>(buf.data())[i];
    return px;
}

// Catches offsets, gains or the record's repair applied to packed data (or to
// what it unpacked into), with maps cut for a plain image of the same format:
// the image is the same whether the record's maps are neutral or would
// change every pixel.
TEST(PipelinePacked, RecordMapsAndListLeavePackedImagesAlone) {
    struct Case {
        const char* name;
        const Packed* k;
        uint32_t options;
    };
    const Case cases[] = {
        {"P10 kept at 16 bits", &kP10Image, QV_IMG_16BIT},
        {"P10 to 8 bits", &kP10Image, 0},
        {"P12L kept at 16 bits", &kP12LImage, QV_IMG_16BIT},
        {"P12L to 8 bits", &kP12LImage, 0},
    };
    for (const Case& c : cases) {
        const std::vector<uint16_t> codes = Codes(c.k->pixFmt == qv::kPixFmtP10 ? 1016 : 4096, 99);
        IH neutralHeader{}, activeHeader{};
        const std::vector<uint32_t> neutral = RunPacked(*c.k, codes, c.options, false, &neutralHeader);
        const std::vector<uint32_t> active = RunPacked(*c.k, codes, c.options, true, &activeHeader);
        uint32_t differ = 0;
        for (uint32_t i = 0; i < kN; ++i)
            if (neutral[i] != active[i] && ++differ <= 3)
                ADD_FAILURE() << c.name << ": pixel " << i << " " << active[i] << ", uncorrected " << neutral[i];
        EXPECT_EQ(differ, 0u) << c.name;
        EXPECT_EQ(activeHeader.biBitCount, neutralHeader.biBitCount) << c.name;
    }
}

// Catches a P12L image not asked back in P12L left packed, decoded with the
// wrong level map or rows, or cut to 8 bits when 16 were asked for: its
// pixels are the 12-bit levels of its codes, rows bottom-up, and 8-bit
// output keeps their top eight bits.
TEST(PipelinePacked, P12LNotAskedBackComesOutAsLevels) {
    const std::vector<uint16_t> codes = Codes(4096, 7);
    std::vector<uint16_t> levels(kN);
    for (uint32_t i = 0; i < kN; ++i) levels[i] = ExactP12LLevel(codes[i]);
    const std::vector<uint16_t> want = Flipped(levels, kW, kH);
    IH ih{};
    const std::vector<uint32_t> sixteen = RunPacked(kP12LImage, codes, QV_IMG_16BIT, false, &ih);
    EXPECT_EQ(ih.biBitCount, 16);
    EXPECT_EQ(ih.biCompression, 0u);
    EXPECT_EQ(ih.biClrImportant, 4096u);
    EXPECT_EQ(ih.biSizeImage, 2 * kN);
    const std::vector<uint32_t> eight = RunPacked(kP12LImage, codes, 0, false, &ih);
    EXPECT_EQ(ih.biBitCount, 8);
    for (uint32_t i = 0; i < kN; ++i) {
        ASSERT_EQ(sixteen[i], want[i]) << "pixel " << i;
        ASSERT_EQ(eight[i], uint32_t{want[i]} >> 4) << "pixel " << i;
    }
}

// Catches the overlay painting the wrong list: a plain image shows the
// record's flaws, a P10 image kept at 16 bits the flaws its unpacking found
// (codes 1016 and up), not the record's.
TEST(PipelinePacked, OverlayPaintsTheListTheImageWasRepairedFrom) {
    DebugOption = 1;
    plat::SetKeyPressed(0xA1, true);   // right Shift: white
    {
        MapsCamera cam(kCn, kVer, kW, kH);
        PlantMaps(cam);
        IH plain = Header(kW, kH, 8, 256);
        std::vector<uint8_t> px(kN * 3, 100);
        ProcessImage(kCn, -1, &plain, QV_IMG_NO_STRETCH, 8, px.data());
        EXPECT_EQ(px[kSensorFlaw], 255);
        EXPECT_EQ(px[kSensorFlaw + 1], 100) << "(100 - 50) x 2 where not painted";
    }
    std::vector<uint16_t> codes = Codes(1016, 3);
    const uint32_t found[] = {3 * kW + 20, 10 * kW + 4};   // camera order
    for (uint32_t a : found) codes[a] = 1020;
    IH ih{};
    const std::vector<uint32_t> px = RunPacked(kP10Image, codes, QV_IMG_16BIT, true, &ih);
    const uint32_t white = QvfMaxPixDIB(&ih);
    for (uint32_t a : found) {
        const uint32_t m = kH - 1 - a / kW, c = a % kW;   // memory order
        EXPECT_EQ(px[m * kW + c], white) << "found at camera pixel " << a;
    }
    EXPECT_NE(px[kSensorFlaw], white) << "the record's flaw is not the P10 image's";
}

}  // namespace
