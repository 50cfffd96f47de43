#include "settings/stg_flash.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "QvInt.h"
#include "core/block_layout.h"
#include "core/camera_record.h"
#include "core/library_state.h"
#include "core/model_numbers.h"
#include "core/progress.h"
#include "core/status_codes.h"
#include "diag/debug_log.h"
#include "params/factory_params.h"
#include "params/models.h"
#include "platform/dialog.h"
#include "platform/files.h"
#include "platform/format.h"
#include "qvcon/params.h"
#include "settings/calib_pgm.h"
#include "settings/stg_image.h"
#include "transport/camera_vars.h"
#include "transport/cmd_timeouts.h"
#include "transport/command_channel.h"
#include "transport/flash_areas.h"

namespace {

constexpr int kShiftKey = 0x10;
// Area 0 is written as one buffer: the flash form (and the FireWire heads'
// short image, zero-padded), or the old short form alone.
constexpr uint32_t kFlashImageBuffer = 8012;
constexpr uint32_t kShortFlashImageBuffer = 2624;
// Firmware that commits a map write with "bupdate" and "wupdate".
constexpr uint32_t kUpdateCommandsFirmware = 323;
// Firmware above which the half-clock models take their option back.
constexpr uint32_t kHalfClockAboveFirmware = 420;
// Firmware from which version 73 takes its four timing words back.
constexpr uint32_t kTimingWordsFirmware = 451;
constexpr uint32_t kTimingWordsCamVer = kE73CamVer;
constexpr const char* kTimingVars[] = {"hw.reslong", "hw.smppw", "hw.prepw", "hw.presmpd"};
// Offsets of this many bits and more are kept left-aligned, big-endian.
constexpr uint32_t kCameraFormMinBits = 9;
// A gain of 1.0; 65535 marks a bad pixel.
constexpr double kGainUnity = 16384.0;
constexpr uint16_t kBadGain = 65535;
constexpr uint16_t kLargestGain = 65534;
// Progress of a Qv16 map file: written, copied.
constexpr uint32_t kFileStartedPercent = 10;
constexpr uint32_t kFileStagedPercent = 60;
constexpr uint32_t kDonePercent = 100;

constexpr char kReadingText[] = "Quorvan is reading the settings from the camera nonvolatile memory.";
constexpr char kWritingText[] = "Quorvan is writing the settings to the camera nonvolatile memory.";

ErrCode NoDownload(uint32_t, bool, bool, const char*) { return qv::kNotAvailable; }
ErrCode NoUpload(uint32_t, bool, const char*) { return qv::kNotAvailable; }
void NoInvalidate(uint32_t) {}
FlashCopyHooks gHooks{NoDownload, NoUpload, NoInvalidate};

// The progress window of each camera's map transfer, while one is shown.
std::atomic<void*> gProgressWindows[kMaxCameras];

// The progress a map transfer reports to: the caller's, or, without one and
// with EnableDllMessages bit 0, a message window shown for this map only.
class MapProgress {
public:
    MapProgress(uint32_t cn, ProgressCallback given, const char* text) : cn_(cn), progress_(given) {
        if (given != 0 || !(EnableDllMessages & kMsgErrorBoxes) || cn >= kMaxCameras) return;
        window_ = QvfDisplayProgressMessage(hOwnerWnd, text);
        if (!window_) return;
        if (DebOn(0)) Debprintf("\n[Progress window] %s", text);
        gProgressWindows[cn].store(window_);
        progress_ = reinterpret_cast<ProgressCallback>(&FlashProgressToMessage);
    }
    ~MapProgress() {
        if (!window_) return;
        gProgressWindows[cn_].store(nullptr);
        QvfCloseMessage(window_);
    }
    MapProgress(const MapProgress&) = delete;
    MapProgress& operator=(const MapProgress&) = delete;
    ProgressCallback callback() const { return progress_; }

private:
    uint32_t cn_;
    ProgressCallback progress_;
    void* window_ = nullptr;
};

bool IsNetworkCamera(const CameraRecord& r) { return r.CameraKind == kKindEthernet || r.CameraKind == kKindStreamer; }

uint32_t OffsetBits(const CameraRecord& r) { return r.pHardAdj ? r.pHardAdj->word[kHaOffsetBits] : 0; }

// The sizes of the two maps of a record: its full sensor.
struct MapBytes {
    uint32_t width, height;
    uint64_t offsets, gains;
};
MapBytes MapBytesOf(uint32_t cn) {
    const StgMapSize s = RecordMapSize(cn);
    const uint64_t pixels = uint64_t{s.width} * s.height;
    return {s.width, s.height, pixels * OffsetBytesPerPixel(cn), pixels * 2};
}

// The offsets of a Qv16 camera travel left-aligned to 16 bits: maxPix is
// the largest value of its deepest memory depth, or 2^RAMBitDepth when the
// camera names none.
struct LeftAlign {
    uint64_t maxPix;
    float coef;
};
LeftAlign OffsetLeftAlign(const CameraRecord& r) {
    const uint32_t mask = r.Caps.mdepths;
    uint64_t maxPix = 0;
    if (mask != 0) {
        const int k = 31 - std::countl_zero(mask);
        maxPix = (uint64_t{1} << k) - 1;
    } else {
        maxPix = uint64_t{1} << std::min<uint32_t>(r.Options.RAMBitDepth, 31);
    }
    if (maxPix == 0) maxPix = 1;   // a depth of 1 bit: the coefficient stays finite
    return {maxPix, static_cast<float>(65535.0 / static_cast<double>(maxPix))};
}

// A map that does not fill the bytes wanted is sent with zeros after it.
const uint8_t* WholeMap(const void* map, size_t have, uint64_t want, std::vector<uint8_t>& scratch) {
    if (map && have >= want) return static_cast<const uint8_t*>(map);
    scratch.assign(static_cast<size_t>(want), 0);
    if (map) std::memcpy(scratch.data(), map, static_cast<size_t>(std::min<uint64_t>(have, want)));
    return scratch.data();
}

// The debug copy of what the flash held ("<serial>flash.stg"), kept only
// while the call log is on, so a user's repository folder gains no file.
std::string DebugCopyPath(const CameraRecord& r) {
    if (!RepositoryPath[0]) return "";
    return plat::JoinPath(RepositoryPath, plat::FormatString("%dflash.stg", static_cast<int32_t>(r.Serial)));
}

void WriteDebugCopy(const CameraRecord& r, const uint8_t* bytes, size_t size) {
    const std::string path = DebugCopyPath(r);
    if (!path.empty()) plat::WriteWholeFile(path, bytes, size);
}

void AppendDebugCopy(const CameraRecord& r, const void* bytes, size_t size) {
    const std::string path = DebugCopyPath(r);
    if (path.empty() || !bytes || size == 0) return;
    bool sharing = false;
    const int fd = plat::OpenExclusiveAppend(path, &sharing);
    if (fd >= 0) plat::AppendAndClose(fd, bytes, size);
}

// A Qv16 map staged as a file and copied to the camera; the local file goes
// whatever happened.
ErrCode UploadMapFile(uint32_t cn, ProgressCallback progress, bool offsets, const uint16_t* map, const MapBytes& size,
                      float coef) {
    const std::string path = GetLocalQv16CalibFilePath(cn, offsets);
    CalibPathLock lock(path);
    if (lock.status() != qv::kOk) return lock.status();
    if (!offsets) ReportProgress(progress, cn, kFileStartedPercent);
    ErrCode status = WriteCalibToPGMFile(map, size.width, size.height, path.c_str(), coef);
    if (status >= 0) {
        ReportProgress(progress, cn, kFileStagedPercent);
        Merge(status, gHooks.upload(cn, offsets, path.c_str()));
    }
    plat::DeleteFile(path);
    if (status >= 0) ReportProgress(progress, cn, kDonePercent);
    return status;
}

// The camera's file of a Qv16 map copied here and read into map; the local
// file goes whatever happened. `refuseAfterDownload`: the camera keeps no
// second offsets file, so the one fetched is not taken (-2000).
ErrCode DownloadMapFile(uint32_t cn, ProgressCallback progress, bool offsets, bool secondOffsets,
                        bool refuseAfterDownload, uint16_t* map, const MapBytes& size, float coef) {
    const std::string path = GetLocalQv16CalibFilePath(cn, offsets);
    CalibPathLock lock(path);
    if (lock.status() != qv::kOk) return lock.status();
    ErrCode status = gHooks.download(cn, offsets, secondOffsets, path.c_str());
    if (status >= 0 && refuseAfterDownload) status = qv::kNotACineHandle;
    if (status >= 0) {
        ReportProgress(progress, cn, kFileStagedPercent);
        Merge(status, ReadCalibFromPGMFile(map, size.width, size.height, path.c_str(), coef));
    }
    plat::DeleteFile(path);
    if (status >= 0) ReportProgress(progress, cn, kDonePercent);
    return status;
}

// Steps shared by the whole copy and the offsets copy: the image (a Qv16
// camera keeps none), area 1 erased, the offsets, "bupdate". The first
// failure ends them.
ErrCode WriteImageAndOffsets(uint32_t cn, ProgressCallback progress, bool offsetsAlways, const MapBytes& size) {
    CameraRecord& r = CP[cn];
    ErrCode status = QvfIsQv16Camera(r.CamVer) ? qv::kOk : QvfWriteStg1Flash(cn);
    if (status < 0) return status;
    Merge(status, EraseFlashArea(cn, kFlashAreaCalibration));
    if (status < 0) return status;
    if (offsetsAlways || !KeepsOwnOffsets(r.CamVer)) {
        std::vector<uint8_t> scratch;
        const uint8_t* map = WholeMap(r.pPixOffOrig, r.PixOffOrigBytes, size.offsets, scratch);
        MapProgress shown(cn, progress, kWritingText);
        Merge(status, WriteOffsetsToFlash(cn, shown.callback(), map, 0, static_cast<uint32_t>(size.offsets)));
        if (status < 0) return status;
    }
    if (IsNetworkCamera(r) && r.FirmwareVersion >= kUpdateCommandsFirmware)
        Merge(status, WriteCommandTimeOut(cn, "bupdate", FullFrameTimeOut(cn)));
    return status;
}

ErrCode WriteStgFlash(uint32_t cn, ProgressCallback progress, const char* name) {
    if (DebOn(0)) Debprintf("\n%s(%u, 0x%p)", name, cn, reinterpret_cast<void*>(progress));
    if (ErrCode status = CheckCN(cn)) return LogErr(status, name);
    CameraRecord& r = CP[cn];
    if (r.CameraKind == kKindSimulated) return qv::kSimulated;
    const MapBytes size = MapBytesOf(cn);
    ErrCode status = WriteImageAndOffsets(cn, progress, false, size);
    if (status < 0) return LogErr(status, name);
    {
        std::vector<uint8_t> scratch;
        const uint8_t* map = WholeMap(r.pPixGainOrig, r.PixGainOrigBytes, size.gains, scratch);
        MapProgress shown(cn, progress, kWritingText);
        Merge(status, WriteGainsToFlash(cn, shown.callback(), reinterpret_cast<const uint16_t*>(map),
                                        static_cast<uint32_t>(size.offsets), static_cast<uint32_t>(size.gains)));
        if (status < 0) return LogErr(status, name);
    }
    if (IsNetworkCamera(r)) {
        const uint32_t* ha = r.pHardAdj ? r.pHardAdj->word : DefaultHardAdj.word;
        if (r.FirmwareVersion > kHalfClockAboveFirmware && HasHalfClockOption(r.CamVer)) {
            Merge(status, WriteInt(cn, static_cast<int32_t>(ha[kHaHalfClock]), "hw.half"));
            Merge(status, QvfReadCapabilities(cn, &r.Caps));
        }
        if (r.FirmwareVersion >= kTimingWordsFirmware && r.CamVer == kTimingWordsCamVer) {
            for (size_t i = 0; i < std::size(kTimingVars); ++i)
                Merge(status, WriteInt(cn, static_cast<int32_t>(ha[kHaTimingWords73 + i]), kTimingVars[i]));
            Merge(status, QvfReadCapabilities(cn, &r.Caps));
        }
        if (r.FirmwareVersion >= kUpdateCommandsFirmware)
            Merge(status, WriteCommandTimeOut(cn, "wupdate", FullFrameTimeOut(cn)));
    }
    if (progress) ReportProgress(progress, cn, kDonePercent);
    return LogErr(status, name);
}

// The camera form of an offset map of b >= 9 bits, in place: each value
// rotated left by 16 - b and its bytes swapped; `toCamera` false undoes it.
void ConvertOffsets(uint8_t* bytes, uint64_t count, uint32_t bits, bool toCamera) {
    for (uint64_t i = 0; i < count; ++i) {
        uint16_t v = 0;
        std::memcpy(&v, bytes + 2 * i, 2);
        v = toCamera ? OffsetToCameraForm(v, bits) : OffsetFromCameraForm(v, bits);
        std::memcpy(bytes + 2 * i, &v, 2);
    }
}

bool UsesCameraForm(uint32_t cn) {
    return OffsetBits(CP[cn]) >= kCameraFormMinBits && OffsetBytesPerPixel(cn) == 2;
}

// The checks every map transfer makes: camera number, a map for the bytes.
ErrCode CheckMapArgs(uint32_t cn, const void* map, uint32_t byteCount) {
    if (ErrCode status = CheckCN(cn)) return status;
    if (!map && byteCount > 0) return qv::kNullPointer;
    return qv::kOk;
}

// A map of area 1, read aside first so that a transfer that fails leaves
// the caller's map as it was; offsets in camera form come back to the host's.
ErrCode ReadArea1Map(uint32_t cn, ProgressCallback progress, void* map, uint32_t areaOffset, uint32_t byteCount,
                     bool fromCameraForm) {
    std::vector<uint8_t> scratch(byteCount);
    const ErrCode status =
        ReadFromFlash(cn, progress, scratch.data(), kFlashAreaCalibration, areaOffset, static_cast<int32_t>(byteCount));
    if (status < 0) return status;
    if (fromCameraForm) ConvertOffsets(scratch.data(), byteCount / 2, OffsetBits(CP[cn]), false);
    if (byteCount) std::memcpy(map, scratch.data(), byteCount);
    return status;
}

// A Qv16 map fills width x height 16-bit values of the caller's bytes.
ErrCode CheckQv16MapRoom(const MapBytes& size, uint32_t byteCount) {
    return uint64_t{size.width} * size.height * 2 > byteCount ? qv::kImproperArg : qv::kOk;
}

}  // namespace

