// White calibration, gray check and forced bad pixels. The maps change only
// when a calibration has made all of its new values: a cancel, a dialog
// answered Cancel or a colour without good pixels leaves them as they were,
// and every exit puts the camera's parameters back.
#include "acquire/white_calibration.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "QvFile.h"
#include "QvInt.h"
#include "acquire/calib_common.h"
#include "acquire/white_balance.h"
#include "camera/camera_identity.h"
#include "core/block_layout.h"
#include "core/camera_record.h"
#include "core/debug_files.h"
#include "core/library_state.h"
#include "core/progress.h"
#include "core/status_codes.h"
#include "diag/debug_log.h"
#include "imaging/calib_maps.h"
#include "params/cine_params.h"
#include "params/image_params.h"
#include "params/models.h"
#include "platform/dialog.h"
#include "platform/files.h"
#include "settings/stg_flash.h"

namespace {

constexpr uint32_t kMaxDrawnBad = 40000;   // bad pixels drawn bright in the bad-pixel image
constexpr uint32_t kCappedSignal = 5;      // a capped head's pixels give less than this
constexpr uint32_t kOptOneHead = 8, kOpt16Bit = 0x200;
constexpr int kGrayDialogId = 105;

std::string CalibFile(const char* name) { return plat::JoinPath(RepositoryPath, name); }

// Numbers the quadrants 0 top left, 1 top right, 2 bottom left, 3 bottom right. The row counts
// from the top of the picture, so callers that walk the stored rows pass h - 1 - k. With an odd
// width the middle column falls to the right half plus one: for w = 5, columns 2 to 4 are right.
uint32_t Quadrant(uint64_t col, uint64_t pictureRow, uint64_t w, uint64_t h) {
    return (col >= w / 2 ? 1u : 0u) + (pictureRow >= h / 2 ? 2u : 0u);
}

// The window maps cut afresh for the calibration format; false when the
// record's maps cannot hold it.
bool CutWindowMaps(uint32_t cn, const IH* ih, int32_t head) {
    CameraRecord& r = CP[cn];
    // Checked before the cut, because the callers go on to index both window maps for every pixel
    // of the image once this returns true.
    if (!qv::ImageFitsMaps(cn, ih) || !r.pPixOffXfer || !r.pPixGainXfer) return false;
    qv::ClipOffGain(cn, ih, r.pPixOffXfer, r.pPixGainXfer, head);
    return true;
}

struct WhiteRun {
    uint32_t cn;
    int32_t ci, head;
    CalibStats* stats;
    uint32_t* bad;
};

// Sums live images, turns the sum in place into offset-corrected signals, derives gains in the
// window maps, stretches them and merges them back. The counters are filled per quadrant for a
// whole multihead camera, otherwise in entry 0 alone. The caller must pass them zeroed, since they
// are incremented here.
ErrCode WhiteCalibration(const WhiteRun& run, ProgressCallback progress, uint32_t counters[4]) {
    const uint32_t cn = run.cn;
    CameraRecord& r = CP[cn];
    ErrCode status = 0;
    // The low byte alone is the CFA code. Code 0 is monochrome: one level is then averaged and
    // colour 0 is used for every pixel.
    const uint32_t cfa = r.CfaCode & 0xFF;
    const uint32_t colours = cfa != 0 ? 3 : 1;
    CalibSession session;
    uint32_t b = 0;
    CalibBuffers buf = StartCalibration(cn, run.head, run.ci, session, b, status);
    if (!buf.ok) return status;
    const uint32_t max = (1u << b) - 1;
    const double unity = GetUnityGain(cn);
    IH* ih = session.Header();
    const uint64_t w = buf.w, h = buf.h, n = buf.n;
    uint32_t* sum = buf.sum();

    NeutralLiveOptions options(cn);
    const SumResult got = SumLiveImages(cn, progress, static_cast<uint32_t>(w), static_cast<uint32_t>(h), 0,
                                        buf.image.get(), static_cast<uint32_t>(buf.imageBytes), sum);
    Merge(status, got.status);
    // The options are put back before the cancel test, so the cancelled exit below leaves with
    // them restored too.
    Merge(status, options.Restore());
    if (got.cancelled) {
        // An earlier failure is kept; the interrupt is reported only when nothing has gone wrong
        // before it.
        if (status >= 0) status = qv::kUserInterrupt;
        Merge(status, RestoreStatus(cn, session));
        return status;
    }
    if (DebOn(0)) Debprintf("\nSum of all acquired images:");
    WriteGrayBmp(session.header, b, sum, kCalibImages, CalibFile(run.ci ? "white_ci.bmp" : "white.bmp").c_str());

    // A negative head means all heads at once. This flag turns on the search for capped heads, the
    // marking of bad pixels in the offset map too, and counting by quadrant.
    const bool wholeMultihead = IsMultiheadCamera(cn) && run.head < 0;
    bool mapsChanged = false;
    {
        // The lock covers the cut, the arithmetic and the merge as one unit. It ends with this
        // block, before the parameters are saved and the camera is restored.
        qv::CalibMapsLock lock(cn);
        if (!got.summed) {
            // No image came: the reads' failures are the status.
        } else if (!CutWindowMaps(cn, ih, run.head)) {
            Merge(status, qv::kImageBufferTooSmall);
        } else {
            // These are the window copies just cut. Results gathered here reach the record's maps
            // through MergeGainWindow, so leaving before that call discards them.
            int16_t* offsets = r.pPixOffXfer;
            uint16_t* gains = r.pPixGainXfer;
            // Offsets: their spread bounds the good ones.
            std::vector<uint32_t> hist(65536, 0);
            // The unsigned cast keeps the index inside the table: an offset of -1 counts in bin
            // 65535 instead of reaching in front of the array.
            for (uint64_t i = 0; i < n; ++i) ++hist[static_cast<uint16_t>(offsets[i])];
            const HistoStats os = AnalyseHistogram(hist.data(), 65536);
            // Six deviations above the mean is the highest offset still taken as good: a mean of
            // 64 with a deviation of 4 gives 88.
            const int64_t maxOffset = static_cast<int64_t>(os.mean + 6 * os.deviation);
            if (DebOn(0)) Debprintf("\nOffset statistics: Avg=%lf  Sigma=%lf", os.mean, os.deviation);

            // Signals, and each colour's level from its good pixels.
            const uint32_t threshold = GoodSignalThreshold(max);
            double colourSum[3] = {0, 0, 0};
            uint32_t colourCount[3] = {0, 0, 0};
            std::vector<uint8_t> colourOf(n, 0);
            for (uint64_t k = 0; k < h; ++k)
                for (uint64_t c = 0; c < w; ++c) {
                    const uint64_t i = k * w + c;
                    // Adding 8 before the division rounds to the nearest value: a sum of 1000
                    // gives 63, where plain division would give 62.
                    const uint32_t a = (sum[i] + 8) / 16;
                    const uint32_t off = static_cast<uint16_t>(offsets[i]);
                    // The buffer changes meaning here from summed images to offset-corrected
                    // signal. The comparison avoids unsigned wrap-around: an average of 60 over an
                    // offset of 64 gives 0. An offset of -1 was read as 65535, so its pixel ends
                    // at 0 as well.
                    sum[i] = a > off ? a - off : 0;
                    // Rows are stored from the bottom up while CfaColorAt counts from the top:
                    // with h = 800, stored row 0 is picture row 799. Without the flip an even
                    // height would swap the row parity and give pixels the wrong colour.
                    const uint32_t colour =
                        colours == 3 ? CfaColorAt(cfa, static_cast<uint32_t>(c), static_cast<uint32_t>(h - 1 - k)) : 0;
                    colourOf[i] = static_cast<uint8_t>(colour);
                    // An offset of -1 passes both offset tests, but its signal of 0 cannot exceed
                    // the threshold, so such pixels stay out of the average.
                    if (sum[i] > threshold && offsets[i] != 0 && offsets[i] <= maxOffset) {
                        colourSum[colour] += sum[i];
                        ++colourCount[colour];
                    }
                }
            // The image count is 1 here because the buffer now holds averages, not sums.
            WriteGrayBmp(session.header, b, sum, 1, CalibFile(run.ci ? "wh-bl_ci.bmp" : "wh-bl.bmp").c_str());
            bool everyColour = true;
            // Checks just the colours in use, so a monochrome camera is not failed for its empty
            // second and third counts. It also guards the division by colourCount below.
            for (uint32_t c = 0; c < colours; ++c) everyColour = everyColour && colourCount[c] > 0;
            if (!everyColour) {
                // A colour without good pixels has no level to bring the others to.
                Merge(status, qv::kAllPixelsBad);
            } else {
                double average[3] = {0, 0, 0};
                for (uint32_t c = 0; c < colours; ++c)
                    average[c] = std::min(colourSum[c] / colourCount[c], static_cast<double>(max));
                if (DebOn(0))
                    Debprintf("\nAVG[r,g,b]: %f %f %f  MaxPix: %d GoodCnt[r,g,b]: %d %d %d", average[0], average[1],
                              average[2], max, colourCount[0], colourCount[1], colourCount[2]);

                // The frame holds pointers, not copies: ComputeWhiteGains writes the gains, and
                // for a whole multihead camera also the offsets, straight into the window maps.
                WhiteFrame frame{w, h, offsets, gains, sum, colourOf.data()};
                WhiteGains wg = ComputeWhiteGains(frame, average, maxOffset, unity, wholeMultihead);
                // capped, gainHist and processed refer into wg, which therefore has to outlive the
                // counting and drawing at the end of this branch.
                const bool* capped = wg.capped;
                std::vector<uint32_t>& gainHist = wg.gainHist;
                const std::vector<uint8_t>& processed = wg.processed;
                const uint32_t badOffsets = wg.badOffsets, lowGains = wg.lowGains, highGains = wg.highGains;
                const HistoStats gs = AnalyseHistogram(gainHist.data(), 65535);
                const GainLimits limits = GainLimitsOf(static_cast<uint32_t>(unity), gs.mean, gs.deviation);
                if (DebOn(0))
                    Debprintf("\nGain statistics: maxdSHF = %.5lf  Avg=%lf  Sigma=%lf Min = %d, Max = %d MinGain = %d "
                              "MaxGain = %d",
                              limits.maxdSHF, gs.mean, gs.deviation, gs.lowest, gs.highest, limits.minGain,
                              limits.maxGain);
                // A second pass is needed because the lower gain limit comes from the statistics
                // of all the gains of the first. Pixels of capped heads are passed over and keep
                // what they had.
                for (uint64_t i = 0; i < n; ++i) {
                    if (!processed[i]) continue;
                    if (offsets[i] < 1 || offsets[i] > maxOffset) {
                        gains[i] = kBadPixel;
                        offsets[i] = static_cast<int16_t>(kBadPixel);
                    } else if (gains[i] < limits.minGain) {
                        gains[i] = kBadPixel;
                    }
                }
                // Stretch the good gains so that the corrected image reaches full scale.
                if (r.pHardAdj) r.pHardAdj->word[kHaGainUnit] = 0x10000;
                // Has to follow the marking above, so that the scale is measured with the final
                // set of good pixels. A result of 0 means there is nothing to scale by, and the
                // gains stay as they are.
                const uint32_t sat = qv::CorrectedFullScaleMin(cn, ih, offsets, gains);
                double dSHF = 1.0;
                if (sat != 0) {
                    const double stretch = static_cast<double>(max) / sat;
                    // With max 4095 and sat 3900 the stretch is 1.05. The limit keeps the upper
                    // end of the gain spread within 3.8 times unity, even when sat is very small.
                    dSHF = std::min(stretch, limits.maxdSHF);
                    if (DebOn(0)) Debprintf("\n dSHF before: %.3lf dSHF after: %.3lf", stretch, dSHF);
                    // The counts taken before the stretch no longer match the gains, and the
                    // statistics below read this histogram, so it is emptied and filled again.
                    std::fill(gainHist.begin(), gainHist.end(), 0);
                    for (uint64_t i = 0; i < n; ++i) {
                        // Bad pixels are left out, since scaling would turn their mark into an
                        // ordinary gain. The cap is applied before the narrowing cast, so a large
                        // product cannot wrap in 16 bits.
                        if (processed[i] && gains[i] != kBadPixel)
                            gains[i] = static_cast<uint16_t>(std::min(gains[i] * dSHF + 0.5, double{kLargestGoodGain}));
                        if (processed[i]) ++gainHist[gains[i]];
                    }
                }
                if (run.stats) {
                    const HistoStats fs = AnalyseHistogram(gainHist.data(), 65535);
                    FillCalibStats(run.stats, fs, unity);
                    // Mean of the colour levels with equal weight, whatever the number of pixels
                    // of each colour. For a monochrome camera it is simply the one level.
                    double meanSignal = 0;
                    for (uint32_t c = 0; c < colours; ++c) meanSignal += average[c];
                    run.stats->MeanSignal = meanSignal / colours;
                    run.stats->LowLimit = 0.25;
                    run.stats->HighLimit = 4.0;
                    const uint32_t lowBin = static_cast<uint32_t>(unity * 0.25);
                    // The extra 1 leaves a gain of exactly four times unity inside the limits:
                    // with unity 4096, lowBin is 1024 and highBin 16385, so 1024 and 16384 count
                    // as neither below nor above.
                    const uint32_t highBin = static_cast<uint32_t>(unity * 4.0) + 1;
                    uint64_t below = 0, above = 0;
                    for (uint32_t v = 0; v < lowBin && v < 65535; ++v) below += gainHist[v];
                    for (uint32_t v = highBin; v < 65535; ++v) above += gainHist[v];
                    run.stats->BelowLow = static_cast<uint32_t>(below);
                    run.stats->AboveHigh = static_cast<uint32_t>(above);
                }
                if (DebOn(0)) {
                    Debprintf("\nBad pixel definition: MinOffset=%d,MaxOffset=%d, MinGain=%d, MaxGain=%d", 1,
                              static_cast<int>(maxOffset), limits.minGain, limits.maxGain);
                    Debprintf("\nBadOffsets %d LowGains %d HighGains %d\nSaturationLimit %d Stretch=%f", badOffsets,
                              lowGains, highGains, sat, dSHF);
                }
                // The point at which the new values enter the record's maps. Everything that can
                // still change a gain must come before it.
                qv::MergeGainWindow(cn, ih, run.head);

                // The bad pixels of the format, counted and drawn.
                std::vector<uint32_t> drawn(n, 0);
                uint32_t badSoFar = 0;
                for (uint64_t k = 0; k < h; ++k)
                    for (uint64_t c = 0; c < w; ++c) {
                        const uint64_t i = k * w + c;
                        const uint32_t q = Quadrant(c, h - 1 - k, w, h);
                        // Either map can carry the mark: kBadPixel in the gain or -1 in the
                        // offset. Capped quadrants are skipped because their old values say
                        // nothing about this calibration.
                        if (capped[q] || (gains[i] != kBadPixel && offsets[i] != -1)) continue;
                        // The running count picks the brightness: the first 40000 bad pixels are
                        // drawn at 255 and later ones at 128, so a large number of them shows as a
                        // change of gray.
                        drawn[i] = badSoFar++ < kMaxDrawnBad ? 255 : 128;
                        ++counters[wholeMultihead ? q : 0];
                    }
                // A capped quadrant was skipped in the loop above and is reported as wholly bad:
                // in a 1280 by 800 image it counts 256000.
                for (int q = 0; q < 4; ++q)
                    if (capped[q]) counters[q] = static_cast<uint32_t>(n / 4);
                WriteGrayBmp(session.header, 8, drawn.data(), 1,
                             CalibFile(run.ci ? "badpx_ci.bmp" : "badpx.bmp").c_str());
                mapsChanged = true;
            }
        }
    }
    // Releases the buffers before the save. sum points into them, so nothing from here on may read
    // it.
    buf = CalibBuffers{};
    if (mapsChanged) {
        Merge(status, SaveCalibParameters(cn, run.ci, kCalibWhite));
        if (QvfIsQv16Camera(r.CamVer)) NormalizeGains(cn);
        if (r.pHardAdj) {
            r.pHardAdj->word[kHaFlawCount] = counters[0] + counters[1] + counters[2] + counters[3];
            r.pHardAdj->word[kHaWhiteCalBuild] = QvfTimeUINT32(nullptr);
        }
        if (r.pSetup) SetAt<uint32_t>(r.pSetup, kSetupWhiteCalBuild, kCalibBuild);
        status = SimulatedResult(cn, status);
    }
    // Reached with and without new maps, so a failed calibration restores the camera in the same
    // way as a good one.
    Merge(status, RestoreStatus(cn, session));
    return status;
}

}  // namespace

