// Black reference. The host-side reference changes the camera only for the
// time of its 16 reads and puts everything back before it returns, also when
// it is cancelled; the offset map and the settings file change only when the
// whole reference was made.
#include "acquire/black_reference.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "QvFile.h"
#include "QvInt.h"
#include "acquire/calib_common.h"
#include "core/block_layout.h"
#include "core/camera_record.h"
#include "core/debug_files.h"
#include "core/library_state.h"
#include "core/progress.h"
#include "core/status_codes.h"
#include "diag/debug_log.h"
#include "imaging/calib_maps.h"
#include "params/mem_depth.h"
#include "platform/files.h"
#include "platform/format.h"
#include "qvcon/diag.h"
#include "qvcon/params.h"
#include "settings/stg_file.h"
#include "settings/stg_flash.h"
#include "transport/camera_vars.h"
#include "transport/command_channel.h"
#include "transport/streamer_bridge.h"

namespace {

constexpr uint32_t kTwoStepVersions[] = {12001, 12002, 13001, 40001, 100002};
constexpr uint32_t kBrightFieldStreamers[] = {0x400001F4, 0x400001F6};
constexpr uint32_t kSensorModeGlobal = 16, kSensorModeBrightField = 29;
constexpr uint32_t kSecondGainChannel = 1u << 24;   // "hw.snsflags": the sensor has two gain channels
constexpr int32_t kStreamerCsrMode = 16;

using StreamerGetCsrFn = int32_t (*)(uint32_t serial, int32_t option);

std::string CalibFile(const char* name) { return plat::JoinPath(RepositoryPath, name); }

// The settings file a full balance saves.
std::string StgFileName(uint32_t cn) {
    const CameraRecord& r = CP[cn];
    const int32_t serial = static_cast<int32_t>(r.Serial);
    const bool modes = std::find(std::begin(kBrightFieldStreamers), std::end(kBrightFieldStreamers), r.CamVer) !=
                       std::end(kBrightFieldStreamers);
    if (!modes) return CalibFile(plat::FormatString("%d.stg", serial).c_str());
    const char* mode = r.SensorMode == kSensorModeBrightField ? "BrightField"
                       : r.SensorMode == kSensorModeGlobal    ? "Global"
                                                              : "Rolling";
    return CalibFile(plat::FormatString("%d_%s.stg", serial, mode).c_str());
}

// The camera's own reference, polled until the work left reaches 0. A camera
// whose count stands still for kBrefStallMs is not calibrating: the poll ends
// without calling it lost.
ErrCode InCameraReference(uint32_t cn, int32_t ci, ProgressCallback progress) {
    ErrCode status = 0;
    ReportProgress(progress, cn, 0);
    Merge(status, WriteCommand(cn, "bref"));
    int32_t start = 0;
    if (status >= 0) Merge(status, ReadInt(cn, &start, "auto.bref_progress"));
    if (!ReportProgress(progress, cn, 0)) return qv::kUserInterrupt;
    int32_t last = start;
    uint64_t movedAt = CalibNowMs();
    while (status >= 0 && start > 0) {
        CalibPause(kBrefPollMs);
        int32_t left = last;
        const ErrCode read = ReadInt(cn, &left, "auto.bref_progress");
        Merge(status, read);
        if (read < 0) break;
        const int64_t done = std::clamp<int64_t>(int64_t{start} - left, 0, start);
        if (!ReportProgress(progress, cn, static_cast<uint32_t>(done * 100 / start)))
            return status < 0 ? status : qv::kUserInterrupt;
        if (left < 1) break;
        const uint64_t now = CalibNowMs();
        if (left != last) {
            last = left;
            movedAt = now;
        } else if (now - movedAt >= kBrefStallMs) {
            return qv::kCmdTimeout;
        }
    }
    ReportProgress(progress, cn, 100);
    Merge(status, SaveCalibParameters(cn, ci, kCalibBlackCi));
    qv::InvalidateCalibCache(cn);
    return status < 0 ? status : qv::kDoneInCamera;
}

// The two-step family's offset maps read back into a histogram of their
// 16-bit offsets; map 1 only where the sensor has two gain channels.
ErrCode TwoStepStats(uint32_t cn, uint32_t w, uint32_t h, CalibStats* stats) {
    ErrCode status = 0;
    CameraRecord& r = CP[cn];
    const uint64_t n = uint64_t{w} * h;
    const uint64_t bytes = n * 2;
    if (!r.pPixOffOrig || r.PixOffOrigBytes < bytes || bytes > 0xFFFFFFFFu) return qv::kImageBufferTooSmall;
    Merge(status, ReadOffsetsFromFlash(cn, 0, r.pPixOffOrig, 0, static_cast<uint32_t>(bytes)));
    std::vector<uint32_t> hist(65536, 0);
    const auto* map0 = static_cast<const uint16_t*>(r.pPixOffOrig);
    for (uint64_t i = 0; i < n; ++i) ++hist[map0[i]];
    OffsetStats(hist, &stats[0]);
    uint32_t flags = 0;
    Merge(status, ReadHex(cn, &flags, "hw.snsflags"));
    if (!(flags & kSecondGainChannel)) return status;
    stats[0].SecondFollows = 1;
    std::fill(hist.begin(), hist.end(), 0);
    std::vector<uint16_t> map1(n, 0);
    Merge(status, ReadOffsetsFromFlash(cn, 0, map1.data(), static_cast<uint32_t>(bytes), static_cast<uint32_t>(bytes)));
    for (uint16_t v : map1) ++hist[v];
    OffsetStats(hist, &stats[1]);
    stats[1].SecondFollows = 1;
    return status;
}

// The rounded means of the sums, as offsets of the calibration format, into
// the window map cut for that format and merged into the full-frame map.
void StoreOffsets(uint32_t cn, const IH* ih, int32_t head, const uint32_t* sum, std::vector<uint32_t>& hist) {
    CameraRecord& r = CP[cn];
    qv::CalibMapsLock lock(cn);
    if (!qv::ImageFitsMaps(cn, ih) || !r.pPixOffXfer || !r.pPixGainXfer) return;
    qv::ClipOffGain(cn, ih, r.pPixOffXfer, r.pPixGainXfer, head);
    const uint64_t n = uint64_t(ih->biWidth) * uint64_t(ih->biHeight);
    for (uint64_t i = 0; i < n; ++i) {
        const uint32_t offset = std::min<uint32_t>(MeanOf16(sum[i]), 65535);
        r.pPixOffXfer[i] = static_cast<int16_t>(static_cast<uint16_t>(offset));
        ++hist[std::min<uint32_t>(offset, static_cast<uint32_t>(hist.size()) - 1)];
    }
    qv::MergeOffsetWindow(cn, ih, head);
}

// Each J4 unit takes the camera's window offsets, merged into its own maps.
void CopyToUnits(uint32_t cn, const IH* ih, int32_t head) {
    CameraRecord& r = CP[cn];
    const uint64_t n = uint64_t(ih->biWidth > 0 ? ih->biWidth : 0) * uint64_t(ih->biHeight > 0 ? ih->biHeight : 0);
    const uint32_t units = std::min<uint32_t>(r.MemExtCnt, sizeof r.UnitCN / sizeof r.UnitCN[0]);
    for (uint32_t k = 0; k < units; ++k) {
        const uint32_t u = r.UnitCN[k];
        if (u >= kMaxCameras || u == cn) continue;
        CameraRecord& unit = CP[u];
        qv::CalibMapsLock lock(u);
        if (!qv::ImageFitsMaps(u, ih) || !unit.pPixOffXfer || !unit.pPixGainXfer || !r.pPixOffXfer) continue;
        qv::ClipOffGain(u, ih, unit.pPixOffXfer, unit.pPixGainXfer, head);
        std::memcpy(unit.pPixOffXfer, r.pPixOffXfer, n * sizeof(int16_t));
        qv::MergeOffsetWindow(u, ih, head);
    }
}

ErrCode HostReference(uint32_t cn, int32_t ci, ProgressCallback progress, CalibStats* stats, uint64_t* context,
                      int32_t head) {
    ErrCode status = 0;
    ClosedShutter shutter(cn);
    Merge(status, shutter.status);
    if (context) context[0] = context[1] = 0;

    CalibSession session;
    uint32_t b = 0;
    CalibBuffers buf = StartCalibration(cn, head, ci, session, b, status);
    if (!buf.ok) return status;
    CameraRecord& r = CP[cn];
    IH* ih = session.Header();
    const uint64_t w = buf.w, h = buf.h;
    std::vector<uint32_t> hist(b > 8 ? 65536 : 256, 0);
    uint32_t* sum = buf.sum();

    NeutralLiveOptions options(cn);
    const bool twoStep = CalibratesInTwoSteps(r.CamVer);
    bool summed = false, cancelled = false;
    if (twoStep) {
        if (r.CameraKind == kKindEthernet) {
            ReportProgress(progress, cn, 0);
            Merge(status, WriteCommand(cn, "calib 1"));
            Merge(status, WriteCommand(cn, "calib 2"));
            CalibPause(kInCameraCalibMs);
            if (stats) Merge(status, TwoStepStats(cn, static_cast<uint32_t>(w), static_cast<uint32_t>(h), stats));
        }
    } else {
        const SumResult got = SumLiveImages(cn, progress, static_cast<uint32_t>(w), static_cast<uint32_t>(h),
                                            ci != 0 ? b : 0, buf.image.get(), static_cast<uint32_t>(buf.imageBytes), sum);
        Merge(status, got.status);
        cancelled = got.cancelled;
        summed = got.summed;
    }
    Merge(status, options.Restore());
    Merge(status, shutter.Open());

    if (cancelled) {
        if (status >= 0) status = qv::kUserInterrupt;
    } else {
        if (!twoStep && summed) {
            if (DebOn(0)) {
                Debprintf("\nSum of all acquired images:");
                DebPrMem(sum, static_cast<uint32_t>(std::min<uint64_t>(buf.n * 4, 256)), "Sum");
            }
            WriteGrayBmp(session.header, b, sum, kCalibImages, CalibFile(ci ? "black_ci.bmp" : "black.bmp").c_str());
            StoreOffsets(cn, ih, head, sum, hist);
            if (stats) OffsetStats(hist, stats);
        }
        if (ci == 0) Merge(status, QvfWriteStgFile(cn, StgFileName(cn).c_str()));
        if (GetCineMemBpp(cn, -1) != b) {
            qv::CalibMapsLock lock(cn);
            qv::BuildWindowMaps(cn, ih, head, static_cast<uint32_t*>(r.FlawList), &r.FlawCount);
        }
        Merge(status, SaveCalibParameters(cn, ci, kCalibBlackCi));
        if (r.pSetup) SetAt<uint32_t>(r.pSetup, kSetupBlackRefBuild, kCalibBuild);
        status = SimulatedResult(cn, status);
    }
    buf = CalibBuffers{};
    Merge(status, RestoreStatus(cn, session));
    if (!cancelled && r.MemExtCnt > 0) CopyToUnits(cn, ih, head);
    return status;
}

}  // namespace

