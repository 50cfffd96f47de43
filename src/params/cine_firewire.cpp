#include "params/cine_firewire.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "QvInt.h"
#include "core/camera_record.h"
#include "transport/time_records.h"
#include "params/cine_params.h"
#include "params/selector_tables.h"
#include "transport/firewire_registers.h"
#include "transport/firewire_transport.h"

namespace {

// The parameter block: ten words, the same for reading and writing.
enum ParamWord : uint32_t {
    kPwRate, kPwExposureUs, kPwEdrUs, kPwDelayUs, kPwPTFrames, kPwWidth, kPwHeight, kPwOptions, kPwAutoExp, kPwReserved,
    kParamWords,
};
constexpr uint32_t kParamBlockBytes = kParamWords * 4;
constexpr uint32_t kAutoExpBlockBytes = 12;
constexpr uint32_t kTrigTimeBytes = 8;
constexpr uint32_t kOptionSync1 = 1u << 1;
constexpr uint32_t kOptionSync2 = 1u << 5;
constexpr uint32_t kUs = 1000;   // ns in a microsecond

uint32_t UsToNs(uint32_t us) {
    return static_cast<uint32_t>(std::min<uint64_t>(uint64_t{us} * kUs, 0xFFFFFFFFu));
}

void FromParamBlock(const uint32_t* w, AcquiParams* ap) {
    ap->FrameRate = w[kPwRate];
    ap->FrameRateExact = w[kPwRate];
    ap->Exposure = UsToNs(w[kPwExposureUs]);
    ap->EDRExposure = UsToNs(w[kPwEdrUs]);
    ap->FrameDelay = UsToNs(w[kPwDelayUs]);
    ap->PTFrames = w[kPwPTFrames];
    ap->Width = w[kPwWidth];
    ap->Height = w[kPwHeight];
    ap->SyncImaging = (w[kPwOptions] & kOptionSync1) ? 1 : (w[kPwOptions] & kOptionSync2) ? 2 : 0;
    ap->AutoExposure = (ap->AutoExposure & ~1u) | (w[kPwAutoExp] ? 1u : 0u);
}

// Byte 0 the third auto-exposure word, byte 1 the level, then the rectangle
// as four u16 from byte 4.
void FromAutoExpBlock(const uint8_t* b, AcquiParams* ap) {
    ap->AutoExpParam = b[0];
    ap->AutoExpLevel = b[1];
    for (int i = 0; i < 4; ++i) ap->AutoExpRect[i] = GetAt<uint16_t>(b, 4 + 2 * i);
}

void ToAutoExpBlock(const AcquiParams& ap, uint8_t* b) {
    std::memset(b, 0, kAutoExpBlockBytes);
    b[0] = static_cast<uint8_t>(ap.AutoExpParam);
    b[1] = static_cast<uint8_t>(ap.AutoExpLevel);
    for (int i = 0; i < 4; ++i) SetAt<uint16_t>(b, 4 + 2 * i, static_cast<uint16_t>(ap.AutoExpRect[i]));
}

ErrCode ReadWord(uint32_t cn, uint32_t offset, uint32_t* value) {
    *value = 0;
    return ReadRegister(cn, offset, value);
}

ErrCode ReadParamBlock(uint32_t cn, uint32_t at, AcquiParams* out) {
    uint32_t words[kParamWords] = {};
    const ErrCode status = Read1394(cn, reinterpret_cast<uint8_t*>(words), FwRegister(at), kParamBlockBytes);
    FromParamBlock(words, out);
    return status;
}

ErrCode ReadAutoExpBlock(uint32_t cn, AcquiParams* out) {
    uint8_t ae[kAutoExpBlockBytes] = {};
    const ErrCode status = Read1394(cn, ae, FwRegister(kFwRegAutoExpBlock), kAutoExpBlockBytes);
    FromAutoExpBlock(ae, out);
    return status;
}

// GetFWTriggerTime reads cine 1's parameters, which may ask for the trigger
// time again: the inner read takes the register as it is.
thread_local bool tFindingTriggerTime = false;

// t + seconds in place, a negative number borrowing from the seconds.
void AddSeconds(Time64* t, double seconds) {
    const double whole = std::floor(seconds);
    const int64_t s = static_cast<int64_t>(whole);
    const int64_t q = static_cast<int64_t>(std::llround((seconds - whole) * 4294967296.0));
    const uint64_t v = ((uint64_t{t->seconds} << 32) | t->fractions) + (static_cast<uint64_t>(s) << 32) + static_cast<uint64_t>(q);
    t->fractions = static_cast<uint32_t>(v);
    t->seconds = static_cast<uint32_t>(v >> 32);
}

}  // namespace

