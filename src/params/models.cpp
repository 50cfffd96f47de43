// The model catalogue's functions: lookups over the constant tables, and the
// few answers that also need the camera record.
#include "params/models.h"

#include <cstring>
#include <string_view>

#include "diag/debug_log.h"
#include "core/caller_version.h"
#include "core/library_state.h"
#include "core/camera_record.h"
#include "core/block_layout.h"
#include "core/record_blocks.h"
#include "transport/tengig.h"
#include "qvcon/pool.h"

static_assert(kModelNameMax + 1 == QV_MODEL_NAME_SIZE);
static_assert(kQvfwNameMax + 1 == QV_QVFW_NAME_SIZE);

namespace {

// Words every model's analog defaults set: {word, value}.
struct WordValue {
    uint32_t word, value;
};
constexpr WordValue kReadoutTimingDefaults[] = {{kHaHalfClock, 0}, {kHaTurbo, 0}, {232, 5}, {233, 2}, {234, 0}};
// The four-head model's per-head words for head 0; head h adds 12 h.
constexpr WordValue kHeadAnalogDefaults[] = {{186, 4100}, {187, 3500}, {188, 4200}, {189, 3300},
                                             {178, 3000}, {180, 500},  {181, 500}};
constexpr uint32_t kHeadWordStride = 12;

// Selector 8193: the camera holds a flash magazine (flash saves packed
// 10-bit). The selector interface answers it from the feature list for every
// interface kind, so the list is asked directly.
bool MagazineSelector(uint32_t cn) { return QvfCheckSupportsCamVer(CP[cn].CamVer, 8193); }

// Whether a blank-separated keyword text holds the keyword.
bool HasKeyword(const char* text, size_t size, std::string_view keyword) {
    std::string_view all(text, strnlen(text, size));
    size_t pos = 0;
    while (pos < all.size()) {
        size_t end = all.find(' ', pos);
        if (end == std::string_view::npos) end = all.size();
        if (all.substr(pos, end - pos) == keyword) return true;
        pos = end + 1;
    }
    return false;
}

ErrCode CopyName(std::span<const NameRow> rows, uint32_t camVer, const char* fallback, char* text,
                 const char* function) {
    if (!text) return LogErr(qv::kNullPointer, function);
    const char* name = fallback;
    for (const NameRow& row : rows)
        if (row.code == camVer) {
            name = row.name;
            break;
        }
    std::memcpy(text, name, std::strlen(name) + 1);
    return qv::kOk;
}

}  // namespace

// ---- Supported lists ----

uint32_t FillSupportedCameras(uint32_t mode, SupportedCameraList* list) {
    if (!list) return 0;
    list->count = 0;
    auto add = [list](std::span<const uint32_t> codes) {
        for (uint32_t code : codes) {
            if (list->count >= QV_MAX_SUPPORTED_CAMERAS) return;
            list->codes[list->count++] = code;
        }
    };
    add(kBaseSupportedCodes);
    if (IsMakerApp) add(kMakerAppSupportedCodes);
    if (mode == kSupportedFullList || DebugOption) add(kFullListSupportedCodes);
    return list->count;
}

QVAPI ErrCode QvGetSupportedCameras(SupportedCameraList* list) {
    if (!list) return LogErr(qv::kNullPointer, "QvGetSupportedCameras");
    FillSupportedCameras(kSupportedClientList, list);
    return qv::kOk;
}

static bool InSupportedList(uint32_t mode, uint32_t camVer) {
    SupportedCameraList list;
    FillSupportedCameras(mode, &list);
    for (uint32_t i = 0; i < list.count; i++)
        if (list.codes[i] == camVer) return true;
    return false;
}

QVAPI bool QvfIsKnownCamera(uint32_t camVer) { return InSupportedList(kSupportedFullList, camVer); }
bool IsSupportedCamera(uint32_t camVer) { return InSupportedList(kSupportedClientList, camVer); }

// ---- Names ----

QVAPI ErrCode QvGetCameraModel(uint32_t camVer, char* text) {
    return CopyName(kModelNames, camVer, "Unknown", text, "QvGetCameraModel");
}