uint16_t OffsetToCameraForm(uint16_t value, uint32_t bits) {
    const int shift = bits > 16 ? 0 : static_cast<int>(16 - bits);
    const uint16_t rotated = std::rotl(value, shift);
    return static_cast<uint16_t>((rotated >> 8) | (rotated << 8));
}

uint16_t OffsetFromCameraForm(uint16_t value, uint32_t bits) {
    const int shift = bits > 16 ? 0 : static_cast<int>(16 - bits);
    const uint16_t swapped = static_cast<uint16_t>((value >> 8) | (value << 8));
    return std::rotr(swapped, shift);
}

void SetFlashCopyHooks(const FlashCopyHooks& hooks) { gHooks = hooks; }
const FlashCopyHooks& FlashHooks() { return gHooks; }

int32_t FlashProgressToMessage(uint32_t cn, uint32_t percent) {
    if (cn < kMaxCameras)
        if (void* window = gProgressWindows[cn].load()) QvfProgressUpdate(window, 100, percent);
    return 1;
}

QVAPI ErrCode QvfWriteStg1Flash(uint32_t CN) {
    const bool shortForm = plat::KeyPressed(kShiftKey);
    if (DebOn(0)) Debprintf("\nQvfWriteStg1Flash(%u) ShiftPressed:%d", CN, shortForm ? 1 : 0);
    if (ErrCode status = CheckCN(CN)) return LogErr(status, "QvfWriteStg1Flash");
    const CameraRecord& r = CP[CN];
    // Without connection, and on a Qv16 camera, which keeps no settings image.
    if (r.CameraKind == kKindSimulated || QvfIsQv16Camera(r.CamVer)) return qv::kSimulated;
    std::vector<uint8_t> buffer(shortForm ? kShortFlashImageBuffer : kFlashImageBuffer, 0);
    ErrCode status = BuildStgImage(CN, buffer.data(), true, shortForm);
    if (status < 0) return LogErr(status, "QvfWriteStg1Flash");
    Merge(status, EraseFlashArea(CN, kFlashAreaSettings));
    if (status < 0) return LogErr(status, "QvfWriteStg1Flash");
    Merge(status, WriteToFlash(CN, 0, buffer.data(), kFlashAreaSettings, 0, static_cast<int32_t>(buffer.size())));
    return LogErr(status, "QvfWriteStg1Flash");
}

