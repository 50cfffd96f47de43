// The camera options the library reads and writes besides the model's own
// variables: "acqmode N", the memory depth older models take as a command
// (it sets "cam.membpp" and is logged like every request), and each cine's
// auto-trigger profile ("c%d.profile.atrig"); the per-head serials, colour
// codes and voltages of a multi-head camera ("hw.h%d.*").
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "extensions.h"

namespace qvcam::detail {
namespace {

Reply AcqMode(CameraState& s, Session&, std::string_view args) {
    const std::string text(args);
    char* end = nullptr;
    const long bits = std::strtol(text.c_str(), &end, 10);
    Reply r;
    if (end == text.c_str() || bits < 8 || bits > 16) {
        r.text = "ERR: syntax\r\n";
        return r;
    }
    s.model.Set("cam.membpp", std::to_string(bits));
    r.text = "Ok!\r\n";
    return r;
}

constexpr CommandRow kRows[] = {{"acqmode", AcqMode}};
constexpr VarRow kCineRows[] = {{"profile.atrig", "0"}};

const bool kRegistered = (AddCommands(kRows), AddCineVars(nullptr, kCineRows), true);

}  // namespace
}  // namespace qvcam::detail

namespace qvcam::detail {
namespace {

// Each head's serial, colour code and voltages, as a multi-head camera keeps
// them: every model before the newest generation carries them, so that a
// record a test turns into a multi-head one finds them on its camera.
bool IsMultiHeadHost(uint32_t model) { return !IsQv16Model(model); }

const std::vector<VarRow>& HeadRows() {
    static std::deque<std::string> names;
    static std::vector<VarRow> rows = [] {
        std::vector<VarRow> out;
        const char* vars[] = {"serial", "cfa", "vpix", "bbias", "tbias", "vmemh", "vmeml", "vresh", "vresds"};
        for (int h = 0; h < 4; ++h)
            for (const char* v : vars) {
                names.push_back("hw.h" + std::to_string(h) + "." + v);
                out.push_back({names.back().c_str(), "0"});
            }
        return out;
    }();
    return rows;
}

const bool kHeadsRegistered = (AddStockVars(IsMultiHeadHost, HeadRows()), true);

}  // namespace
}  // namespace qvcam::detail
