// The calibration read of a streamer camera seen for the first time on this
// computer (or in a new sensor mode). The worker is never ended by force: a
// thread cannot be ended safely, and ending it could leave the streamer
// library's locks held. So it reads into maps of its own; the record's maps
// change only when it returns within the wait with success, and a worker
// that overruns is left to end by itself, touching nothing of the record.
#include "params/streamer_calibration.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "QvInt.h"
#include "QvStreamerApi.h"
#include "core/camera_record.h"
#include "core/library_state.h"
#include "core/model_numbers.h"
#include "core/status_codes.h"
#include "diag/debug_log.h"
#include "params/models.h"
#include "platform/dialog.h"
#include "platform/format.h"
#include "platform/thread.h"
#include "transport/streamer_bridge.h"

namespace {

// Expected reading time by camera version.
struct CalTimeRow {
    uint32_t camVer;
    uint32_t seconds;
};
constexpr CalTimeRow kCalTimes[] = {
    {0x400001FF, 30}, {0x400001FE, 60}, {0x40000208, 240}, {0x40000209, 60}, {0x400001F4, 480}, {0x400001F6, 480},
};
constexpr uint32_t kOtherCalSeconds = 20;
// The wait goes on this many seconds past the expected time.
constexpr uint32_t kCalGraceSeconds = 30;
constexpr uint32_t kCalStepMs = 1000;

// Reading modes of the cameras whose sensor modes read different maps.
struct CalModeRow {
    uint32_t sensorMode;
    uint32_t readingMode;
};
constexpr uint32_t kModedCamVers[] = {0x400001F4, 0x400001F6};
constexpr CalModeRow kCalModes[] = {{29, 5}, {16, 3}};
constexpr uint32_t kPlainCalMode = 1;

constexpr const char kCaption[] = "Warning";

// One reading, shared by the caller and the worker; whoever lets go last
// frees it with its maps.
struct CalReading {
    uint32_t serial = 0;
    uint32_t mode = 0;
    uint32_t bytes = 0;
    QvStreamerGetCalSettingsFn read = nullptr;
    std::vector<uint16_t> offsets, gains;
    std::mutex mu;
    std::condition_variable cv;
    bool ended = false;
    int32_t result = 0;

    bool WaitEnded(uint32_t ms) {
        std::unique_lock<std::mutex> lock(mu);
        return cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return ended; });
    }
};

std::atomic<uint32_t> gWorkers{0};
std::atomic<StreamerMapsInstaller> gInstaller{nullptr};
std::mutex gClockLock;
StreamerCalClock gClock;

uint32_t StepMs(const char* text, uint32_t total, uint32_t step) {
    StreamerCalClock clock;
    {
        const std::lock_guard<std::mutex> lock(gClockLock);
        clock = gClock;
    }
    return clock ? clock(text, total, step) : kCalStepMs;
}

// The worker: the streamer library fills the reading's own maps.
uint32_t ReadStreamerCalThread(void* arg) {
    std::shared_ptr<CalReading> job(std::move(*static_cast<std::shared_ptr<CalReading>*>(arg)));
    delete static_cast<std::shared_ptr<CalReading>*>(arg);
    const int32_t result =
        job->read ? job->read(job->serial, job->mode, job->offsets.data(), job->gains.data(), job->bytes)
                  : qv::kDllFunctionMissing;
    {
        const std::lock_guard<std::mutex> lock(job->mu);
        job->result = result;
        job->ended = true;
    }
    job->cv.notify_all();
    job.reset();
    gWorkers.fetch_sub(1);
    return 0;
}

// The camera's name from its record, which need not end inside its field.
std::string RecordName(const CameraRecord& r) { return std::string(r.Name, strnlen(r.Name, sizeof r.Name)); }

// Bytes of each map the streamer library fills: the full sensor at two bytes
// a pixel, 0 when the record's maps cannot hold that much.
uint32_t CalMapBytes(const CameraRecord& r) {
    const SensorSize full = FullSensorSize(r.CamVer);
    const uint64_t w = full.width ? full.width : r.Caps.xmax;
    const uint64_t h = full.width ? full.height : r.Caps.ymax;
    const uint64_t bytes = w * h * 2;
    if (!r.pPixOffOrig || !r.pPixGainOrig || bytes == 0 || bytes > 0xFFFFFFFFu) return 0;
    if (bytes > r.PixOffOrigBytes || bytes > r.PixGainOrigBytes) return 0;
    return static_cast<uint32_t>(bytes);
}

void Warn(const std::string& text) { plat::MessageBox(hOwnerWnd, text.c_str(), kCaption, plat::kMbOk); }

// The message of a reading that ended with one of the known failures.
const char* FailureText(int32_t result) {
    switch (result) {
        case qv::kReadStg: return "Problems reading Offsets and Gains from %s streamer camera";
        case qv::kReadStgOffsets: return "Problems reading Offsets from %s streamer camera";
        case qv::kReadStgGains: return "Problems reading Gains from %s streamer camera";
        default: return nullptr;
    }
}