// The gain of a pixel is its colour's average over its own signal, in units of unity: average 2000
// and signal 1600 give 1.25, stored as 5120 when unity is 4096. Each colour is levelled to its own
// average, so the ratio between colours is not touched. Gains, and sometimes offsets, are changed
// through the frame's pointers.
WhiteGains ComputeWhiteGains(const WhiteFrame& f, const double average[3], int64_t maxOffset, double unity,
                             bool wholeMultihead) {
    WhiteGains out;
    const uint64_t w = f.w, h = f.h, n = w * h;
    // A head capped during a whole-camera calibration keeps its gains.
    if (wholeMultihead) {
        uint32_t dark[4] = {0, 0, 0, 0};
        for (uint64_t k = 0; k < h; ++k)
            for (uint64_t c = 0; c < w; ++c)
                if (f.signal[k * w + c] < kCappedSignal) ++dark[Quadrant(c, h - 1 - k, w, h)];
        // A quadrant holds n / 4 pixels, so n / 8 is half of it: a head counts as capped when more
        // than half of its pixels give less than kCappedSignal.
        for (int q = 0; q < 4; ++q) out.capped[q] = dark[q] > n / 8;
    }
    out.gainHist.assign(65536, 0);
    out.processed.assign(n, 0);
    for (uint64_t k = 0; k < h; ++k)
        for (uint64_t c = 0; c < w; ++c) {
            const uint64_t i = k * w + c;
            // Skipped pixels keep their gain, stay at 0 in processed and are absent from the
            // histogram, so a capped head does not distort the statistics of the others.
            if (out.capped[Quadrant(c, h - 1 - k, w, h)]) continue;
            out.processed[i] = 1;
            const uint32_t signal = f.signal[i];
            // Infinity stands in for a division by zero. It fails the upper limit, so a pixel
            // without signal becomes bad by the normal path.
            const double g = signal ? average[f.colour[i]] / signal : std::numeric_limits<double>::infinity();
            const int16_t off = f.offsets[i];
            if (off != 0 && off <= maxOffset && g >= 0.25 && g <= 4.0) {
                f.gains[i] = static_cast<uint16_t>(std::min(unity * g + 0.5, double{kLargestGoodGain}));
            } else {
                f.gains[i] = kBadPixel;
                if (wholeMultihead) f.offsets[i] = static_cast<int16_t>(kBadPixel);
                // The reasons are tried in order and a pixel is counted once: a gain of 0.1 with
                // too high an offset counts as a low gain. A zero offset with a gain within limits
                // adds to none of the three.
                if (g < 0.25) ++out.lowGains;
                else if (off > maxOffset) ++out.badOffsets;
                else if (g > 4.0) ++out.highGains;
            }
            // Bad pixels are counted too, at their mark's own bin. The table has 65536 entries, so
            // any 16-bit gain is a valid index.
            ++out.gainHist[f.gains[i]];
        }
    return out;
}