QVAPI ErrCode QvfWriteStgFlash(uint32_t CN, ProgressCallback progress) {
    return WriteStgFlash(CN, progress, "QvfWriteStgFlash");
}
QVAPI ErrCode QvWriteStgFlash(uint32_t CN, ProgressCallback progress) {
    return WriteStgFlash(CN, progress, "QvfWriteStgFlash");
}

QVAPI ErrCode QvfWriteOffFlash(uint32_t CN, ProgressCallback progress) {
    if (DebOn(0)) Debprintf("\nQvfWriteOffFlash(%u, 0x%p)", CN, reinterpret_cast<void*>(progress));
    if (ErrCode status = CheckCN(CN)) return LogErr(status, "QvfWriteOffFlash");
    const CameraRecord& r = CP[CN];
    if (r.CameraKind == kKindSimulated) return qv::kSimulated;
    ErrCode status = WriteImageAndOffsets(CN, progress, true, MapBytesOf(CN));
    if (status < 0) return LogErr(status, "QvfWriteOffFlash");
    if (IsNetworkCamera(r) && r.FirmwareVersion >= kUpdateCommandsFirmware)
        Merge(status, WriteCommandTimeOut(CN, "wupdate", FullFrameTimeOut(CN)));
    if (progress) ReportProgress(progress, CN, kDonePercent);
    return LogErr(status, "QvfWriteOffFlash");
}