// The record's own maps, copied in one step.
void InstallInRecord(uint32_t cn, const uint16_t* offsets, const uint16_t* gains, size_t bytes) {
    CameraRecord& r = CP[cn];
    std::memcpy(r.pPixOffOrig, offsets, bytes);
    std::memcpy(r.pPixGainOrig, gains, bytes);
}

}  // namespace

uint32_t StreamerCalSeconds(uint32_t camVer) {
    for (const CalTimeRow& row : kCalTimes)
        if (row.camVer == camVer) return row.seconds;
    return kOtherCalSeconds;
}

uint32_t StreamerCalMode(uint32_t camVer, uint32_t sensorMode) {
    for (uint32_t moded : kModedCamVers) {
        if (moded != camVer) continue;
        for (const CalModeRow& row : kCalModes)
            if (row.sensorMode == sensorMode) return row.readingMode;
    }
    return kPlainCalMode;
}

void SetStreamerMapsInstaller(StreamerMapsInstaller installer) { gInstaller.store(installer); }

void SetStreamerCalClockForTest(StreamerCalClock clock) {
    const std::lock_guard<std::mutex> lock(gClockLock);
    gClock = std::move(clock);
}

uint32_t StreamerCalWorkersRunning() { return gWorkers.load(); }

uint32_t PrepareNewStreamerCamera(uint32_t cn) {
    if (cn >= kMaxCameras) return 0;
    CameraRecord& r = CP[cn];
    if (r.CamVer == kStream3001CamVer) return 0;
    const uint32_t bytes = CalMapBytes(r);
    if (bytes == 0) {
        if (DebOn(0)) Debprintf("\nPrepareNewStreamerCamera(%u): the record has no maps for the sensor", cn);
        return 0;
    }
    const std::string name = RecordName(r);
    const uint32_t t = StreamerCalSeconds(r.CamVer);
    const bool inSeconds = t < 60;
    const uint32_t shown = inSeconds ? t : t / 60;
    const std::string question = plat::FormatString(
        inSeconds ? "A new %s streamer camera (serial: %d) has been detected and is being prepared for use on this "
                    "computer.\nThis can take up to approximately %d seconds.\n\nWould you like to read the "
                    "settings from camera?"
                  : "A new %s streamer camera (serial: %d) has been detected and is being prepared for use on this "
                    "computer.\nThis can take up to approximately %d minute(s).\n\nWould you like to read the "
                    "settings from camera?",
        name.c_str(), static_cast<int>(r.Serial), static_cast<int>(shown));
    if (plat::MessageBox(hOwnerWnd, question.c_str(), kCaption, plat::kMbYesNo) != plat::kIdYes) return 0;

    const std::string progress = plat::FormatString(
        inSeconds ? "Reading settings from the %s\nstreamer camera (serial: %d)\nThis can take up to approximately "
                    "%d seconds."
                  : "Reading settings from the %s\nstreamer camera (serial: %d)\nThis can take up to approximately "
                    "%d minute(s).",
        name.c_str(), static_cast<int>(r.Serial), static_cast<int>(shown));

    auto job = std::make_shared<CalReading>();
    job->serial = r.Serial;
    job->mode = StreamerCalMode(r.CamVer, r.SensorMode);
    job->bytes = bytes;
    job->read = reinterpret_cast<QvStreamerGetCalSettingsFn>(StreamerProc("QvStreamerGetCalSettings"));
    job->offsets.assign(bytes / 2, 0);
    job->gains.assign(bytes / 2, 0);
    auto* handOver = new std::shared_ptr<CalReading>(job);
    gWorkers.fetch_add(1);
    uint32_t threadId = 0;
    if (!plat::StartThread(ReadStreamerCalThread, handOver, &threadId)) {
        delete handOver;
        gWorkers.fetch_sub(1);
        if (DebOn(0)) Debprintf("\nPrepareNewStreamerCamera(%u): the reading could not be started", cn);
        return 0;
    }

    void* window = QvfDisplayProgressMessage(hOwnerWnd, progress.c_str());
    bool ended = false;
    for (uint32_t i = 0; i < t + kCalGraceSeconds && !ended; ++i) {
        QvfProgressUpdate(window, t, i);
        ended = job->WaitEnded(StepMs(progress.c_str(), t, i));
    }
    QvfCloseMessage(window);

    if (!ended) {
        // Given up on: the worker ends by itself with its own maps.
        Warn(plat::FormatString("Problems reading the settings from %s streamer camera", name.c_str()));
        if (DebOn(0)) Debprintf("\nPrepareNewStreamerCamera(%u): no answer within %u s", cn, t + kCalGraceSeconds);
        return 0;
    }
    const int32_t result = job->result;
    if (const char* text = FailureText(result)) Warn(plat::FormatString(text, name.c_str()));
    if (result != 0) {
        if (DebOn(0)) Debprintf("\nPrepareNewStreamerCamera(%u): reading failed with %d", cn, result);
        return 0;
    }
    // The record may have been given other maps while the worker read.
    if (CalMapBytes(r) != bytes) return 0;
    const StreamerMapsInstaller install = gInstaller.load();
    (install ? install : InstallInRecord)(cn, job->offsets.data(), job->gains.data(), bytes);
    return 1;
}
