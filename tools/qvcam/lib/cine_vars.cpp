// Cine variables: what a camera keeps for each cine ("defc.", "c%d.", the
// flash cines' "fc%d.") and as the live values of the video output
// ("video.adj.*") and the camera ("irig.gps", "info.tone1" ..,
// "info.matrix1" ..): names, lens and position texts, burst settings, the
// trigger time code, rates, crop settings, the white balance and the image
// adjustments, tone curves and colour matrices. Qv16 cameras give their
// adjustments as floats, older models as integers in 1/1024.
#include "extensions.h"

#include <iterator>
#include <string>

namespace qvcam::detail {
namespace {

// The camera's four tone curves and colour matrices, per cine and live.
constexpr VarRow kCurvesAndMatrices[] = {
    {"info.tone1", "\"lin 0 0 1 1\""},
    {"info.tone2", "\"lin 0 0 1 1\""},
    {"info.tone3", "\"lin 0 0 1 1\""},
    {"info.tone4", "\"lin 0 0 1 1\""},
    {"info.matrix1", "\"1.000000 0.000000 0.000000 0.000000 1.000000 0.000000 0.000000 0.000000 1.000000\""},
    {"info.matrix2", "\"1.000000 0.000000 0.000000 0.000000 1.000000 0.000000 0.000000 0.000000 1.000000\""},
    {"info.matrix3", "\"1.000000 0.000000 0.000000 0.000000 1.000000 0.000000 0.000000 0.000000 1.000000\""},
    {"info.matrix4", "\"1.000000 0.000000 0.000000 0.000000 1.000000 0.000000 0.000000 0.000000 1.000000\""},
};

// Every cine, every model.
constexpr VarRow kCineCommon[] = {
    {"in", "0"},
    {"out", "0"},
    {"hqenable", "0"},
    {"bcount", "0"},
    {"bperiod", "0"},
    {"meta.lens", "@meta.lens"},
    {"meta.fstop", "@meta.fstop"},
    {"meta.flen", "50.0"},
    {"meta.trigtc", "\"00:00:00:00\""},
    {"meta.pbrate", "30.000000"},
    {"meta.tcrate", "30.000000"},
    {"meta.gps", "\"\""},
    {"meta.uuid", "\"00000000-0000-0000-0000-000000000000\""},
    {"info.model", "@info.model"},
    {"info.name", "@info.name"},
    {"meta.crop", "0"},
    {"meta.ox", "0"},
    {"meta.oy", "0"},
    {"meta.w", "0"},
    {"meta.h", "0"},
    {"meta.resize", "0"},
    {"meta.ow", "0"},
    {"meta.oh", "0"},
    {"format", "16"},
    {"frsize", "0"},
};

// The adjustments of a Qv16 camera, per cine and live: floats.
constexpr VarRow kAdjQv16[] = {
    {"adj.wbred", "1.000000"},
    {"adj.green", "1.000000"},
    {"adj.wbblue", "1.000000"},
    {"adj.red", "1.000000"},
    {"adj.blue", "1.000000"},
    {"adj.offset", "0.000000"},
    {"adj.gain", "1.000000"},
    {"adj.gamma", "1.000000"},
    {"adj.sat", "1.000000"},
    {"adj.hue", "0.000000"},
    {"adj.rped", "0.000000"},
    {"adj.gped", "0.000000"},
    {"adj.bped", "0.000000"},
    {"adj.rgamma", "0.000000"},
    {"adj.bgamma", "0.000000"},
    {"adj.flare", "0.000000"},
    {"adj.chroma", "1.000000"},
    {"adj.tone", "\"\""},
    {"adj.umatrix", "\"user 1.000000 0.000000 0.000000 0.000000 1.000000 0.000000 0.000000 0.000000 1.000000\""},
    {"adj.cmatrix", "\"calibMatrix 1.000000 0.000000 0.000000 0.000000 1.000000 0.000000 0.000000 0.000000 1.000000\""},
    {"adj.matrix", "1"},
    {"adj.wbtemp", "7000.000000"},
    {"adj.wbcc", "0.000000"},
    {"adj.filter", "\"\""},
    {"adj.toe", "1.000000"},
    {"adj.log", "0"},
};

// The adjustments of an older model: integers in 1/1024 (the hue in
// degrees), the numbers (1-4) of the tone curve and colour matrix in use.
constexpr VarRow kAdjOlder[] = {
    {"adj.red", "1024"},
    {"adj.green", "1024"},
    {"adj.blue", "1024"},
    {"adj.offset", "0"},
    {"adj.gain", "1024"},
    {"adj.gamma", "1024"},
    {"adj.sat", "1024"},
    {"adj.hue", "0"},
    {"adj.rped", "0"},
    {"adj.gped", "0"},
    {"adj.bped", "0"},
    {"adj.rgamma", "0"},
    {"adj.bgamma", "0"},
    {"adj.flare", "0"},
    {"adj.chroma", "1024"},
    {"adj.tone", "1"},
    {"adj.matrix", "1"},
    {"adj.umatrix", "\"user 1.000000 0.000000 0.000000 0.000000 1.000000 0.000000 0.000000 0.000000 1.000000\""},
};

// The live forms the camera answers besides its "video.adj." adjustments.
constexpr VarRow kLiveCommon[] = {
    {"meta.name", "\"\""},
    {"meta.flen", "50.0"},
    {"irig.gps", "\"\""},
    {"defc.state", "{ }"},
};

// The same adjustments under "video.", from the rows above.
template <size_t N>
struct LiveRows {
    std::string names[N];
    VarRow rows[N];
    explicit LiveRows(const VarRow (&from)[N]) {
        for (size_t i = 0; i < N; ++i) {
            names[i] = std::string("video.") + from[i].name;
            rows[i] = {names[i].c_str(), from[i].value};
        }
    }
};

bool Older(uint32_t model) { return !IsQv16Model(model); }

// "res": the live image size, the sensor's.
void RefreshLiveRes(CameraState& s) {
    s.model.Set("res", std::to_string(s.model.Int("info.xmax", 1280)) + " x " + std::to_string(s.model.Int("info.ymax", 800)));
}
constexpr ReadHookRow kReadHooks[] = {{"res", RefreshLiveRes}};

const LiveRows<std::size(kAdjQv16)>& LiveQv16() {
    static const LiveRows<std::size(kAdjQv16)> rows(kAdjQv16);
    return rows;
}
const LiveRows<std::size(kAdjOlder)>& LiveOlder() {
    static const LiveRows<std::size(kAdjOlder)> rows(kAdjOlder);
    return rows;
}

const bool kRegistered =
    (AddCineVars(nullptr, kCineCommon), AddCineVars(nullptr, kCurvesAndMatrices), AddCineVars(IsQv16Model, kAdjQv16),
     AddCineVars(Older, kAdjOlder), AddStockVars(nullptr, kLiveCommon), AddStockVars(nullptr, kCurvesAndMatrices),
     AddStockVars(IsQv16Model, LiveQv16().rows),
     AddStockVars(Older, LiveOlder().rows), AddReadHooks(kReadHooks), true);

}  // namespace
}  // namespace qvcam::detail
