// The camera's sensor-mode list ("info.modes", blank-separated words, "NA"
// for a mode it lacks) as the mode change checks a mode against it.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "params/aux_ports.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const uint32_t mode = in.Take<uint32_t>();
    if (in.size() > 20000) return -1;
    const std::string modes = in.RestText();
    FUZZ_CHECK(IsModeAvailable(mode, modes.c_str()) <= 1);
    for (uint32_t n = 0; n < 40; ++n) FUZZ_CHECK(IsModeAvailable(n, modes.c_str()) <= 1);
    // Walking the words ends, and every word fits its buffer.
    const char* p = modes.c_str();
    for (uint32_t k = 0; p && k < modes.size() + 1; ++k) {
        char word[kPortWordSize];
        p = NextWord(p, word);
        FUZZ_CHECK(Terminated(word, sizeof word));
    }
    FUZZ_CHECK(p == nullptr);
    return 0;
}