QVAPI ErrCode QvfReadStg1Flash(uint32_t CN, uint8_t* header) {
    if (DebOn(0)) Debprintf("\nQvfReadStg1Flash(%u, 0x%p)", CN, static_cast<void*>(header));
    if (ErrCode status = CheckCN(CN)) return LogErr(status, "QvfReadStg1Flash");
    if (!header) return LogErr(qv::kNullPointer, "QvfReadStg1Flash");
    CameraRecord& r = CP[CN];
    if (r.CameraKind == kKindSimulated) return qv::kSimulated;
    if (QvfIsQv16Camera(r.CamVer)) {
        // The factory words of the HardAdj come from the camera's factory
        // parameters; the maps travel as files.
        if (!r.pHardAdj) return LogErr(qv::kNullPointer, "HardAdjFromFactoryParams");
        ErrCode status = QvfGetFactoryVoltages(CN, r.pHardAdj);
        FactoryParams fp{};
        const ErrCode read = cvQvfGetFactoryParameters(CN, &fp);
        Merge(status, read);
        if (read >= 0) {
            uint32_t* ha = r.pHardAdj->word;
            ha[kHaMemCode] = FactoryField(fp, kFpMemCode);
            ha[kHaIsochSpeed] = FactoryField(fp, kFpIsochSpeed);
            ha[kHaMinExposure] = FactoryField(fp, kFpMinExposure);
            ha[kHaUse16Bit] = FactoryField(fp, kFpUse16Bit);
        }
        return LogErr(status, "QvfReadStg1Flash");
    }
    if (r.CamVer == kMultiHeadHostCamVer) return qv::kOk;

    ErrCode status = ReadFromFlash(CN, 0, header, kFlashAreaSettings, 0, kStgHeaderSize);
    if (status < 0) return LogErr(status, "QvfReadStg1Flash");
    const uint64_t total = StgImageEnd(header);
    if (!HasStgMagic(header) || total < kStgImageMin || total > kStgImageMax) {
        if (DebOn(0)) WriteDebugCopy(r, header, kStgHeaderSize);
        return LogErr(qv::kFlashContentBad, "QvfReadStg1Flash");
    }
    std::vector<uint8_t> image;
    try {
        image.resize(static_cast<size_t>(total));
    } catch (const std::bad_alloc&) {
        return LogErr(qv::kFlashContentBad, "QvfReadStg1Flash");
    }
    Merge(status, ReadFromFlash(CN, 0, image.data(), kFlashAreaSettings, 0, static_cast<int32_t>(total)));
    if (status < 0) return LogErr(status, "QvfReadStg1Flash");
    // The header of the image read whole is the one its blocks are taken by.
    std::memcpy(header, image.data(), kStgHeaderSize);
    Merge(status, AnalyseStgHeader(CN, image.data(), image.size()));
    if (DebOn(0)) WriteDebugCopy(r, image.data(), image.size());
    return LogErr(status, "QvfReadStg1Flash");
}

