#include "acquire/partitions.h"

#include "frame/errcode.h"
#include "frame/not_built.h"
#include "pool/camera_record.h"

// One partition until the camera's memory is read; sizes are left alone.
QVAPI ErrCode QvGetPartitions(uint32_t CN, uint32_t* count, uint32_t* sizes) {
    QV_NOT_BUILT();
    if (ErrCode status = CheckCN(CN)) return status;
    if (!count) return qv::kNullPointer;
    *count = 1;
    return qv::kOk;
}
