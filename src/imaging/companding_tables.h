// The stored curves of the P10 codes: decoding (10-bit code to linear 12-bit
// level) and companding (linear 12-bit level to 10-bit code), each in two
// variants (0: black 0 to white 4095; 1: black 64 to white 4064 with
// footroom and headroom).
#pragma once

#include <cstdint>

namespace qv {

extern const uint16_t kDecodeCurve[2][1024];
extern const uint16_t kCompandCurve[2][4096];

}  // namespace qv