namespace {

ErrCode ReadStgFlash(uint32_t cn, ProgressCallback progress, const char* name) {
    if (DebOn(0)) Debprintf("\n%s(%u, 0x%x)", name, cn, static_cast<uint32_t>(progress));
    if (ErrCode status = CheckCN(cn)) return LogErr(status, name);
    CameraRecord& r = CP[cn];
    if (r.CameraKind == kKindSimulated || r.CamVer == kMultiHeadHostCamVer) return qv::kSimulated;
    // A header that was never read compares against no map.
    uint8_t header[kStgHeaderSize] = {};
    ErrCode status = QvfReadStg1Flash(cn, header);
    if (status < 0) return LogErr(status, name);

    if (HeadCamVerOf(cn) == kFourHeadCamVer) {
        FactoryParams fp{};
        const ErrCode read = cvQvfGetFactoryParameters(cn, &fp);
        Merge(status, read);
        if (read >= 0) {
            for (int h = 0; h < 4; ++h) {
                r.HeadSerial[h] = fp.HeadSerial[h];
                if (r.pSetup) SetAt<uint32_t>(r.pSetup, kSetupHeadSerials + 4 * h, fp.HeadSerial[h]);
            }
            r.CfaCode = fp.CFA;
        }
        if (r.pHardAdj) Merge(status, QvfGetFactoryVoltages(cn, r.pHardAdj));
    }

    // The four-head camera's flash copy keeps no map sums that hold.
    const bool checkSums = !QvfIsQv16Camera(r.CamVer) && r.CamVer != kFourHeadCamVer;
    const MapBytes size = MapBytesOf(cn);
    if (r.pPixOffOrig && r.PixOffOrigBytes >= size.offsets && size.offsets > 0) {
        MapProgress shown(cn, progress, kReadingText);
        const ErrCode read =
            ReadOffsetsFromFlash(cn, shown.callback(), r.pPixOffOrig, 0, static_cast<uint32_t>(size.offsets));
        Merge(status, read);
        if (read < 0) return LogErr(status, name);
        if (checkSums && StgChecksum(r.pPixOffOrig, static_cast<size_t>(size.offsets)) != header[kStgOffsetsSum])
            Merge(status, qv::kFlashOffsetsCheckSum);
    }
    if (r.pPixGainOrig && r.PixGainOrigBytes >= size.gains && size.gains > 0) {
        MapProgress shown(cn, progress, kReadingText);
        const ErrCode read = ReadGainsFromFlash(cn, shown.callback(), r.pPixGainOrig,
                                                static_cast<uint32_t>(size.offsets), static_cast<uint32_t>(size.gains));
        Merge(status, read);
        if (read < 0) return LogErr(status, name);
        if (checkSums && StgChecksum(r.pPixGainOrig, static_cast<size_t>(size.gains)) != header[kStgGainsSum])
            Merge(status, qv::kFlashGainsCheckSum);
    }
    if (DebOn(0)) {
        AppendDebugCopy(r, r.pPixOffOrig, static_cast<size_t>(std::min<uint64_t>(size.offsets, r.PixOffOrigBytes)));
        AppendDebugCopy(r, r.pPixGainOrig, static_cast<size_t>(std::min<uint64_t>(size.gains, r.PixGainOrigBytes)));
    }
    return LogErr(status, name);
}

}  // namespace

