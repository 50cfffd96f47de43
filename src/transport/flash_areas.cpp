// Flash area transfer for FireWire and network cameras.
#include "transport/flash_areas.h"

#include "frame/not_built.h"

ErrCode EraseFlashArea(uint32_t, uint32_t) {
    QV_NOT_BUILT();
    return 0;
}

ErrCode WriteToFlash(uint32_t, ProgressCallback, const uint8_t*, uint32_t, uint32_t, int32_t) {
    QV_NOT_BUILT();
    return 0;
}

ErrCode ReadFromFlash(uint32_t, ProgressCallback, uint8_t*, uint32_t, uint32_t, int32_t) {
    QV_NOT_BUILT();
    return 0;
}
