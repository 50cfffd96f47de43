// A clock for code under test that waits: every wait moves the time on by
// its length and is kept in order; nothing sleeps.
#pragma once

#include <cstdint>
#include <vector>

namespace testclock {

template <typename Tick>
struct Stepping {
    Tick now = 0;
    std::vector<uint32_t> waits;
    static void Wait(void* ctx, uint32_t ms) {
        auto* c = static_cast<Stepping*>(ctx);
        c->now += ms;
        c->waits.push_back(ms);
    }
    static Tick Now(void* ctx) { return static_cast<Stepping*>(ctx)->now; }
};

}  // namespace testclock
