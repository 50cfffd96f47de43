// Reading and estimating cine acquisition parameters.
#include "params/cine_params.h"

#include <cstring>

#include "diag/not_built.h"
#include "params/models.h"
#include "core/camera_record.h"

namespace {

// The entry of the record's blocks that stands for a cine, or -1 for a number
// that names no cine. A record holds blocks only for the cines its caller sees
// (the shared defaults hold all of them), so nothing past those is read. The
// default and live cines use entry 0; a flash cine's parameters live in the
// camera, so until they are read from it entry 0 stands for them.
int32_t StandInEntry(uint32_t cn, int32_t cine) {
    const CameraRecord& r = CP[cn];
    if (cine == -2 || cine == -1) return 0;
    if (cine < 0) return -1;
    const int32_t flash = FirstFlashCine();
    if (cine >= flash) return static_cast<uint32_t>(cine - flash) < r.FlashCineCount ? 0 : -1;
    const uint32_t blocks = r.CineParams == DefaultCineParams ? kMaxCines : CineCountForCaller(cn);
    return static_cast<uint32_t>(cine) < blocks ? cine : -1;
}

}  // namespace

// For now: the record's cached block of the cine (cine 0 for the default and
// live cines), no camera read.
ErrCode cvQvGetCineParams(uint32_t cn, int32_t cine, AcquiParams* ap, void* bitmapInfoHeader) {
    QV_NOT_BUILT();
    if (cn >= kMaxCameras) return qv::kBadCameraNumber;
    const AcquiParams* src = CP[cn].CineParams;
    if (!src) return qv::kNotAvailable;
    const int32_t index = StandInEntry(cn, cine);
    if (index < 0) return qv::kBadCineNumber;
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
