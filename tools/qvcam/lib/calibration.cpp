// The camera's side of a calibration: its own current-session reference
// ("bref", its work left counting down in "auto.bref_progress"), the
// two-step reference of one family ("calib 1", "calib 2"), the sensor flags,
// the shutter ("hw.dark"/"cam.dark") and a calibration scene whose dark and
// lit frames a test can work out pixel by pixel (tools/qvcam/README.md).
#include <memory>
#include <string>

#include "extensions.h"

namespace qvcam::detail {
namespace {

// The scene's planted pixels and per-image noise, in the units of an 8-bit
// image (scaled by 2^(b - 8) for b-bit 16-bit transfers).
uint32_t SceneOffset(uint32_t r, uint32_t c) {
    const bool hot = (r * 31 + c * 17) % 97 == 5;
    return 8 + (r * 7 + c * 13) % 11 + (hot ? 120 : 0);
}
// Gain in 1/32: 28 to 36, a dead pixel 0, a weak one 4.
uint32_t SceneGain32(uint32_t r, uint32_t c) {
    if ((r * 29 + c * 11) % 89 == 7) return 0;
    if ((r * 13 + c * 19) % 83 == 11) return 4;
    return 32 + (r * 5 + c * 3) % 9 - 4;
}
// +d on odd frames, -d on even ones: 16 frames in a row sum to 0.
int32_t SceneNoise(uint32_t frame, uint32_t r, uint32_t c) {
    const int32_t d = static_cast<int32_t>((r + c) % 3);
    return (frame & 1) ? d : -d;
}

class CalibrationScene : public ImageScene {
public:
    CalibrationScene(uint32_t frame, uint32_t level, uint32_t scale, bool noise)
        : frame_(frame), level_(level), scale_(scale), noise_(noise) {}
    uint32_t Value(int32_t image, uint32_t row, uint32_t col) const override {
        const uint32_t frame = frame_ + static_cast<uint32_t>(image);
        const int64_t v = int64_t{SceneOffset(row, col)} + int64_t{SceneGain32(row, col)} * level_ / 32 +
                          (noise_ ? SceneNoise(frame, row, col) : 0);
        return static_cast<uint32_t>(v < 0 ? 0 : v) * scale_;
    }

private:
    uint32_t frame_, level_, scale_;
    bool noise_;
};

// Per camera: frames of the scene served so far, and the reference the
// camera is making.
struct CalibrationState {
    uint32_t frames = 0;
    bool brefRunning = false;
    bool brefFresh = false;   // the first read after "bref" gives the whole count
};

std::shared_ptr<const ImageScene> MakeScene(CameraState& state, const ImageSpec& spec) {
    if (state.model.Int("emu.calib.scene", 0) == 0) return nullptr;
    const bool dark = state.model.Int("hw.dark", 0) != 0 || state.model.Int("cam.dark", 0) != 0;
    const uint32_t level = dark ? 0 : static_cast<uint32_t>(state.model.Int("emu.calib.level", 100));
    const uint32_t scale = spec.format == PixelFormat::Sixteen && spec.bits > 8 ? 1u << (spec.bits - 8) : 1u;
    CalibrationState& cs = state.Ext<CalibrationState>();
    const uint32_t frame = cs.frames;
    cs.frames += spec.count;
    const bool noise = state.model.Int("emu.calib.noise", 1) != 0;
    return std::make_shared<CalibrationScene>(frame, level, scale, noise);
}

Reply Ok() {
    Reply r;
    r.text = "Ok!\r\n";
    return r;
}

Reply StartReference(CameraState& state, Session&, std::string_view) {
    CalibrationState& cs = state.Ext<CalibrationState>();
    cs.brefRunning = true;
    cs.brefFresh = true;
    state.model.Set("auto.bref_progress", std::to_string(state.model.Int("emu.bref.steps", 4)));
    return Ok();
}

Reply TwoStep(CameraState&, Session&, std::string_view) { return Ok(); }

// Each read after the first takes one step off the work left, unless the
// test stalled the camera.
void CountDown(CameraState& state) {
    CalibrationState& cs = state.Ext<CalibrationState>();
    if (!cs.brefRunning) return;
    if (cs.brefFresh) {
        cs.brefFresh = false;
        return;
    }
    if (state.model.Int("emu.bref.stall", 0) != 0) return;
    const int64_t left = state.model.Int("auto.bref_progress", 0) - 1;
    state.model.Set("auto.bref_progress", std::to_string(left > 0 ? left : 0));
    if (left <= 0) cs.brefRunning = false;
}

constexpr CommandRow kCommands[] = {
    {"bref", StartReference},
    {"calib", TwoStep},
};

constexpr VarRow kVars[] = {
    {"auto.bref_progress", "0"},
    {"hw.snsflags", "0x0"},
    {"hw.dark", "0"},
    {"cam.dark", "0"},
    {"emu.bref.steps", "4"},
    {"emu.bref.stall", "0"},
    {"emu.calib.scene", "0"},
    {"emu.calib.level", "100"},
    {"emu.calib.noise", "1"},
};

constexpr ReadHookRow kReadHooks[] = {
    {"auto.bref_progress", CountDown},
};

constexpr SceneMaker kScenes[] = {MakeScene};

const bool kRegistered =
    (AddCommands(kCommands), AddStockVars(nullptr, kVars), AddReadHooks(kReadHooks), AddImageScenes(kScenes), true);

}  // namespace
}  // namespace qvcam::detail
