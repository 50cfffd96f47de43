/*
 * Moves calibration maps between memory and P5 files of big-endian 16-bit values. Reading runs
 * from a PgmSource through ParseCalibPGM, which checks the header numbers in order and fills a
 * scratch map before it touches the caller's. Writing builds the whole file in memory and hands it
 * over in one call. The naming functions pick the file by camera version, and CalibPathLock lets
 * callers hold one path at a time through a process-wide table of mutexes.
 */
#include "settings/calib_pgm.h"

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "core/camera_record.h"
#include "core/library_state.h"
#include "core/model_numbers.h"
#include "diag/debug_log.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/mutex.h"
#include "qvcon/frame.h"
#include "transport/camera_vars.h"

namespace {

// "defc.bin" of a camera whose offsets were taken binned 2 x 2.
constexpr int32_t kBinnedOffsets = 2;
// Bytes of the file read at a time.
constexpr size_t kReadBlock = 64 * 1024;

// A calibration file read through a small buffer, never more than asked.
class FileSource final : public PgmSource {
public:
    explicit FileSource(const char* path) : fd_(plat::OpenForReading(path)) {}
    ~FileSource() override { plat::CloseFile(fd_); }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    bool Open() const { return fd_ >= 0; }

    int Peek() override {
        // When the buffer is used up, at_ equals have_ and Fill takes the next block. At the end
        // of the file Fill leaves both at 0, so the next call asks the file again instead of
        // giving stale bytes.
        if (at_ == have_ && !Fill()) return -1;
        return buffer_[at_];
    }
    int Get() override {
        const int c = Peek();
        if (c >= 0) ++at_;
        return c;
    }
    size_t Read(uint8_t* into, size_t count) override {
        size_t done = 0;
        while (done < count) {
            if (at_ == have_ && !Fill()) break;
            const size_t n = std::min(count - done, have_ - at_);
            std::memcpy(into + done, buffer_ + at_, n);
            at_ += n;
            done += n;
        }
        return done;
    }

private:
    bool Fill() {
        if (fd_ < 0) return false;
        have_ = plat::ReadAt(fd_, offset_, buffer_, sizeof buffer_);
        at_ = 0;
        offset_ += have_;
        return have_ > 0;
    }

    int fd_;
    uint64_t offset_ = 0;
    uint8_t buffer_[4096];
    size_t at_ = 0, have_ = 0;
};

bool IsPgmBlank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A number as "%d" takes it: an optional sign, then digits; false when no
// digit follows. Values beyond 32 bits saturate (they match no size).
bool ReadPgmNumber(PgmSource& in, int64_t* value) {
    bool negative = false;
    if (in.Peek() == '+' || in.Peek() == '-') negative = in.Get() == '-';
    if (in.Peek() < '0' || in.Peek() > '9') return false;
    int64_t v = 0;
    while (in.Peek() >= '0' && in.Peek() <= '9') {
        // The cap is applied after each digit, so v * 10 stays near 1.1e13 and cannot overflow
        // however many digits come. It lies above every 32-bit size, so a capped number never
        // equals an expected one.
        v = std::min<int64_t>(v * 10 + (in.Get() - '0'), int64_t{1} << 40);
    }
    *value = negative ? -v : v;
    return true;
}

// One header number after its blanks: -2013 when there is none, -222 when it
// is not the one expected.
ErrCode ExpectPgmNumber(PgmSource& in, int64_t expected) {
    if (!SkipPGMWhitespace(in)) return qv::kCannotReadFile;
    int64_t v = 0;
    if (!ReadPgmNumber(in, &v)) return qv::kCannotReadFile;
    return v == expected ? qv::kOk : qv::kStgContents;
}

// guard protects the map only; a mutex from it is waited for after guard is released.
struct PathLockTable {
    std::mutex guard;
    std::map<std::string, HANDLE> locks;   // made once a path, never closed
};
PathLockTable& PathLocks() {
    static PathLockTable* table = new PathLockTable;   // lives past exit for late callers
    return *table;
}

}  // namespace