// With unity 4096, mean 4200 and deviation 100, the limits are 3600 and 4800, both inside the
// fixed bounds of 1024 and 16384. maxdSHF is 15564.8 / 4800, about 3.24, the factor that brings a
// gain of 4800 to 3.8 times unity. A spread ending at or below 0 gives 1.0.
GainLimits GainLimitsOf(uint32_t unity, double mean, double deviation) {
    GainLimits l;
    const double low = std::round(mean - 6 * deviation);
    const double high = std::round(mean + 6 * deviation);
    l.minGain = static_cast<uint32_t>(std::max({low, 0.0, unity * 0.25}));
    l.maxGain = static_cast<uint32_t>(std::max(0.0, std::min(high, unity * 4.0)));
    l.maxdSHF = mean + 6 * deviation > 0 ? unity * 3.8 / (mean + 6 * deviation) : 1.0;
    return l;
}

QVAPI ErrCode QvfWhiteCalibration(uint32_t CN, int32_t ci, ProgressCallback progress, CalibStats* stats,
                                  uint32_t* badCounts, int32_t head) {
    if (DebOn(0))
        Debprintf("\nQvfWhiteCalibration(%u, %d, 0x%p, 0x%p, 0x%p, %d)", CN, ci, reinterpret_cast<void*>(progress),
                  static_cast<void*>(stats), static_cast<void*>(badCounts), head);
    if (const ErrCode st = CheckCN(CN)) return LogErr(st, "QvfWhiteCalibration");
    // Cleared once the camera number is accepted, so a caller reads zeros after a cancel or
    // failure. With a refused number the structure is not touched.
    if (stats) std::memset(stats, 0, sizeof *stats);
    uint32_t counters[4] = {0, 0, 0, 0};
    const ErrCode status = WhiteCalibration(WhiteRun{CN, ci, head, stats, badCounts}, progress, counters);
    if (badCounts) {
        // The array needs four entries for a whole multihead camera, but one is enough in the
        // other cases.
        if (IsMultiheadCamera(CN) && head < 0) std::memcpy(badCounts, counters, sizeof counters);
        else badCounts[0] = counters[0];
    }
    // Done whatever the status, including after a cancel.
    qv::InvalidateCalibCache(CN);
    if (DebOn(0)) Debprintf("\nQvfWhiteCalibration returns");
    return LogErr(status, "QvfWhiteCalibration");
}

