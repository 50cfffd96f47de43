// The per-camera settings file ("<repository>/<serial>.stg") and the copy of
// the settings image in the camera's flash area 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qvcon/types.h"

constexpr uint32_t kStgHeaderSize = 88;
// Header fields (u32 at these bytes) that place the blocks in a settings image.
constexpr size_t kStgSetupOffset = 28;
constexpr size_t kStgSetupSize = 32;
constexpr size_t kStgHardAdjOffset = 40;
constexpr size_t kStgHardAdjSize = 44;
// Where the HardAdj block of a sound image ends, bytes.
constexpr uint64_t kStgImageMin = 100;
constexpr uint64_t kStgImageMax = 1000000;

QVAPI ErrCode QvfWriteStgFile(uint32_t CN, const char* path);
// Loads a settings file into the record of CN: 0 for a connected camera,
// 100 for a record without connection, 110 when the file cannot be opened,
// -220/-221 for a file too short for its header's blocks.
QVAPI ErrCode QvfReadStgFile(uint32_t CN, const char* path);

// The settings image of flash area 0 into the record; the 88-byte header
// stays in the caller's buffer. -255 when the flash holds no settings image.
QVAPI ErrCode QvfReadStg1Flash(uint32_t CN, uint8_t* header /*88*/);
// The whole flash copy (image and calibration maps) into the record.
QVAPI ErrCode QvfReadStgFlash(uint32_t CN, ProgressCallback progress);

// Checks a settings image (header, Setup, HardAdj) in memory and copies its
// blocks into the record; never reads past size bytes.
ErrCode AnalyseStgHeader(uint32_t cn, const uint8_t* image, size_t size);
