// The exported wrappers of AcquiParams, CameraOptions and FactoryParams, and
// the current-version functions that address the current cine.
#include "params/param_wrappers.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "core/block_layout.h"
#include "core/caller_version.h"
#include "core/camera_record.h"
#include "core/cine_state.h"
#include "diag/debug_log.h"
#include "params/camera_options.h"
#include "params/cine_params.h"
#include "params/cine_selector_keys.h"
#include "params/factory_params.h"
#include "params/selector_tables.h"
#include "qvcon/acquire.h"
#include "qvcon/params.h"

namespace {

constexpr uint32_t kApSize = sizeof(AcquiParams);
constexpr uint32_t kCoSize = sizeof(CameraOptions);
constexpr uint32_t kFpSize = sizeof(FactoryParams);
constexpr uint32_t kFpFields = kFpSize / sizeof(uint32_t);
// The first client sizes that hold these fields.
constexpr uint32_t kApWithDecimation = offsetof(AcquiParams, Decimation) + sizeof(uint32_t);
constexpr uint32_t kApWithExactRate = offsetof(AcquiParams, FrameRateExact) + sizeof(double);
constexpr uint32_t kCoWithBitDepth = offsetof(CameraOptions, RAMBitDepth) + sizeof(uint32_t);
// What a camera's memory holds at least.
constexpr uint32_t kLeastBitDepth = 8;

void LogEntry(uint32_t s, uint32_t here) {
    if (DebOn(0))
        Debprintf("\nEntry, adapt size: caller=%d (ver=%d), here=%d", static_cast<int>(s), static_cast<int>(CallerVersion),
                  static_cast<int>(here));
}
void LogExit(uint32_t s, uint32_t here) {
    if (DebOn(0))
        Debprintf("\nExit, adapt size: caller=%d (ver=%d), here=%d", static_cast<int>(s), static_cast<int>(CallerVersion),
                  static_cast<int>(here));
}

// ---- AcquiParams ----

void ApIn(AcquiParams* cur, const AcquiParams* caller, uint32_t cn, int32_t cine) {
    LogEntry(CallerSize(CallerSizeTable::AP), kApSize);
    AcquiParamsIn(cn, cine, caller, cur);
}

void ApOut(AcquiParams* caller, AcquiParams* cur) {
    LogExit(CallerSize(CallerSizeTable::AP), kApSize);
    AcquiParamsOut(caller, cur);
}

ErrCode GetAp(const char* name, uint32_t cn, AcquiParams* ap, void* header,
              ErrCode (*get)(uint32_t, AcquiParams*, void*), const char* innerName) {
    if (ErrCode st = CheckCN(cn)) return LogErr(st, name);
    auto cur = std::make_unique<AcquiParams>();
    std::memset(cur.get(), 0, sizeof *cur);
    const ErrCode status = get(cn, ap ? cur.get() : nullptr, header);
    if (innerName) LogErr(status, innerName);
    if (ap) ApOut(ap, cur.get());
    return LogErr(status, name);
}

ErrCode SetAp(const char* name, uint32_t cn, int32_t cine, AcquiParams* ap, ErrCode (*set)(uint32_t, int32_t, AcquiParams*),
              const char* innerName) {
    if (ErrCode st = CheckCN(cn)) return LogErr(st, name);
    auto cur = std::make_unique<AcquiParams>();
    std::memset(cur.get(), 0, sizeof *cur);
    if (ap) ApIn(cur.get(), ap, cn, cine);
    const ErrCode status = set(cn, cine, ap ? cur.get() : nullptr);
    if (innerName) LogErr(status, innerName);
    if (ap) ApOut(ap, cur.get());
    return LogErr(status, name);
}

ErrCode GetCine0(uint32_t cn, AcquiParams* ap, void* header) { return cvQvGetAcquisitionParameters(cn, ap, header); }
ErrCode GetCine1(uint32_t cn, AcquiParams* ap, void* header) { return cvQvGetCineParameters(cn, ap, header); }
ErrCode SetSingle(uint32_t cn, int32_t, AcquiParams* ap) { return cvQvSetSingleCineParams(cn, ap); }
ErrCode SetAcquisition(uint32_t cn, int32_t, AcquiParams* ap) { return cvQvSetAcquisitionParameters(cn, ap); }

// A cine being recorded keeps recording with its settings: the values go into
// the record's block only, and reach the camera with the next recording.
ErrCode SetOrKeep(uint32_t cn, int32_t cine, const AcquiParams& values, bool toCamera) {
    auto copy = std::make_unique<AcquiParams>(values);
    if (toCamera) return cvQvSetCineParams(cn, cine, copy.get());
    if (AcquiParams* block = RecordCineBlock(cn, cine)) *block = values;
    return qv::kOk;
}

// ---- FactoryParams ----

// The record's values of the fields an older client's structure lacks.
FactoryParams FactoryStart(uint32_t cn) {
    FactoryParams f{};
    const CameraRecord& r = CP[cn];
    f.HeadSerial[2] = r.HeadSerial[2];
    f.HeadSerial[3] = r.HeadSerial[3];
    f.SensorCode = GetAt<uint32_t>(SelSetup(cn), kSetupSensorCode);
    f.MinExposure = SelHardAdj(cn)->word[kHaMinExposure];
    return f;
}

}  // namespace

