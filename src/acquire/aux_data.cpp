#include "acquire/aux_data.h"

#include "core/block_layout.h"
#include "core/camera_record.h"
#include "core/status_codes.h"
#include "diag/debug_log.h"
#include "diag/not_built.h"

namespace {

constexpr uint32_t kAuxRange = 1004;

}  // namespace

// Until the auxiliary data are described: range data (1004) as the record's
// setup keeps them, every other code none.
QVAPI ErrCode QvGetAuxDataInfo(uint32_t CN, uint32_t code, int32_t cine, uint32_t* bytesPerImage, uint32_t* type) {
    QV_NOT_BUILT();
    if (ErrCode status = CheckCN(CN)) return LogErr(status, "QvGetAuxDataInfo");
    const Setup* setup = CP[CN].pSetup;
    const bool range = code == kAuxRange && setup;
    if (bytesPerImage) *bytesPerImage = range ? GetAt<uint32_t>(setup, kSetupRangeSize) : 0;
    if (type) *type = range ? GetAt<uint32_t>(setup, kSetupRangeType) : 0;
    return qv::kOk;
}
