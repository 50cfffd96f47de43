// Versioned parameter structures: acquisition and image parameters. Plain
// little-endian byte images; fields are reached by their byte offsets.
#pragma once

#include <cstdint>

struct AcquiParams {
    uint8_t bytes[4736];
};
static_assert(sizeof(AcquiParams) == 4736);

struct ImParams {
    uint8_t bytes[64];
};
static_assert(sizeof(ImParams) == 64);
