/*
 * Starts and stops an external recorder program and picks, for a range of images, the packets that
 * program wrote nearest before each image. Start and stop share a flag that says a start was made,
 * and look the program up by name to learn whether it still runs. Reading works without either
 * call: it needs only the packet file, named by the registry or by a default. Image times and
 * packets are walked together in one forward pass, so both have to be in rising time order.
 */
#include "acquire/range_recorder.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <vector>

#include "QvInt.h"
#include "acquire/aux_data.h"
#include "core/camera_record.h"
#include "core/library_state.h"
#include "core/status_codes.h"
#include "core/status_messages.h"
#include "diag/debug_log.h"
#include "platform/clock.h"
#include "platform/dialog.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "qvcon/frame.h"

namespace {

constexpr uint32_t kCloseGraceMs = 100;
constexpr uint32_t kOpenRetryMs = 2000;    // another process may be writing the packet file
constexpr uint32_t kOpenRetrySliceMs = 10;
constexpr size_t kRegistryTextMax = 200;

std::atomic<bool> gRecorderStarted{false};
// Guards gProgramForTest, which is copied under the lock, so that no caller keeps a reference to a
// string that may change.
std::mutex gProgramMu;
std::string gProgramForTest;

std::string ProgramName() {
    std::lock_guard lock(gProgramMu);
    return gProgramForTest.empty() ? std::string(kRecorderProgram) : gProgramForTest;
}

// The range test comes first, as it protects the index into CP.
bool OnPoolRecord(uint32_t cn) { return cn < kMaxCameras && CP[cn].CameraKind != kKindSimulated; }

// A little-endian packet.
void PacketWords(const uint8_t* bytes, uint32_t w[4]) {
    for (int i = 0; i < 4; ++i) std::memcpy(&w[i], bytes + 4 * i, 4);
}

// The year of a time (its seconds already in the clock the packets use).
uint16_t YearOf(uint32_t seconds) {
    const time_t t = static_cast<time_t>(seconds);
    tm parts{};
    gmtime_r(&t, &parts);
    return static_cast<uint16_t>(parts.tm_year + 1900);
}

// Owns the descriptor it is given, so every return of ReadQelRangeData after the open closes the
// file.
class PacketFile {
public:
    explicit PacketFile(int fd) : fd_(fd) {}
    ~PacketFile() { plat::CloseFile(fd_); }
    // One whole packet; false at the end of the file or on a short read.
    bool Next(uint32_t w[4]) {
        uint8_t bytes[kRecorderPacketBytes];
        // An incomplete packet at the end counts as the end of the file. The offset moves only
        // after a whole packet was read.
        if (plat::ReadAt(fd_, offset_, bytes, sizeof bytes) != sizeof bytes) return false;
        offset_ += sizeof bytes;
        PacketWords(bytes, w);
        return true;
    }

private:
    int fd_;
    uint64_t offset_ = 0;
};

// The packet file opened for reading alone: retried while another process
// (the recorder) holds it; a file that is not there fails at once.
int OpenPacketFile(const std::string& path) {
    const uint64_t until = plat::GetTickCount64() + kOpenRetryMs;
    for (;;) {
        bool busy = false;
        const int fd = plat::OpenExclusiveRead(path, &busy);
        // Tries at least once, then every 10 ms for about 2 seconds, and only as long as the file
        // is busy. After that the negative descriptor is returned as the failure.
        if (fd >= 0 || !busy || plat::GetTickCount64() >= until) return fd;
        plat::Sleep(kOpenRetrySliceMs);
    }
}

}  // namespace

void SetRecorderProgramForTest(const std::string& name) {
    std::lock_guard lock(gProgramMu);
    gProgramForTest = name;
    // The flag belonged to the program of the old name. Left set, it would let a stop go looking
    // for a program that was never started.
    gRecorderStarted.store(false);
}

int FindRecorderProcess() {
    const std::vector<int> pids = plat::FindProcessesByName(ProgramName());
    for (int pid : pids)
        if (plat::ProcessRunning(pid)) return pid;
    return 0;
}

