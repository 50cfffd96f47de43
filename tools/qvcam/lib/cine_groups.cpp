// The cine groups as the camera answers "get KEY.*" and takes
// "set *:{KEY:{...}}": the auto-exposure of Qv16 cameras as a mode and a
// compensation (older models carry their "autoexp" group), the four-step
// frame-rate profile, the ramp as a quoted list of "r count rate" pairs, the
// J4 trigger slice, and the cine's copies of the camera's colour filter and
// firmware. A set's "autoexp.rect" is filed as the group's x, y, w and h.
#include "extensions.h"

#include <string>

namespace qvcam::detail {
namespace {

// Qv16 cameras: auto-exposure mode 0 (off) and no compensation.
constexpr VarRow kQv16CineRows[] = {
    {"aexpmode", "0"},
    {"aexpcomp", "0.0000"},
};

// Every model: no profile steps, an empty ramp, the first slice, and the
// camera's own colour filter and firmware.
constexpr VarRow kCineRows[] = {
    {"profile.p0cnt", "0"},  {"profile.p0rate", "0"}, {"profile.p0exp", "0"}, {"profile.p1cnt", "0"},
    {"profile.p1rate", "0"}, {"profile.p1exp", "0"},  {"profile.p2cnt", "0"}, {"profile.p2rate", "0"},
    {"profile.p2exp", "0"},  {"profile.p3cnt", "0"},  {"profile.p3rate", "0"}, {"profile.p3exp", "0"},
    {"ramp", "\"\""},        {"j4trigpos", "0"},      {"info.cfa", "@info.cfa"}, {"info.swver", "@info.swver"},
};

// "c1.autoexp.rect.x" -> "c1.autoexp.x" (y, w and h alike).
std::string FileRectangle(const std::string& name) {
    constexpr std::string_view kRect = "autoexp.rect.";
    const size_t at = name.find(kRect);
    if (at == std::string::npos) return name;
    return name.substr(0, at) + "autoexp." + name.substr(at + kRect.size());
}

const bool kRegistered = (AddCineVars(IsQv16Model, kQv16CineRows), AddCineVars(nullptr, kCineRows),
                          AddSetRewrite(FileRectangle), true);

}  // namespace
}  // namespace qvcam::detail