QVAPI ErrCode QvfReadStgFlash(uint32_t CN, ProgressCallback progress) {
    return ReadStgFlash(CN, progress, "QvfReadStgFlash");
}
QVAPI ErrCode QvReadStgFlash(uint32_t CN, ProgressCallback progress) {
    return ReadStgFlash(CN, progress, "QvfReadStgFlash");
}

ErrCode ReadOffsetsFromFlash(uint32_t cn, ProgressCallback progress, void* map, uint32_t areaOffset,
                             uint32_t byteCount) {
    if (ErrCode status = CheckMapArgs(cn, map, byteCount)) return LogErr(status, "ReadOffsetsFromFlash");
    const CameraRecord& r = CP[cn];
    if (r.CameraKind == kKindSimulated) return qv::kSimulated;
    if (QvfIsQv16Camera(r.CamVer)) {
        const MapBytes size = MapBytesOf(cn);
        if (ErrCode status = CheckQv16MapRoom(size, byteCount)) return LogErr(status, "ReadOffsetsFromFlash");
        const LeftAlign align = OffsetLeftAlign(r);
        if (DebOn(0))
            Debprintf("\nReadOffsetsFromFlash maxPix = %d, leftAlignCoef = %.3f", static_cast<int>(align.maxPix),
                      static_cast<double>(align.coef));
        // A nonzero area offset asks for the second offsets file; a camera
        // that keeps none gets its first one fetched and refused.
        const bool second = areaOffset != 0 && KeepsOwnOffsets(r.CamVer);
        const bool refuse = areaOffset != 0 && !KeepsOwnOffsets(r.CamVer);
        return LogErr(DownloadMapFile(cn, progress, true, second, refuse, static_cast<uint16_t*>(map), size, align.coef),
                      "ReadOffsetsFromFlash");
    }
    return LogErr(ReadArea1Map(cn, progress, map, areaOffset, byteCount, UsesCameraForm(cn)), "ReadOffsetsFromFlash");
}

