// The files of a camera whose non-volatile storage is a file system (a
// memory card or solid-state drive): the list, byte ranges of one file over
// the data socket, and removal. The NVM calls count and delete flash cines
// through the list; list index i is flash cine (flash base + i).
#pragma once

#include <cstdint>
#include <string_view>

#include "qvcon/types.h"

// Exported: QvfReadCFFileList, QvfReadCFFile, QvfReadCFSR, QvfReadTriggerTime,
// QvRemoveCameraFile (qvcon/acquire.h).

constexpr uint32_t kSelCameraFiles = 8209;      // the camera keeps its NVM as a file system
constexpr uint32_t kCameraFileListMax = 1000;   // entries one list holds
constexpr uint32_t kCameraFileNameMax = 263;    // characters of a name, without its NUL
constexpr uint32_t kCameraFileNameRoom = kCameraFileNameMax + 1;
// The "cfls" reply buffer: 1,000 entries of the longest name, with their
// quotes, size, date, braces and separators, never cut.
constexpr uint32_t kCameraFileListReplyBytes = kCameraFileListMax * 320 + 64;

struct CameraFileEntry {
    uint32_t time;                    // seconds since 1970-01-01 00:00:00
    uint64_t size;                    // bytes
    char name[kCameraFileNameRoom];   // NUL-terminated
};

// Parses a "cfls" reply (up to its first NUL) into at most 1,000 entries
// sorted by time: 0, or -2032 for a reply that does not start with "{" or
// that breaks off; the entries read before the break stay, sorted.
ErrCode ParseFileList(std::string_view text, CameraFileEntry* entries, uint32_t* count);

// A name that may go into a camera command between double quotes: at most
// 263 characters and no ", \, }, or control characters (CR, LF, ...), which
// would end the name or the request early.
bool CameraFileNameSendable(std::string_view name);

// The camera keeps its NVM as a file system (selector 8209); false for a
// camera number out of range.
bool HasCameraFiles(uint32_t cn);

// The result of a "cfrm" exchange: the command's code, or -2034 when the
// camera answered anything but "Ok!".
ErrCode RemovalStatus(ErrCode command, const char* reply);

// Lists the files into entries (kCameraFileListMax of them): the command's
// status; *count the files parsed.
ErrCode ReadCameraFileList(uint32_t cn, CameraFileEntry* entries, uint32_t* count);
