// Camera maintenance on the emulated camera:
//   "cfformat"          formats the flash file system; "cf.progress" then
//                       reads 0 while the format has not begun, counts down
//                       while it runs and reads 0 at its end; "cf.state"
//                       tells how it ended (4: formatted)
//   "mofqc 0x13799818"  the sensor identifier of version 2501 cameras:
//                       "Ok: 0x" and its hexadecimal digits ("info.sensorid")
#include "maintenance.h"

#include <string>

#include "extensions.h"
#include "wire.h"

namespace qvcam::detail {
namespace {

constexpr uint32_t kSensorQueryModel = 2501;
constexpr char kSensorQueryKey[] = "0x13799818";

struct FlashFormat {
    uint32_t startReads = 0;    // script of the next format
    uint32_t busyReads = 1;
    uint32_t finalState = 4;
    bool running = false;       // the current one
    uint32_t idleLeft = 0;
    uint32_t busyLeft = 0;
};

Reply Line(std::string text) {
    Reply r;
    r.text = std::move(text) + std::string(kCrLf);
    return r;
}

void SetNumber(CameraState& s, const char* name, uint32_t value) { s.model.Set(name, std::to_string(value)); }

Reply StartFormat(CameraState& s, Session&, std::string_view) {
    FlashFormat& f = s.Ext<FlashFormat>();
    f.running = true;
    f.idleLeft = f.startReads;
    f.busyLeft = f.busyReads;
    SetNumber(s, "cf.progress", 0);
    SetNumber(s, "cf.state", f.finalState);
    return Line("Ok!");
}

// Each read of "cf.progress" moves the format one step on.
void ReadProgress(CameraState& s) {
    FlashFormat& f = s.Ext<FlashFormat>();
    uint32_t value = 0;
    if (f.running) {
        if (f.idleLeft) {
            --f.idleLeft;
        } else if (f.busyLeft) {
            value = f.busyLeft--;
        } else {
            f.running = false;
        }
    }
    SetNumber(s, "cf.progress", value);
}

Reply SensorQuery(CameraState& s, Session&, std::string_view args) {
    if (s.model.Version() != kSensorQueryModel) return Line("ERR: unknown command");
    if (Trim(args) != kSensorQueryKey) return Line("ERR: syntax");
    std::string id = s.model.Get("info.sensorid").value_or("5A17C0DE");
    if (id.size() >= 2 && id.front() == '"' && id.back() == '"') id = id.substr(1, id.size() - 2);
    return Line("Ok: 0x" + id);
}

constexpr CommandRow kCommands[] = {
    {"cfformat", StartFormat},
    {"mofqc", SensorQuery},
};
constexpr ReadHookRow kReadHooks[] = {
    {"cf.progress", ReadProgress},
};
constexpr VarRow kStockVars[] = {
    {"cf.progress", "0"},
    {"cf.state", "4"},
};

const bool kRegistered = (AddCommands(kCommands), AddReadHooks(kReadHooks), AddStockVars(nullptr, kStockVars), true);

}  // namespace

void ScriptFlashFormat(CameraState& state, uint32_t startReads, uint32_t busyReads, uint32_t finalState) {
    FlashFormat& f = state.Ext<FlashFormat>();
    f.startReads = startReads;
    f.busyReads = busyReads;
    f.finalState = finalState;
}

}  // namespace qvcam::detail