// The same calibration with ci 0 and all heads, so badCounts must have room for four entries on a
// multihead camera.
QVAPI ErrCode QvfWhiteBalance(uint32_t CN, ProgressCallback progress, CalibStats* stats, uint32_t* badCounts) {
    return QvfWhiteCalibration(CN, 0, progress, stats, badCounts, -1);
}

// ---- gray check ----

GrayDialog GrayDialogDefaults(const std::vector<uint32_t>& hist, uint64_t pixels) {
    GrayDialog d;
    uint64_t weighted = 0;
    for (size_t i = 0; i < hist.size(); ++i) weighted += uint64_t{hist[i]} * i;
    // Integer mean, rounded down; with no pixels it is 0 rather than a division by zero.
    const uint64_t m = pixels ? weighted / pixels : 0;
    d.mean = static_cast<uint32_t>(std::min<uint64_t>(m, 0xFFFFFFFFu));
    d.low = static_cast<uint32_t>(d.mean * 0.8 + 0.5);
    d.high = static_cast<uint32_t>(d.mean * 1.2 + 0.5);
    const uint32_t top = hist.empty() ? 0 : static_cast<uint32_t>(hist.size() - 1);
    // Seven steps of 5 percent to each side of the mean: for a mean of 200, k = 3 gives the levels
    // 170 and 230. The counts are of pixels strictly below or strictly above the level.
    for (uint32_t k = 1; k <= 7; ++k) {
        GrayRow& lo = d.below[k - 1];
        lo.level = static_cast<uint32_t>((1 - 0.05 * k) * d.mean + 0.5);
        lo.percent = 5 * k;
        for (uint32_t v = 0; v < lo.level && v < hist.size(); ++v) lo.pixels += hist[v];
        GrayRow& hi = d.above[k - 1];
        // The cap matters for bright images: with 256 bins and a mean of 240, k = 7 would give
        // 324. It becomes 255, with no pixels above it.
        hi.level = std::min(static_cast<uint32_t>((1 + 0.05 * k) * d.mean + 0.5), top);
        hi.percent = 5 * k;
        for (uint64_t v = uint64_t{hi.level} + 1; v < hist.size(); ++v) hi.pixels += hist[v];
    }
    return d;
}

