// A colour sensor's raw picture: flat colour patches seen through the
// camera's colour-filter layout, so that a test can tell from each patch
// whether the library's colour interpolation gave the patch's colour back.
// "emu.mosaic" holds the layout's CFA code (0: off); the camera then also
// answers that code as its own "info.cfa" and its cines' (tools/qvcam/README.md,
// "Colour mosaic").
#include <cstdint>
#include <memory>
#include <string>

#include "extensions.h"

namespace qvcam::detail {
namespace {

enum Channel : uint8_t { kRed, kGreen, kBlue };

// Channel of the filter over (picture row y from the top, column x), by CFA
// code 1-6: codes 1 and 2 repeat every 4 columns and 2 rows, the Bayer codes
// 3-6 every 2 and 2.
Channel FilterChannel(uint32_t code, uint32_t y, uint32_t x) {
    static constexpr Channel kWide[2][8] = {
        {kGreen, kBlue, kRed, kGreen, kRed, kGreen, kGreen, kBlue},
        {kBlue, kGreen, kGreen, kRed, kGreen, kRed, kBlue, kGreen},
    };
    static constexpr Channel kBayer[4][4] = {
        {kGreen, kBlue, kRed, kGreen},
        {kRed, kGreen, kGreen, kBlue},
        {kGreen, kRed, kBlue, kGreen},
        {kBlue, kGreen, kGreen, kRed},
    };
    if (code == 1 || code == 2) return kWide[code - 1][(x % 4) + 4 * (y % 2)];
    return kBayer[code - 3][(x % 2) + 2 * (y % 2)];
}

// The patches' colours in 8-bit levels (red, green, blue), none at either end
// of the range so that no correction clips them.
constexpr uint8_t kPalette[8][3] = {
    {200, 60, 30}, {40, 180, 90},  {30, 70, 220},  {230, 230, 230},
    {20, 20, 20},  {220, 200, 40}, {120, 40, 160}, {90, 150, 210},
};

class MosaicScene : public ImageScene {
public:
    MosaicScene(uint32_t code, uint32_t side, uint32_t scale) : code_(code), side_(side), scale_(scale) {}
    uint32_t Value(int32_t, uint32_t row, uint32_t col) const override {
        const uint32_t patch = ((row / side_) * 5 + col / side_) % 8;
        return uint32_t{kPalette[patch][FilterChannel(code_, row, col)]} * scale_;
    }

private:
    uint32_t code_, side_, scale_;
};

uint32_t MosaicCode(const CameraState& state) {
    const int64_t code = state.model.Int("emu.mosaic", 0);
    return code >= 1 && code <= 6 ? static_cast<uint32_t>(code) : 0;
}

std::shared_ptr<const ImageScene> MakeMosaic(CameraState& state, const ImageSpec& spec) {
    const uint32_t code = MosaicCode(state);
    if (code == 0) return nullptr;
    // An odd or absurd side would make patches whose sites do not cover every
    // filter colour; 2 to 1,024 in steps of 2.
    int64_t side = state.model.Int("emu.mosaic.patch", 8);
    side = side < 2 ? 2 : (side > 1024 ? 1024 : side & ~int64_t{1});
    const uint32_t scale = spec.format == PixelFormat::Sixteen && spec.bits > 8 ? 1u << (spec.bits - 8) : 1u;
    return std::make_shared<MosaicScene>(code, static_cast<uint32_t>(side), scale);
}

// The camera, and every cine it records, says the layout it is drawn in.
void AnswerMosaicCode(CameraState& state) {
    const uint32_t code = MosaicCode(state);
    if (code == 0) return;
    const std::string text = std::to_string(code);
    if (state.model.Get("info.cfa") != text) state.model.Set("info.cfa", text);
    const uint32_t cines = state.model.MaxCines();
    for (uint32_t c = 0; c <= cines; ++c) {
        const std::string name = (c == cines ? std::string("defc") : "c" + std::to_string(c)) + ".info.cfa";
        if (state.model.Get(name) && state.model.Get(name) != text) state.model.Set(name, text);
    }
}

constexpr VarRow kVars[] = {
    {"emu.mosaic", "0"},
    {"emu.mosaic.patch", "8"},
};

constexpr ReadHookRow kReadHooks[] = {
    {"info.cfa", AnswerMosaicCode},     {"defc.info.cfa", AnswerMosaicCode}, {"c0.info.cfa", AnswerMosaicCode},
    {"c1.info.cfa", AnswerMosaicCode},  {"c2.info.cfa", AnswerMosaicCode},   {"c3.info.cfa", AnswerMosaicCode},
    {"c4.info.cfa", AnswerMosaicCode},  {"c5.info.cfa", AnswerMosaicCode},   {"c6.info.cfa", AnswerMosaicCode},
    {"c7.info.cfa", AnswerMosaicCode},  {"c8.info.cfa", AnswerMosaicCode},   {"c9.info.cfa", AnswerMosaicCode},
    {"c10.info.cfa", AnswerMosaicCode}, {"c11.info.cfa", AnswerMosaicCode},  {"c12.info.cfa", AnswerMosaicCode},
    {"c13.info.cfa", AnswerMosaicCode}, {"c14.info.cfa", AnswerMosaicCode},  {"c15.info.cfa", AnswerMosaicCode},
};

constexpr SceneMaker kScenes[] = {MakeMosaic};

const bool kRegistered = (AddStockVars(nullptr, kVars), AddReadHooks(kReadHooks), AddImageScenes(kScenes), true);

}   // namespace
}   // namespace qvcam::detail
