// Acquisition parameters brought into a camera's limits before they are
// written, and repaired after they were read; the resolution check and the
// exposure snap of the camera that runs fixed shares of its frame period.
#pragma once

#include <cstdint>

#include "core/record_blocks.h"
#include "core/status_codes.h"

// Corrects ap in place: 0, or the code of the last correction made (102-106,
// 124-128); a negative code of a nested call stays.
ErrCode CheckParamsWrite(uint32_t cn, AcquiParams* ap);
// Repairs what no camera could have given: 1 when nothing was wrong, else 0.
int CheckParamsRead(uint32_t cn, int32_t cine, AcquiParams* ap);
// 1 when the camera offers the resolution; 0 when it was changed to the
// nearest one offered, or when the camera's list is not available (then the
// resolution stays).
int IsResolutionOk(uint32_t cn, uint32_t* width, uint32_t* height);
// The exposure (ns) snapped to a share of the frame period at that rate.
void SnapExposureToPeriod(uint32_t rate, uint32_t* exposure);
