// The camera's side of the settings copy in its non-volatile memory: the
// map commit commands of the newer firmware ("bupdate" after the offsets,
// "wupdate" after the gains, answered "Ok!"), the half-clock and timing
// variables the library pushes back after the maps, and the binning of the
// default cine that names a Qv16 camera's calibration files. The maps
// themselves live in flash area 1 (address 8,192 on), which the flat flash
// holds for the full sensor of every model.
#include "extensions.h"

namespace qvcam::detail {
namespace {

Reply Commit(CameraState&, Session&, std::string_view) {
    Reply r;
    r.text = "Ok!\r\n";
    return r;
}

constexpr CommandRow kCommands[] = {
    {"bupdate", Commit},
    {"wupdate", Commit},
};

constexpr VarRow kVars[] = {
    {"hw.half", "0"},
    {"hw.reslong", "0"},
    {"hw.smppw", "10"},
    {"hw.prepw", "10"},
    {"hw.presmpd", "10"},
    {"defc.bin", "0"},
};

static_assert(kFlashBytes >= 8192u + 4u * 1280u * 800u, "area 1 holds both maps of the largest emulated sensor");

const bool kRegistered = (AddCommands(kCommands), AddStockVars(nullptr, kVars), true);

}  // namespace
}  // namespace qvcam::detail
