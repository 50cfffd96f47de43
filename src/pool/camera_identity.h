// Camera identity, versions and J4 queries.
#pragma once

#include <cstdint>

#include "qvcon/types.h"

// Selector 6: the head camera's version.
constexpr uint32_t kJ4InfoHeadVersion = 6;

QVAPI ErrCode QvGetJ4Info(uint32_t CN, uint32_t selector, uint32_t* value);
