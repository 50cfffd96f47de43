#include "settings/stg_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/caller_version.h"
#include "core/camera_hooks.h"
#include "core/camera_record.h"
#include "core/library_state.h"
#include "diag/debug_log.h"
#include "params/models.h"
#include "platform/dialog.h"
#include "platform/files.h"
#include "platform/format.h"
#include "QvInt.h"
#include "settings/setup_conversions.h"

namespace {

constexpr int kShiftKey = 0x10;
constexpr uint32_t kGainsNormalizedFromBuild = 718;   // Qv16 files of older builds keep raw gains
constexpr uint32_t kPartitionWeightCap = 64;

// A file opened for reading, closed when the reader is done.
class StgReader {
public:
    explicit StgReader(const char* path) : fd_(plat::OpenForReading(path)) {}
    ~StgReader() { plat::CloseFile(fd_); }
    StgReader(const StgReader&) = delete;
    StgReader& operator=(const StgReader&) = delete;
    bool Open() const { return fd_ >= 0; }
    bool Read(uint64_t at, void* data, uint64_t bytes) const {
        return bytes == 0 || plat::ReadAt(fd_, at, data, static_cast<size_t>(bytes)) == bytes;
    }

private:
    int fd_;
};

// The camera version a record will have once the file is in: a record
// without connection takes the file's.
uint32_t VersionAfterReading(uint32_t cn, const uint8_t* image, uint64_t total) {
    const CameraRecord& r = CP[cn];
    if (r.CameraKind != kKindSimulated) return r.CamVer;
    const uint64_t at = kStgHeaderSize + kSetupCamVer;
    if (GetAt<uint32_t>(image, kStgSetupSize) < kSetupCamVer + 4 || at + 4 > total) return r.CamVer;
    return GetAt<uint32_t>(image, at);
}

uint32_t SetupWordOfImage(const uint8_t* image, uint64_t total, size_t field) {
    const uint64_t at = uint64_t{kStgHeaderSize} + field;
    if (GetAt<uint32_t>(image, kStgSetupSize) < field + 4 || at + 4 > total) return 0;
    return GetAt<uint32_t>(image, at);
}

// Percent shares to the hundredths the partition call takes; saturated.
uint32_t Hundredths(float share) {
    const double v = std::trunc(static_cast<double>(share) * 100.0 + 0.5);
    if (!(v > 0)) return 0;
    return v >= 4294967295.0 ? std::numeric_limits<uint32_t>::max() : static_cast<uint32_t>(v);
}

// A record without connection takes its whole state from the file: the
// partitions, every cine's parameters and the library's defaults.
ErrCode TakeStateFromFile(uint32_t cn, ErrCode status) {
    CameraRecord& r = CP[cn];
    if (!r.pSetup) return status < 0 ? status : qv::kSimulated;
    uint32_t n = CallerVersion < 640 ? 16 : CallerVersion < 769 ? 64 : std::min(r.Caps.maxcines, kPartitionWeightCap);
    n = std::min(n, kPartitionWeightCap);
    // Room for every weight the partition call may read.
    std::vector<uint32_t> weights(kMaxCines, 0);
    for (uint32_t i = 0; i < n; ++i) weights[i] = Hundredths(GetAt<float>(r.pSetup, kSetupPartitionShares + 4 * i));
    Merge(status, QvSetPartitions(cn, GetAt<uint32_t>(r.pSetup, kSetupPartitionCnt), weights.data()));
    if (r.CineParams) {
        QvfParamsFromSetup(&r.CineParams[0], r.pSetup);
        const uint32_t cines = CineCountForCaller(cn);
        for (uint32_t i = 0; i < cines; ++i) {
            if (i > 0) r.CineParams[i] = r.CineParams[0];
            if (&DefaultCineParams[i] != &r.CineParams[i]) DefaultCineParams[i] = r.CineParams[0];
        }
    }
    if (r.pSetup != &DefaultSetup) DefaultSetup = *r.pSetup;
    if (r.pHardAdj && r.pHardAdj != &DefaultHardAdj) DefaultHardAdj = *r.pHardAdj;
    // The record becomes the file's model: its identity caches follow, and
    // its cine blocks grow when that model has more cines.
    UpperCameraHooks().initCamera(cn, 1);
    return status < 0 ? status : qv::kSimulated;
}

// A map of the record: what its buffer holds of the bytes wanted, the rest
// as zeros.
void AddMapChunks(std::vector<plat::FileChunk>& chunks, std::vector<uint8_t>& zeros, const void* map, size_t have,
                  uint64_t want) {
    const uint64_t from = map ? std::min<uint64_t>(have, want) : 0;
    if (from > 0) chunks.push_back({map, static_cast<size_t>(from)});
    if (want > from) {
        zeros.assign(std::max<size_t>(zeros.size(), static_cast<size_t>(want - from)), 0);
        chunks.push_back({zeros.data(), static_cast<size_t>(want - from)});
    }
}

ErrCode WriteStgFile(uint32_t cn, const char* path, const char* name) {
    const bool shortForm = plat::KeyPressed(kShiftKey);
    if (DebOn(0))
        Debprintf("\n%s(%u, 0x%p\"%s\") ShiftPressed:%d", name, cn, static_cast<const void*>(path), path ? path : "",
                  shortForm ? 1 : 0);
    if (ErrCode status = CheckCN(cn)) return LogErr(status, name);
    if (!path) return LogErr(qv::kNullPointer, name);
    const CameraRecord& r = CP[cn];
    const uint32_t setupBytes = StgSetupBytes(cn, false, shortForm);
    std::vector<uint8_t> image(StgImageBytes(setupBytes));
    BuildStgImage(cn, image.data(), false, shortForm);
    // Byte 0 stays 0 until everything else is in the file.
    image[0] = 0;
    const uint64_t pixels = uint64_t{GetAt<uint16_t>(image.data(), kStgMapWidth)} * GetAt<uint16_t>(image.data(), kStgMapHeight);
    std::vector<plat::FileChunk> chunks{{image.data(), image.size()}};
    std::vector<uint8_t> zeros;
    AddMapChunks(chunks, zeros, r.pPixOffOrig, r.PixOffOrigBytes, pixels * OffsetBytesPerPixel(cn));
    AddMapChunks(chunks, zeros, r.pPixGainOrig, r.PixGainOrigBytes, pixels * 2);
    switch (plat::WriteWholeFileChunks(path, chunks.data(), chunks.size(), 'S')) {
        case plat::WholeFileResult::kWritten: return qv::kOk;
        case plat::WholeFileResult::kCannotCreate: return LogErr(qv::kCannotOpenStg, name);
        case plat::WholeFileResult::kWriteFailed: break;
    }
    return LogErr(qv::kStgWrite, name);
}

ErrCode ReadStgFile(uint32_t cn, const char* path, const char* name) {
    if (DebOn(0)) Debprintf("\n%s(%u, 0x%p\"%s\")", name, cn, static_cast<const void*>(path), path ? path : "");
    if (ErrCode status = CheckCN(cn)) return LogErr(status, name);
    if (!path) return LogErr(qv::kNullPointer, name);
    StgReader file(path);
    if (!file.Open()) return LogErr(qv::kCannotOpenStg, name);
    uint8_t header[kStgHeaderSize];
    if (!file.Read(0, header, sizeof header)) return LogErr(qv::kCannotReadStgHeader, name);
    const uint64_t total = StgImageEnd(header);
    if (total < kStgImageMin || total > kStgImageMax) return LogErr(qv::kCannotReadStgHeader, name);
    std::vector<uint8_t> image(static_cast<size_t>(total));
    if (!file.Read(0, image.data(), total)) return LogErr(qv::kReadStg, name);

    CameraRecord& r = CP[cn];
    const bool connected = r.CameraKind != kKindSimulated;
    const uint32_t writerBuild = SetupWordOfImage(image.data(), total, kSetupSoftwareVersion);
    const uint32_t fileVersion = VersionAfterReading(cn, image.data(), total);
    ErrCode status = AnalyseStgImage(cn, image.data(), image.size(), OffsetBytesPerPixelAs(cn, fileVersion));
    if (status == qv::kCannotReadStgHeader) return LogErr(status, name);
    if (!connected) r.CamVer = r.pSetup ? GetAt<uint32_t>(r.pSetup, kSetupCamVer) : fileVersion;

    // The maps, W x H of the header, into the record's full-frame maps.
    // The record may have taken another model: its offsets are measured again,
    // and maps that no longer fit its buffers are not read.
    StgLayout l{};
    const bool placed = StgGeometryHolds(image.data(), {total, OffsetBytesPerPixel(cn), 0, 0}, &l);
    if (r.pPixOffOrig && r.PixOffOrigBytes) {
        if (!placed || l.offsetsBytes > r.PixOffOrigBytes || !file.Read(l.offsetsAt, r.pPixOffOrig, l.offsetsBytes))
            status = qv::kReadStgOffsets;
    }
    if (r.pPixGainOrig && r.PixGainOrigBytes) {
        if (!placed || l.gainsBytes > r.PixGainOrigBytes || !file.Read(l.gainsAt, r.pPixGainOrig, l.gainsBytes))
            status = qv::kReadStgGains;
    }
    if (QvfIsQv16Camera(r.CamVer) && writerBuild < kGainsNormalizedFromBuild) NormalizeGains(cn);
    if (!connected) status = TakeStateFromFile(cn, status);
    return LogErr(status, name);
}

}  // namespace