QVAPI ErrCode QvGetCameraQvfwName(uint32_t camVer, char* text) {
    return CopyName(kQvfwNames, camVer, "unknown", text, "QvGetCameraQvfwName");
}

// ---- Family predicates ----

CameraFamily CameraFamilyOf(uint32_t camVer) { return LookupCode(kFamilyTable, camVer); }
QVAPI bool QvfIsFirewireCamera(uint32_t camVer) { return kFireWireRule.Holds(camVer); }
QVAPI bool QvfIsJ4SliceVer(uint32_t camVer) { return kJ4SliceRule.Holds(camVer); }
QVAPI bool QvfIsVamo(uint32_t camVer) { return kVamoRule.Holds(camVer); }
QVAPI bool QvfIsEth2Camera(uint32_t camVer) { return kEth2Rule.Holds(camVer); }
QVAPI bool QvfIsQv16Camera(uint32_t camVer) { return kQv16Rule.Holds(camVer); }
QVAPI bool QvfCameraDoesCalibration(uint32_t camVer) { return kDoesCalibrationRule.Holds(camVer); }
bool SupportsSelector8003(uint32_t camVer) { return kSelector8003Rule.Holds(camVer); }

QVAPI bool QvfCheckSupportsCamVer(uint32_t camVer, uint32_t selector) {
    for (const FeatureRow& row : kFeatureTable)
        if (row.selector == selector) return row.rule.Holds(camVer);
    return false;
}

uint32_t HeadCamVerOf(uint32_t cn) {
    if (cn >= kMaxCameras) return 0;
    const CameraRecord& r = CP[cn];
    if (r.CamVer == kMultiHeadHostCamVer && r.HeadCamVer != 0) return r.HeadCamVer;
    uint32_t head = 0;
    if (QvGetJ4Info(cn, kJ4InfoHeadVersion, &head) != 0) return 0;
    return head;
}

bool IsAuxModeExtraModel(uint32_t cn) { return cn < kMaxCameras && kAuxModeExtraRule.Holds(CP[cn].CamVer); }

QVAPI bool QvfIsCameraPixelLeftAligned(uint32_t cn) {
    return cn < kMaxCameras && kPixelLeftAlignedRule.Holds(HeadCamVerOf(cn));
}

QVAPI bool QvfMagazineCamera(uint32_t cn) {
    if (cn >= kMaxCameras) return false;
    return CP[cn].FirmwareVersion >= 461 && !kNoMagazineRule.Holds(CP[cn].CamVer);
}

// ---- Behaviours shared by sets of models ----

bool IsBinningModeModel(uint32_t camVer) { return kBinningModeRule.Holds(camVer); }
bool HasWideBinning(uint32_t camVer) { return kWideBinningRule.Holds(camVer); }
bool IsModeTimes16Model(uint32_t camVer) { return kModeTimes16Rule.Holds(camVer); }
bool IsStreamerModeModel(uint32_t camVer) { return kStreamerModeRule.Holds(camVer); }
bool HasSensorModes(uint32_t camVer) { return kSensorModeRule.Holds(camVer); }
bool HasEiPresets(uint32_t camVer) { return kEiPresetRule.Holds(camVer); }
bool HasBattery(uint32_t camVer) { return kBatteryRule.Holds(camVer); }
bool HasXNet(uint32_t camVer) { return kXNetRule.Holds(camVer); }
bool LacksAuxIrigOut(uint32_t camVer) { return kNoAuxIrigOutRule.Holds(camVer); }
bool LacksRamp(uint32_t camVer) { return kNoRampRule.Holds(camVer); }
bool LacksAutoExposure(uint32_t camVer) { return kNoAutoExposureRule.Holds(camVer); }
bool HasHalfClockOption(uint32_t camVer) { return kHalfClockRule.Holds(camVer); }
bool KeepsBitDepthWithout16Bit(uint32_t camVer) { return kBitDepthKeptRule.Holds(camVer); }
bool HasFixedCapabilities(uint32_t camVer) { return kFixedCapabilitiesRule.Holds(camVer); }
bool IsDebugHiddenSimModel(uint32_t camVer) { return kDebugHiddenSimRule.Holds(camVer); }
uint32_t CfaForVersion(uint32_t camVer) { return LookupCode(kSimCfaTable, camVer); }
SimPortSet SimulatedPortSet(uint32_t camVer) { return LookupCode(kSimPortTable, camVer); }
bool IsFourHeadCamVer(uint32_t camVer) { return camVer == kFourHeadFireWireCamVer || camVer == kFourHeadCamVer; }
uint32_t CamVerPlatform(uint32_t camVer) { return LookupCode(kPlatformTable, camVer); }
SensorSize FullSensorSize(uint32_t camVer) { return LookupCode(kFullSensorSizeTable, camVer); }