uint64_t PixelsOutside(const std::vector<uint32_t>& hist, uint32_t low, uint32_t high) {
    uint64_t count = 0;
    // Both ends belong to the good range, as in the marking loop of QvfGrayCheck, so the number
    // shown and the pixels marked follow the same rule.
    for (size_t v = 0; v < hist.size(); ++v)
        if (v < low || v > high) count += hist[v];
    return count;
}

std::string GrayDialogText(const GrayDialog& d, uint64_t outside) {
    std::string t;
    char line[96];
    std::snprintf(line, sizeof line, "%u\nMin Pix: %u\nMax Pix: %u\n", d.mean, d.low, d.high);
    t += line;
    for (const GrayRow& row : d.below) {
        std::snprintf(line, sizeof line, "%d (%d%%) \t %d\n", row.level, row.percent, row.pixels);
        t += line;
    }
    for (const GrayRow& row : d.above) {
        std::snprintf(line, sizeof line, "%d (%d%%) \t %d\n", row.level, row.percent, row.pixels);
        t += line;
    }
    // The cast makes the argument match %llu on platforms where uint64_t is a different type.
    std::snprintf(line, sizeof line, "Bad Pixel Count (pixels outside the interval): %llu",
                  static_cast<unsigned long long>(outside));
    return t + line;
}

