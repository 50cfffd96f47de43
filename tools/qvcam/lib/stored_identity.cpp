// The identity a stored cine keeps: the camera it was recorded with
// ("c%d.info.hwver", "c%d.info.serial", "c%d.info.swver", and the same under
// "fc%d." for a flash cine), its sensor mode ("c%d.cam.mode", "fc%d.cam.mode")
// and binning ("c%d.bin", "fc%d.bin"), and the magazine's identifier
// ("mag.id"). Every cine answers as recorded by an emulated camera of the
// default configuration (16001, serial 21001, firmware 700) in mode 0,
// unbinned; a test sets the variables it wants otherwise. "info.snsserial"
// is the camera's own serial (the model sets it).
#include <deque>
#include <string>
#include <vector>

#include "extensions.h"

namespace qvcam::detail {
namespace {

// Cines answered: RAM cines c0..c64, flash cines fc0..fc64.
constexpr int kCines = 65;

struct IdentityVar {
    const char* suffix;
    const char* value;
};
constexpr IdentityVar kPerCine[] = {
    {".info.hwver", "16001"}, {".info.serial", "21001"}, {".info.swver", "700"},
    {".cam.mode", "0"},       {".bin", "0"},
};

// The names live as long as the program: the rows point at them.
const std::vector<VarRow>& IdentityRows() {
    static std::deque<std::string> names;
    static std::vector<VarRow> rows = [] {
        std::vector<VarRow> out;
        for (const char* prefix : {"c", "fc"})
            for (int c = 0; c < kCines; ++c)
                for (const IdentityVar& v : kPerCine) {
                    names.push_back(prefix + std::to_string(c) + v.suffix);
                    out.push_back({names.back().c_str(), v.value});
                }
        out.push_back({"mag.id", "\"0\""});
        return out;
    }();
    return rows;
}

const bool kRegistered = (AddStockVars(nullptr, IdentityRows()), true);

}  // namespace
}  // namespace qvcam::detail