// Scales and rounds to the nearest value. With 12-bit offsets the coefficient is 65535 / 4095,
// about 16.004: 100 becomes 1600, while 4095 reaches 65535 and is kept as 65534. The test !(s > 0)
// also sends NaN to 0.
uint16_t PgmValueToFile(uint16_t v, float coef) {
    if (v == kPgmBadPixel) return kPgmBadPixel;
    const double s = std::trunc(static_cast<double>(v) * static_cast<double>(coef) + 0.5);
    if (!(s > 0)) return 0;
    return s >= kPgmBadPixel ? kPgmLargestGood : static_cast<uint16_t>(s);
}

// Undoes the scaling by division. With the same coefficient of about 16.004, 1600 gives 99.98 and
// rounds to 100, and 65534 gives 4094.94 and rounds to 4095, so both return to their map values.
uint16_t PgmValueFromFile(uint16_t f, float coef) {
    if (f == kPgmBadPixel) return kPgmBadPixel;
    const double s = std::trunc(static_cast<double>(f) / static_cast<double>(coef) + 0.5);
    if (!(s > 0)) return 0;
    return s >= kPgmBadPixel ? kPgmBadPixel : static_cast<uint16_t>(s);
}

bool SkipPGMWhitespace(PgmSource& in) {
    while (IsPgmBlank(in.Peek())) in.Get();
    return in.Peek() >= 0;
}

ErrCode ParseCalibPGM(PgmSource& in, uint16_t* map, uint32_t width, uint32_t height, float coef) {
    const int p = in.Get();
    const int five = in.Get();
    // A source with fewer than two bytes counts as unreadable, while two other bytes mean a file
    // of another kind.
    if (p < 0 || five < 0) return qv::kCannotReadFile;
    if (p != 'P' || five != '5') return qv::kNotAStgFile;
    // The expected numbers come from the caller, so count and the buffers below follow the
    // caller's size, not what the file says.
    if (ErrCode st = ExpectPgmNumber(in, width)) return st;
    if (ErrCode st = ExpectPgmNumber(in, height)) return st;
    if (ErrCode st = ExpectPgmNumber(in, kPgmMaxValue)) return st;
    const uint64_t count = uint64_t{width} * height;
    if (count == 0) return qv::kOk;
    // The one separator byte after the maximum value; a file that ends there
    // holds no map.
    if (in.Get() < 0) return qv::kCannotReadFile;
    if (!map) return qv::kNullPointer;
    // Values go to scratch first: a file that breaks off half-way leaves map as it was.
    std::vector<uint16_t> scratch(static_cast<size_t>(count));
    // The block size is even, so no value is split between two reads. A 640 x 480 map has 614,400
    // bytes: nine blocks of 65,536 and a last one of 24,576.
    std::vector<uint8_t> block(std::min<uint64_t>(count * 2, kReadBlock));
    for (uint64_t done = 0; done < count;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>((count - done) * 2, block.size()));
        if (in.Read(block.data(), n) != n) return qv::kCannotReadFile;
        for (size_t i = 0; i < n / 2; ++i) {
            const uint16_t f = static_cast<uint16_t>((block[2 * i] << 8) | block[2 * i + 1]);
            scratch[done + i] = PgmValueFromFile(f, coef);
        }
        done += n / 2;
    }
    std::memcpy(map, scratch.data(), scratch.size() * sizeof(uint16_t));
    return qv::kOk;
}

ErrCode ReadCalibFromPGMFile(uint16_t* map, uint32_t width, uint32_t height, const char* path, float coef) {
    if (DebOn(0))
        Debprintf("\nReadCalibFromPGMFile calibCoef = 0x%x, width = %d, height = %d, fullFilePath = %s, normCoef = %.3f",
                  static_cast<uint32_t>(reinterpret_cast<uintptr_t>(map)), static_cast<int>(width),
                  static_cast<int>(height), path ? path : "", static_cast<double>(coef));
    ErrCode status = qv::kCannotReadFile;
    if (path && *path) {
        FileSource file(path);
        if (file.Open()) status = ParseCalibPGM(file, map, width, height, coef);
    }
    if (DebOn(0)) Debprintf("\nReadCalibFromPGMFile exits hRetAcc = %d", status);
    return status;
}

