// The camera's "cstats" reply ("cstats : {c0 : {DEF }, c1 : {STR TRG }, c2 :
// {INV }}"), read into exactly as many cine states as the caller sees.
#include <cstdint>
#include <memory>
#include <string_view>

#include "acquire/cine_status.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    // 16, 64 or the camera's maximum: any count from 1 to 512.
    const uint32_t entries = 1 + in.TakeBelow(512);
    if (in.size() >= 20000) return -1;   // the reply comes in the 20,000-byte command buffer
    std::unique_ptr<char[]> reply(new char[in.size() ? in.size() : 1]);
    if (in.size()) std::memcpy(reply.get(), in.data(), in.size());
    std::unique_ptr<CineStatus[]> states(new CineStatus[entries]);
    uint32_t count = 0xFFFFFFFFu;
    ParseCineStates(std::string_view(reply.get(), in.size()), states.get(), entries, &count);
    // The partitions named fit the states the caller has room for.
    FUZZ_CHECK(count < entries || count == 1);
    for (uint32_t i = 0; i < entries; ++i)
        FUZZ_CHECK(states[i].Stored <= 1 && states[i].Active <= 1 && states[i].Triggered <= 1);
    return 0;
}
