// Files and paths. Path texts the library builds with '\' use '/' here; paths
// from clients are used as given.
#pragma once

#include <cstdint>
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
// Written to a temporary name in the same folder, flushed and renamed over the
// old file: a crash never leaves a half-written file in its place.
bool WriteWholeFile(const std::string& path, const void* data, size_t size);

// An exclusive ("no sharing") file opened for appending; -1 on failure.
int OpenExclusiveAppend(const std::string& path, bool* sharingViolation);
bool AppendAndClose(int fd, const void* data, size_t size);

}  // namespace plat
