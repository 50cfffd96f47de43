// Non-volatile memory of a camera: internal flash, magazine or file-system
// storage. A save or erase runs in the camera; the library starts it and
// follows its work left until it ends, fails, stalls or is cancelled.
#pragma once

#include <cstdint>
#include <string>

#include "qvcon/types.h"

// Exported: QvMemorySize, QvNVMGetStatus, QvNVMErase, QvNVMEraseCine,
// QvNVMGetSaveRange, QvNVMSetSaveRange, QvNVMSave, QvNVMSaveClip,
// QvNVMRestore, QvNVMContRec (qvcon/acquire.h).

// The NVM status of a camera ("fstat"; the magazine and file-system paths
// fill the same record from their variables). Sizes in bytes; in_progress
// is the work left of the operation under way (0 idle, kNvmFailed failed).
struct FlashStatus {
    uint64_t inst_mem;
    uint64_t free_mem;
    uint32_t block_size;
    uint32_t bad_blocks;
    uint32_t num_cines;
    uint32_t in_progress;
};

constexpr uint32_t kNvmFailed = 0xFFFFFFFFu;   // work left of a failed operation

// Capability selectors that choose a network camera's storage, tested in
// this order; with neither the camera has internal flash.
constexpr uint32_t kSelNvmFiles = 8209;
constexpr uint32_t kSelNvmMagazine = 8193;

// FireWire NVM registers (offsets from the register base) and the values
// written to the command register.
constexpr uint32_t kFwRegNvmCommand = 0x60;    // command; reads back progress or the value fetched
constexpr uint32_t kFwRegNvmCines = 0x64;      // flash cine count
constexpr uint32_t kFwRegContRec = 0x68;       // continuous-recording flags
constexpr uint32_t kNvmCmdSave = 0x10000;      // save the cine in the save range
constexpr uint32_t kNvmCmdRestore = 0x20000;   // + flash cine
constexpr uint32_t kNvmCmdErase = 0x30000;
constexpr uint32_t kNvmCmdTrigTime = 0x40000;     // + flash cine: its trigger time in seconds
constexpr uint32_t kNvmCmdIndexLimit = 0x10000;   // flash cines a command value can name
constexpr uint32_t kNvmCmdSetFirst = 0x1000000;   // + the low 24 bits of the first image
constexpr uint32_t kNvmCmdSetLast = 0x2000000;    // + the low 24 bits of the last image
constexpr uint32_t kNvmCmdGetFirst = 0x3000000;
constexpr uint32_t kNvmCmdGetLast = 0x4000000;
constexpr uint32_t kNvmCmdGetFree = 0x5000000;   // bit 31 of the read-back set when ready
constexpr uint32_t kNvmFreeReady = 0x80000000u;
constexpr uint32_t kNvmFreeReads = 10;
constexpr uint32_t kNvm24Bits = 0xFFFFFFu;
// The save range a FireWire camera takes when the one asked for does not
// fit its 24-bit registers.
constexpr int32_t kFwSaveRangeFirst = -8388608;
constexpr uint32_t kFwSaveRangeCount = 16777216;

// Waits of the NVM paths.
constexpr uint32_t kNvmPollMs = 500;
constexpr uint32_t kNvmTrigTimeWaitMs = 10;
constexpr uint32_t kNvmRangeWaitMs = 100;
constexpr uint32_t kNvmFreeWaitMs = 1000;
constexpr uint64_t kNvmStallMs = 60000;                  // work left that does not fall for this long
constexpr uint64_t kNvmLongestMs = 4ull * 3600 * 1000;   // no operation runs longer
constexpr uint32_t kFileFormatTimeOutMs = 180000;        // "cfformat" answers when the format has begun

// Continuous-recording flags.
constexpr uint32_t kContRecSaveAndRecord = 1;   // save after each recording, then record again
constexpr uint32_t kContRecVideoPlay = 2;       // play the recording on the video output
constexpr uint32_t kContRecSaveOnce = 4;        // save after the recording, do not record again
constexpr uint32_t kContRecSavingBit = 8;       // FireWire flags: bit 8 a save under way

constexpr uint32_t kSaveClip16Bit = 0x200;   // QvNVMSaveClip option: 16-bit pixels

enum class NvmStorage { Simulated, FireWire, Files, Magazine, Flash, None };
NvmStorage StorageOf(uint32_t cn);

// Parses an "fstat" reply into *out (cleared first); returns 0.
ErrCode ParseFlashStatus(uint32_t cn, const char* reply, FlashStatus* out);
// Follows the operation under way: 0, -250 failed, -285 stalled or too
// long (the camera is not marked lost), 111 cancelled.
ErrCode NVMProgressTrack(uint32_t cn, ProgressCallback progress);
// The camera's sensor bit count.
uint32_t CameraAdcBits(uint32_t cn);
// What closes an "fsave" request: "}" on the Qv16 generation, else the
// format suffix for the bit count (rounded up to whole bytes), with "R" for
// a camera that does not calibrate itself and "P" for left-aligned 16-bit
// pixels, e.g. ", format:16R}".
std::string FlashFormatSuffix(uint32_t bits, bool selfCalibrating, bool leftAligned, bool qv16);

// The clock every NVM wait and stall bound runs on; null puts the real one
// back. Tests give one that advances when waited on.
struct NvmClock {
    void (*wait)(void* ctx, uint32_t ms);
    uint64_t (*nowMs)(void* ctx);
    void* ctx;
};
void SetNvmClock(const NvmClock* clock);
