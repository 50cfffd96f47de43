// Conversions between the setup block and the cine acquisition parameters.
#include "settings/setup_conversions.h"

#include <cstring>

#include "frame/not_built.h"

// For now only the geometry, timing and trigger fields that default records
// need; the full field map comes with the setup conversions.
ErrCode QvfParamsFromSetup(AcquiParams* ap, const Setup* setup) {
    QV_NOT_BUILT();
    if (!ap || !setup) return qv::kNullPointer;
    std::memset(ap, 0, sizeof *ap);
    SetAt<uint32_t>(ap, 0, GetAt<uint16_t>(setup, 737));    // width
    SetAt<uint32_t>(ap, 4, GetAt<uint16_t>(setup, 739));    // height
    SetAt<uint32_t>(ap, 12, GetAt<uint32_t>(setup, 1568));  // exposure, ns
    SetAt<uint32_t>(ap, 16, GetAt<uint32_t>(setup, 1572));  // EDR exposure, ns
    SetAt<uint32_t>(ap, 20, GetAt<uint32_t>(setup, 1576));  // frame delay, ns
    SetAt<uint32_t>(ap, 24, GetAt<uint32_t>(setup, 780));   // post-trigger frames
    ap->bytes[32] = setup->bytes[17];                       // sync mode
    SetAt<double>(ap, 4728, GetAt<double>(setup, 10400));   // frame rate
    return 0;
}

// The setup keeps what it holds.
ErrCode QvfSetupFromCineParams(uint32_t CN, int32_t cine, Setup* setup) {
    QV_NOT_BUILT();
    return 0;
}