ErrCode ReadGainsFromFlash(uint32_t cn, ProgressCallback progress, uint16_t* map, uint32_t areaOffset,
                           uint32_t byteCount) {
    if (ErrCode status = CheckMapArgs(cn, map, byteCount)) return LogErr(status, "ReadGainsFromFlash");
    const CameraRecord& r = CP[cn];
    if (r.CameraKind == kKindSimulated) return qv::kSimulated;
    if (QvfIsQv16Camera(r.CamVer)) {
        const MapBytes size = MapBytesOf(cn);
        if (ErrCode status = CheckQv16MapRoom(size, byteCount)) return LogErr(status, "ReadGainsFromFlash");
        return LogErr(DownloadMapFile(cn, progress, false, false, false, map, size, 1.0f), "ReadGainsFromFlash");
    }
    return LogErr(ReadArea1Map(cn, progress, map, areaOffset, byteCount, false), "ReadGainsFromFlash");
}

ErrCode WriteOffsetsToFlash(uint32_t cn, ProgressCallback progress, const void* map, uint32_t areaOffset,
                            uint32_t byteCount) {
    if (ErrCode status = CheckMapArgs(cn, map, byteCount)) return LogErr(status, "WriteOffsetsToFlash");
    const CameraRecord& r = CP[cn];
    if (r.CameraKind == kKindSimulated) return qv::kSimulated;
    ErrCode status = qv::kOk;
    if (QvfIsQv16Camera(r.CamVer)) {
        const MapBytes size = MapBytesOf(cn);
        if (ErrCode st = CheckQv16MapRoom(size, byteCount)) return LogErr(st, "WriteOffsetsToFlash");
        const LeftAlign align = OffsetLeftAlign(r);
        if (DebOn(0)) Debprintf("\nWriteOffsetsToFlash leftAlignCoef = %.3f", static_cast<double>(align.coef));
        status = UploadMapFile(cn, progress, true, static_cast<const uint16_t*>(map), size, align.coef);
    } else if (UsesCameraForm(cn)) {
        std::vector<uint8_t> scratch(static_cast<const uint8_t*>(map), static_cast<const uint8_t*>(map) + byteCount);
        ConvertOffsets(scratch.data(), byteCount / 2, OffsetBits(r), true);
        status = WriteToFlash(cn, progress, scratch.data(), kFlashAreaCalibration, areaOffset,
                              static_cast<int32_t>(byteCount));
    } else {
        status = WriteToFlash(cn, progress, static_cast<const uint8_t*>(map), kFlashAreaCalibration, areaOffset,
                              static_cast<int32_t>(byteCount));
    }
    gHooks.invalidateCalibCache(cn);
    return LogErr(status, "WriteOffsetsToFlash");
}

