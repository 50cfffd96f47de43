#include "settings/stg_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/status_codes.h"
#include "diag/not_built.h"
#include "params/models.h"
#include "platform/files.h"
#include "core/camera_record.h"
#include "core/record_blocks.h"
#include "transport/flash_areas.h"

namespace {

bool HasStgMagic(const uint8_t* header) { return header[0] == 'S' && header[1] == 'T'; }

// Bytes of header + Setup + HardAdj that the header announces.
uint64_t ImageSize(const uint8_t* header) {
    return static_cast<uint64_t>(GetAt<uint32_t>(header, kStgHardAdjOffset)) + GetAt<uint32_t>(header, kStgHardAdjSize);
}

// A block of the image as the header places it, cut to the image and to room.
void CopyBlock(void* dst, size_t room, const uint8_t* image, size_t size, uint32_t offset, uint32_t length) {
    std::memset(dst, 0, room);
    if (offset >= size) return;
    const size_t n = std::min<uint64_t>({uint64_t{length}, uint64_t{room}, uint64_t{size - offset}});
    std::memcpy(dst, image + offset, n);
}

}  // namespace

// Nothing is written yet: an existing settings file stays as it is.
QVAPI ErrCode QvfWriteStgFile(uint32_t CN, const char* path) {
    QV_NOT_BUILT();
    return qv::kOk;
}

// For now only the magic is checked; the Setup and HardAdj blocks are copied
// as the header places them, bounded by the image and the blocks.
ErrCode AnalyseStgHeader(uint32_t cn, const uint8_t* image, size_t size) {
    QV_NOT_BUILT();
    if (cn >= kMaxCameras || !image) return qv::kBadCameraNumber;
    if (size < kStgHeaderSize) return qv::kCannotReadStgHeader;
    CameraRecord& r = CP[cn];
    if (r.pSetup)
        CopyBlock(r.pSetup, sizeof(Setup), image, size, GetAt<uint32_t>(image, kStgSetupOffset),
                  GetAt<uint32_t>(image, kStgSetupSize));
    if (r.pHardAdj)
        CopyBlock(r.pHardAdj, sizeof(HardAdj), image, size, GetAt<uint32_t>(image, kStgHardAdjOffset),
                  GetAt<uint32_t>(image, kStgHardAdjSize));
    return HasStgMagic(image) ? qv::kOk : qv::kNotAStgFile;
}

// For now the blocks only: the calibration maps are not read yet.
QVAPI ErrCode QvfReadStgFile(uint32_t CN, const char* path) {
    QV_NOT_BUILT();
    if (ErrCode status = CheckCN(CN)) return status;
    if (!path) return qv::kNullPointer;
    std::vector<uint8_t> file;
    if (!plat::ReadWholeFile(plat::NativePath(path), &file)) return qv::kCannotOpenStg;
    if (file.size() < kStgHeaderSize) return qv::kCannotReadStgHeader;
    const uint64_t total = ImageSize(file.data());
    if (total < kStgImageMin || total > kStgImageMax) return qv::kCannotReadStgHeader;
    if (file.size() < total) return qv::kReadStg;
    ErrCode status = AnalyseStgHeader(CN, file.data(), total);
    if (CP[CN].CameraKind == kKindSimulated && status >= 0) return qv::kSimulated;
    return status;
}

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
    const uint64_t total = ImageSize(header);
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
