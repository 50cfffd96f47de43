// The camera options the library reads and writes besides the model's own
// variables: "acqmode N", the memory depth older models take as a command
// (it sets "cam.membpp" and is logged like every request), and each cine's
// auto-trigger profile ("c%d.profile.atrig").
#include <cstdlib>
#include <string>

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
