#include "settings/stg_file.h"

#include "frame/errcode.h"
#include "frame/not_built.h"

// Nothing is written yet: an existing settings file stays as it is.
QVAPI ErrCode QvfWriteStgFile(uint32_t CN, const char* path) {
    QV_NOT_BUILT();
    return qv::kOk;
}
