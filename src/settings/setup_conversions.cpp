// Conversions between the setup block and the cine acquisition parameters.
#include "settings/setup_conversions.h"

#include <cstring>

#include "diag/not_built.h"
#include "core/camera_record.h"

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

ErrCode DefaultBWLevels(uint32_t CN, uint32_t bits, int32_t mode, int32_t* black, int32_t* white) {
    if (!black || !white) return qv::kNullPointer;
    if (mode == 1) {
        *black = 64;
        *white = 1014;
    } else if (mode == 2) {
        *black = 64;
        *white = 4064;
    } else {
        // A depth outside what a camera sends would shift past the level's
        // range: it counts as 8 bits.
        const uint32_t shift = bits >= 8 && bits <= 16 ? bits - 8 : 0;
        const bool floor = CN < kMaxCameras && CP[CN].BlackLevelFloor && CP[CN].FirmwareVersion >= 575;
        *white = 254 << shift;
        *black = floor ? 4 << shift : 0;
    }
    return qv::kOk;
}
