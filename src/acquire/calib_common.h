// What the black reference, the white calibration and the gray check share:
// the statistics record a caller may ask for, the histogram analysis,
// setting the camera up for a calibration and putting it back, the live
// cine's processing held neutral, the shutter, one live image at the
// sensor's full bit count, the record of the calibrations done, and the one
// clock every calibration wait goes through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/cine_state.h"
#include "core/record_blocks.h"
#include "qvcon/calibration.h"

// ---- the waits ----
// Every pause of a calibration (the shutter, the parameters settling, the
// camera's own calibration polled) and the time that bounds a poll. Tests
// give their own so that nothing sleeps; null members take the real ones.
struct CalibClock {
    void (*pause)(uint32_t ms);
    uint64_t (*nowMs)();
};
void SetCalibClock(const CalibClock& clock);
void ResetCalibClock();
void CalibPause(uint32_t ms);
uint64_t CalibNowMs();

constexpr uint32_t kShutterSettleMs = 1000;
constexpr uint32_t kParamsSettleMs = 500;
constexpr uint32_t kInCameraCalibMs = 1000;
constexpr uint32_t kBrefPollMs = 250;
constexpr uint32_t kBrefStallMs = 30000;   // no progress for this long: the camera is not calibrating

// ---- the calibration record in the Setup ----
constexpr uint32_t kCalibBlackCi = 1, kCalibWhite = 2, kCalibGray = 4;   // CalibFlags bits
constexpr uint32_t kCalibBuild = 800;                                    // this library's build number
enum CalibWord : uint32_t {
    kCalibFlags = 0, kCalibWidth, kCalibHeight, kCalibRate, kCalibExposure, kCalibEdrExposure, kCalibTemperature,
};
uint32_t CalibRecordWord(uint32_t cn, CalibWord word);

// ---- statistics ----
struct HistoStats {
    double mean = 0, deviation = 0;
    uint32_t lowest = 0, highest = 0, low5 = 0, high5 = 0;
};
// Bins 0 to n - 1; an empty histogram gives mean and deviation 0.
HistoStats AnalyseHistogram(const uint32_t* histogram, uint32_t n);

// The HistoAnalyse form: each output may be null.
void HistoAnalyse(const uint32_t* histogram, int32_t n, double* mean, double* deviation, uint32_t* lowest,
                  uint32_t* highest, uint32_t* low5, uint32_t* high5);

// The statistics of a histogram into a caller's record (levels as they are
// divided by `unit`); the limits and counts are the caller's.
void FillCalibStats(CalibStats* stats, const HistoStats& h, double unit);

// ---- setting the camera up and back ----
// What PrepareCalibration changed, for RestoreStatus.
struct CalibSession {
    AcquiParams previous{};
    AcquiParams calibration{};
    uint32_t oldDepth = 0;
    bool depthChanged = false;
    std::vector<CineStatus> states;
    alignas(8) uint8_t header[1064] = {};   // bitmap-info header of the calibration format and its palette
    IH* Header() { return reinterpret_cast<IH*>(header); }
};
ErrCode PrepareCalibration(uint32_t cn, int32_t head, int32_t ci, CalibSession& s);
ErrCode RestoreStatus(uint32_t cn, CalibSession& s);

// The eight processing options of the live cine, held neutral while a
// calibration reads raw images; Restore puts them back.
class NeutralLiveOptions {
public:
    explicit NeutralLiveOptions(uint32_t cn);
    ErrCode Restore();
    ~NeutralLiveOptions() { Restore(); }
    NeutralLiveOptions(const NeutralLiveOptions&) = delete;
    NeutralLiveOptions& operator=(const NeutralLiveOptions&) = delete;

private:
    uint32_t cn_;
    bool held_ = false;
    uint32_t saved_[8] = {};
};

// The camera's shutter (when it has one) closed; Open puts it back.
class ClosedShutter {
public:
    explicit ClosedShutter(uint32_t cn);
    ErrCode Open();
    ~ClosedShutter() { Open(); }
    ClosedShutter(const ClosedShutter&) = delete;
    ClosedShutter& operator=(const ClosedShutter&) = delete;
    ErrCode status = 0;

private:
    uint32_t cn_;
    bool closed_ = false;
};

// The sensor's ADC bit count (8 when the camera names none).
uint32_t SensorBits(uint32_t cn);

// The calibration header describes the pixels a calibration works with: 8
// bits for sensors of up to 8 bits, else 16 bits holding the sensor's.
void MatchHeaderToSensor(IH* header, uint32_t sensorBits);

// One live image with the options, bounded by bufferSize; above 8 bits the
// pixels are shifted up to the sensor's bit count.
ErrCode GetImageAtMaxBPP(uint32_t cn, uint32_t options, IH* header, void* pixels, uint32_t bufferSize);

// Records a calibration in the Setup: the bits set (set != 0) or cleared in
// CalibFlags, with the format, rate, exposures and sensor temperature.
ErrCode SaveCalibParameters(uint32_t cn, int32_t set, uint32_t bits);

// The 16 live images of a host-side calibration, each read through the
// live cine handle (its processing items choose the image options) and
// added into sum (w x h u32); progress k x 100 / 16 before read k, and a
// stop request ends the reads. Images of another size are refused. With
// shiftTo above 0, pixels of fewer effective bits are shifted up to it.
constexpr uint32_t kCalibImages = 16;
struct SumResult {
    ErrCode status = 0;
    bool cancelled = false;
    bool summed = false;   // at least one image was added
};
SumResult SumLiveImages(uint32_t cn, ProgressCallback progress, uint32_t w, uint32_t h, uint32_t shiftTo,
                        uint8_t* image, uint32_t imageBytes, uint32_t* sum);

// A simulated camera (or one beyond the pool) answers 100 unless negative.
ErrCode SimulatedResult(uint32_t cn, ErrCode status);

// 16-byte aligned zeroed buffers.
struct AlignedDelete {
    void operator()(void* p) const;
};
using AlignedBytes = std::unique_ptr<uint8_t, AlignedDelete>;
AlignedBytes AllocateAligned(uint64_t bytes);

// One image and one u32 sum per pixel of the calibration format.
struct CalibBuffers {
    uint64_t w = 0, h = 0, n = 0, imageBytes = 0;
    AlignedBytes image, sumBytes;
    bool ok = false;   // both made, and an image fits a 32-bit transfer size
    uint32_t* sum() { return reinterpret_cast<uint32_t*>(sumBytes.get()); }
};
CalibBuffers MakeCalibBuffers(const IH* header, bool wide);

// The start the black reference and the white calibration share: the camera
// set up (both acquisition parameters logged), the offsets' bit depth at the
// sensor's `bits`, the header at the sensor's depth and its buffers. Without
// buffers (ok false) the camera is already put back, kNoMemory and the
// restore's answer merged into `status`.
CalibBuffers StartCalibration(uint32_t cn, int32_t head, int32_t ci, CalibSession& session, uint32_t& bits,
                              ErrCode& status);
