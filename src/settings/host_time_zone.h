// The host's time-zone difference to universal time that settings blocks
// record, with a seam so that tests fix it.
#pragma once

#include <cstdint>
#include <optional>

// The difference as the image-processing library's time services give it now.
int32_t HostTimeZoneDiff();
// Tests: a fixed difference from now on; nullopt gives the host's again.
void SetHostTimeZoneDiffForTest(std::optional<int32_t> diff);
