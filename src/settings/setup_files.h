// Setup-only files (the 10,416 bytes of a Setup, nothing else) and the
// client's copies of a record's Setup, HardAdj and calibration maps, sized
// by the interface version the client declared.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/record_blocks.h"
#include "core/status_codes.h"
#include "qvcon/types.h"

// A setup file is accepted with at least this many bytes and "ST" at 140.
constexpr size_t kSetupFileMinBytes = 144;
// The maps go to and from clients only for sensors up to this many pixels.
constexpr uint64_t kConfigMapPixelsMax = 4320000;

// The fields a loaded setup file gives the camera: how to record and
// process. Identity, versions, calibration bookkeeping, stored-cine texts and
// the serial stay the camera's.
void MergeLoadableSetupFields(Setup* camera, const Setup* loaded);
// Byte ranges (both ends included) MergeLoadableSetupFields copies.
struct SetupRange {
    uint16_t first, last;
};
size_t LoadableSetupRanges(const SetupRange** ranges);

// The acquisition fields of a setup from the camera's current cine (rate,
// exposures, delay, post-trigger frames, size, sync mode, auto exposure),
// each only when it lies inside the first `bytes` bytes. The code of reading
// the cine's parameters.
ErrCode RefreshAcquisitionFields(uint32_t cn, Setup* setup, size_t bytes);

QVAPI ErrCode QvfSaveSetupFile(uint32_t CN, const char* path);
QVAPI ErrCode QvfLoadSetupFile(uint32_t CN, const char* path);
QVAPI ErrCode QvfGetConfig(uint32_t CN, Setup* setup, HardAdj* hardAdj, void* offsets, void* gains);
QVAPI ErrCode QvfSetConfig(uint32_t CN, const Setup* setup, const HardAdj* hardAdj, const void* offsets,
                           const void* gains);
QVAPI ErrCode QvGetConfig(uint32_t CN, Setup* setup, HardAdj* hardAdj);
