// The simulated pool kept in the registry ("SimulatedPool": version and
// serial pairs), read into exactly as many pairs as the reader allows.
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "pool/simulated_cameras.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const uint32_t max = in.TakeBelow(64);
    if (in.size() > 4 * kSimPoolTextMax) return -1;
    const std::string text = in.RestText();
    std::unique_ptr<SimulatedPair[]> pairs(new SimulatedPair[max ? max : 1]);
    FUZZ_CHECK(ParseSimulatedPool(text.c_str(), pairs.get(), max) <= max);
    return 0;
}
