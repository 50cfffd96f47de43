#include "settings/stg_flash.h"

#include <vector>

#include "core/camera_record.h"
#include "core/status_codes.h"
#include "diag/not_built.h"
#include "params/models.h"
#include "settings/stg_image.h"
#include "transport/flash_areas.h"

// For now the image of area 0 only, through the flash-area read.
QVAPI ErrCode QvfReadStg1Flash(uint32_t CN, uint8_t* header) {
    QV_NOT_BUILT();
    if (ErrCode status = CheckCN(CN)) return status;
    if (!header) return qv::kNullPointer;
    const CameraRecord& r = CP[CN];
    if (r.CameraKind == kKindSimulated) return qv::kSimulated;
    if (QvfIsQv16Camera(r.CamVer) || r.CamVer == kMultiHeadHostCamVer) return qv::kOk;
    ErrCode status = ReadFromFlash(CN, 0, header, kFlashAreaSettings, 0, kStgHeaderSize);
    if (status < 0) return status;
    if (!HasStgMagic(header)) return qv::kFlashContentBad;
    const uint64_t total = StgImageEnd(header);
    if (total < kStgImageMin || total > kStgImageMax) return qv::kFlashContentBad;
    std::vector<uint8_t> image(total);
    Merge(status, ReadFromFlash(CN, 0, image.data(), kFlashAreaSettings, 0, static_cast<int32_t>(total)));
    if (status < 0) return status;
    Merge(status, AnalyseStgHeader(CN, image.data(), image.size()));
    return status;
}

// For now the image only: the calibration maps stay as they are.
QVAPI ErrCode QvfReadStgFlash(uint32_t CN, ProgressCallback progress) {
    QV_NOT_BUILT();
    if (ErrCode status = CheckCN(CN)) return status;
    const CameraRecord& r = CP[CN];
    if (r.CameraKind == kKindSimulated || r.CamVer == kMultiHeadHostCamVer) return qv::kSimulated;
    uint8_t header[kStgHeaderSize];
    return QvfReadStg1Flash(CN, header);
}

// The gain map stays as it was read.
void NormalizeGains(uint32_t cn) {
    QV_NOT_BUILT();
    (void)cn;
}

QVAPI ErrCode QvfWriteStgFlash(uint32_t CN, ProgressCallback progress) {
    QV_NOT_BUILT();
    (void)progress;
    return CheckCN(CN);
}
QVAPI ErrCode QvWriteStgFlash(uint32_t CN, ProgressCallback progress) { return QvfWriteStgFlash(CN, progress); }
QVAPI ErrCode QvfWriteOffFlash(uint32_t CN, ProgressCallback progress) {
    QV_NOT_BUILT();
    (void)progress;
    return CheckCN(CN);
}
QVAPI ErrCode QvfWriteStg1Flash(uint32_t CN) {
    QV_NOT_BUILT();
    return CheckCN(CN);
}
QVAPI ErrCode QvReadStgFlash(uint32_t CN, ProgressCallback progress) { return QvfReadStgFlash(CN, progress); }

// The map stays as it was.
ErrCode ReadOffsetsFromFlash(uint32_t cn, ProgressCallback, void*, uint32_t, uint32_t) {
    QV_NOT_BUILT();
    return CheckCN(cn);
}
ErrCode ReadGainsFromFlash(uint32_t cn, ProgressCallback, uint16_t*, uint32_t, uint32_t) {
    QV_NOT_BUILT();
    return CheckCN(cn);
}
ErrCode WriteOffsetsToFlash(uint32_t cn, ProgressCallback, const void*, uint32_t, uint32_t) {
    QV_NOT_BUILT();
    return CheckCN(cn);
}
ErrCode WriteGainsToFlash(uint32_t cn, ProgressCallback, const uint16_t*, uint32_t, uint32_t) {
    QV_NOT_BUILT();
    return CheckCN(cn);
}
