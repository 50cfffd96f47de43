// The state of every cine of a camera.
#include "acquire/cine_status.h"

#include <cstring>

#include "core/status_codes.h"
#include "diag/not_built.h"
#include "core/camera_record.h"

// Until "cstats" is parsed: a simulated camera reports its armed partition,
// a connected camera the last state its record holds.
QVAPI ErrCode QvGetCineStatus(uint32_t CN, CineStatus* states) {
    QV_NOT_BUILT();
    if (ErrCode status = CheckCN(CN)) return status;
    if (!states) return qv::kNullPointer;
    const CameraRecord& r = CP[CN];
    const uint32_t n = CineCountForCaller(CN);
    std::memset(states, 0, sizeof(CineStatus) * n);
    if (r.CameraKind == kKindSimulated) {
        if (r.ActiveCineSim < n) states[r.ActiveCineSim].Active = 1;
        return qv::kSimulated;
    }
    std::memcpy(states, r.CineStatusCache, sizeof(CineStatus) * n);
    return qv::kOk;
}

// Nothing is sent yet: the cine's state keeps its DEF word as it is.
QVAPI ErrCode QvSetDEFAttr(uint32_t CN, int32_t cine, int32_t set) {
    QV_NOT_BUILT();
    if (ErrCode status = CheckCN(CN)) return status;
    return CP[CN].CameraKind == kKindSimulated ? qv::kSimulated : qv::kOk;
}
