// The image pipeline: what one transferred image goes through before the
// client gets it.
#pragma once

#include <cstdint>

#include "qvcon/imaging.h"

// Processes one image in place: the header is updated to what the pixels
// have become. pixFmt is the transfer format (266 P10, 524 P12L, otherwise
// plain pixels).
void ProcessImage(uint32_t cn, int32_t cine, IH* ih, uint32_t options, int32_t pixFmt, void* pixels);
