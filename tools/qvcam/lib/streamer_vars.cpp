// The streamer models (camera versions above 0x40000000): cameras of the
// Qv16 generation behind the streamer library, with a 4096 x 2304 sensor.
// 0x400001F4 and 0x400001F6 also switch sensor modes ("cam.mode" 1 and 2,
// which the library files as 16 and 29).
#include "extensions.h"

namespace qvcam::detail {
namespace {

bool IsStreamerModel(uint32_t model) { return model > 0x40000000u; }
bool IsModedStreamerModel(uint32_t model) { return model == 0x400001F4u || model == 0x400001F6u; }

constexpr VarRow kStreamerRows[] = {
    {"info.model", "\"Quorvan Streamer\""},
    {"info.fver", "700"},
    {"info.kernsz", "256"},
    {"info.xmax", "4096"},
    {"info.ymax", "2304"},
    {"info.xinc", "64"},
    {"info.yinc", "8"},
    {"info.xblock", "64"},
    {"info.yblock", "8"},
    {"info.pixps", "41667"},
    {"info.rotps", "320000"},
    {"info.fotps", "510000"},
    {"info.minfrate", "24"},
    {"info.maxrate", "6000000"},
    {"info.mdepths", "0x1000"},
    {"info.expdead", "380"},
    {"info.minexp", "1"},
    {"info.baseei", "1000"},
    {"info.cpuver", "310"},
    {"info.features", "\"\""},
    {"info.modes", "\"Standard NA\""},
    {"cam.mode", "0"},
    {"cam.tsetsns", "30"},
    {"cam.tsetcam", "35"},
    {"cam.dark", "0"},
    {"cam.longready", "0"},
    {"cam.tcmode", "0"},
    {"mag.format", "0"},
    {"preset.ei1", "\"ei1.25 0.082 0.100 0.344 0.400 0.702 0.800\""},
    {"preset.ei2", "\"ei1.6 0.068 0.100 0.299 0.400 0.460 0.600 0.622 0.800\""},
};

constexpr VarRow kModedStreamerRows[] = {
    {"info.features", "\"modes\""},
    {"info.modes", "\"Standard HighSpeed BrightField\""},
};

const bool kRegistered = (AddStockVars(IsStreamerModel, kStreamerRows),
                          AddStockVars(IsModedStreamerModel, kModedStreamerRows), true);

}  // namespace
}  // namespace qvcam::detail