// ---- the size adaptation ----

void AdaptIn(void* current, uint32_t currentSize, const void* caller, uint32_t callerSize, const void* start) {
    if (start)
        std::memcpy(current, start, currentSize);
    else
        std::memset(current, 0, currentSize);
    std::memcpy(current, caller, std::min(callerSize, currentSize));
}

void AdaptOut(void* caller, uint32_t callerSize, const void* current, uint32_t currentSize) {
    std::memset(caller, 0, callerSize);
    std::memcpy(caller, current, std::min(callerSize, currentSize));
}

// What the caller's structure lacks keeps the cine's values in the record,
// then Decimation 1 and the exact rate the whole one, for clients that know
// neither.
void AcquiParamsIn(uint32_t cn, int32_t cine, const AcquiParams* caller, AcquiParams* cur) {
    const uint32_t s = CallerSize(CallerSizeTable::AP);
    AdaptIn(cur, kApSize, caller, s, RecordCineBlock(cn, cine));
    if (s < kApWithDecimation) cur->Decimation = 1;
    if (s < kApWithExactRate) cur->FrameRateExact = static_cast<double>(cur->FrameRate);
}

void AcquiParamsOut(AcquiParams* caller, AcquiParams* cur) {
    cur->FrameRate = WholeFrameRate(cur->FrameRateExact);
    AdaptOut(caller, CallerSize(CallerSizeTable::AP), cur, kApSize);
}

uint32_t WholeFrameRate(double rate) {
    const double r = std::trunc(rate + 0.5);
    if (!(r > 0)) return 0;
    return r >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(r);
}

// ---- current-version functions ----

ErrCode cvQvGetAcquisitionParameters(uint32_t cn, AcquiParams* ap, void* bitmapInfoHeader) {
    return LogErr(cvQvGetCineParams(cn, 0, ap, bitmapInfoHeader), "cvQvGetAcquisitionParameters");
}

ErrCode cvQvGetCineParameters(uint32_t cn, AcquiParams* ap, void* bitmapInfoHeader) {
    return LogErr(cvQvGetCineParams(cn, 1, ap, bitmapInfoHeader), "cvQvGetCineParameters");
}

ErrCode cvQvSetAcquisitionParameters(uint32_t cn, AcquiParams* ap) {
    return LogErr(cvQvSetSingleCineParams(cn, ap), "cvQvSetAcquisitionParameters");
}

ErrCode cvQvSetSingleCineParams(uint32_t cn, AcquiParams* ap) {
    if (DebOn(0)) Debprintf("\ncvQvSetSingleCineParams(%d, 0x%p)", static_cast<int>(cn), static_cast<void*>(ap));
    if (ErrCode st = CheckCN(cn)) return LogErr(st, "cvQvSetSingleCineParams");
    if (!ap) return LogErr(qv::kNullPointer, "cvQvSetSingleCineParams");
    ErrCode status = cvQvSetCineParams(cn, -2, ap);
    const auto kept = std::make_unique<AcquiParams>(*ap);
    const CameraRecord& r = CP[cn];
    if (r.CameraKind != kKindFireWire) {
        std::vector<CineStatus> states(CineStateEntries(cn), CineStatus{});
        Merge(status, QvGetCineStatus(cn, states.data()));
        const bool simulated = r.CameraKind == kKindSimulated;
        Merge(status, SetOrKeep(cn, 0, *kept, !states[0].Active || simulated));
        if (states.size() > 1 && !states[1].Stored) Merge(status, SetOrKeep(cn, 1, *kept, !states[1].Active || simulated));
    }
    *ap = *kept;
    return LogErr(status, "cvQvSetSingleCineParams");
}

// ---- exported: AcquiParams ----

QVAPI ErrCode QvGetCineParams(uint32_t CN, int32_t cine, AcquiParams* ap, void* bitmapInfoHeader) {
    if (ErrCode st = CheckCN(CN)) return LogErr(st, "QvGetCineParams");
    auto cur = std::make_unique<AcquiParams>();
    std::memset(cur.get(), 0, sizeof *cur);
    const ErrCode status = cvQvGetCineParams(CN, cine, ap ? cur.get() : nullptr, bitmapInfoHeader);
    if (ap) ApOut(ap, cur.get());
    return LogErr(status, "QvGetCineParams");
}

