// The exposure-index presets of a "get preset" reply ('ei1 : "ei1.25 0.082
// 0.100 ..."'), scaled from any base the camera reported.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "fuzz_support.h"
#include "params/ei_presets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const uint32_t base = in.Take<uint32_t>();
    if (in.size() >= 20000) return -1;   // the reply comes in the 20,000-byte command buffer
    std::unique_ptr<char[]> reply(new char[in.size() ? in.size() : 1]);
    if (in.size()) std::memcpy(reply.get(), in.data(), in.size());
    EiPreset slots[kEiPresetSlots];
    std::memset(slots, 0, sizeof slots);
    ParseEiPresets(base, std::string_view(reply.get(), in.size()), slots);
    // Slot 0 (the base) and slot 9 are not the reply's.
    FUZZ_CHECK(slots[0].value == 0 && slots[0].text[0] == 0);
    FUZZ_CHECK(slots[9].value == 0 && slots[9].text[0] == 0);
    bool ended = false;
    for (uint32_t i = 1; i < kEiPresetSlots; ++i) {
        FUZZ_CHECK(Terminated(slots[i].text, kEiPresetTextSize));
        // Presets fill from slot 1 without gaps.
        if (slots[i].value == 0) ended = true;
        else FUZZ_CHECK(!ended);
    }
    return 0;
}
