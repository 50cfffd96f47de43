#include "params/ae_level.h"

#include <cmath>
#include <limits>

#include "qvcon/params.h"

namespace {

constexpr float kLevelZeroCompensation = -10.0f;
constexpr double kMidLevel = 38.0;

}  // namespace

QVAPI float QvfV1ToV2AE(uint32_t level) {
    if (level == 0) return kLevelZeroCompensation;
    return static_cast<float>(std::log2(static_cast<double>(level) / kMidLevel));
}

int64_t AEV2ToV1(float x) {
    if (x == kLevelZeroCompensation || std::isnan(x)) return 0;
    const double v = std::trunc(std::exp2(static_cast<double>(x)) * kMidLevel + 0.5);
    // 2^x never goes below 0; a compensation past the i64 range saturates.
    if (v >= 9.2e18) return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(v);
}

uint32_t AEV2ToV1Word(float x) {
    const int64_t v = AEV2ToV1(x);
    return v > static_cast<int64_t>(std::numeric_limits<uint32_t>::max()) ? std::numeric_limits<uint32_t>::max()
                                                                          : static_cast<uint32_t>(v);
}
