// Reading and writing one cine parameter by cine selector.
#include "diag/debug_log.h"
#include "diag/not_built.h"
#include "core/camera_record.h"
#include "qvcon/params.h"

QVAPI ErrCode QvCineGet(uint32_t CN, int32_t Cine, uint32_t Sel, void* pVal) {
    if (!pVal) return LogErr(qv::kNullPointer, "QvCineGet");
    if (ErrCode st = CheckCN(CN)) return LogErr(st, "QvCineGet");
    QV_NOT_BUILT();
    // Nothing is read yet: the value stays as the caller gave it.
    return LogErr(qv::kNotSupported, "QvCineGet");
}

QVAPI ErrCode QvCineSet(uint32_t CN, int32_t Cine, uint32_t Sel, void* pVal) {
    if (!pVal) return LogErr(qv::kNullPointer, "QvCineSet");
    if (ErrCode st = CheckCN(CN)) return LogErr(st, "QvCineSet");
    QV_NOT_BUILT();
    // Nothing is written yet: the camera keeps its value, the caller's stays.
    return LogErr(qv::kNotSupported, "QvCineSet");
}
