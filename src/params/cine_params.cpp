// Reading and estimating cine acquisition parameters.
#include "params/cine_params.h"

#include <cstring>

#include "frame/not_built.h"
#include "pool/camera_record.h"

// For now: the record's cached block of the cine (cine 0 for the default and
// live cines), no camera read.
ErrCode cvQvGetCineParams(uint32_t cn, int32_t cine, AcquiParams* ap, void* bitmapInfoHeader) {
    QV_NOT_BUILT();
    if (cn >= kMaxCameras) return qv::kBadCameraNumber;
    const AcquiParams* src = CP[cn].CineParams;
    if (!src) return qv::kNotAvailable;
    const int32_t index = cine > 0 && static_cast<uint32_t>(cine) < kMaxCines ? cine : 0;
    if (ap) std::memcpy(ap, &src[index], sizeof *ap);
    if (bitmapInfoHeader) std::memset(bitmapInfoHeader, 0, 40);
    return 0;
}

// For now only the record's cached block of a visible cine takes the values.
ErrCode cvQvSetCineParams(uint32_t cn, int32_t cine, AcquiParams* ap) {
    QV_NOT_BUILT();
    if (cn >= kMaxCameras || !ap) return qv::kNullPointer;
    if (CP[cn].CineParams && cine >= 0 && static_cast<uint32_t>(cine) < CineCountForCaller(cn))
        CP[cn].CineParams[cine] = *ap;
    return 0;
}

// For now the block keeps the counts it has.
ErrCode EstimateImCount(uint32_t cn, int32_t cine, AcquiParams* ap) {
    QV_NOT_BUILT();
    return 0;
}
