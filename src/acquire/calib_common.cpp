// The procedures every calibration shares. Each change made to the camera
// for a calibration has its undo beside it, and the calibrations run the
// undo on every exit, a cancel included: a calibration never leaves a camera
// worse than it found it.
#include "acquire/calib_common.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "QvFile.h"
#include "QvInt.h"
#include "acquire/cine_status.h"
#include "camera/camera_identity.h"
#include "core/block_layout.h"
#include "core/camera_record.h"
#include "core/progress.h"
#include "core/status_codes.h"
#include "diag/debug_log.h"
#include "params/camera_options.h"
#include "params/cine_params.h"
#include "params/mem_depth.h"
#include "params/param_wrappers.h"
#include "platform/clock.h"
#include "qvcon/acquire.h"
#include "qvcon/diag.h"
#include "qvcon/params.h"

namespace {

void RealPause(uint32_t ms) { plat::Sleep(ms); }
uint64_t RealNow() { return plat::GetTickCount64(); }

std::atomic<void (*)(uint32_t)> gPause{RealPause};
std::atomic<uint64_t (*)()> gNow{RealNow};

// Selectors the calibrations read and write.
constexpr uint32_t kSelShutter = 1025, kSelDark = 1036, kSelSensorTemp = 1028;

// The live cine's processing options and their neutral values: raw pixels
// at the cine's full memory depth, nothing else applied.
constexpr uint32_t kLiveOptionItems[8] = {600, 601, 602, 300, 1051, 1500, 1350, 1351};
constexpr uint32_t kLiveOptionNeutral[8] = {1, 1, 0, 0, 0, 0, 0, 0};

bool SameParams(const AcquiParams& a, const AcquiParams& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

uint32_t FirstActive(uint32_t cn, const std::vector<CineStatus>& states) {
    return states.size() >= CineCountForCaller(cn) ? FirstActiveCine(cn, states.data()) : 0;
}

}  // namespace

void SetCalibClock(const CalibClock& clock) {
    gPause.store(clock.pause ? clock.pause : RealPause);
    gNow.store(clock.nowMs ? clock.nowMs : RealNow);
}
void ResetCalibClock() { SetCalibClock(CalibClock{nullptr, nullptr}); }
void CalibPause(uint32_t ms) { gPause.load()(ms); }
uint64_t CalibNowMs() { return gNow.load()(); }

uint32_t CalibRecordWord(uint32_t cn, CalibWord word) {
    const Setup* setup = CP[cn].pSetup;
    return setup ? GetAt<uint32_t>(setup, kSetupCalibRecord + 4 * word) : 0;
}

HistoStats AnalyseHistogram(const uint32_t* h, uint32_t n) {
    HistoStats s;
    uint32_t lowest = n, highest = 0;
    for (uint32_t i = 0; i < n; ++i)
        if (h[i]) {
            lowest = std::min(lowest, i);
            highest = i;
        }
    s.lowest = lowest;
    s.highest = highest;
    uint64_t total = 0;
    double weighted = 0;
    for (uint32_t i = lowest; i <= highest && i < n; ++i) {
        total += h[i];
        weighted += double(h[i]) * i;
    }
    if (total) {
        s.mean = weighted / double(total);
        double spread = 0;
        for (uint32_t i = lowest; i <= highest; ++i) spread += double(h[i]) * (i - s.mean) * (i - s.mean);
        s.deviation = std::sqrt(spread / double(total));
    }
    // 5 % of the pixels, in the 32-bit arithmetic the limit is defined in.
    const uint32_t limit = static_cast<uint32_t>(static_cast<uint32_t>(total) * 5u / 100u);
    s.low5 = n;
    uint64_t run = 0;
    for (uint32_t i = lowest; i < n; ++i) {
        run += h[i];
        if (run >= limit) {
            s.low5 = i;
            break;
        }
    }
    s.high5 = 0;
    run = 0;
    for (int64_t i = highest; i >= 0 && n; --i) {
        run += h[i];
        if (run >= limit) {
            s.high5 = static_cast<uint32_t>(i);
            break;
        }
    }
    return s;
}

void HistoAnalyse(const uint32_t* histogram, int32_t n, double* mean, double* deviation, uint32_t* lowest,
                  uint32_t* highest, uint32_t* low5, uint32_t* high5) {
    const HistoStats s = AnalyseHistogram(histogram, n > 0 ? static_cast<uint32_t>(n) : 0);
    if (mean) *mean = s.mean;
    if (deviation) *deviation = s.deviation;
    if (lowest) *lowest = s.lowest;
    if (highest) *highest = s.highest;
    if (low5) *low5 = s.low5;
    if (high5) *high5 = s.high5;
    if (DebOn(0))
        Debprintf("\nHistoAnalyse: Avg:%lf, Sigma:%lf, Min:%d, Max:%d, Min90:%d, Max90:%d)", s.mean, s.deviation,
                  s.lowest, s.highest, s.low5, s.high5);
}

void FillCalibStats(CalibStats* stats, const HistoStats& h, double unit) {
    if (!stats) return;
    const double u = unit > 0 ? unit : 1.0;
    stats->Lowest = h.lowest / u;
    stats->Highest = h.highest / u;
    stats->Low5 = h.low5 / u;
    stats->High5 = h.high5 / u;
    stats->Mean = h.mean / u;
    stats->Deviation = h.deviation / u;
}

uint32_t SensorBits(uint32_t cn) {
    uint32_t adc = 0;
    QvGetResolutions(cn, nullptr, nullptr, nullptr, &adc);
    return adc >= 1 && adc <= 16 ? adc : 8;
}

ErrCode PrepareCalibration(uint32_t cn, int32_t head, int32_t ci, CalibSession& s) {
    ErrCode status = 0;
    s.states = ReadAllCineStates(cn, &status);
    CameraOptions options{};
    Merge(status, cvQvGetCameraOptions(cn, &options));
    s.oldDepth = options.RAMBitDepth;
    if (ci == 0) {
        uint32_t count = QV_MAX_BIT_DEPTHS, depths[QV_MAX_BIT_DEPTHS] = {};
        if (QvGetBitDepths(cn, &count, depths) >= 0 && count >= 1 && count <= QV_MAX_BIT_DEPTHS &&
            depths[count - 1] != options.RAMBitDepth) {
            options.RAMBitDepth = depths[count - 1];
            Merge(status, cvQvSetCameraOptions(cn, &options));
            s.depthChanged = true;
        }
    }
    const uint32_t cine = FirstActive(cn, s.states);
    Merge(status, cvQvGetCineParams(cn, static_cast<int32_t>(cine), &s.previous, s.header));
    s.calibration = s.previous;
    IH* ih = s.Header();
    if (ih->biBitCount == 24) ih->biBitCount = 8;
    if (ih->biBitCount == 48) ih->biBitCount = 16;
    const CameraRecord& r = CP[cn];
    if (ci != 0) {
        Capabilities caps{};
        QvfFillCapabilities(r.CamVer, r.FirmwareVersion, &caps);
        const uint32_t step = std::max<uint32_t>(caps.xinc_cam, 1);
        const uint64_t w = ih->biWidth > 0 ? static_cast<uint64_t>(ih->biWidth) : 0;
        const uint32_t rounded = static_cast<uint32_t>(std::min<uint64_t>((w + step - 1) / step * step, 0x7FFFFFFF));
        ih->biWidth = static_cast<int32_t>(rounded);
        s.calibration.Width = rounded;
    } else {
        ih->biWidth = static_cast<int32_t>(std::min<uint32_t>(r.Caps.xmax, 0x7FFFFFFF));
        ih->biHeight = static_cast<int32_t>(std::min<uint32_t>(r.Caps.ymax, 0x7FFFFFFF));
        s.calibration.Width = r.Caps.xmax;
        s.calibration.Height = r.Caps.ymax;
        s.calibration.EDRExposure = 0;
    }
    const uint32_t depth = std::min<uint32_t>(options.RAMBitDepth ? options.RAMBitDepth : GetCineMemBpp(cn, -1), 16);
    ih->biClrImportant = 1u << depth;
    if (IsMultiheadCamera(cn) && head >= 0) {
        ih->biWidth /= 2;
        ih->biHeight /= 2;
    }
    ih->biSizeImage = QvfPixarSize(ih);
    s.calibration.AutoExposure = 0;
    if (!SameParams(s.calibration, s.previous)) {
        AcquiParams written = s.calibration;
        const ErrCode set = cvQvSetSingleCineParams(cn, &written);
        if (set) LogErr(set, "cvQvSetAcquisitionParameters");
        Merge(status, set);
        CalibPause(kParamsSettleMs);
    }
    return LogErr(status, "PrepareCalibration");
}

ErrCode RestoreStatus(uint32_t cn, CalibSession& s) {
    ErrCode status = 0;
    if (s.depthChanged) {
        CameraOptions options{};
        Merge(status, cvQvGetCameraOptions(cn, &options));
        options.RAMBitDepth = s.oldDepth;
        Merge(status, cvQvSetCameraOptions(cn, &options));
        s.depthChanged = false;
    }
    if (!SameParams(s.calibration, s.previous)) {
        AcquiParams back = s.previous;
        Merge(status, cvQvSetCineParams(cn, static_cast<int32_t>(FirstActive(cn, s.states)), &back));
        s.calibration = s.previous;
    }
    s.states = ReadAllCineStates(cn, &status);
    return LogErr(status, "RestoreStatus");
}

NeutralLiveOptions::NeutralLiveOptions(uint32_t cn) : cn_(cn) {
    CINEHANDLE h = CP[cn].hLiveCine;
    if (!h) return;
    for (int i = 0; i < 8; ++i) {
        saved_[i] = 0;
        QvGetCineInfo(h, kLiveOptionItems[i], &saved_[i]);
    }
    for (int i = 0; i < 8; ++i) QvSetCineInfo(h, kLiveOptionItems[i], &kLiveOptionNeutral[i]);
    held_ = true;
}

ErrCode NeutralLiveOptions::Restore() {
    if (!held_) return 0;
    held_ = false;
    ErrCode status = 0;
    CINEHANDLE h = CP[cn_].hLiveCine;
    if (!h) return 0;
    for (int i = 0; i < 8; ++i) Merge(status, QvSetCineInfo(h, kLiveOptionItems[i], &saved_[i]));
    return status;
}

ClosedShutter::ClosedShutter(uint32_t cn) : cn_(cn) {
    uint32_t has = 0;
    if (QvGet(cn, kSelShutter, &has) < 0 || !has) return;
    uint32_t dark = 1;
    Merge(status, QvSet(cn, kSelDark, &dark));
    closed_ = true;
    CalibPause(kShutterSettleMs);
}

ErrCode ClosedShutter::Open() {
    if (!closed_) return 0;
    closed_ = false;
    uint32_t dark = 0;
    return QvSet(cn_, kSelDark, &dark);
}

void MatchHeaderToSensor(IH* header, uint32_t sensorBits) {
    header->biBitCount = sensorBits > 8 ? 16 : 8;
    if (sensorBits > 8 && header->biClrImportant < 512) header->biClrImportant = 1u << sensorBits;
    header->biSizeImage = QvfPixarSize(header);
}

ErrCode GetImageAtMaxBPP(uint32_t cn, uint32_t options, IH* header, void* pixels, uint32_t bufferSize) {
    int32_t cine = -1;
    ErrCode status = QvfGetCameraImageEx(CP[cn].hLiveCine, &cine, header, nullptr, options, pixels, bufferSize);
    const uint32_t b = SensorBits(cn);
    if (status >= 0 && b > 8) {
        const int32_t shift = static_cast<int32_t>(b) - static_cast<int32_t>(GetCineMemBpp(cn, -1));
        if (shift) QvfShiftPixar(header, pixels, shift);
    }
    return LogErr(status, "GetImageAtMaxBPP");
}

ErrCode SaveCalibParameters(uint32_t cn, int32_t set, uint32_t bits) {
    ErrCode status = 0;
    const std::vector<CineStatus> states = ReadAllCineStates(cn, &status);
    AcquiParams ap{};
    Merge(status, cvQvGetCineParams(cn, static_cast<int32_t>(FirstActive(cn, states)), &ap, nullptr));
    Setup* setup = CP[cn].pSetup;
    if (!setup) return LogErr(status, "SaveCalibParameters");
    uint32_t temperature = 0;
    QvGet(cn, kSelSensorTemp, &temperature);
    uint32_t flags = CalibRecordWord(cn, kCalibFlags);
    flags = set ? flags | bits : flags & ~bits;
    const double rate = ap.FrameRateExact + 0.5;
    const uint32_t words[7] = {flags,
                               ap.Width,
                               ap.Height,
                               rate >= 0 && rate < 4294967295.0 ? static_cast<uint32_t>(rate) : 0,
                               ap.Exposure,
                               ap.EDRExposure,
                               temperature};
    std::memcpy(setup->bytes + kSetupCalibRecord, words, sizeof words);
    return LogErr(status, "SaveCalibParameters");
}

SumResult SumLiveImages(uint32_t cn, ProgressCallback progress, uint32_t w, uint32_t h, uint32_t shiftTo,
                        uint8_t* image, uint32_t imageBytes, uint32_t* sum) {
    SumResult result;
    const uint64_t n = uint64_t{w} * h;
    for (uint32_t k = 0; k < kCalibImages; ++k) {
        if (!ReportProgress(progress, cn, k * 100 / kCalibImages)) {
            result.cancelled = true;
            break;
        }
        alignas(8) uint8_t got[40] = {};
        const ErrCode read = QvGetCineImage(CP[cn].hLiveCine, 0, image, imageBytes, got);
        Merge(result.status, read);
        IH ih{};
        std::memcpy(&ih, got, sizeof got);
        if (read < 0) continue;
        if (ih.biWidth < 0 || ih.biHeight < 0 || uint32_t(ih.biWidth) != w || uint32_t(ih.biHeight) != h) {
            // Not the calibration format: its pixels would land on others' places.
            Merge(result.status, qv::kBadImageResponse);
            continue;
        }
        const uint32_t eff = QvfEffectiveBits(&ih);
        const uint32_t shift = shiftTo > eff ? shiftTo - eff : 0;
        if (QvfIs16BitDIB(&ih)) {
            const auto* px = reinterpret_cast<const uint16_t*>(image);
            for (uint64_t i = 0; i < n; ++i) sum[i] += uint32_t{px[i]} << shift;
        } else {
            for (uint64_t i = 0; i < n; ++i) sum[i] += uint32_t{image[i]} << shift;
        }
        result.summed = true;
    }
    return result;
}

ErrCode SimulatedResult(uint32_t cn, ErrCode status) {
    const bool simulated = cn >= kMaxCameras || CP[cn].CameraKind == kKindSimulated;
    return simulated && status >= 0 ? qv::kSimulated : status;
}

void AlignedDelete::operator()(void* p) const { std::free(p); }

AlignedBytes AllocateAligned(uint64_t bytes) {
    const uint64_t rounded = std::max<uint64_t>((bytes + 15) / 16 * 16, 16);
    auto* p = static_cast<uint8_t*>(std::aligned_alloc(16, rounded));
    if (p) std::memset(p, 0, rounded);
    return AlignedBytes(p);
}

CalibBuffers MakeCalibBuffers(const IH* header, bool wide) {
    CalibBuffers b;
    b.w = header->biWidth > 0 ? static_cast<uint64_t>(header->biWidth) : 0;
    b.h = header->biHeight > 0 ? static_cast<uint64_t>(header->biHeight) : 0;
    b.n = b.w * b.h;
    b.imageBytes = b.n * (wide ? 2 : 1);
    if (b.imageBytes > 0xFFFFFFFFu) return b;
    b.image = AllocateAligned(b.imageBytes);
    b.sumBytes = AllocateAligned(b.n * 4);
    b.ok = b.image && b.sumBytes;
    return b;
}

CalibBuffers StartCalibration(uint32_t cn, int32_t head, int32_t ci, CalibSession& session, uint32_t& bits,
                              ErrCode& status) {
    Merge(status, PrepareCalibration(cn, head, ci, session));
    if (DebOn(0)) {
        Debprintf("\nOriginal acquiparams = ");
        DebPrAcquiParams(cn, -1, &session.previous);
        Debprintf("\nCalibration acquiparams = ");
        DebPrAcquiParams(cn, -1, &session.calibration);
    }
    bits = SensorBits(cn);
    if (CP[cn].pHardAdj) CP[cn].pHardAdj->word[kHaOffsetBits] = bits;
    MatchHeaderToSensor(session.Header(), bits);
    CalibBuffers buf = MakeCalibBuffers(session.Header(), bits > 8);
    if (!buf.ok) {
        Merge(status, qv::kNoMemory);
        Merge(status, RestoreStatus(cn, session));
    }
    return buf;
}
