/*
 * Brings acquisition parameters into a camera's limits in two ways. CheckParamsWrite works down a
 * chain in which each limit depends on the value settled before it: resolution gives the rate
 * range, rate gives the exposure range, exposure caps the extended-range exposure, and the frame
 * rate profile is checked last against them. CheckParamsRead applies wider, mostly fixed limits to
 * values that came back, and notes a reason number for the log. Both change the caller's structure
 * in place, and both use IsResolutionOk and ClampRectangle.
 */
#include "params/cine_checks.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/caller_version.h"
#include "core/camera_record.h"
#include "core/model_numbers.h"
#include "diag/debug_log.h"
#include "params/capabilities.h"
#include "params/limits.h"
#include "params/models.h"
#include "params/saturate.h"
#include "params/selector_tables.h"

namespace {

constexpr uint32_t kMaxResolutions = 100;
constexpr uint32_t kMaxFrpSteps = 16;
constexpr uint32_t kMaxDecimation = 16;
constexpr uint32_t kMaxAutoExpLevel = 255;
constexpr double kIrigLockMinRate = 100.0;   // sync mode 2 runs at whole hundreds of frames/s
constexpr uint32_t kSyncIrig = 2;
constexpr int64_t kNsPerSecond = 1000000000;
// What no camera can give back.
constexpr double kMaxReadRate = 10000000.0;
constexpr double kRepairedRate = 1000.0;
constexpr uint32_t kMinReadExposure = 11;
constexpr uint32_t kMaxReadFrpRate = 1000000;
constexpr uint32_t kRepairedFrpRate = 100;
constexpr uint32_t kMaxReadBitDepth = 16;
constexpr uint32_t kRepairedBitDepth = 8;

// Adding a half before truncating rounds to the nearest whole rate, so 999.5 becomes 1000.
uint32_t RoundedRate(double rate) { return TruncU32(rate + 0.5); }

// A correction's code replaces the status unless it is an error.
void Note(ErrCode& status, ErrCode code) {
    if (status >= 0) status = code;
}

// The auto-exposure rectangle inside the image, one correction code each.
void ClampRectangle(AcquiParams* ap, ErrCode* status) {
    // The edges are handled as signed 64-bit values, because the structure's words may hold
    // negative numbers and comparing them unsigned would turn -1 into a huge coordinate.
    const int64_t w = ap->Width, h = ap->Height;
    int64_t edges[4] = {SignedWord(ap->AutoExpRect[0]), SignedWord(ap->AutoExpRect[1]), SignedWord(ap->AutoExpRect[2]),
                        SignedWord(ap->AutoExpRect[3])};
    const auto fix = [&](int64_t& v, int64_t to) {
        v = to;
        if (status) Note(*status, qv::kAutoExpRectBad);
    };
    // Entry axis is the near edge and axis + 2 the far edge. The near edge is settled first, since
    // the far one is then compared with it. With a width of 640, edges 700 and 650 become 639 and
    // 640.
    for (int axis = 0; axis < 2; ++axis) {
        const int64_t size = axis == 0 ? w : h;
        int64_t& lo = edges[axis];
        int64_t& hi = edges[axis + 2];
        if (lo < 0) fix(lo, 0);
        if (lo > size - 1) fix(lo, size - 1);
        if (hi < lo) fix(hi, lo);
        if (hi > size) fix(hi, size);
    }
    for (int i = 0; i < 4; ++i) ap->AutoExpRect[i] = WordOfSigned(edges[i]);
}

// A rectangle at least two pixels on each side, inside the image where it
// can be.
void WidenRectangle(AcquiParams* ap) {
    for (int axis = 0; axis < 2; ++axis) {
        const int64_t size = axis == 0 ? ap->Width : ap->Height;
        int64_t lo = SignedWord(ap->AutoExpRect[axis]), hi = SignedWord(ap->AutoExpRect[axis + 2]);
        // Runs on a clamped rectangle and reports no code of its own. Normally the far edge moves
        // out: 100..100 becomes 100..102. Near the image border the near edge moves back instead:
        // with a size of 640, 639..640 becomes 638..640. If there is no room on that side either,
        // the edges stay as they are.
        if (hi - lo >= 2) continue;
        if (lo + 2 >= size) {
            if (hi - 2 >= 0) lo = hi - 2;
        } else {
            hi = lo + 2;
        }
        ap->AutoExpRect[axis] = WordOfSigned(lo);
        ap->AutoExpRect[axis + 2] = WordOfSigned(hi);
    }
}

// A sync-2 rate the camera cannot lock: the highest rate below it whose
// clock divisor divides the clock's hundreds.
double IrigLockRate(uint32_t cn, double rate, uint32_t maxRate) {
    // Here the lock needs no search: the maximum is cut down to whole hundreds, so 1250 gives
    // 1200, and the requested rate plays no part.
    if (QvfIsEth2Camera(CP[cn].CamVer)) return static_cast<double>(maxRate / 100 * 100);
    const uint64_t clock = CameraClock(cn);
    const uint64_t hundreds = clock / 100;
    // The search starts at the divisor of the requested rate and goes up, so the rate can only go
    // down. With a clock of 1000000 and a rate of 3000, k starts at 333 and stops at 400, the next
    // divisor of 10000, which gives 2500. Because k divides clock / 100, the result lands on whole
    // hundreds. The lower bounds of 1 keep both divisions defined.
    uint64_t k = std::max<uint64_t>(clock / std::max<uint32_t>(RoundedRate(rate), 1), 1);
    while (hundreds % k != 0 && k >= 2 && k < hundreds) ++k;
    return static_cast<double>(clock / k);
}

// Corrects the steps in use, up to 16. It relies on PTFrames being at least 1, since the highest
// image number allowed is PTFrames - 1, and on the rate range belonging to the final resolution.
void CheckFrameRateProfile(uint32_t cn, AcquiParams* ap, uint32_t minRate, uint32_t maxRate, ErrCode& status) {
    if (ap->FRPSteps > kMaxFrpSteps) {
        ap->FRPSteps = kMaxFrpSteps;
        Note(status, qv::kFRPStepsTooLarge);
    }
    const CameraRecord& r = CP[cn];
    const bool eth2 = QvfIsEth2Camera(r.CamVer);
    // Nanoseconds per unit of the expdead capability: 1 for Eth2 cameras, else one clock period.
    // It converts the dead time to the unit of the exposures.
    const int64_t tick = eth2 ? 1 : kNsPerSecond / static_cast<int64_t>(CameraClock(cn));
    for (uint32_t i = 0; i < ap->FRPSteps; ++i) {
        const int64_t image = SignedWord(ap->FRPImgNr[i]);
        if (image < 0) {
            ap->FRPImgNr[i] = 0;
            Note(status, qv::kFRPImgNrRange);
        } else if (image >= int64_t{ap->PTFrames}) {
            ap->FRPImgNr[i] = WordOfSigned(int64_t{ap->PTFrames} - 1);
            Note(status, qv::kFRPImgNrRange);
        }
        if (ap->FRPRate[i] < minRate || ap->FRPRate[i] > maxRate) {
            // std::clamp needs its lower bound not to exceed the upper one, hence the inner max;
            // if the range is inverted, the minimum wins.
            ap->FRPRate[i] = std::clamp(ap->FRPRate[i], minRate, std::max(minRate, maxRate));
            Note(status, qv::kBadFrameRate);
        }
        uint32_t minExp = 0, maxExp = 0;
        // Asked for after the step's rate has been corrected, because the exposure limits depend
        // on that rate.
        Merge(status, QvGetExposureRange(cn, ap->FRPRate[i], &minExp, &maxExp));
        if (ap->FRPExp[i] < minExp) {
            ap->FRPExp[i] = minExp;
            Note(status, qv::kBadExposure);
        } else if (ap->FRPExp[i] > maxExp) {
            // The step runs slower so that its exposure fits its period.
            const int64_t period = int64_t{r.Caps.expdead} * tick + ap->FRPExp[i];
            // The exposure is kept and the rate gives way, unlike the too-short case above. With
            // 100 ticks of 10 ns dead time and an exposure of 999000 ns, the period is 1000000 ns
            // and the rate becomes 1000.
            ap->FRPRate[i] = static_cast<uint32_t>(kNsPerSecond / std::max<int64_t>(period, 1));
            Note(status, qv::kBadExposure);
        }
    }
}

}  // namespace

