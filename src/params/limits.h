// Resolutions, bit depths and timing limits: what a camera can do at a given
// setting. Exported functions are declared in qvcon/params.h.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "params/model_tables.h"
#include "qvcon/params.h"

// ---- Tables ----

// Whether a head model offers continuously adjustable resolution (CAR), and
// the bits of its analog-to-digital converter.
struct CarAdc {
    uint32_t car, adcBits;
};
extern const CodeTable<CarAdc> kCarAdcTable;

// How a head model's resolution list is made.
enum class ResListKind : uint8_t {
    None,          // no resolutions known: -216
    FireWire512,   // 512 / 2^i by 512 / 2^j
    FireWire1024,  // 1024 / 2^i by 1024 / 2^j, and (256, 32)
    Model81,       // two fixed sizes
    CarMinStep,    // CAR form whose minimum is the step
    CarMinXinc,    // CAR form, minimum (xinc, minY)
    CarMinFixed,   // CAR form, minimum (minX, minY)
};
struct ResListRule {
    ResListKind kind;
    uint32_t minX, minY;
};
extern const CodeTable<ResListRule> kResListTable;

// The standard lists of 16 resolutions, chosen by head model, sensor mode and
// the "lowexp" feature; the first row that matches wins.
enum class ModeCond : uint8_t { Any, Mode2, NotMode2, Binned, NotBinned };   // Binned: mode 2, 3, 6 or 7
enum class LowExpCond : uint8_t { Any, Present, Absent };
constexpr uint32_t kStandardListSize = 16;
using StandardList = std::array<QvResolution, kStandardListSize>;
struct StandardListRow {
    CodeSet codes;
    ModeCond mode;
    LowExpCond lowexp;
    const StandardList* list;
};
extern const std::span<const StandardListRow> kStandardListRows;
const StandardList* FindStandardList(uint32_t headModel, uint32_t sensorMode, bool lowexp);
bool ModeCondHolds(ModeCond cond, uint32_t sensorMode);

// Frame-rate snapping of model 81: above `above` frames/s the rate becomes `rate`.
struct Snap81Row {
    uint32_t above, rate;
};
extern const std::span<const Snap81Row> kSnap81Rows;

// ---- Functions ----

// Head model for the resolution rules (660 when the record gives none).
uint32_t ResolutionHeadModel(uint32_t cn);

// The CAR form (with a CAR pointer) or the standard list of the model.
ErrCode SetCARRes(uint32_t cn, QvResolution* list, uint32_t* count, uint32_t* car, QvResolution max,
                  QvResolution min, QvResolution step);

// "maxfr" of the camera at a resolution; min and max are in/out.
ErrCode GetFrameRateRangeFromCamera(uint32_t cn, uint64_t resolution, double* minRate, double* maxRate);

// Exposure (ns) down to a whole number of camera clock ticks.
void SnapExposureToClock(uint32_t cn, uint32_t* exposure);
// Model 81 runs only a few fixed rates.
double SnapRate81Value(uint32_t width, uint32_t height, double rate);
void SnapRate81(uint64_t resolution, uint32_t* rate);

constexpr uint64_t PackResolution(uint32_t width, uint32_t height) {
    return uint64_t{width} | (uint64_t{height} << 32);
}