// ---- Per-model facts ----

QVAPI uint32_t QvfGetCompCTCoef(uint32_t camVer) { return LookupCode(kCrosstalkTable, camVer); }

QVAPI uint32_t QvfAlgo(uint8_t algorithm, uint32_t camVer) { return (QvfGetCompCTCoef(camVer) << 8) | algorithm; }

QVAPI void QvfFillImgFormats(uint32_t camVer, char* text) {
    if (!text) return;
    const char* formats = LookupCode(kImageFormatTable, camVer);
    std::memcpy(text, formats, std::strlen(formats) + 1);
}

QVAPI void QvfSensorPelsPerMeter(uint32_t camVer, int32_t* x, int32_t* y) {
    const int32_t pels = static_cast<int32_t>(LookupCode(kPelsPerMeterTable, camVer));
    if (x) *x = pels;
    if (y) *y = pels;
}

uint32_t DefaultBaseEI(uint32_t camVer, bool colour) {
    const BaseEI& ei = LookupCode(kBaseEITable, camVer);
    return colour ? ei.colour : ei.mono;
}

uint32_t GetCamMemSize(uint32_t camVer, uint32_t memCode) {
    auto shifted = [memCode](uint64_t base, uint64_t shift) -> uint32_t {
        if (shift >= 32) return 0xFFFFFFFFu;
        const uint64_t mb = base << shift;
        return mb > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(mb);
    };
    switch (LookupCode(kMemSizeTable, camVer)) {
        case MemRule::Shift128: return shifted(128, memCode);
        case MemRule::Shift256: return shifted(256, memCode);
        case MemRule::Shift512: return shifted(512, memCode);
        case MemRule::Shift1024: return shifted(1024, memCode);
        case MemRule::Shift768: return shifted(768, memCode);
        case MemRule::Shift384: return shifted(384, memCode);
        case MemRule::Shift2048: return shifted(2048, memCode);
        case MemRule::OneAndAHalf1024: return shifted(1024, uint64_t{memCode} * 6 / 4);
        case MemRule::CodeItself: return memCode;
        case MemRule::None: return 0;
    }
    return 0;
}

QVAPI void QvfAnalogDefaults(uint32_t camVer, HardAdj* hardAdj) {
    if (!hardAdj) return;
    if (camVer == kFourHeadCamVer) {
        for (uint32_t h = 0; h < 4; h++)
            for (const WordValue& wv : kHeadAnalogDefaults) hardAdj->word[wv.word + kHeadWordStride * h] = wv.value;
    } else {
        const AnalogDefaults& d = LookupCode(kAnalogTable, camVer);
        for (int i = 0; i < kAnalogWordCount; i++) hardAdj->word[kAnalogWords[i]] = d.value[i];
    }
    for (const WordValue& wv : kReadoutTimingDefaults) hardAdj->word[wv.word] = wv.value;
}

QVAPI int32_t QvfTimeResolutionCF(uint32_t flag, uint32_t camVer, uint32_t firmware) {
    if (flag != 0 || firmware == 0) return -8;
    if (firmware < 500) return -6;
    return kMicrosecondStampRule.Holds(camVer) ? -6 : -8;
}