void CenterWindow(void*) {}

namespace {

// Shows the dialog; OK gives the range the operator confirmed, clamped to
// the histogram; Cancel the whole histogram.
int AskGrayRange(const std::vector<uint32_t>& hist, uint64_t pixels, uint32_t* low, uint32_t* high) {
    CenterWindow(nullptr);
    const GrayDialog d = GrayDialogDefaults(hist, pixels);
    // The count in the text belongs to the default range of 80 to 120 percent of the mean, not to
    // values the operator types afterwards.
    const std::string text = GrayDialogText(d, PixelsOutside(hist, d.low, d.high));
    // Signed 64-bit values let a negative or very large entry be recognised. An entry outside the
    // histogram is replaced by that end's widest value, not the nearest: with 256 bins a low of
    // 300 becomes 0.
    int64_t values[2] = {d.low, d.high};
    const int answer = plat::DialogBoxValues("Bad Pixel Definition", text.c_str(), plat::kIdOk, values, 2);
    const int64_t top = static_cast<int64_t>(hist.size()) - 1;
    if (answer != plat::kIdOk) {
        *low = 0;
        *high = static_cast<uint32_t>(top);
        return plat::kIdCancel;
    }
    *low = static_cast<uint32_t>(values[0] < 0 || values[0] > top ? 0 : values[0]);
    *high = static_cast<uint32_t>(values[1] < 0 || values[1] > top ? top : values[1]);
    return plat::kIdOk;
}

}  // namespace

