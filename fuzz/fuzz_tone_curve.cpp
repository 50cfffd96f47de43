// A tone-curve text ("name x1 y1 x2 y2 ...") as a camera or a cine file
// hands it over, into the 64 values and the name of the record.
#include <cmath>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "params/tone_curve.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192) return -1;
    const std::string text(reinterpret_cast<const char*>(data), size);
    ToneCurveRec curve;
    std::memset(&curve, 0xA5, sizeof curve);
    ParseToneCurve(&curve, text.c_str());
    FUZZ_CHECK(curve.count <= 32);
    FUZZ_CHECK(Terminated(curve.name, sizeof curve.name));
    return 0;
}
