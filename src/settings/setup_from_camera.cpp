#include "settings/setup_from_camera.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "core/block_layout.h"
#include "core/caller_version.h"
#include "core/camera_record.h"
#include "core/cine_state.h"
#include "diag/debug_log.h"
#include "params/cine_params.h"
#include "params/models.h"
#include "platform/format.h"
#include "settings/setup_conversions.h"
#include "transport/camera_vars.h"

namespace {

constexpr uint32_t kVersionCamera = 1;          // QvGetVersion selectors
constexpr uint32_t kVersionFirmware = 2;
constexpr uint32_t kAuxRangeData = 1004;        // QvGetAuxDataInfo code
constexpr int32_t kRangeDataCine = 1;
constexpr int32_t kDefaultCine = -2;
constexpr uint32_t kSelFlashFileSystem = 8209;  // flash cines kept as camera files
constexpr uint32_t kStoredIdentityFirmware = 551;
constexpr uint32_t kBinnedMode = 2;             // "bin" value of a binned cine
constexpr uint32_t kModeTimes16 = 16;
constexpr uint32_t kImProc908Recorded = 32;     // reset on a recorded cine

// The cine texts a setup keeps, by cine selector: a text of 256 bytes or an f32.
struct CineText {
    uint32_t selector;
    size_t at;
    bool text;
};
constexpr CineText kCineTexts[] = {
    {4105, kSetupLens, true},       {4106, kSetupFStop, false}, {4107, kSetupFocalLength, false},
    {4113, kSetupGps, true},        {4114, kSetupUuid, true},   {4120, kSetupModel, true},
};
// Room for any value a cine selector writes.
constexpr size_t kCineValueRoom = 4096;

uint32_t CineLimit(uint32_t cn) { return CineCountForCaller(cn); }

void FillCamFields(uint32_t cn, Setup* setup) {
    const CameraRecord& r = CP[cn];
    SetAt<uint32_t>(setup, kSetupTrigPol, r.Options.RisingEdge);
    SetAt<uint32_t>(setup, kSetupTrigFilter, r.Options.FilterTime);
    SetAt<uint32_t>(setup, kSetupLongReady, r.Options.LongReady);
    SetAt<uint32_t>(setup, kSetupColour, GetAt<uint32_t>(setup, kSetupCfa) != 0 ? 1 : 0);
}

void RangeData(uint32_t cn, int32_t cine, Setup* setup) {
    uint32_t bytes = GetAt<uint32_t>(setup, kSetupRangeSize), type = GetAt<uint32_t>(setup, kSetupRangeType);
    QvGetAuxDataInfo(cn, kAuxRangeData, cine, &bytes, &type);
    SetAt<uint32_t>(setup, kSetupRangeSize, bytes);
    SetAt<uint32_t>(setup, kSetupRangeType, type);
}

// Partition count and shares in percent of the sizes the camera reports.
ErrCode Partitions(uint32_t cn, Setup* setup) {
    std::vector<uint32_t> sizes(kMaxCines, 0);
    uint32_t count = kMaxCines;
    const ErrCode status = QvGetPartitions(cn, &count, sizes.data());
    if (count < 1 || count > CineLimit(cn) - 1) count = 1;
    SetAt<uint32_t>(setup, kSetupPartitionCnt, count);
    const uint32_t n = std::min<uint32_t>(count, kSetupPartitionShareCount);
    double sum = 0;
    for (uint32_t i = 0; i < n; ++i) sum += sizes[i];
    // A camera that reports no sizes (a simulated one whose setup holds no
    // shares yet) has its memory split evenly: shares of 0 everywhere could
    // never be applied again, the partition call refuses weights that add up
    // to 0.
    for (uint32_t i = 0; i < n; ++i)
        SetAt<float>(setup, kSetupPartitionShares + 4 * i,
                     static_cast<float>(sum == 0 ? 100.0 / count : sizes[i] * 100.0 / sum));
    return status;
}

// A number in a camera's text (quotes and blanks around it allowed).
bool NumberInText(const char* text, int32_t* value) {
    const char* p = text;
    while (*p == ' ' || *p == '"') ++p;
    char* end = nullptr;
    const long v = std::strtol(p, &end, 10);
    if (end == p) return false;
    *value = static_cast<int32_t>(std::clamp<long>(v, std::numeric_limits<int32_t>::min(),
                                                   std::numeric_limits<int32_t>::max()));
    return true;
}

// The identity a recorded cine keeps: the camera that recorded it, its
// sensor mode, its binning and, for a flash cine, its magazine.
ErrCode StoredIdentity(uint32_t cn, int32_t cine, Setup* setup) {
    const CameraRecord& r = CP[cn];
    const int32_t firstFlash = FirstFlashCine();
    const bool flash = cine >= firstFlash;
    if (flash) {
        uint32_t fileSystem = 0;
        if (QvGet(cn, kSelFlashFileSystem, &fileSystem) >= 0 && fileSystem != 0) return qv::kOk;
    }
    const int32_t n = flash ? cine - firstFlash : std::max(cine, 0);
    const char* key = flash ? "fc%d" : "c%d";
    const std::string cineKey = plat::FormatString(key, n);
    const std::string info = cineKey + ".info";
    ErrCode status = qv::kOk;

    int32_t hwver = GetAt<int32_t>(setup, kSetupCamVer);
    const ErrCode hw = ReadInt(cn, &hwver, (info + ".hwver").c_str());
    Merge(status, hw);
    SetAt<int32_t>(setup, kSetupCamVer, hwver);
    if (DebOn(0)) Debprintf("\nQvfSetupFromCineParams hwver text %s value: %d", (info + ".hwver").c_str(), hwver);
    int32_t serial = GetAt<int32_t>(setup, kSetupSerial);
    Merge(status, ReadInt(cn, &serial, (info + ".serial").c_str()));
    SetAt<int32_t>(setup, kSetupSerial, serial);
    int32_t swver = GetAt<int32_t>(setup, kSetupFirmware);
    Merge(status, ReadInt(cn, &swver, (info + ".swver").c_str()));
    SetAt<int32_t>(setup, kSetupFirmware, swver);

    uint32_t mode = 0;
    const ErrCode modeRead = ReadUint(cn, &mode, (cineKey + ".cam.mode").c_str());
    Merge(status, modeRead);
    if (modeRead >= 0) {
        SetAt<uint32_t>(setup, kSetupSensorMode, IsModeTimes16Model(r.CamVer) ? mode * kModeTimes16 : mode);
    } else if (flash) {
        SetAt<uint32_t>(setup, kSetupSensorMode, 0);
    }
    if (IsBinningModeModel(r.CamVer)) {
        uint32_t bin = 0;
        const ErrCode binRead = ReadUint(cn, &bin, (cineKey + ".bin").c_str());
        Merge(status, binRead);
        if (binRead >= 0) {
            if (bin == kBinnedMode) SetAt<uint32_t>(setup, kSetupCfa, 0);
            SetAt<uint32_t>(setup, kSetupSensorMode, bin == kBinnedMode ? kBinnedMode : 0);
        }
    }
    if (flash) {
        SetAt<int32_t>(setup, kSetupMagazineId, -1);
        char text[256] = "";
        const ErrCode mag = ReadText(cn, text, sizeof text, "mag.id");
        Merge(status, mag);
        int32_t id = 0;
        if (mag >= 0 && NumberInText(text, &id) && id != 0) SetAt<int32_t>(setup, kSetupMagazineId, id);
    }
    if (r.CamVer == kQv16_2501CamVer) {
        uint32_t sensorSerial = GetAt<uint32_t>(setup, kSetupHeadSerials);
        Merge(status, ReadUint(cn, &sensorSerial, "info.snsserial"));
        SetAt<uint32_t>(setup, kSetupHeadSerials, sensorSerial);
    }
    if (DebOn(0))
        Debprintf("\nQvfSetupFromCineParams ex: %d %d %d", GetAt<int32_t>(setup, kSetupCamVer),
                  GetAt<int32_t>(setup, kSetupSerial), GetAt<int32_t>(setup, kSetupFirmware));
    return status;
}

// The cine's lens and position texts; a camera without them keeps the setup's.
void CineTexts(uint32_t cn, int32_t cine, Setup* setup) {
    auto value = std::make_unique<uint8_t[]>(kCineValueRoom);
    for (const CineText& t : kCineTexts) {
        std::memset(value.get(), 0, kCineValueRoom);
        if (QvCineGet(cn, cine, t.selector, value.get()) < 0) continue;
        if (t.text) {
            const size_t n = strnlen(reinterpret_cast<const char*>(value.get()), kSetupTextBytes - 1);
            std::memset(setup->bytes + t.at, 0, kSetupTextBytes);
            std::memcpy(setup->bytes + t.at, value.get(), n);
        } else {
            std::memcpy(setup->bytes + t.at, value.get(), sizeof(float));
        }
    }
}

int32_t SetupFromParamsCam(uint32_t cn, Setup* setup, const AcquiParams* ap) {
    if (cn >= kMaxCameras) return qv::kBadCameraNumber;
    if (!setup || !ap) return qv::kNullPointer;
    QvfSetupFromParams(setup, ap);
    uint32_t v = GetAt<uint32_t>(setup, kSetupCamVer), fw = GetAt<uint32_t>(setup, kSetupFirmware);
    QvGetVersion(cn, kVersionCamera, &v);
    QvGetVersion(cn, kVersionFirmware, &fw);
    SetAt<uint32_t>(setup, kSetupCamVer, v);
    SetAt<uint32_t>(setup, kSetupFirmware, fw);
    RangeData(cn, kRangeDataCine, setup);
    FillCamFields(cn, setup);
    return static_cast<int32_t>(GetAt<uint32_t>(setup, kSetupColour));
}

}  // namespace