bool PostCloseToRecorderWindow(int pid) { return plat::RequestProcessClose(pid); }

int StopRecorderProcess(int pid) { return plat::StopProcess(pid, kCloseGraceMs) ? 0 : -1; }

QVAPI ErrCode QvStartQelRecorder(uint32_t CN) {
    if (CN >= kMaxCameras) return LogErr(qv::kBadCameraNumber, "QvStartQelRecorder");
    // A simulated camera has no recorder, which is no error.
    if (!OnPoolRecord(CN)) return qv::kOk;
    // A recorder that ended on its own leaves the flag set: only a running
    // program counts as started.
    if (FindRecorderProcess() != 0) {
        gRecorderStarted.store(true);
        if (DebOn(0)) Debprintf("\nQvStartQelRecorder: already running");
        return qv::kOk;
    }
    // Set before the start and taken back if that fails.
    gRecorderStarted.store(true);
    const std::string program = plat::JoinPath(RepositoryPath, ProgramName());
    if (!plat::StartDetached({program})) {
        gRecorderStarted.store(false);
        return LogErr(qv::kRecorderStart, "QvStartQelRecorder");
    }
    return qv::kOk;
}

QVAPI ErrCode QvStopQelRecorder(uint32_t CN) {
    if (CN >= kMaxCameras) return LogErr(qv::kBadCameraNumber, "QvStopQelRecorder");
    // Stopping without an earlier start is no error and leaves alone a recorder that some other
    // process started.
    if (!OnPoolRecord(CN) || !gRecorderStarted.load()) return qv::kOk;
    const int pid = FindRecorderProcess();
    // Not running any more: the flag goes too, so that a later start starts it.
    gRecorderStarted.store(false);
    if (pid == 0) return LogErr(qv::kRecorderStop, "QvStopQelRecorder");
    if (StopRecorderProcess(pid) != 0) return LogErr(qv::kRecorderStop, "QvStopQelRecorder");
    return qv::kOk;
}

bool GetQelRegistryVal(char* out, size_t outSize) {
    if (!out || outSize == 0) return false;
    out[0] = 0;
    plat::RegType type = plat::RegType::None;
    std::vector<uint8_t> data;
    if (plat::RegGetValue(plat::Hive::LocalMachine, "Software\\Annotation", "OUTPUTFILE", &type, &data) != plat::kRegOk)
        return false;
    if (type != plat::RegType::String) return false;
    // Registry data need not end with a zero, so the length is limited by the data size.
    size_t n = strnlen(reinterpret_cast<const char*>(data.data()), data.size());
    // Text too long for the buffer is cut, to 199 characters at most, and always leaves room for
    // the closing zero.
    n = std::min({n, kRegistryTextMax - 1, outSize - 1});
    std::memcpy(out, data.data(), n);
    out[n] = 0;
    // An empty entry counts as none, so RecorderPacketFile falls back to its default name.
    return n > 0;
}

std::string RecorderPacketFile() {
    char name[kRegistryTextMax] = "";
    if (GetQelRegistryVal(name, sizeof name)) return name;
    return plat::JoinPath(RepositoryPath, "defaultfile.bin");
}

// Takes the time from bit fields of words 1 to 3. Day 32, 01:02:03 and 500 ms give 31 full days,
// so seconds are yearBegin + ((31 * 24 + 1) * 60 + 2) * 60 + 3 = yearBegin + 2682123, and the
// fractions are 0x80000000 with the low two bits set, 0x80000003.
Time64 RecorderPacketTime(const uint32_t packet[4], uint32_t yearBegin) {
    const uint32_t day = packet[1] >> 23;
    const uint32_t hours = packet[3] & 31u;
    const uint32_t minutes = packet[2] >> 26;
    const uint32_t seconds = (packet[2] >> 20) & 63u;
    const uint32_t ms = (packet[2] >> 10) & 0x3FFu;
    // Days count from 1. A day of 0 is read as day 1, since subtracting would wrap the unsigned
    // value.
    const uint32_t days = day > 0 ? day - 1 : 0;
    Time64 t;
    t.seconds = yearBegin + ((days * 24 + hours) * 60 + minutes) * 60 + seconds;
    const double f = std::round(ms / 1000.0 * 4294967296.0);
    // The 10-bit field can hold up to 1023 ms. From 1000 on, the product no longer fits 32 bits,
    // so it is held at the maximum and does not carry into the seconds.
    t.fractions = (f >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(f)) | 3u;
    return t;
}

