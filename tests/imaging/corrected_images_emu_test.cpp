// Images of the emulated camera end to end, read through the exported image
// call: the alignment of left-aligned 16-bit pixels, correction by the
// record's maps, and colour. The expected pixels are worked out here from
// the correction's formulas and the camera's own pattern or colour mosaic
// (tools/qvcam/README.md), never from the library's code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "QvCon.h"
#include "core/block_layout.h"
#include "core/camera_record.h"
#include "qvcon/acquire.h"
#include "transport/camera_vars.h"
#include "transport/emu_data_fixture.h"

namespace {

constexpr uint32_t kCn = emu::LiveCineDataTest::kLiveCn;
constexpr int32_t kImage = 5;   // the stored image read
// A model that leaves calibration to the library, with u16 offsets, 96-column
// window steps and left-aligned 16-bit transfers.
constexpr uint32_t kModel = 10;
constexpr uint32_t kAnySample = ~0u;   // an expected sample that any value matches

// What the image tests share: the depths the library may keep, the image
// read, and its samples against the expected ones.
class EmuImages : public emu::LiveCineDataTest {
protected:
    // The record allows depths 8 and 12, its own copy of the stock HardAdj
    // says by word 172 whether depths above 8 count, and cine 1 has the
    // given memory depth.
    void SetDepths(uint32_t use16Bit, uint32_t memoryBits) {
        CameraRecord& r = CP[kCn];
        ha_ = DefaultHardAdj;
        ha_.word[kHaUse16Bit] = use16Bit;
        r.pHardAdj = &ha_;
        r.Caps.mdepths |= (1u << 8) | (1u << 12);
        cam_->SetVar("c1.cam.membpp", std::to_string(memoryBits));
    }
    void TearDown() override {
        CP[kCn].pHardAdj = &DefaultHardAdj;   // ha_ goes with the fixture
        LiveCineDataTest::TearDown();
    }
    // Image kImage of cine 1 into buf; with request, the camera was asked
    // for it once, by that request.
    void ReadImage(uint32_t options, std::vector<uint8_t>& buf, std::string* request = nullptr) {
        int32_t cine = 1;
        const ImageRange one{kImage, 1};
        ASSERT_EQ(QvGetImage(kCn, &cine, &one, options, buf.data()), 0);
        if (!request) return;
        const auto requests = ImageRequests(*cam_);
        ASSERT_EQ(requests.size(), 1u);
        *request = requests[0];
    }
    // Every sample of buf (16 bits each when sixteen, `samples` a pixel, w
    // pixels a row) against want; the first five that differ are named.
    // Returns how many were compared.
    static uint32_t ExpectSamples(const std::vector<uint8_t>& buf, bool sixteen, uint32_t w, uint32_t samples,
                                  const std::vector<uint32_t>& want) {
        uint32_t checked = 0, wrong = 0;
        for (size_t i = 0; i < want.size(); ++i) {
            if (want[i] == kAnySample) continue;
            uint32_t got = buf[i];
            if (sixteen) {
                uint16_t v;
                std::memcpy(&v, &buf[2 * i], 2);
                got = v;
            }
            ++checked;
            if (got != want[i] && ++wrong <= 5)
                ADD_FAILURE() << "memory row " << i / samples / w << " column " << i / samples % w << " sample "
                              << i % samples << ": " << got << ", want " << want[i];
        }
        EXPECT_EQ(wrong, 0u);
        return checked;
    }
    HardAdj ha_{};
};

// ---- alignment of left-aligned 16-bit pixels ---------------------------

struct DepthCase {
    const char* name;
    uint32_t use16Bit;     // HardAdj word 172
    uint32_t memoryBits;   // the cine's "cam.membpp"
    uint32_t keptBits;     // the depth the library takes the cine to have
};

// A camera that sends its pixels in the top bits: the image comes back
// right-aligned at the depth the library takes the cine to have, which is
// the cine's memory depth capped by the depths the camera's HardAdj allows
// (without word 172 only 8 bits). The camera sends pattern & (2^memoryBits -
// 1) in the top memoryBits bits; the library keeps the top keptBits of
// those, right-aligned.
class AlignmentShift : public EmuImages, public ::testing::WithParamInterface<DepthCase> {
protected:
    static constexpr uint32_t kW = 96, kH = 32;
    static uint32_t Expected(const DepthCase& k, uint32_t row, uint32_t col) {
        const uint32_t sent = (emu::Pattern(kImage, row, col) & ((1u << k.memoryBits) - 1)) << (16 - k.memoryBits);
        return sent >> (16 - k.keptBits);
    }
};

// Catches the alignment step leaving the pixels in the top bits (a header of
// 256 levels read as 16 significant bits), shifting by the camera's memory
// depth where the library keeps fewer bits, or not at all for a 12-bit cine.
TEST_P(AlignmentShift, PixelsComeBackRightAlignedAtTheKeptDepth) {
    const DepthCase& k = GetParam();
    cam_ = &StartCamera("127.0.0.2", 21001, kModel);
    AttachWithData(kCn, *cam_);
    SetCineSize(*cam_, kCn, 1, kW, kH);
    CameraRecord& r = CP[kCn];
    r.CfaCode = 0;
    r.Caps.xinc_cam = 16;   // no column bars
    SetDepths(k.use16Bit, k.memoryBits);
    cam_->ClearRequests();

    std::vector<uint8_t> buf(size_t{kW} * kH * 2, 0xEE);
    std::string request;
    ASSERT_NO_FATAL_FAILURE(ReadImage(QV_IMG_16BIT | QV_IMG_NO_STRETCH, buf, &request));
    EXPECT_NE(request.find("fmt:P16R"), std::string::npos) << request;
    std::vector<uint32_t> want(size_t{kW} * kH);
    for (uint32_t m = 0; m < kH; ++m)
        for (uint32_t c = 0; c < kW; ++c) want[m * kW + c] = Expected(k, kH - 1 - m, c);
    ExpectSamples(buf, true, kW, 1, want);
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

// ---- offset/gain maps and planted flaws --------------------------------

constexpr uint32_t kUnity = 8192;   // kModel's gain of 1.0
constexpr uint32_t kSensorW = 288, kSensorH = 40;

// The full-frame maps, in sensor coordinates (rows in memory order, as the
// images): offsets as measured at 8 bits, gains around the unity gain.
uint32_t MapOffset(uint32_t x, uint32_t y) { return (x * 13 + y * 7) % 20; }
uint32_t MapGain(uint32_t x, uint32_t y) { return kUnity - 4 * 256 + ((x * 3 + y * 5) % 9) * 256; }

// Planted flaws, in window coordinates (memory row, column): why each one is
// a flaw is set in its map entry.
enum class Cause { BadGain, DeadGain, HighOffset };
struct Flaw {
    uint32_t row, col;
    Cause cause;
};
// Interior flaws far apart (each repaired from its eight good neighbours) and
// one in the picture's top left corner (repaired from its right neighbour).
constexpr Flaw kFlaws[] = {
    {5, 10, Cause::BadGain}, {12, 40, Cause::DeadGain}, {20, 70, Cause::HighOffset}, {26, 3, Cause::BadGain}};
constexpr uint32_t kCornerRow = 31;   // the top picture row of a 32-row window

// The window's place in the sensor for this model: 96-column steps, centred.
uint32_t OriginX(uint32_t w) { return ((kSensorW / 96 - w / 96) >> 1) * 96; }
uint32_t OriginY(uint32_t h) { return (kSensorH - h) / 2; }

struct MapsCase {
    const char* name;
    uint32_t w, h;
    uint32_t options;
};

class CorrectedImages : public EmuImages, public ::testing::WithParamInterface<MapsCase> {
protected:
    // The camera at CN 1 as model kModel, monochrome, with full-frame maps of
    // its sensor in the record; its cine 1 holds images of w x h.
    void StartWithMaps(uint32_t w, uint32_t h) {
        cam_ = &StartCamera("127.0.0.2", 21001, kModel);
        AttachWithData(kCn, *cam_);
        SetCineSize(*cam_, kCn, 1, w, h);
        CameraRecord& r = CP[kCn];
        r.CfaCode = 0;
        r.Caps.xmax = kSensorW;
        r.Caps.ymax = kSensorH;
        r.Caps.xinc_cam = 16;   // no bar compensation, windows of whole steps
        SetDepths(1, 12);

        const size_t n = size_t{kSensorW} * kSensorH;
        offsets_.assign(n, 0);
        gains_.assign(n, 0);
        for (uint32_t y = 0; y < kSensorH; ++y)
            for (uint32_t x = 0; x < kSensorW; ++x) {
                offsets_[y * kSensorW + x] = static_cast<uint16_t>(MapOffset(x, y));
                gains_[y * kSensorW + x] = static_cast<uint16_t>(MapGain(x, y));
            }
        std::vector<Flaw> planted(std::begin(kFlaws), std::end(kFlaws));
        planted.push_back({h - 1, 0, Cause::BadGain});
        const uint32_t x0 = OriginX(w), y0 = OriginY(h);
        for (const Flaw& f : planted) {
            const size_t at = size_t{f.row + y0} * kSensorW + f.col + x0;
            if (f.cause == Cause::BadGain) gains_[at] = 65535;
            if (f.cause == Cause::DeadGain) gains_[at] = 0;
            if (f.cause == Cause::HighOffset) offsets_[at] = 120;
        }
        // A flaw above the window must not reach the image.
        gains_[size_t{y0 - 1} * kSensorW + x0 + 5] = 65535;

        r.pPixOffOrig = offsets_.data();
        r.PixOffOrigBytes = offsets_.size() * sizeof offsets_[0];
        r.pPixGainOrig = gains_.data();
        r.PixGainOrigBytes = gains_.size() * sizeof gains_[0];
        offXfer_.assign(n, 0);
        gainXfer_.assign(n, 0);
        flawList_.assign(UnpackMaxFlaws, 0);
        r.pPixOffXfer = offXfer_.data();
        r.pPixGainXfer = gainXfer_.data();
        r.FlawList = flawList_.data();
        r.FlawCount = 0;
        std::memset(&ha_, 0, sizeof ha_);
        ha_.word[kHaGainUnit] = 65536;
        ha_.word[kHaOffsetBits] = 8;
        ha_.word[kHaUse16Bit] = 1;
        const float one = 1.0f;
        for (int q = 0; q < 4; ++q) std::memcpy(&ha_.word[kHaQuadrantGains + q], &one, sizeof one);
        r.CalibCacheKey[1] = 1;   // no window maps yet
        cam_->ClearRequests();
    }
    void TearDown() override {
        // The maps are this fixture's: the record must not keep them.
        CameraRecord& r = CP[kCn];
        r.pPixOffOrig = r.pPixGainOrig = nullptr;
        r.pPixOffXfer = nullptr;
        r.pPixGainXfer = nullptr;
        r.FlawList = nullptr;
        EmuImages::TearDown();
    }

    std::vector<uint16_t> offsets_, gains_, gainXfer_;
    std::vector<int16_t> offXfer_;
    std::vector<uint32_t> flawList_;
};

// The image the library must give: the camera's pattern (bits deep) with the
// maps applied by their formula and every planted flaw rebuilt from its
// neighbours; rows bottom-up like the library's images.
std::vector<uint32_t> ExpectedCorrected(uint32_t w, uint32_t h, uint32_t bits) {
    const uint32_t maxPix = (1u << bits) - 1;
    const uint32_t x0 = OriginX(w), y0 = OriginY(h);
    std::vector<int64_t> out(size_t{w} * h);
    for (uint32_t m = 0; m < h; ++m)
        for (uint32_t c = 0; c < w; ++c) {
            const int64_t p = emu::Pattern(kImage, h - 1 - m, c) & maxPix;
            // Offsets measured at 8 bits, scaled to the image's depth.
            const int64_t off = int64_t{MapOffset(c + x0, m + y0)} * (int64_t{maxPix} + 1) / 256;
            const int64_t g = MapGain(c + x0, m + y0);
            int64_t v = (p - off) * g;
            v = v >= 0 ? v >> 13 : -((-v + 8191) >> 13);   // floor
            out[m * w + c] = std::clamp<int64_t>(v, 0, maxPix);
        }
    auto at = [&](uint32_t m, uint32_t c) { return out[size_t{m} * w + c]; };
    for (const Flaw& f : kFlaws) {
        int64_t sum = 0;
        for (int dm = -1; dm <= 1; ++dm)
            for (int dc = -1; dc <= 1; ++dc)
                if (dm != 0 || dc != 0) sum += at(f.row + dm, f.col + dc);
        out[size_t{f.row} * w + f.col] = sum >> 3;
    }
    out[size_t{h - 1} * w] = at(h - 1, 1);
    return std::vector<uint32_t>(out.begin(), out.end());
}

// Catches a correction that skips the record's maps or cuts them at the wrong
// place of the sensor, scales offsets wrongly for the image's depth, drops the
// 16-bit alignment shift, or leaves a planted flaw (bad, dead or offset-only)
// unrepaired or repaired from the wrong neighbours.
TEST_P(CorrectedImages, MapsAndFlawsOfTheRecordGiveTheFormulasPixels) {
    const MapsCase& k = GetParam();
    StartWithMaps(k.w, k.h);
    const bool sixteen = k.options & QV_IMG_16BIT;
    const uint32_t bits = sixteen ? 12 : 8;   // the cine's memory depth
    std::vector<uint8_t> buf(size_t{k.w} * k.h * 2, 0xEE);
    std::string request;
    ASSERT_NO_FATAL_FAILURE(ReadImage(k.options, buf, &request));
    // The camera is asked for uncorrected pixels: correcting is ours.
    EXPECT_NE(request.find(sixteen ? "fmt:P16R" : "fmt:8R"), std::string::npos) << request;
    ExpectSamples(buf, sixteen, k.w, 1, ExpectedCorrected(k.w, k.h, bits));
    // The listed flaws are the planted ones of the window, no more.
    EXPECT_EQ(CP[kCn].FlawCount, std::size(kFlaws) + 1);
}

const MapsCase kMapsCases[] = {
    {"EightBitWindowInTheMiddle", 96, 32, QV_IMG_NO_STRETCH},
    {"EightBitWholeWidth", 288, 32, QV_IMG_NO_STRETCH},
    {"SixteenBitLeftAligned", 96, 32, QV_IMG_16BIT | QV_IMG_NO_STRETCH},
};
INSTANTIATE_TEST_SUITE_P(Windows, CorrectedImages, ::testing::ValuesIn(kMapsCases),
                         [](const ::testing::TestParamInfo<MapsCase>& i) { return std::string(i.param.name); });

// ---- the colour mosaic --------------------------------------------------

// The mosaic's patches (README "Colour mosaic"): patch (py, px) of side s,
// counted from the picture's top left, has colour (5 py + px) mod 8.
constexpr uint8_t kPalette[8][3] = {
    {200, 60, 30}, {40, 180, 90},  {30, 70, 220},  {230, 230, 230},
    {20, 20, 20},  {220, 200, 40}, {120, 40, 160}, {90, 150, 210},
};
constexpr uint32_t kPatch = 16;

struct MosaicCase {
    uint32_t cfa;
    uint32_t h;
    bool sixteen;
    uint32_t algorithm;
};

std::vector<MosaicCase> MosaicCases() {
    std::vector<MosaicCase> cases;
    for (uint32_t cfa : {3u, 4u, 5u, 6u})
        for (uint32_t h : {64u, 63u})
            for (bool sixteen : {false, true}) cases.push_back({cfa, h, sixteen, 0});
    cases.push_back({3, 63, false, 1});   // edge-aware interpolation
    cases.push_back({6, 64, true, 1});
    cases.push_back({1, 64, false, 0});   // the two four-column layouts
    cases.push_back({2, 63, false, 0});
    return cases;
}

class MosaicImages : public EmuImages, public ::testing::WithParamInterface<MosaicCase> {};

// Catches a colour image whose layout is read with the wrong row parity (rows
// are stored bottom-up, so an odd height flips it), the wrong CFA code, red
// and blue swapped, white balance or depth reduction that changes a flat
// colour, or a 16-bit colour image cut to 8 bits.
TEST_P(MosaicImages, FlatPatchesComeBackInTheirColours) {
    constexpr uint32_t kW = 64;
    const MosaicCase& k = GetParam();
    StartLive(kW, k.h);
    cam_->SetVar("emu.mosaic", std::to_string(k.cfa));
    cam_->SetVar("emu.mosaic.patch", std::to_string(kPatch));
    SetDepths(1, 12);   // a camera of 12-bit cines, its own HardAdj allowing depths above 8
    // The camera tells its layout as adding it would read it.
    CameraRecord& r = CP[kCn];
    ASSERT_EQ(ReadUint(kCn, &r.CfaCode, "info.cfa"), 0);
    ASSERT_EQ(r.CfaCode, k.cfa);
    uint32_t cineCfa = 0;
    ASSERT_EQ(ReadUint(kCn, &cineCfa, "c1.info.cfa"), 0);
    EXPECT_EQ(cineCfa, k.cfa);

    const uint32_t options = QV_IMG_COLOR | QV_IMG_NO_STRETCH | (k.sixteen ? QV_IMG_16BIT : 0) | (k.algorithm << 16);
    const size_t sample = k.sixteen ? 2 : 1;
    std::vector<uint8_t> buf(size_t{kW} * k.h * 3 * sample, 0);
    ASSERT_NO_FATAL_FAILURE(ReadImage(options, buf));

    // 16-bit images keep the cine's 12 bits.
    const uint32_t scale = k.sixteen ? 16 : 1;
    // Inside each patch, away from its edges and the image's, every
    // interpolation of a flat colour gives that colour.
    constexpr uint32_t kMargin = 4;
    std::vector<uint32_t> want(size_t{kW} * k.h * 3, kAnySample);
    for (uint32_t m = 0; m < k.h; ++m) {
        const uint32_t y = k.h - 1 - m;
        for (uint32_t x = 0; x < kW; ++x) {
            const uint32_t iy = y % kPatch, ix = x % kPatch;
            if (iy < kMargin || iy >= kPatch - kMargin || ix < kMargin || ix >= kPatch - kMargin) continue;
            if (y < kMargin || y + kMargin >= k.h || x < kMargin || x + kMargin >= kW) continue;
            const uint8_t* rgb = kPalette[((y / kPatch) * 5 + x / kPatch) % 8];
            for (uint32_t ch = 0; ch < 3; ++ch)
                want[(size_t{m} * kW + x) * 3 + ch] = uint32_t{rgb[2 - ch]} * scale;   // blue, green, red
        }
    }
    EXPECT_GT(ExpectSamples(buf, k.sixteen, kW, 3, want), 0u);
}

INSTANTIATE_TEST_SUITE_P(Mosaic, MosaicImages, ::testing::ValuesIn(MosaicCases()),
                         [](const ::testing::TestParamInfo<MosaicCase>& i) {
                             return "Cfa" + std::to_string(i.param.cfa) + "Height" + std::to_string(i.param.h) +
                                    (i.param.sixteen ? "Bits16" : "Bits8") + "Algorithm" +
                                    std::to_string(i.param.algorithm);
                         });

}   // namespace
