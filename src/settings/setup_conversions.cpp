// Conversions between the setup block and the cine acquisition parameters.
#include "settings/setup_conversions.h"

#include <cstring>

#include "diag/not_built.h"
#include "core/block_layout.h"
#include "core/camera_record.h"

// For now only the geometry, timing and trigger fields that default records
// need; the full field map comes with the setup conversions.
ErrCode QvfParamsFromSetup(AcquiParams* ap, const Setup* setup) {
    QV_NOT_BUILT();
    if (!ap || !setup) return qv::kNullPointer;
    std::memset(ap, 0, sizeof *ap);
    SetAt<uint32_t>(ap, kApImWidth, GetAt<uint16_t>(setup, kSetupImWidth));
    SetAt<uint32_t>(ap, kApImHeight, GetAt<uint16_t>(setup, kSetupImHeight));
    SetAt<uint32_t>(ap, kApExposure, GetAt<uint32_t>(setup, kSetupExposureNs));
    SetAt<uint32_t>(ap, kApEdrExposure, GetAt<uint32_t>(setup, kSetupEdrExposureNs));
    SetAt<uint32_t>(ap, kApFrameDelay, GetAt<uint32_t>(setup, kSetupFrameDelayNs));
    SetAt<uint32_t>(ap, kApPTFrames, GetAt<uint32_t>(setup, kSetupPTFrames));
    ap->bytes[kApSyncMode] = setup->bytes[kSetupSyncMode];
    SetAt<double>(ap, kApFrameRate, GetAt<double>(setup, kSetupFrameRate));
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