QVAPI int32_t QvfSetupFromParamsCam(uint32_t CN, Setup* setup, const AcquiParams* ap) {
    return SetupFromParamsCam(CN, setup, ap);
}

QVAPI int32_t QvfSetupFromParamsCamNotRec(uint32_t CN, Setup* setup, const AcquiParams* ap) {
    return SetupFromParamsCam(CN, setup, ap);
}

QVAPI ErrCode QvfSetupFromCineParamsCP(uint32_t CN, int32_t cine, Setup* setup, const AcquiParams* ap) {
    if (DebOn(0)) Debprintf("\nQvfSetupFromCineParams");
    if (ErrCode status = CheckCN(CN)) return LogErr(status, "QvfSetupFromCineParamsCP");
    if (!setup || !ap) return LogErr(qv::kNullPointer, "QvfSetupFromCineParamsCP");
    CameraRecord& r = CP[CN];
    if (!r.pSetup) return qv::kOk;
    if (setup != r.pSetup) *setup = *r.pSetup;
    ErrCode status = qv::kOk;

    QvfSetupFromParams(setup, ap);
    SetAt<uint32_t>(setup, kSetupCamVer, r.CamVer);
    SetAt<uint32_t>(setup, kSetupFirmware, r.FirmwareVersion);
    uint32_t serial = 0;
    const ErrCode id = QvGetCameraID(CN, &serial, nullptr);
    Merge(status, id);
    if (id >= 0) SetAt<uint32_t>(setup, kSetupSerial, serial);
    SetAt<int32_t>(setup, kSetupSerialCopy, id >= 0 ? static_cast<int32_t>(serial) : -1);
    Merge(status, Partitions(CN, setup));
    RangeData(CN, cine, setup);
    FillCamFields(CN, setup);
    SetAt<uint32_t>(setup, kSetupSensorMode, r.SensorMode);

    const bool recorded = GetAt<uint32_t>(ap, kApRecorded) != 0;
    if (recorded && IsNetworkKind(r.CameraKind) && r.FirmwareVersion >= kStoredIdentityFirmware)
        Merge(status, StoredIdentity(CN, cine, setup));
    if (recorded && GetAt<uint32_t>(setup, kSetupImProc908) == kImProc908Recorded)
        SetAt<uint32_t>(setup, kSetupImProc908, 0);
    CineTexts(CN, cine, setup);
    return LogErr(status, "QvfSetupFromCineParamsCP");
}