void OffsetStats(const std::vector<uint32_t>& hist, CalibStats* stats) {
    if (!stats) return;
    const HistoStats h = AnalyseHistogram(hist.data(), static_cast<uint32_t>(hist.size()));
    FillCalibStats(stats, h, 1.0);
    stats->MeanSignal = 0;
    stats->LowLimit = 1.0;
    stats->HighLimit = std::min(h.mean + 6 * h.deviation, static_cast<double>(h.highest));
    stats->BelowLow = hist.empty() ? 0 : hist[0];
    uint64_t above = 0;
    for (uint64_t i = static_cast<uint64_t>(stats->HighLimit) + 1; i < hist.size(); ++i) above += hist[i];
    stats->AboveHigh = static_cast<uint32_t>(std::min<uint64_t>(above, 0xFFFFFFFFu));
}

bool CalibratesInTwoSteps(uint32_t camVer) {
    return std::find(std::begin(kTwoStepVersions), std::end(kTwoStepVersions), camVer) != std::end(kTwoStepVersions);
}

QVAPI ErrCode QvfBlackReference(uint32_t CN, int32_t ci, ProgressCallback progress, CalibStats* stats,
                                uint64_t* context, int32_t head) {
    if (DebOn(0))
        Debprintf("\nQvfBlackReference(%u, %d, 0x%p, 0x%p, 0x%p, %d)", CN, ci, reinterpret_cast<void*>(progress),
                  static_cast<void*>(stats), static_cast<void*>(context), head);
    if (const ErrCode st = CheckCN(CN)) return LogErr(st, "QvfBlackReference");
    if (stats) std::memset(stats, 0, sizeof *stats);
    CameraRecord& r = CP[CN];
    ErrCode status = 0;
    if (r.CameraKind == kKindStreamer) {
        auto fn = reinterpret_cast<StreamerGetCsrFn>(StreamerProc("QvStreamerGetCSR"));
        status = fn ? fn(r.Serial, kStreamerCsrMode) : qv::kDllFunctionMissing;
        ReportProgress(progress, CN, 100);
        qv::InvalidateCalibCache(CN);
        return LogErr(status < 0 ? status : qv::kDoneInCamera, "QvfBlackReference");
    }
    if (r.CameraKind == kKindEthernet && ci != 0 && QvfCameraDoesCalibration(r.CamVer))
        return LogErr(InCameraReference(CN, ci, progress), "QvfBlackReference");

    status = HostReference(CN, ci, progress, stats, context, head);
    ReportProgress(progress, CN, 100);
    if (DebOn(0)) Debprintf("\nQvfBlackReference returns");
    qv::InvalidateCalibCache(CN);
    return LogErr(status, "QvfBlackReference");
}

