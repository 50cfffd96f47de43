// A cine's acquisition parameters as the versioned calls read and write
// them: the cine they land on, the units of a J4 system a write fans out to,
// the record's blocks kept in step, and the signal recording restarted when
// the parameters change what it records.
#pragma once

#include <cstdint>

#include "core/status_codes.h"
#include "core/record_blocks.h"
#include "params/cine_estimates.h"

// Current-version read of a cine's parameters; ap and bitmapInfoHeader (room
// for kBitmapInfoBytes: the header and its grey palette) may each be null.
// -293 for a number that names no cine the camera has.
ErrCode cvQvGetCineParams(uint32_t cn, int32_t cine, AcquiParams* ap, void* bitmapInfoHeader);
// Current-version write of a cine's parameters; ap is corrected in place
// and comes back as the camera took it. -288 for a stored cine (flash cines
// included).
ErrCode cvQvSetCineParams(uint32_t cn, int32_t cine, AcquiParams* ap);

// The J4 system camera's parameters made from those of its slices (count
// entries). The J4 layer hands it over when the library loads.
using VirtualFromSliceFn = void (*)(uint32_t virtualCn, int32_t cine, const AcquiParams* slices, uint32_t count,
                                    AcquiParams* out);
void SetVirtualFromSliceParams(VirtualFromSliceFn fn);