// Picks 100, 50, 25, 10, 5 or 1 percent of the period, with switching points at 75, 37.5, 17.5,
// 7.5 and 3.7 percent. At 1000 frames/s the period is 1000000 ns, so 400000 snaps to 500000 and
// 300000 to 250000. A rate of 0 counts as 1, and an exposure of 0 becomes 1 percent.
void SnapExposureToPeriod(uint32_t rate, uint32_t* exposure) {
    if (!exposure) return;
    const uint64_t p = kNsPerSecond / std::max<uint32_t>(rate, 1);
    const uint64_t e = *exposure;
    uint64_t snapped = p / 100;
    if (e > p / 100 * 75)
        snapped = p;
    else if (e > p / 1000 * 375)
        snapped = p / 100 * 50;
    else if (e > p / 1000 * 175)
        snapped = p / 100 * 25;
    else if (e > p / 1000 * 75)
        snapped = p / 100 * 10;
    else if (e > p / 1000 * 37)
        snapped = p / 100 * 5;
    *exposure = static_cast<uint32_t>(snapped);
}

int IsResolutionOk(uint32_t cn, uint32_t* width, uint32_t* height) {
    if (!width || !height) return 0;
    if (DebOn(0)) Debprintf("\nIsResolutionOk(%d, %dx%d) ", cn, *width, *height);
    QvResolution list[kMaxResolutions] = {};
    uint32_t count = kMaxResolutions, car = 0;
    // With the CAR flag asked for, a camera of continuously adjustable
    // resolution gives its range: (max), (min), (step).
    if (QvGetResolutions(cn, list, &count, &car, nullptr) < 0) return 0;
    // Keeps the searches below inside the local array whatever count comes back.
    count = std::min(count, kMaxResolutions);

    const uint32_t head = HeadCamVerOf(cn);
    const int64_t w = *width, h = *height;
    int64_t nw = w, nh = h;
    const auto equals = [&](const QvResolution& e) { return e.x == w && e.y == h; };
    // These heads work from a list of fixed sizes, the second kind from its first two entries at
    // most. A size that matches none is replaced by the first entry. The other heads are described
    // by a range, handled in the else branch.
    if (IsFireWireCamVer(head) || head == kVamo81CamVer) {
        const uint32_t candidates = IsFireWireCamVer(head) ? count : std::min<uint32_t>(count, 2);
        if (candidates == 0) return 0;
        if (std::none_of(list, list + candidates, equals)) {
            nw = list[0].x;
            nh = list[0].y;
        }
    } else {
        // (max width, max height), (min width, min height), (width step, height step).
        if (count < 3) return 0;
        const int64_t maxs[2] = {list[0].x, list[0].y}, mins[2] = {list[1].x, list[1].y};
        const int64_t steps[2] = {std::max(list[2].x, 1), std::max(list[2].y, 1)};
        int64_t* values[2] = {&nw, &nh};
        for (int axis = 0; axis < 2; ++axis) {
            int64_t& v = *values[axis];
            v = std::clamp(v, mins[axis], std::max(mins[axis], maxs[axis]));
            // The two limits are accepted even when they are off the step; a value between them is
            // rounded up to a step. With step 16 and maximum 1290, 1000 becomes 1008, while 1285
            // would round to 1296 and is held at 1290.
            if (v > mins[axis] && v < maxs[axis] && v % steps[axis] != 0)
                v = std::min((v / steps[axis] + 1) * steps[axis], maxs[axis]);
        }
    }
    if (nw == w && nh == h) {
        if (DebOn(0)) Debputs(" ... accepted ");
        return 1;
    }
    *width = static_cast<uint32_t>(std::max<int64_t>(nw, 0));
    *height = static_cast<uint32_t>(std::max<int64_t>(nh, 0));
    if (DebOn(0)) Debprintf(" ...changed to %dx%d ", *width, *height);
    return 0;
}