QVAPI ErrCode QvfSetupFromCineParams(uint32_t CN, int32_t cine, Setup* setup) {
    if (ErrCode status = CheckCN(CN)) return LogErr(status, "QvfSetupFromCineParams");
    if (!setup) return LogErr(qv::kNullPointer, "QvfSetupFromCineParams");
    auto ap = std::make_unique<AcquiParams>();
    std::memset(ap.get(), 0, sizeof(AcquiParams));
    ErrCode status = cvQvGetCineParams(CN, cine, ap.get(), nullptr);
    Merge(status, QvfSetupFromCineParamsCP(CN, cine, setup, ap.get()));
    return status;
}

ErrCode CurrentCameraSetup(uint32_t cn, Setup* setup) {
    if (cn >= kMaxCameras) return LogErr(qv::kBadCameraNumber, "CurrentCameraSetup");
    if (!setup) return LogErr(qv::kNullPointer, "CurrentCameraSetup");
    const CameraRecord& r = CP[cn];
    ErrCode status = qv::kOk;
    int32_t cine = kDefaultCine;
    if (!QvfIsQv16Camera(r.CamVer) && r.PartitionCnt != 1) {
        const uint32_t n = CineLimit(cn);
        std::vector<CineStatus> states(n, CineStatus{});
        status = QvGetCineStatus(cn, states.data());
        cine = 0;
        for (uint32_t c = 1; c < n; ++c)
            if (states[c].Active) {
                cine = static_cast<int32_t>(c);
                break;
            }
    }
    Merge(status, QvfSetupFromCineParams(cn, cine, setup));
    Merge(status, SnapSetupBitDepth(cn, setup));
    return LogErr(status, "CurrentCameraSetup");
}