ErrCode WriteCalibToPGMFile(const uint16_t* map, uint32_t width, uint32_t height, const char* path, float coef) {
    if (DebOn(0))
        Debprintf("\nWriteCalibToPGMFile calibCoef = 0x%x, width = %d, height = %d, fullFilePath = %s, normCoef = %.3f",
                  static_cast<uint32_t>(reinterpret_cast<uintptr_t>(map)), static_cast<int>(width),
                  static_cast<int>(height), path ? path : "", static_cast<double>(coef));
    ErrCode status = qv::kOk;
    const uint64_t count = uint64_t{width} * height;
    if (!path || !*path) {
        status = qv::kCannotWriteFile;
    } else if (count > 0 && !map) {
        status = qv::kNullPointer;
    } else {
        // With no values the file is this header alone, and ParseCalibPGM accepts it because it
        // returns before looking for the separator.
        const std::string header = plat::FormatString("P5 %d %d %d\n", static_cast<int>(width),
                                                      static_cast<int>(height), kPgmMaxValue);
        std::vector<uint8_t> file(header.size() + static_cast<size_t>(count) * 2);
        std::memcpy(file.data(), header.data(), header.size());
        uint8_t* out = file.data() + header.size();
        for (uint64_t i = 0; i < count; ++i) {
            const uint16_t f = PgmValueToFile(map[i], coef);
            out[2 * i] = static_cast<uint8_t>(f >> 8);
            out[2 * i + 1] = static_cast<uint8_t>(f & 0xFF);
        }
        if (!plat::WriteWholeFile(path, file.data(), file.size())) status = qv::kCannotWriteFile;
    }
    if (DebOn(0)) Debprintf("\nWriteCalibToPGMFile exits hRetAcc = %d.", status);
    return status;
}

std::string CamCalibFileName(uint32_t cn, bool offsets, bool secondOffsets) {
    if (cn >= kMaxCameras) return "";
    const uint32_t camVer = CP[cn].CamVer;
    const char* base = !offsets ? "gains-%d" : secondOffsets ? "offsets2-%d" : "offsets-%d";
    std::string name = plat::FormatString(base, static_cast<int>(camVer));
    // The gains name gets the suffix too, as this test does not look at offsets: a version n whose
    // defc.bin reads 2 gives "gains-n.b2". A failed read counts as not binned.
    if (KeepsOwnOffsets(camVer)) {
        int32_t binned = 0;
        if (ReadInt(cn, &binned, "defc.bin") == qv::kOk && binned == kBinnedOffsets) name += ".b2";
    }
    return name;
}

std::string GetLocalQv16CalibFilePath(uint32_t cn, bool offsets) {
    const std::string name = CamCalibFileName(cn, offsets, false);
    const std::string path = plat::JoinPath(RepositoryPath, name);
    if (DebOn(0))
        Debprintf("\nGetLocalQv16CalibFilePath CN = %d, offsetCalib = %d, camCalibFileName = %s, localCalibFilePath = %s",
                  static_cast<int>(cn), offsets ? 1 : 0, name.c_str(), path.c_str());
    return path;
}

// Finds or makes the mutex of the path, then waits for it outside the table's guard, so that a
// long wait for one path does not hold up callers with another. A failed creation leaves the slot
// null, and the next caller for that path tries again.
CalibPathLock::CalibPathLock(const std::string& path) : lock_(nullptr), status_(qv::kMutexNotCreated) {
    PathLockTable& table = PathLocks();
    HANDLE m = nullptr;
    {
        std::lock_guard guard(table.guard);
        HANDLE& slot = table.locks[path];
        if (!slot) slot = plat::CreateMutex();
        m = slot;
    }
    if (!m) return;
    status_ = QvfAcquireMutex(m, kCalibPathLockWaitMs);
    // A holder that ended while holding it hands the path on.
    if (status_ == qv::kMutexAbandoned) status_ = qv::kOk;
    // lock_ is set only when the mutex is held, so the destructor never releases one that the wait
    // did not get.
    if (status_ == qv::kOk) lock_ = m;
}

CalibPathLock::~CalibPathLock() {
    if (lock_) QvfReleaseMutex(lock_);
}
