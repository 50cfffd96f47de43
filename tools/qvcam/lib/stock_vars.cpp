// Stock variables that a camera of each generation answers although no
// feature of the emulator uses them: the battery values, the sensor gain,
// the time-code mode, the base exposure index and the pulse settings of the
// second port. A client that reads them gets the camera's answer, not
// "ERR: name".
#include "extensions.h"

namespace qvcam::detail {
namespace {

// Battery-operation values: every camera answers them; battery operation is
// off (bit 1 of the mode) and nothing runs on the battery.
constexpr VarRow kBatteryRows[] = {
    {"cam.battmode", "2"},
    {"cam.wtrruntime", "0"},
    {"cam.armdelay", "0"},
    {"cam.prvruntime", "0"},
    {"cam.poffdelay", "0"},
    {"cam.readygate", "0"},
};

// Qv16 cameras: sensor gain 1.0 (in 1/1024) and the pulse settings of the
// programmable port "io 1" (no inversion, rising edge, no delay or filter).
constexpr VarRow kQv16Rows[] = {
    {"hw.igain", "1024"},
    {"cam.aux1pp", "\"delay 0.000000 filter 0.000000 \""},
};

// Older models name the time-code mode and the base exposure index as the
// Qv16 cameras do.
constexpr VarRow kOlderRows[] = {
    {"cam.tcmode", "0"},
    {"info.baseei", "800"},
};

bool Older(uint32_t model) { return !IsQv16Model(model); }

const bool kRegistered = (AddStockVars(nullptr, kBatteryRows), AddStockVars(IsQv16Model, kQv16Rows),
                          AddStockVars(Older, kOlderRows), true);

}  // namespace
}  // namespace qvcam::detail
