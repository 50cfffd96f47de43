#include "settings/setup_from_camera.h"

#include "diag/not_built.h"

// The setup keeps what it holds.
QVAPI ErrCode QvfSetupFromCineParams(uint32_t CN, int32_t cine, Setup* setup) {
    QV_NOT_BUILT();
    return 0;
}