ErrCode ReadQelRangeData(uint32_t cn, int32_t* pCine, const ImageRange* range, void* buffer) {
    if (cn >= kMaxCameras) return qv::kBadCameraNumber;
    if (!pCine || !range || !buffer) return qv::kNullPointer;
    const uint32_t count = range->Cnt;
    auto* out = static_cast<uint8_t*>(buffer);
    // Cleared before the steps that can fail, so a caller that ignores the error finds zeros. The
    // buffer must have room for Cnt packets.
    std::memset(out, 0, size_t{count} * kRecorderPacketBytes);
    if (count == 0) return qv::kOk;

    uint32_t offset = 0;
    QvfAdjustTime(&offset, 0, 0, CP[cn].pSetup);
    std::vector<Time64> times;
    try {
        times.assign(count, Time64{0, 0});
    } catch (const std::bad_alloc&) {
        return qv::kNoMemory;
    }
    // QvGetAuxData takes a writable range, so it works on a copy and the caller's stays as it was.
    ImageRange r = *range;
    ErrCode status = QvGetAuxData(cn, kAuxTime, *pCine, &r, times.data());
    if (status < 0) return status;
    if (status == qv::kSimulated) status = 0;
    // Moves the image times into the clock of the packets, which the comparisons below and the
    // choice of year depend on.
    for (Time64& t : times) t.seconds += offset;

    const std::string path = RecorderPacketFile();
    const int fd = OpenPacketFile(path);
    if (fd < 0) return LogErr(qv::kRecorderInputFile, "ReadQelRangeData");
    PacketFile file(fd);
    uint32_t p1[4], p2[4];
    if (!file.Next(p2)) return LogErr(qv::kRecorderFirstPacket, "ReadQelRangeData");
    std::memcpy(p1, p2, sizeof p1);
    // Packets carry the day of the year only: they are read in the year of
    // the images' own time, so a packet of 31 December read on 1 January is
    // not a year late.
    uint32_t yearBegin = QvfGetYearBeg(YearOf(times[0].seconds));
    Time64 t1 = RecorderPacketTime(p1, yearBegin);
    Time64 t2 = t1;
    bool ended = false;
    for (uint32_t k = 0; k < count; ++k) {
        // Leaves in p1 the last packet not later than image k, with p2 one packet ahead. With
        // packets at 10, 20 and 30, images at 5, 20, 25 and 40 get those of 10, 20, 20 and 30: an
        // image before the first packet takes the first, and one after the end takes the last.
        while (!ended && QvfCmpTime64(&t2, &times[k]) <= 0) {
            std::memcpy(p1, p2, sizeof p1);
            t1 = t2;
            if (!file.Next(p2)) {
                ended = true;
                break;
            }
            t2 = RecorderPacketTime(p2, yearBegin);
            if (QvfCmpTime64(&t2, &t1) < 0) {
                // A packet older than the one before it ends the search. The images still open all
                // get the last packet in good order, so the buffer is filled although an error is
                // returned.
                for (uint32_t j = k; j < count; ++j) std::memcpy(out + size_t{j} * kRecorderPacketBytes, p1, sizeof p1);
                return LogErr(qv::kRecorderPacketOrder, "ReadQelRangeData");
            }
        }
        std::memcpy(out + size_t{k} * kRecorderPacketBytes, p1, sizeof p1);
    }
    return status;
}

void ShowRecorderError(ErrCode status) {
    char message[256] = "";
    QvGetErrorMessage(status, message);
    message[sizeof message - 1] = 0;
    const std::string text =
        plat::FormatString("Errors occured during previous operation, code: %d:\n%s", static_cast<int>(status), message);
    plat::MessageBox(hOwnerWnd, text.c_str(), "Warning", plat::kMbOk);
}
