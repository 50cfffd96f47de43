// What the suite gives every test before it starts, whether the test runs in
// a process of its own or after other tests in one.
#pragma once

#include <cstdint>

namespace suite {

// A pool build in a test waits this long for discovery replies instead of
// two full seconds. Tests that time discovery themselves set their own time.
constexpr uint32_t kTestDiscoveryMs = 150;

}  // namespace suite
