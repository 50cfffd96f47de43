// J4 multi-head systems: the units of one system linked to their source
// camera and its virtual camera.
#pragma once

#include <cstdint>

#include "core/record_blocks.h"
#include "core/status_codes.h"
#include "qvcon/acquire.h"
#include "qvcon/imaging.h"

// Links the J4 units of the pool; once per pool build, after every camera
// was added.
ErrCode FindJ4Connections();
// The slice camera that holds an image of a virtual camera, and that image's
// number on the slice.
ErrCode GetSliceImgNr(uint32_t virtualCn, int32_t cine, int32_t imageNo, uint32_t* sliceCn, int32_t* sliceImageNo);
// A range of more than one image of a virtual camera, read from its slices in
// parallel.
ErrCode GetMultiSliceImageParallel(uint32_t virtualCn, int32_t* pCine, bool isLive, IH* ih, uint32_t options,
                                   int32_t* pPixFmt, ImageRange* range, void* buffer);
// The system camera's parameters for a cine from those of its count slices.
void VirtualFromSliceParams(uint32_t virtualCn, int32_t cine, const AcquiParams* slices, uint32_t count,
                            AcquiParams* out);