ErrCode SnapSetupBitDepth(uint32_t cn, Setup* setup) {
    if (!setup) return qv::kNullPointer;
    uint32_t depths[QV_MAX_BIT_DEPTHS] = {};
    uint32_t count = QV_MAX_BIT_DEPTHS;
    const ErrCode status = QvGetBitDepths(cn, &count, depths);
    count = std::min<uint32_t>(count, QV_MAX_BIT_DEPTHS);
    uint32_t depth = GetAt<uint32_t>(setup, kSetupMemBpp);
    if (status >= 0 && count > 0 && std::find(depths, depths + count, depth) == depths + count) {
        depth = depths[count - 1];
        SetAt<uint32_t>(setup, kSetupMemBpp, depth);
        // The clip level was of the depth before: it follows the new one.
        SetAt<uint32_t>(setup, kSetupClipLevel, ClipLevel(depth, GetAt<float>(setup, kSetupClipDivisor)));
    }
    // (2^depth x 4) / 256 and (2^depth x 254) / 256: 64 and 4,064 at 12 bits.
    const auto level = [depth](uint64_t factor) {
        if (depth > 32) return std::numeric_limits<uint32_t>::max();
        const uint64_t v = (uint64_t{1} << depth) * factor / 256;
        return v > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max() : static_cast<uint32_t>(v);
    };
    SetAt<uint32_t>(setup, kSetupBlackLevel, level(4));
    SetAt<uint32_t>(setup, kSetupWhiteLevel, level(254));
    return status;
}
