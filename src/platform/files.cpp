// Files and paths. Whole-file writes go through a temporary file in the same
// folder that is flushed and renamed over the old one, so a crash leaves
// either the old or the new file, never half of one. Failures set the
// original system's error numbers for GetLastError.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/handle.h"

namespace plat {
namespace {

constexpr uint32_t kErrorSharingViolation = 32;
constexpr uint64_t kFiletimeUnixEpoch = 11644473600ull;   // seconds from 1601 to 1970

bool FailErrno() {
    SetLastError(WinErrorFromErrno(errno));
    return false;
}

bool WriteAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

std::mutex gSeamLock;
WholeFileWriteSeam gWriteSeam;

WholeFileWriteSeam CurrentWriteSeam() {
    std::lock_guard<std::mutex> guard(gSeamLock);
    return gWriteSeam;
}

// One write of a whole-file write: all of it, or as much as the test seam
// lets through (then a short write, as a full disk gives).
bool WritePiece(int fd, const void* data, size_t size, size_t index, const WholeFileWriteSeam& seam, off_t at = -1) {
    size_t allowed = seam ? std::min(seam(index, size), size) : size;
    const bool cut = allowed < size;
    if (at >= 0) {
        if (allowed > 0 && pwrite(fd, data, allowed, at) != static_cast<ssize_t>(allowed)) return false;
    } else if (!WriteAll(fd, data, allowed)) {
        return false;
    }
    if (cut) errno = ENOSPC;
    return !cut;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    size_t skip = 0;
    while (skip < name.size() && name[skip] == '/') ++skip;
    return folder.back() == '/' ? folder + name.substr(skip) : folder + "/" + name.substr(skip);
}

std::string NativePath(const std::string& path) {
    std::string p = path;
    for (char& c : p)
        if (c == '\\') c = '/';
    return p;
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeDirectories(const std::string& path) {
    if (path.empty()) return false;
    if (DirectoryExists(path)) return true;
    SetLastError(0);
    // Each missing level from the top down; folders the library makes are
    // the user's alone.
    for (size_t pos = path.find('/', 1);; pos = path.find('/', pos + 1)) {
        const std::string part = pos == std::string::npos ? path : path.substr(0, pos);
        if (!part.empty() && part.back() != '/' && mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            FailErrno();
            break;
        }
        if (pos == std::string::npos) break;
    }
    if (DirectoryExists(path)) return true;
    if (GetLastError() == 0) SetLastError(WinErrorFromErrno(ENOTDIR));
    return false;
}

bool DeleteFile(const std::string& path) {
    if (unlink(path.c_str()) != 0) return FailErrno();
    return true;
}

bool FileSize(const std::string& path, uint64_t* size) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return FailErrno();
    if (size) *size = static_cast<uint64_t>(st.st_size);
    return true;
}

bool FileModifiedTime(const std::string& path, uint64_t* time100ns) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return FailErrno();
    if (time100ns)
        *time100ns = (static_cast<uint64_t>(st.st_mtim.tv_sec) + kFiletimeUnixEpoch) * 10000000ull +
                     static_cast<uint64_t>(st.st_mtim.tv_nsec) / 100;
    return true;
}

bool FreeSpace(const std::string& path, uint64_t* freeBytes, uint64_t* totalBytes) {
    struct statvfs vs {};
    if (statvfs(path.c_str(), &vs) != 0) return FailErrno();
    if (freeBytes) *freeBytes = static_cast<uint64_t>(vs.f_bavail) * vs.f_frsize;
    if (totalBytes) *totalBytes = static_cast<uint64_t>(vs.f_blocks) * vs.f_frsize;
    return true;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* data) {
    if (!data) return false;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return FailErrno();
    data->clear();
    // Read to the end rather than trusting the size stat reports.
    uint8_t buf[65536];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            FailErrno();
            close(fd);
            return false;
        }
        if (n == 0) break;
        data->insert(data->end(), buf, buf + n);
    }
    close(fd);
    return true;
}