QVAPI ErrCode QvfBlackReferenceCI(uint32_t CN, ProgressCallback progress, CalibStats* stats, uint64_t* context) {
    return QvfBlackReference(CN, 1, progress, stats, context, -1);
}

QVAPI ErrCode QvfBlackBalance(uint32_t CN, ProgressCallback progress, CalibStats* stats, uint64_t* context) {
    return QvfBlackReference(CN, 0, progress, stats, context, -1);
}

QVAPI ErrCode QvBlackReference(uint32_t CN, ProgressCallback progress) {
    return QvfBlackReference(CN, 0, progress, nullptr, nullptr, -1);
}

QVAPI ErrCode QvBlackReferenceCI(uint32_t CN, ProgressCallback progress) {
    return QvfBlackReference(CN, 1, progress, nullptr, nullptr, -1);
}

QVAPI ErrCode QvBlackBalance(uint32_t CN, ProgressCallback progress) {
    if (const ErrCode st = CheckCN(CN)) return LogErr(st, "QvBlackBalance");
    return QvBlackReference(CN, progress);
}

QVAPI ErrCode QvfCSRPerformed(uint32_t CN, uint32_t* done) {
    if (!done) return LogErr(qv::kNullPointer, "QvfCSRPerformed");
    if (const ErrCode st = CheckCN(CN)) return LogErr(st, "QvfCSRPerformed");
    *done = CalibRecordWord(CN, kCalibFlags) != 0 ? 1 : 0;
    return 0;
}