ErrCode CheckParamsWrite(uint32_t cn, AcquiParams* ap) {
    if (cn >= kMaxCameras) return qv::kBadCameraNumber;
    if (!ap) return qv::kNullPointer;
    const CameraRecord& r = CP[cn];

    uint32_t width = ap->Width, height = ap->Height;
    IsResolutionOk(cn, &width, &height);
    // Found by comparing sizes, not from the return value, because IsResolutionOk also returns 0
    // when it has no list and leaves the size alone.
    const bool resized = width != ap->Width || height != ap->Height;
    ap->Width = width;
    ap->Height = height;

    uint32_t minRate = 0, maxRate = 0;
    const ErrCode range = QvGetFrameRateRange(cn, PackResolution(width, height), &minRate, &maxRate);
    // A nonzero range result takes precedence over the resize code. If it is negative it stays for
    // the whole call, since Note does not replace errors.
    ErrCode status = range != 0 ? range : resized ? qv::kBadResolution : 0;

    const double rateBefore = ap->FrameRateExact;
    if (ap->FrameRateExact > maxRate) {
        ap->FrameRateExact = maxRate;
        Note(status, qv::kBadFrameRate);
    }
    if (ap->SyncImaging == kSyncIrig) {
        double exact = 0;
        // In this mode the camera runs at a locked rate that may differ from the requested one, so
        // the locked rate is what must stay under the maximum. Its fraction is ignored: 1000.4
        // passes a maximum of 1000.
        QvGetExactFrameRateCNDouble(cn, kSyncIrig, ap->FrameRateExact, &exact);
        if (std::trunc(exact) > maxRate) {
            ap->FrameRateExact = IrigLockRate(cn, ap->FrameRateExact, maxRate);
            Note(status, qv::kBadFrameRate);
        }
    }
    // The lower limit comes after the lock search, which may have brought the rate down.
    if (ap->FrameRateExact < minRate) {
        ap->FrameRateExact = minRate;
        Note(status, qv::kBadFrameRate);
    }
    if (ap->SyncImaging == kSyncIrig && ap->FrameRateExact < kIrigLockMinRate) {
        ap->FrameRateExact = kIrigLockMinRate;
        Note(status, qv::kBadFrameRate);
    }
    // The whole-number rate is rewritten only after a correction; otherwise the caller's FrameRate
    // stays as it was given.
    if (ap->FrameRateExact != rateBefore) ap->FrameRate = RoundedRate(ap->FrameRateExact);
    const uint32_t rate = RoundedRate(ap->FrameRateExact);

    // Snapped before the range check, so a share of the period that lies outside the camera's
    // range is still clamped.
    if (r.CamVer == kVamo81CamVer) SnapExposureToPeriod(rate, &ap->Exposure);
    uint32_t minExp = 0, maxExp = 0;
    Merge(status, QvGetExposureRange(cn, rate, &minExp, &maxExp));
    if (ap->Exposure < minExp || ap->Exposure > maxExp) {
        ap->Exposure = ap->Exposure < minExp ? minExp : maxExp;
        Note(status, qv::kBadExposure);
    }
    if (r.CamVer == kVamo81CamVer) {
        // The extended dynamic range runs at half, a quarter or none of the exposure.
        const uint32_t e = ap->Exposure;
        // With an exposure of 800000 the switching points are 300000 and 60000: 350000 becomes
        // 400000, 100000 becomes 200000 and 50000 becomes 0. Dividing before multiplying keeps the
        // products within 32 bits.
        ap->EDRExposure = ap->EDRExposure > e / 1000 * 375 ? e / 100 * 50 : ap->EDRExposure > e / 1000 * 75 ? e / 100 * 25 : 0;
    }
    if (ap->EDRExposure > ap->Exposure) {
        ap->EDRExposure = ap->Exposure;
        Note(status, qv::kBadEDRExposure);
    }
    // Must come before the profile check, which uses PTFrames - 1 as its last image.
    if (ap->PTFrames == 0) {
        ap->PTFrames = 1;
        Note(status, qv::kBadPTFrames);
    }
    if (ap->AutoExpLevel > kMaxAutoExpLevel) {
        ap->AutoExpLevel = kMaxAutoExpLevel;
        Note(status, qv::kAutoExpLevelRange);
    }
    ClampRectangle(ap, &status);
    WidenRectangle(ap);
    // The first four steps take the main exposure, replacing what the caller put there. This comes
    // before the profile check so that the new values are tested against the steps' own rates.
    for (int i = 0; i < 4; ++i) ap->FRPExp[i] = ap->Exposure;
    CheckFrameRateProfile(cn, ap, minRate, maxRate, status);
    if (ap->Decimation == 0 || ap->Decimation > kMaxDecimation) {
        ap->Decimation = ap->Decimation == 0 ? 1 : kMaxDecimation;
        Note(status, qv::kDecimationRange);
    }
    return LogErr(status, "CheckParamsWrite");
}