int OpenForReading(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) FailErrno();
    return fd;
}

size_t ReadAt(int fd, uint64_t offset, void* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = pread(fd, static_cast<uint8_t*>(data) + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

void CloseFile(int fd) {
    if (fd >= 0) close(fd);
}

bool WriteWholeFile(const std::string& path, const void* data, size_t size) {
    const FileChunk chunk{data, size};
    return WriteWholeFileChunks(path, &chunk, 1) == WholeFileResult::kWritten;
}

WholeFileResult WriteWholeFileChunks(const std::string& path, const FileChunk* chunks, size_t count, int firstByte) {
    bool badChunk = count > 0 && !chunks;
    for (size_t i = 0; !badChunk && i < count; ++i) badChunk = chunks[i].size > 0 && !chunks[i].data;
    if (path.empty() || badChunk || firstByte > 255) {
        SetLastError(WinErrorFromErrno(EINVAL));
        return WholeFileResult::kCannotCreate;
    }
    const std::string folder = FolderOf(path);
    const size_t slash = path.rfind('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temp = JoinPath(folder, "." + base + ".XXXXXX");
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        FailErrno();
        return WholeFileResult::kCannotCreate;
    }
    // A file replaced keeps its permissions; a new one is the user's alone.
    struct stat old {};
    if (stat(path.c_str(), &old) == 0) fchmod(fd, old.st_mode & 07777);
    const WholeFileWriteSeam seam = CurrentWriteSeam();
    bool ok = true;
    for (size_t i = 0; ok && i < count; ++i) ok = WritePiece(fd, chunks[i].data, chunks[i].size, i, seam);
    if (ok && firstByte >= 0) {
        const uint8_t b = static_cast<uint8_t>(firstByte);
        ok = WritePiece(fd, &b, 1, count, seam, 0);
    }
    ok = ok && fsync(fd) == 0;
    if (!ok) FailErrno();
    if (close(fd) != 0 && ok) ok = FailErrno();
    if (ok && rename(temp.c_str(), path.c_str()) != 0) ok = FailErrno();
    if (!ok) {
        const uint32_t error = GetLastError();
        unlink(temp.c_str());
        SetLastError(error);
        return WholeFileResult::kWriteFailed;
    }
    // Make the rename itself durable.
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return WholeFileResult::kWritten;
}

void SetWholeFileWriteSeamForTest(WholeFileWriteSeam seam) {
    std::lock_guard<std::mutex> guard(gSeamLock);
    gWriteSeam = std::move(seam);
}

// Takes the whole-file lock of an opening; closes it when another holds it.
static int LockedOrClosed(int fd, bool* sharingViolation) {
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) {
            if (sharingViolation) *sharingViolation = true;
            SetLastError(kErrorSharingViolation);
        } else {
            FailErrno();
        }
        close(fd);
        return -1;
    }
    return fd;
}

int OpenExclusiveRead(const std::string& path, bool* sharingViolation) {
    if (sharingViolation) *sharingViolation = false;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        FailErrno();
        return -1;
    }
    return LockedOrClosed(fd, sharingViolation);
}

int OpenExclusiveAppend(const std::string& path, bool* sharingViolation) {
    if (sharingViolation) *sharingViolation = false;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        FailErrno();
        return -1;
    }
    // The lock belongs to this open file: any other opening, in this process
    // or another, finds it held.
    return LockedOrClosed(fd, sharingViolation);
}

bool AppendAndClose(int fd, const void* data, size_t size) {
    if (fd < 0) {
        SetLastError(WinErrorFromErrno(EBADF));
        return false;
    }
    bool ok = size == 0 || (data && WriteAll(fd, data, size));
    if (!ok) FailErrno();
    if (close(fd) != 0 && ok) ok = FailErrno();
    return ok;
}

}  // namespace plat
