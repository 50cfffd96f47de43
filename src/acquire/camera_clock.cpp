#include "acquire/camera_clock.h"

#include "diag/not_built.h"

// The camera keeps the time it has.
QVAPI ErrCode QvSetCameraTime(uint32_t CN, uint32_t seconds) {
    QV_NOT_BUILT();
    return 0;
}

// The camera keeps the zone it has.
ErrCode SetIPCameraTimeZone(uint32_t cn) {
    QV_NOT_BUILT();
    return 0;
}
