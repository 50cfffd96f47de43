// Numbered areas of a camera's non-volatile memory that hold the library's own
// data: the settings image (area 0), the calibration maps (area 1) and the
// factory block (area 2). FireWire cameras move them through the flash
// registers and a 4,096-byte data window; network cameras through "wrset" and
// "rdset" with the payload as a base64 block.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/status_codes.h"
#include "qvcon/types.h"

// Areas the library uses.
constexpr uint32_t kFlashAreaSettings = 0;
constexpr uint32_t kFlashAreaCalibration = 1;
constexpr uint32_t kFlashAreaFactory = 2;

// Bytes moved per chunk (the FireWire data window and one network command).
constexpr uint32_t kFlashChunk = 4096;
// A network command addresses flash byte area x 8,192 + offset.
constexpr uint32_t kFlashAreaStride = 8192;

// Command words of the FireWire flash command register.
constexpr uint32_t kFwFlashCmdErase = 0x45524153u;        // "ERAS"
constexpr uint32_t kFwFlashCmdWriteStart = 0x57524954u;   // "WRIT"
// Bounds of the FireWire command polls: the erase is polled every 500 ms for
// 10 s; a chunk write every 20 ms for the command time-out of a network
// camera (FireWire records carry no command time-out of their own).
constexpr uint32_t kFwFlashErasePollMs = 500;
constexpr uint32_t kFwFlashEraseBoundMs = 10000;
constexpr uint32_t kFwFlashWritePollMs = 20;
constexpr uint32_t kFwFlashWriteBoundMs = 3000;
// A second transfer of the same camera waits this long for the first.
constexpr uint32_t kFlashLockWaitMs = 120000;

// Simulated cameras: 100. FireWire: erase command and a poll of the command
// register (-253 after 10 s). Network cameras need no erase: 0, nothing sent.
ErrCode EraseFlashArea(uint32_t cn, uint32_t area);

// Transfers of one camera run one at a time. A negative length, or a range
// whose network address does not fit 31 bits, gives 114.

// Writes length bytes from src at offset in the area. Progress is reported
// (0 first, then the share done after each chunk); a stop answer ends the
// transfer with the status reached so far. The write stops at its first failed
// chunk, so nothing more is burnt after a failure.
ErrCode WriteToFlash(uint32_t cn, ProgressCallback progress, const uint8_t* src, uint32_t area, uint32_t offset,
                     int32_t length);

// Reads length bytes at offset of the area into dst. A network reply that is
// not "Ok" or decodes to another size gives -255; the chunks read before it
// stay in dst.
ErrCode ReadFromFlash(uint32_t cn, ProgressCallback progress, uint8_t* dst, uint32_t area, uint32_t offset,
                      int32_t length);

// The kinds' own transfers (the camera-kind table points at them): the range
// is checked and the camera's flash lock held by the caller, except for the
// FireWire erase, which takes the lock itself.
ErrCode FireWireFlashErase(uint32_t cn, uint32_t area);
ErrCode FireWireFlashWrite(uint32_t cn, ProgressCallback progress, const uint8_t* src, uint32_t area, uint32_t offset,
                           int32_t length);
ErrCode FireWireFlashRead(uint32_t cn, ProgressCallback progress, uint8_t* dst, uint32_t area, uint32_t offset,
                          int32_t length);
ErrCode NetworkFlashWrite(uint32_t cn, ProgressCallback progress, const uint8_t* src, uint32_t area, uint32_t offset,
                          int32_t length);
ErrCode NetworkFlashRead(uint32_t cn, ProgressCallback progress, uint8_t* dst, uint32_t area, uint32_t offset,
                         int32_t length);
// One chunk of a network read: the "rdset" reply must start with "Ok" (either
// case) and carry a base64 block after its first "{" that decodes to exactly
// chunk bytes into dst (room: chunk); else -255.
ErrCode DecodeReadReply(std::string_view reply, uint8_t* dst, uint32_t chunk);
