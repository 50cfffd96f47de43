#include "camera/j4_system.h"

#include "diag/not_built.h"
#include "params/cine_params.h"

// No unit is linked: every camera stands alone.
ErrCode FindJ4Connections() {
    QV_NOT_BUILT();
    return 0;
}

// No slice is linked: the image is the virtual camera's own.
ErrCode GetSliceImgNr(uint32_t virtualCn, int32_t cine, int32_t imageNo, uint32_t* sliceCn, int32_t* sliceImageNo) {
    QV_NOT_BUILT();
    if (sliceCn) *sliceCn = virtualCn;
    if (sliceImageNo) *sliceImageNo = imageNo;
    return 0;
}

// No slice is linked, so there is nothing to read the range from; like any
// failed transfer, a live cine number comes back as 0.
ErrCode GetMultiSliceImageParallel(uint32_t virtualCn, int32_t* pCine, bool isLive, IH* ih, uint32_t options,
                                   int32_t* pPixFmt, ImageRange* range, void* buffer) {
    QV_NOT_BUILT();
    if (pCine && *pCine < 0) *pCine = 0;
    return qv::kNotSupported;
}

// The first slice's parameters stand for the system's.
void VirtualFromSliceParams(uint32_t virtualCn, int32_t cine, const AcquiParams* slices, uint32_t count,
                            AcquiParams* out) {
    QV_NOT_BUILT();
    if (out && slices && count > 0) *out = slices[0];
}

namespace {
const bool kVirtualParamsHandedOver = (SetVirtualFromSliceParams(VirtualFromSliceParams), true);
}  // namespace