QVAPI ErrCode QvfWriteStgFile(uint32_t CN, const char* path) { return WriteStgFile(CN, path, "QvfWriteStgFile"); }
QVAPI ErrCode QvWriteStgFile(uint32_t CN, const char* path) { return WriteStgFile(CN, path, "QvWriteStgFile"); }
QVAPI ErrCode QvfReadStgFile(uint32_t CN, const char* path) { return ReadStgFile(CN, path, "QvfReadStgFile"); }
QVAPI ErrCode QvReadStgFile(uint32_t CN, const char* path) { return ReadStgFile(CN, path, "QvReadStgFile"); }

QVAPI ErrCode QvUpdateStgFile(uint32_t CN) {
    if (ErrCode status = CheckCN(CN)) return LogErr(status, "QvUpdateStgFile");
    const std::string path =
        plat::JoinPath(RepositoryPath, plat::FormatString("%d.stg", static_cast<int32_t>(CP[CN].Serial)));
    return QvfWriteStgFile(CN, path.c_str());
}

QVAPI ErrCode QvfParseStgFile(const char* path, Setup* setup, HardAdj* hardAdj, void* offsets, void* gains) {
    if (DebOn(0))
        Debprintf("\nQvfParseStgFile(0x%p\"%s\", 0x%p, 0x%p, 0x%p, 0x%p)", static_cast<const void*>(path),
                  path ? path : "", static_cast<void*>(setup), static_cast<void*>(hardAdj), offsets, gains);
    if (!path) return LogErr(qv::kNullPointer, "QvfParseStgFile");
    StgReader file(path);
    if (!file.Open()) return LogErr(qv::kCannotOpenStg, "QvfParseStgFile");
    uint8_t header[kStgHeaderSize];
    if (!file.Read(0, header, sizeof header)) return LogErr(qv::kCannotReadStgHeader, "QvfParseStgFile");
    const uint64_t total = StgImageEnd(header);
    // The maps' sizes are the header's: the offsets of 1 or 2 bytes a pixel,
    // the gains of 2; the caller's buffers hold what the header's size says.
    StgLayout l{};
    const uint64_t pixels = uint64_t{GetAt<uint16_t>(header, kStgMapWidth)} * GetAt<uint16_t>(header, kStgMapHeight);
    const uint32_t offsetsBytes = GetAt<uint32_t>(header, kStgOffsetsSize);
    const uint32_t bpp = pixels > 0 && offsetsBytes == pixels ? 1 : 2;
    if (total > kParseStgImageMax || !StgGeometryHolds(header, {total, bpp, 0, 0}, &l) ||
        offsetsBytes != l.offsetsBytes || GetAt<uint32_t>(header, kStgGainsSize) != l.gainsBytes)
        return LogErr(qv::kCannotReadStgHeader, "QvfParseStgFile");
    std::vector<uint8_t> image(static_cast<size_t>(total));
    if (!file.Read(0, image.data(), total)) return LogErr(qv::kReadStg, "QvfParseStgFile");

    ErrCode status = HasStgMagic(image.data()) ? qv::kOk : qv::kNotAStgFile;
    if (setup) {
        std::memset(setup, 0, sizeof(Setup));
        std::memcpy(setup, image.data() + l.setupAt, l.setupBytes);
        if (StgChecksum(setup, l.setupBytes) != image[kStgSetupSum]) status = qv::kStgSetupCheckSum;
        if (GetAt<uint16_t>(setup, kSetupMarker) != kSetupMarkerST || GetAt<uint16_t>(setup, kSetupSizeField) != l.setupBytes)
            status = qv::kStgSetup;
    }
    if (hardAdj) {
        std::memset(hardAdj, 0, sizeof(HardAdj));
        std::memcpy(hardAdj, image.data() + l.hardAdjAt, l.hardAdjBytes);
        if (StgChecksum(hardAdj, l.hardAdjBytes) != image[kStgHardAdjSum]) status = qv::kStgHardAdjCheckSum;
        if (GetAt<uint16_t>(hardAdj, 0) != kHardAdjMarkerHR || GetAt<uint16_t>(hardAdj, 2) != l.hardAdjBytes)
            status = qv::kStgHardAdj;
    }
    cvQvfUpdateOldStructures(setup, hardAdj);
    if (offsets && !file.Read(l.offsetsAt, offsets, l.offsetsBytes)) status = qv::kReadStgOffsets;
    if (gains && !file.Read(l.gainsAt, gains, l.gainsBytes)) status = qv::kReadStgGains;
    return LogErr(status, "QvfParseStgFile");
}
