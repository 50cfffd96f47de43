#include "acquire/recording.h"

#include "core/status_codes.h"
#include "diag/not_built.h"
#include "core/camera_record.h"

// No cine is known to be stored until the cine status is read.
QVAPI ErrCode QvHasCine(uint32_t CN, uint32_t* has) {
    QV_NOT_BUILT();
    if (ErrCode status = CheckCN(CN)) return status;
    if (!has) return qv::kNullPointer;
    *has = 0;
    return qv::kOk;
}

// The camera is not told to record.
QVAPI ErrCode QvRecordCine(uint32_t CN) {
    QV_NOT_BUILT();
    return 0;
}
