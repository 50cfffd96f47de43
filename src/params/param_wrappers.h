// The versioned parameter structures: the exported wrappers that adapt a
// caller's structure size, and the current-version image-parameter functions.
#pragma once

#include <cstdint>

#include "core/status_codes.h"
#include "core/record_blocks.h"

// A cine's image parameters (white balance, offset, gain, gamma, ...).
ErrCode cvQvGetCineImageParameters(uint32_t cn, int32_t cine, ImParams* p);