QVAPI int32_t QvfTimeResolution(const Setup* setup) {
    if (!setup) return -8;
    return QvfTimeResolutionCF(0, GetAt<uint32_t>(setup, kSetupCamVer), GetAt<uint32_t>(setup, kSetupFirmware));
}

QVAPI uint32_t QvfSupportsPackedTransfer(uint32_t cn, int32_t cine) {
    if (cn >= kMaxCameras) return 0;
    const CameraRecord& r = CP[cn];
    if (cine >= FirstFlashCine()) {
        if (!MagazineSelector(cn)) return 3;
        return r.CameraKind == kKindStreamer ? 1 : 2;
    }
    const size_t size = sizeof r.ImgFormats;
    uint32_t mask;
    if (Get10gPath(cn) != 0) {
        mask = HasKeyword(r.ImgFormats, size, "P12L") ? 6 : 2;
    } else {
        mask = 0;
        for (const char* plain : {"8", "8R", "P16", "P16R"})
            if (HasKeyword(r.ImgFormats, size, plain)) mask |= 1;
        if (HasKeyword(r.ImgFormats, size, "P10")) mask |= 2;
        if (HasKeyword(r.ImgFormats, size, "P12L")) mask |= 4;
    }
    if (PackedFormatsAllowed == 6) return mask;
    if (PackedFormatsAllowed == 4) return (mask & 4) ? mask & ~2u : mask;
    return (mask & 2) ? mask & ~4u : mask;
}

QVAPI int32_t QvfGetDefaultFlashFormatCodeForBpp(uint32_t cn, uint32_t bitsPerPixel) {
    if (cn >= kMaxCameras) return 0;
    if (MagazineSelector(cn)) return 266;
    const int32_t sign = QvfCameraDoesCalibration(CP[cn].CamVer) ? 1 : -1;
    if (bitsPerPixel <= 8) return 8 * sign;
    return (QvfIsCameraPixelLeftAligned(cn) ? 272 : 16) * sign;
}

ErrCode FillVideoSystemsForVer(uint32_t camVer, VideoSystemList* list) {
    if (!list) return qv::kNullPointer;
    const VideoSystems& systems = LookupCode(kVideoSystemTable, camVer);
    list->count = 0;
    for (uint32_t code : systems.codes) {
        if (list->count >= kMaxVideoSystems) break;
        list->codes[list->count++] = code;
    }
    return qv::kOk;
}

ErrCode FillVideoSystems(uint32_t cn, VideoSystemList* list) {
    return FillVideoSystemsForVer(cn < kMaxCameras ? CP[cn].CamVer : 0, list);
}

QVAPI ErrCode QvfGetCameraInfo(const Setup* setup, uint32_t kind, void* info) {
    if (!setup || !info) return LogErr(qv::kNullPointer, "QvfGetCameraInfo");
    const uint32_t camVer = GetAt<uint32_t>(setup, kSetupCamVer);
    if (kind == 1) {
        const uint32_t ei = DefaultBaseEI(camVer, GetAt<uint32_t>(setup, kSetupCfa) != 0);
        std::memcpy(info, &ei, sizeof ei);
        return qv::kOk;
    }
    if (kind == 2) {
        const float k = static_cast<float>(QvfGetCompCTCoef(camVer)) / 256.0f;
        const float matrix[9] = {1 + 4 * k, -4 * k, 0, -2 * k, 1 + 4 * k, -2 * k, 0, -4 * k, 1 + 4 * k};
        static constexpr char kText[] = "crosstalk correction";
        auto* out = static_cast<uint8_t*>(info);
        std::memcpy(out, matrix, sizeof matrix);
        std::memcpy(out + sizeof matrix, kText, sizeof kText);
        return qv::kOk;
    }
    return qv::kNotSupported;
}

uint32_t UnityGainForVersion(uint32_t camVer) {
    if (QvfIsFirewireCamera(camVer)) return 1024;
    return QvfIsQv16Camera(camVer) ? 16384 : 8192;
}

uint32_t GetUnityGain(uint32_t cn) { return cn < kMaxCameras ? UnityGainForVersion(CP[cn].CamVer) : 8192; }