// A later repair overwrites the reason of an earlier one, so the log shows the last; the return
// value tells only whether there was a reason.
int CheckParamsRead(uint32_t cn, int32_t cine, AcquiParams* ap) {
    if (cn >= kMaxCameras || !ap) return 0;
    const CameraRecord& r = CP[cn];
    const bool flash = cine >= FirstFlashCine();
    const uint32_t minRate = r.Caps.minfrate;
    const double minRateD = minRate;
    // The frame period at the camera's minimum rate, in ns: no exposure can be longer than this.
    const int64_t longest = kNsPerSecond / std::max<uint32_t>(minRate, 1);
    int reason = 0;

    // Cines in flash keep their stored resolution, whether or not the camera's list offers it.
    if (!flash) {
        uint32_t width = ap->Width, height = ap->Height;
        IsResolutionOk(cn, &width, &height);
        if (width != ap->Width || height != ap->Height) {
            if (DebOn(1))
                Debprintf("\nErrParamsRead: Resolution: %dx%d  forced to %dx%d", ap->Width, ap->Height, width, height);
            ap->Width = width;
            ap->Height = height;
            reason = 1;
        }
    }
    if (ap->FrameRateExact < minRateD) {
        ap->FrameRateExact = minRateD;
        reason = 2;
    }
    if (ap->FrameRateExact > kMaxReadRate) {
        ap->FrameRateExact = kRepairedRate;
        reason = 3;
    }
    if (ap->Exposure < kMinReadExposure) {
        ap->Exposure = kMinReadExposure;
        reason = 4;
    }
    if (ap->Exposure > longest) {
        // Half the frame period, 500000 ns at 1000 frames/s. The rate has been repaired by now, so
        // the result follows the corrected value.
        ap->Exposure = static_cast<uint32_t>(kNsPerSecond / std::max<uint32_t>(RoundedRate(ap->FrameRateExact), 1) / 2);
        reason = 5;
    }
    if (ap->EDRExposure > ap->Exposure) {
        ap->EDRExposure = ap->Exposure;
        reason = 6;
    }
    if (ap->PTFrames == 0) {
        ap->PTFrames = 1;
        reason = 8;
    }
    if (ap->AutoExpLevel > kMaxAutoExpLevel) {
        ap->AutoExpLevel = kMaxAutoExpLevel;
        reason = 9;
    }
    if (ap->AutoExpParam > kMaxAutoExpLevel) {
        ap->AutoExpParam = kMaxAutoExpLevel;
        reason = 10;
    }
    // Negative near edges are noted before the clamp, which removes the evidence and, given a null
    // status, reports nothing. Other rectangle corrections do not change the return value.
    if (SignedWord(ap->AutoExpRect[0]) < 0) reason = 11;
    if (SignedWord(ap->AutoExpRect[1]) < 0) reason = 13;
    ClampRectangle(ap, nullptr);

    const uint32_t steps = std::min(ap->FRPSteps, kMaxFrpSteps);
    for (uint32_t i = 0; i < steps; ++i) {
        const int64_t image = SignedWord(ap->FRPImgNr[i]);
        if (image < 0) {
            ap->FRPImgNr[i] = 0;
            reason = 16;
        } else if (image >= int64_t{ap->PTFrames}) {
            ap->FRPImgNr[i] = WordOfSigned(int64_t{ap->PTFrames} - 1);
            reason = 17;
        }
        if (ap->FRPRate[i] < minRate) {
            ap->FRPRate[i] = minRate;
            reason = 18;
        }
        if (ap->FRPRate[i] > kMaxReadFrpRate) {
            ap->FRPRate[i] = kRepairedFrpRate;
            reason = 19;
        }
        if (ap->FRPExp[i] < kMinReadExposure) {
            ap->FRPExp[i] = kMinReadExposure;
            reason = 20;
        }
        if (ap->FRPExp[i] > longest) {
            ap->FRPExp[i] = static_cast<uint32_t>(kNsPerSecond / std::max<uint32_t>(ap->FRPRate[i], 1) / 2);
            reason = 21;
        }
    }
    if (ap->Decimation == 0 || ap->Decimation > kMaxDecimation) {
        ap->Decimation = 1;
        reason = 22;
    }
    if (ap->BitDepth > kMaxReadBitDepth) {
        ap->BitDepth = kRepairedBitDepth;
        reason = 23;
    }
    const int64_t lastImage = int64_t{ap->PTFrames} - 1;
    if (flash && ap->ImCount != 0 && ap->FirstIm > lastImage) {
        ap->FirstIm = static_cast<int32_t>(std::min<int64_t>(lastImage, std::numeric_limits<int32_t>::max()));
        reason = 53;
    }
    // A recorded RAM cine holds no more frames than the memory could.
    const uint64_t pixels = std::max<uint64_t>(uint64_t{ap->Width} * ap->Height, 1);
    // Counts one byte a pixel: 1024 MB and an image of 1024x1024 allow 1024 frames. The product is
    // 64-bit, and an empty image counts as one pixel to avoid dividing by zero.
    const uint64_t maxCount = uint64_t{r.FBMSize} * 1024 * 1024 / pixels;
    if (!flash && cine >= 1 && ap->ImCount != 0) {
        if (ap->RecordedCount > maxCount) {
            ap->RecordedCount = static_cast<uint32_t>(maxCount);
            reason = 50;
        }
        // Uses the count just capped. With 100 post-trigger frames and 1000 recorded, the earliest
        // possible first image is -900, so a stored -1000 is raised to it.
        const int64_t first = int64_t{ap->PTFrames} - ap->RecordedCount;
        if (ap->FirstIm < first) {
            ap->FirstIm = SaturateI32(first);
            reason = 52;
        }
    }
    if (reason != 0 && DebOn(1))
        Debprintf("\nErrCheckParamsRead: Error code: %d FBMSize:%d MaxCnt:%d", reason, r.FBMSize,
                  static_cast<uint32_t>(std::min<uint64_t>(maxCount, std::numeric_limits<uint32_t>::max())));
    return reason == 0 ? 1 : 0;
}
