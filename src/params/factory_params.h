// Factory parameters of a camera.
#pragma once

#include <cstdint>

struct FactoryParams {
    uint8_t bytes[80];
};
static_assert(sizeof(FactoryParams) == 80);