QVAPI ErrCode QvSetCineParams(uint32_t CN, int32_t cine, AcquiParams* ap) {
    return SetAp("QvSetCineParams", CN, cine, ap, cvQvSetCineParams, nullptr);
}

QVAPI ErrCode QvSetSingleCineParams(uint32_t CN, AcquiParams* ap) {
    return SetAp("QvSetSingleCineParams", CN, -2, ap, SetSingle, nullptr);
}

QVAPI ErrCode QvGetAcquisitionParameters(uint32_t CN, AcquiParams* ap, void* bitmapInfoHeader) {
    return GetAp("QvGetAcquisitionParameters", CN, ap, bitmapInfoHeader, GetCine0, "cvQvGetAcquisitionParameters");
}

QVAPI ErrCode QvGetCineParameters(uint32_t CN, AcquiParams* ap, void* bitmapInfoHeader) {
    return GetAp("QvGetCineParameters", CN, ap, bitmapInfoHeader, GetCine1, "cvQvGetCineParameters");
}

QVAPI ErrCode QvSetAcquisitionParameters(uint32_t CN, AcquiParams* ap) {
    return SetAp("QvSetAcquisitionParameters", CN, -2, ap, SetAcquisition, "cvQvSetAcquisitionParameters");
}

// ---- exported: CameraOptions ----

namespace {

// A caller's options as the current form: what its structure lacks keeps the
// record's values, and the memory never has 0 bits per pixel.
void CoIn(CameraOptions* cur, const CameraOptions* caller, uint32_t cn) {
    const uint32_t s = CallerSize(CallerSizeTable::CO);
    LogEntry(s, kCoSize);
    AdaptIn(cur, kCoSize, caller, s, &CP[cn].Options);
    if (s < kCoWithBitDepth && cur->RAMBitDepth == 0) cur->RAMBitDepth = kLeastBitDepth;
}

void CoOut(CameraOptions* caller, const CameraOptions* cur) {
    const uint32_t s = CallerSize(CallerSizeTable::CO);
    LogExit(s, kCoSize);
    AdaptOut(caller, s, cur, kCoSize);
}

template <typename Fn>
ErrCode OptionsCall(const char* name, uint32_t cn, CameraOptions* options, Fn call) {
    if (ErrCode st = CheckCN(cn)) return LogErr(st, name);
    CameraOptions cur{};
    if (options) CoIn(&cur, options, cn);
    const ErrCode status = call(cn, options ? &cur : nullptr);
    if (options) CoOut(options, &cur);
    return LogErr(status, name);
}

}  // namespace

QVAPI ErrCode QvGetCameraOptions(uint32_t CN, CameraOptions* options) {
    return OptionsCall("QvGetCameraOptions", CN, options,
                       [](uint32_t cn, CameraOptions* o) { return cvQvGetCameraOptions(cn, o); });
}

QVAPI ErrCode QvSetCameraOptions(uint32_t CN, CameraOptions* options) {
    return OptionsCall("QvSetCameraOptions", CN, options,
                       [](uint32_t cn, CameraOptions* o) { return cvQvSetCameraOptions(cn, o); });
}

// ---- exported: FactoryParams ----

QVAPI ErrCode QvfGetFactoryParameters(uint32_t CN, FactoryParams* fp) {
    if (ErrCode st = CheckCN(CN)) return LogErr(st, "QvfGetFactoryParameters");
    FactoryParams cur{};
    const ErrCode status = cvQvfGetFactoryParameters(CN, fp ? &cur : nullptr);
    if (fp) {
        const uint32_t s = CallerSize(CallerSizeTable::FP);
        LogExit(s, kFpSize);
        AdaptOut(fp, s, &cur, kFpSize);
    }
    return LogErr(status, "QvfGetFactoryParameters");
}

QVAPI ErrCode QvfSetFactoryParameters(uint32_t CN, FactoryParams* fp) {
    if (ErrCode st = CheckCN(CN)) return LogErr(st, "QvfSetFactoryParameters");
    const uint32_t s = CallerSize(CallerSizeTable::FP);
    FactoryParams cur{};
    uint32_t known = kFpFields;
    if (fp) {
        LogEntry(s, kFpSize);
        const FactoryParams start = FactoryStart(CN);
        AdaptIn(&cur, kFpSize, fp, s, &start);
        known = std::min(s, kFpSize) / static_cast<uint32_t>(sizeof(uint32_t));
    }
    const ErrCode status = known < kFpFields ? cvQvfSetFactoryParametersKnown(CN, &cur, known)
                                             : cvQvfSetFactoryParameters(CN, fp ? &cur : nullptr);
    if (fp) {
        LogExit(s, kFpSize);
        AdaptOut(fp, s, &cur, kFpSize);
    }
    return LogErr(status, "QvfSetFactoryParameters");
}