QVAPI ErrCode QvfGrayCheck(uint32_t CN, int32_t ci, ProgressCallback progress, CalibStats* stats, uint32_t* result,
                           int32_t head) {
    if (DebOn(0))
        Debprintf("\nQvfGrayCheck(%u, %d, 0x%p, 0x%p, 0x%p, %d)", CN, ci, reinterpret_cast<void*>(progress),
                  static_cast<void*>(stats), static_cast<void*>(result), head);
    if (const ErrCode st = CheckCN(CN)) return LogErr(st, "QvfGrayCheck");
    // Clears 16 bytes, so the caller must supply four entries although only the first receives a
    // count.
    if (result) std::memset(result, 0, 4 * sizeof(uint32_t));
    if (stats) std::memset(stats, 0, sizeof *stats);
    CameraRecord& r = CP[CN];
    ErrCode status = 0;
    CalibSession session;
    Merge(status, PrepareCalibration(CN, head, ci, session));
    const uint32_t b = SensorBits(CN);
    if (r.pHardAdj) r.pHardAdj->word[kHaOffsetBits] = b;
    const bool wide = b >= 9;

    // Neutral image processing for the live cine: unit white balance, the
    // rest of the block zero.
    ImParams neutral{};
    // Relies on ImParams beginning with at least eight consecutive floats; a change to the start
    // of that structure has to be matched here.
    for (int i = 0; i < 8; ++i) reinterpret_cast<float*>(&neutral)[i] = 1.0f;
    if (const ErrCode set = cvQvSetCineImageParameters(CN, -1, &neutral)) {
        LogErr(set, "cvQvSetImageParameters");
        Merge(status, set);
    }

    IH* ih = session.Header();
    // The header is matched to the sensor before the buffers are made from it, because the width,
    // height and pixel count used below come from those buffers.
    MatchHeaderToSensor(ih, b);
    CalibBuffers buf = MakeCalibBuffers(ih, wide);
    const uint64_t w = buf.w, h = buf.h, n = buf.n;
    std::vector<uint32_t> hist(b == 8 ? 256 : 65536, 0);
    bool cancelled = false, marked = false;
    if (!buf.ok) {
        Merge(status, qv::kNoMemory);
        // Uses the cancel path to skip the reading and marking while still reaching the restore at
        // the end. The status stays at the memory error.
        cancelled = true;
    }
    uint32_t* sum = buf.sum();
    uint32_t options = wide ? kOpt16Bit : 0;
    // The head number sits above the low four bits: head 2 gives 2 * 16 + 8 = 0x28, or 0x228
    // together with the 16-bit option.
    if (head >= 0 && IsMultiheadCamera(CN)) options |= static_cast<uint32_t>(head) * 16 + kOptOneHead;
    bool summed = false;
    for (uint32_t k = 0; k < kCalibImages && !cancelled; ++k) {
        if (!ReportProgress(progress, CN, k * 100 / kCalibImages)) {
            cancelled = true;
            if (status >= 0) status = qv::kUserInterrupt;
            break;
        }
        IH got{};
        const ErrCode read = GetImageAtMaxBPP(CN, options, &got, buf.image.get(), static_cast<uint32_t>(buf.imageBytes));
        Merge(status, read);
        if (read < 0) continue;
        // The loops below run over n pixels, so an image of another size must not reach them.
        // Negative sizes are tested first, since the unsigned cast would turn them into huge
        // numbers.
        if (got.biWidth < 0 || got.biHeight < 0 || uint64_t(got.biWidth) != w || uint64_t(got.biHeight) != h) {
            Merge(status, qv::kBadImageResponse);
            continue;
        }
        // Asks the header of the image that came, not the format requested, so the samples are
        // read at their real width.
        if (QvfIs16BitDIB(&got)) {
            const auto* px = reinterpret_cast<const uint16_t*>(buf.image.get());
            for (uint64_t i = 0; i < n; ++i) sum[i] += px[i];
        } else {
            for (uint64_t i = 0; i < n; ++i) sum[i] += buf.image.get()[i];
        }
        summed = true;
    }
    if (!cancelled && summed) {
        WriteGrayBmp(session.header, b, sum, kCalibImages, CalibFile(ci ? "gray_ci.bmp" : "gray.bmp").c_str());
        for (uint64_t i = 0; i < n; ++i) {
            sum[i] = (sum[i] + 8) / 16;
            // Values beyond the histogram go into its last bin instead of writing past the end.
            // sum keeps the unclipped average, which the marking below compares with the range.
            ++hist[std::min<uint32_t>(sum[i], static_cast<uint32_t>(hist.size() - 1))];
        }
        uint32_t low = 0, high = 0;
        if (AskGrayRange(hist, n, &low, &high) != plat::kIdOk) {
            // Cancel in the dialog comes before the lock and the cut, so the maps have not been
            // touched at this point.
            if (status >= 0) status = qv::kUserInterrupt;
        } else {
            if (DebOn(0))
                Debprintf("\nSRData:  CN %d MinPix %d MaxPix %d pBMIH 0x%p HistoSize %d  pHisto 0x%p", CN, low, high,
                          static_cast<void*>(ih), static_cast<int>(hist.size()), static_cast<void*>(hist.data()));
            // Taken after the dialog has closed, so the maps are not locked while the operator
            // decides.
            qv::CalibMapsLock lock(CN);
            if (CutWindowMaps(CN, ih, head)) {
                uint32_t count = 0;
                for (uint64_t i = 0; i < n; ++i)
                    if (sum[i] < low || sum[i] > high) {
                        r.pPixGainXfer[i] = kBadPixel;
                        ++count;
                    }
                qv::MergeGainWindow(CN, ih, head);
                if (result) result[0] = count;
                marked = true;
            } else {
                Merge(status, qv::kImageBufferTooSmall);
            }
            if (stats) {
                const HistoStats s = AnalyseHistogram(hist.data(), static_cast<uint32_t>(hist.size() - 1));
                // The histogram holds pixel levels, not gains, hence 1.0 where the white
                // calibration passes the unity gain.
                FillCalibStats(stats, s, 1.0);
                stats->MeanSignal = s.mean;
            }
        }
    }
    buf = CalibBuffers{};
    // Without new marks there is nothing to save, and the build number and the cache are left
    // alone.
    if (marked) {
        Merge(status, SaveCalibParameters(CN, ci, kCalibGray));
        if (r.pSetup) SetAt<uint32_t>(r.pSetup, kSetupGrayCheckBuild, kCalibBuild);
        status = SimulatedResult(CN, status);
        qv::InvalidateCalibCache(CN);
    }
    Merge(status, RestoreStatus(CN, session));
    if (DebOn(0)) Debprintf("\nQvfGrayCheck returns");
    return LogErr(status, "QvfGrayCheck");
}

