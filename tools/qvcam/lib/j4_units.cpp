// The units of a J4 multi-head system and their source: the source model 91
// and the slice heads 31 and 32 and the memory unit 13, all older Ethernet
// models with a small sensor so that a test can read many of their images.
// Each unit reports its controller ("hw.j4cserial", "hw.j4cver"), its slice
// position and the slice count it stored ("hw.j4pos", "hw.j4slices"); a
// test sets them per unit, and the library's "set hw.j4cver" is stored and
// logged like any set.
//
// The units' images carry the unit's serial on top of the pattern, so that
// the images of two slices differ and a test can tell from every pixel which
// slice sent it and which of its images it is.
#include <cstdlib>
#include <memory>
#include <string>

#include "extensions.h"

namespace qvcam::detail {
namespace {

constexpr uint32_t kSourceModel = 91;
constexpr uint32_t kSliceModel = 31;
constexpr uint32_t kSliceHsModel = 32;
constexpr uint32_t kMemoryUnitModel = 13;

bool IsJ4Unit(uint32_t model) {
    return model == kSliceModel || model == kSliceHsModel || model == kMemoryUnitModel;
}
bool IsJ4Model(uint32_t model) { return model == kSourceModel || IsJ4Unit(model); }

// A 256 x 64 sensor, 12-bit memory, as the older models report it.
constexpr VarRow kJ4Rows[] = {
    {"info.kernsz", "64"},
    {"info.xmax", "256"},
    {"info.ymax", "64"},
    {"info.xinc", "16"},
    {"info.yinc", "8"},
    {"info.xblock", "8"},
    {"info.yblock", "8"},
    {"info.pixps", "25000"},
    {"info.rotps", "200000"},
    {"info.fotps", "5000000"},
    {"info.minfrate", "10"},
    {"info.maxrate", "10000000"},
    {"info.mdepths", "0x1000"},
    {"info.membpp", "12"},
    {"info.framround", "64"},
    {"info.features", "\"\""},
};
constexpr VarRow kSourceRows[] = {{"info.model", "\"Quorvan 91\""}};
constexpr VarRow kSliceRows[] = {{"info.model", "\"Quorvan J4 Slice\""}};
constexpr VarRow kSliceHsRows[] = {{"info.model", "\"Quorvan J4 Slice HS\""}};
constexpr VarRow kMemoryUnitRows[] = {{"info.model", "\"Quorvan J4 Memory Unit\""}};

bool IsSource(uint32_t m) { return m == kSourceModel; }
bool IsSlice(uint32_t m) { return m == kSliceModel; }
bool IsSliceHs(uint32_t m) { return m == kSliceHsModel; }
bool IsMemoryUnit(uint32_t m) { return m == kMemoryUnitModel; }

// The pattern with the unit's serial added to every pixel.
class UnitScene : public ImageScene {
public:
    explicit UnitScene(uint32_t base) : base_(base) {}
    uint32_t Value(int32_t image, uint32_t row, uint32_t col) const override {
        return PatternValue(image, row, col) + base_;
    }
    uint32_t base() const { return base_; }

private:
    uint32_t base_;
};

// One scene per camera while its serial stays, so that the image cache can
// keep a unit's images between requests.
struct UnitSceneState {
    std::shared_ptr<const UnitScene> scene;
};

std::shared_ptr<const ImageScene> MakeUnitScene(CameraState& state, const ImageSpec&) {
    if (!IsJ4Unit(state.model.Version())) return nullptr;
    const uint32_t base = static_cast<uint32_t>(state.model.Int("info.serial", 0));
    UnitSceneState& own = state.Ext<UnitSceneState>();
    if (!own.scene || own.scene->base() != base) own.scene = std::make_shared<const UnitScene>(base);
    return own.scene;
}

constexpr SceneMaker kMakers[] = {MakeUnitScene};

const bool kRegistered = (AddStockVars(IsJ4Model, kJ4Rows), AddStockVars(IsSource, kSourceRows),
                          AddStockVars(IsSlice, kSliceRows), AddStockVars(IsSliceHs, kSliceHsRows),
                          AddStockVars(IsMemoryUnit, kMemoryUnitRows), AddImageScenes(kMakers), true);

}  // namespace
}  // namespace qvcam::detail
