// Files and paths. Path texts the library builds with '\' use '/' here; paths
// from clients are used as given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace plat {

// Joins a folder and a name with one separator.
std::string JoinPath(const std::string& folder, const std::string& name);
// Turns the system's '\' separators into '/'.
std::string NativePath(const std::string& path);

bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// Makes the whole path (mode 0700 for folders the library makes); true when it
// exists afterwards.
bool MakeDirectories(const std::string& path);
bool DeleteFile(const std::string& path);
bool FileSize(const std::string& path, uint64_t* size);
bool FileModifiedTime(const std::string& path, uint64_t* time100ns);   // FILETIME units
bool FreeSpace(const std::string& path, uint64_t* freeBytes, uint64_t* totalBytes);

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* data);
// A file opened for reading, others reading it too; -1 when it cannot be.
int OpenForReading(const std::string& path);
// A file opened for reading that no other opening of this kind or of
// OpenExclusiveAppend holds at the same time; -1 when it cannot be
// (*sharingViolation: another holds it).
int OpenExclusiveRead(const std::string& path, bool* sharingViolation);
// Up to size bytes from offset; the count read (fewer at the end of the file).
size_t ReadAt(int fd, uint64_t offset, void* data, size_t size);
void CloseFile(int fd);
// Written to a temporary name in the same folder, flushed and renamed over the
// old file: a crash never leaves a half-written file in its place.
bool WriteWholeFile(const std::string& path, const void* data, size_t size);

// A piece of a file written as a whole.
struct FileChunk {
    const void* data;
    size_t size;
};
enum class WholeFileResult { kWritten, kCannotCreate, kWriteFailed };
// WriteWholeFile from pieces back to back. With firstByte 0-255, byte 0 is
// written once more with that value after all the rest and before the flush,
// so a reader that checks byte 0 never takes a cut file for a whole one.
// On failure the old file stays as it was and the temporary file goes.
WholeFileResult WriteWholeFileChunks(const std::string& path, const FileChunk* chunks, size_t count,
                                     int firstByte = -1);
// Tests only: sees every write of a whole-file write (its number, from 0,
// and its size) and answers how many of its bytes get written; fewer than
// asked make it a short write. An empty function: every write whole.
using WholeFileWriteSeam = std::function<size_t(size_t index, size_t size)>;
void SetWholeFileWriteSeamForTest(WholeFileWriteSeam seam);

// An exclusive ("no sharing") file opened for appending; -1 on failure.
int OpenExclusiveAppend(const std::string& path, bool* sharingViolation);
bool AppendAndClose(int fd, const void* data, size_t size);

}  // namespace plat