// ---- forced bad pixels ----

QVAPI ErrCode QvfForceBadPixelsInc(uint32_t CN, int32_t* rect, int32_t step) {
    if (DebOn(0) && rect) Debprintf("\nQvfForceBadPixels: %d %d %d %d", rect[0], rect[2], rect[1], rect[3]);
    if (const ErrCode st = CheckCN(CN)) return LogErr(st, "QvfForceBadPixelsInc");
    if (!rect) return LogErr(qv::kNullPointer, "QvfForceBadPixelsInc");
    // A step of 0 would keep the marking loops below from ever advancing.
    if (step < 1) return LogErr(qv::kImproperArg, "QvfForceBadPixelsInc");
    CameraRecord& r = CP[CN];
    const int64_t W = r.Caps.xmax, H = r.Caps.ymax;
    // std::clamp needs its lower bound not above the upper one; a width or height below 1 would
    // break that in the lines below.
    if (W < 1 || H < 1) return LogErr(qv::kImproperArg, "QvfForceBadPixelsInc");
    // These are references into the caller's array, so the clamped rectangle is handed back
    // through rect.
    int32_t& left = rect[0];
    int32_t& top = rect[1];
    int32_t& right = rect[2];
    int32_t& bottom = rect[3];
    left = static_cast<int32_t>(std::clamp<int64_t>(left, 0, W - 1));
    top = static_cast<int32_t>(std::clamp<int64_t>(top, 0, H - 1));
    // The right edge is exclusive and kept at least one past the left, so even an empty or
    // reversed rectangle marks one pixel: 10, 10, 5, 5 becomes 10, 10, 11, 11.
    right = static_cast<int32_t>(std::clamp<int64_t>(right, int64_t{left} + 1, W));
    bottom = static_cast<int32_t>(std::clamp<int64_t>(bottom, int64_t{top} + 1, H));
    {
        qv::CalibMapsLock lock(CN);
        // Never past the map, whatever size the record claims for the sensor.
        const qv::MapSize m = qv::FullMapSize(CN);
        uint64_t mapPixels = uint64_t{m.width} * m.height;
        // A recorded size of 0 sets no further bound; otherwise the smaller of the two sizes wins.
        if (r.PixGainOrigBytes) mapPixels = std::min<uint64_t>(mapPixels, r.PixGainOrigBytes / sizeof(uint16_t));
        if (r.pPixGainOrig)
            for (int64_t y = top; y < bottom; y += step)
                for (int64_t x = left; x < right; x += step) {
                    // The map is stored from the bottom row up, while the rectangle counts from
                    // the top: on a 1280 by 800 sensor the point 5, 0 is entry 799 * 1280 + 5 =
                    // 1022725.
                    const uint64_t i = static_cast<uint64_t>((H - y - 1) * W + x);
                    if (i < mapPixels) r.pPixGainOrig[i] = kBadPixel;
                }
    }
    // Aligned to 8 bytes because the raw block is read as an IH further down.
    alignas(8) uint8_t header[1064] = {};
    const ErrCode status = cvQvGetCineParams(CN, 0, nullptr, header);
    if (status < 0) LogErr(status, "cvQvGetAcquisitionParameters");
    {
        // Locked a second time, so that the lock is not held during the query for the cine's
        // header.
        qv::CalibMapsLock lock(CN);
        // The marks above went into the full-size gain map; this call builds the window maps again
        // and is given the flaw list and its count to update.
        qv::BuildWindowMaps(CN, reinterpret_cast<IH*>(header), -1, static_cast<uint32_t*>(r.FlawList), &r.FlawCount);
    }
    return LogErr(status, "QvfForceBadPixelsInc");
}

// A step of 1 marks every pixel of the rectangle, and rect comes back clamped here as well.
QVAPI ErrCode QvfForceBadPixels(uint32_t CN, int32_t* rect) {
    return LogErr(QvfForceBadPixelsInc(CN, rect, 1), "QvfForceBadPixels");
}