ErrCode WriteGainsToFlash(uint32_t cn, ProgressCallback progress, const uint16_t* map, uint32_t areaOffset,
                          uint32_t byteCount) {
    if (ErrCode status = CheckMapArgs(cn, map, byteCount)) return LogErr(status, "WriteGainsToFlash");
    const CameraRecord& r = CP[cn];
    if (r.CameraKind == kKindSimulated) return qv::kSimulated;
    if (QvfIsQv16Camera(r.CamVer)) {
        const MapBytes size = MapBytesOf(cn);
        if (ErrCode st = CheckQv16MapRoom(size, byteCount)) return LogErr(st, "WriteGainsToFlash");
        return LogErr(UploadMapFile(cn, progress, false, map, size, 1.0f), "WriteGainsToFlash");
    }
    return LogErr(WriteToFlash(cn, progress, reinterpret_cast<const uint8_t*>(map), kFlashAreaCalibration, areaOffset,
                               static_cast<int32_t>(byteCount)),
                  "WriteGainsToFlash");
}

void NormalizeGains(uint32_t cn) {
    if (cn >= kMaxCameras) return;
    CameraRecord& r = CP[cn];
    if (!r.pPixGainOrig || r.PixGainOrigBytes < 2) return;
    const StgMapSize s = RecordMapSize(cn);
    uint64_t count = r.PixGainOrigBytes / 2;
    if (s.width && s.height) count = std::min<uint64_t>(count, uint64_t{s.width} * s.height);
    uint16_t* g = r.pPixGainOrig;
    uint64_t sum = 0, good = 0;
    for (uint64_t i = 0; i < count; ++i) {
        if (g[i] == kBadGain) continue;
        sum += g[i];
        ++good;
    }
    // No good gain, or only zeros: there is nothing to bring to unity.
    double mean = good ? static_cast<double>(sum) / static_cast<double>(good) / kGainUnity : 1.0;
    if (!(mean > 0)) mean = 1.0;
    if (DebOn(0)) Debprintf("\nNormalizeGains(CN = %d) averageGain = %.4f", static_cast<int>(cn), mean);
    for (uint64_t i = 0; i < count; ++i) {
        if (g[i] == kBadGain) continue;
        const double v = std::trunc(g[i] / mean + 0.5);
        g[i] = v >= kLargestGain ? kLargestGain : static_cast<uint16_t>(v);
    }
}