ErrCode FwReadParams(uint32_t cn, int32_t cine, AcquiParams* out) {
    CameraRecord& r = CP[cn];
    QvfParamsFromSetup(out, r.pSetup ? r.pSetup : &DefaultSetup);
    ErrCode status = 0;
    if (cine < 1 || !r.AnyCineStored) {
        uint32_t images = 0;
        status = ReadParamBlock(cn, kFwRegLiveParams, out);
        Merge(status, ReadWord(cn, kFwRegLiveImages, &images));
        Merge(status, ReadAutoExpBlock(cn, out));
        out->ImCount = out->RecordedCount = images;
        out->FirstIm = static_cast<int32_t>(int64_t{out->PTFrames} - images);
        out->Recorded = 0;
        return status;
    }

    out->Recorded = 1;
    uint32_t images = 0, recorded = 0, first = 0;
    Time64 trigger{0, 0};
    status = ReadParamBlock(cn, kFwRegCineParams, out);
    Merge(status, ReadAutoExpBlock(cn, out));
    Merge(status, ReadWord(cn, kFwRegCineImages, &images));
    Merge(status, ReadWord(cn, kFwRegRingImages, &recorded));
    Merge(status, ReadWord(cn, kFwRegCineFirst, &first));
    Merge(status, Read1394(cn, reinterpret_cast<uint8_t*>(&trigger), FwRegister(kFwRegTrigTime), kTrigTimeBytes));
    if (images != 0) {
        out->ImCount = images;
        out->RecordedCount = recorded;
        out->FirstIm = static_cast<int32_t>(first);
    } else {
        Merge(status, ReadWord(cn, kFwRegRingImages, &recorded));
        out->ImCount = out->RecordedCount = recorded;
        out->FirstIm = static_cast<int32_t>(int64_t{out->PTFrames} - recorded);
    }
    if (trigger.seconds == 0 && !tFindingTriggerTime) Merge(status, GetFWTriggerTime(cn, &trigger));
    // The camera keeps its clock in local time.
    if (trigger.seconds != 0) trigger.seconds += static_cast<uint32_t>(QvfGetTimeZoneDiffLT(trigger.seconds));
    out->TrigTime = trigger;
    return status;
}

ErrCode FwWriteParams(uint32_t cn, int32_t cine, AcquiParams* ap) {
    ErrCode status = cine > 0 ? qv::kFwSingleCineWrite : 0;
    uint32_t options = 0;
    Merge(status, ReadRegister(cn, kFwRegOptions, &options));
    options &= ~(kOptionSync1 | kOptionSync2);
    if (ap->SyncImaging == 1) options |= kOptionSync1;
    if (ap->SyncImaging == 2) options |= kOptionSync2;

    uint32_t words[kParamWords] = {};
    words[kPwRate] = TruncU32(ap->FrameRateExact + 0.5);
    words[kPwExposureUs] = ap->Exposure / kUs;
    words[kPwEdrUs] = ap->EDRExposure / kUs;
    words[kPwDelayUs] = ap->FrameDelay / kUs;
    words[kPwPTFrames] = ap->PTFrames;
    words[kPwWidth] = ap->Width;
    words[kPwHeight] = ap->Height;
    words[kPwOptions] = options;
    words[kPwAutoExp] = ap->AutoExposure & 1;
    uint8_t ae[kAutoExpBlockBytes];
    ToAutoExpBlock(*ap, ae);
    Merge(status, Write1394(cn, reinterpret_cast<const uint8_t*>(words), FwRegister(kFwRegLiveParams), kParamBlockBytes));
    Merge(status, WriteRegister(cn, kFwRegOptions, options));
    Merge(status, Write1394(cn, ae, FwRegister(kFwRegAutoExpBlock), kAutoExpBlockBytes));
    if (CP[cn].IsochState[3]) {
        uint32_t lo = 0, hi = 0;
        Merge(status, WaitPreviewAvailable(cn, &lo, &hi));
        Merge(status, RequestPreview(cn));
    }
    ap->Recorded = 0;
    return status;
}

ErrCode GetFWTriggerTime(uint32_t cn, Time64* out) {
    if (cn >= kMaxCameras) return qv::kBadCameraNumber;
    if (!out) return qv::kNullPointer;
    *out = Time64{0, 0};
    std::vector<uint32_t> states(3 * size_t{CineCountForCaller(cn)}, 0);
    ErrCode status = QvGetCineStatus(cn, reinterpret_cast<CineStatus*>(states.data()));
    if (status < 0) return status;
    if (states.size() < 6 || states[3] == 0) return qv::kCineNotRecorded;   // entry 1's Stored word

    Time64 reg{0, 0};
    Merge(status, Read1394(cn, reinterpret_cast<uint8_t*>(&reg), FwRegister(kFwRegTrigTime), kTrigTimeBytes));
    if (reg.seconds != 0) {
        *out = reg;
        return status;
    }

    // The trigger lies PTFrames before the end of the cine: the time of that
    // image, or of image 0 less the frames between them.
    tFindingTriggerTime = true;
    auto ap = std::make_unique<AcquiParams>();
    std::memset(ap.get(), 0, sizeof(AcquiParams));
    const ErrCode got = cvQvGetCineParams(cn, 1, ap.get(), nullptr);
    tFindingTriggerTime = false;
    Merge(status, got);
    if (got < 0) return status;
    // A cine without images has no stamps to find the trigger by.
    const uint32_t n = ap->ImCount;
    if (n == 0) return status;
    std::unique_ptr<Time64[]> times(new (std::nothrow) Time64[n]);
    if (!times) return qv::kNoMemory;
    std::memset(times.get(), 0, sizeof(Time64) * n);
    // The time stamps of cine 1's images, as many as its image count, from
    // the camera's time table (registers only: no parameters read again).
    const ImageRange all{ap->FirstIm, ap->ImCount};
    const ErrCode stamps = GetFWTime(cn, ap.get(), &all, times.get(), nullptr);
    // Without the stamps no trigger time is known.
    if (stamps < 0) Merge(status, stamps);
    if (stamps != 0) return status;

    const int64_t d = int64_t{n} - ap->PTFrames;
    const int64_t at = std::clamp<int64_t>(d, 0, n - 1);
    double period = ap->FrameRateExact > 0 ? 1.0 / ap->FrameRateExact : 0.0;
    if (ap->SyncImaging != 0 && n >= 2) {
        const auto ticks = [](const Time64& t) { return (uint64_t{t.seconds} << 32) | t.fractions; };
        period = static_cast<double>(static_cast<int64_t>(ticks(times[1]) - ticks(times[0]))) / 4294967296.0;
    }
    *out = times[at];
    if (d != at) AddSeconds(out, static_cast<double>(d - at) * period);
    return status;
}
