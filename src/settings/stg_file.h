// The per-camera settings file ("<repository>/<serial>.stg"): header, Setup,
// HardAdj and the two calibration maps. Written as a whole beside the old
// file and renamed over it, with its first byte 'S' only once all the rest
// is there, so that an interrupted write never costs the previous file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/record_blocks.h"
#include "qvcon/types.h"
#include "settings/stg_flash.h"
#include "settings/stg_image.h"

// The file-reading path's limit of QvfParseStgFile: header and blocks end
// here at the latest.
constexpr uint64_t kParseStgImageMax = 22888;

// Writes the record's settings; the Shift key held down writes the old short
// form. 110 when the file cannot be created, -231 when a write fails (the
// old file then stays as it was).
QVAPI ErrCode QvfWriteStgFile(uint32_t CN, const char* path);
QVAPI ErrCode QvWriteStgFile(uint32_t CN, const char* path);
// Loads a settings file into the record of CN: 0 for a connected camera,
// 100 for a record without connection (which takes its whole state from the
// file), 110 when the file cannot be opened, -220 to -230 as the checks find.
QVAPI ErrCode QvfReadStgFile(uint32_t CN, const char* path);
QVAPI ErrCode QvReadStgFile(uint32_t CN, const char* path);
// Writes "<repository>/<serial>.stg" for the camera.
QVAPI ErrCode QvUpdateStgFile(uint32_t CN);
// Reads a settings file into the caller's blocks; each may be null.
QVAPI ErrCode QvfParseStgFile(const char* path, Setup* setup, HardAdj* hardAdj, void* offsets, void* gains);
