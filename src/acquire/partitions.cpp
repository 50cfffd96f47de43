#include "acquire/partitions.h"

#include "core/status_codes.h"
#include "diag/not_built.h"
#include "core/camera_record.h"

// One partition until the camera's memory is read; sizes are left alone.
QVAPI ErrCode QvGetPartitions(uint32_t CN, uint32_t* count, uint32_t* sizes) {
    QV_NOT_BUILT();
    if (ErrCode status = CheckCN(CN)) return status;
    if (!count) return qv::kNullPointer;
    *count = 1;
    return qv::kOk;
}
