// Calibration maps as binary PGM files: how Qv16 cameras keep their offset
// and gain maps in their own file system. A file is the text
// "P5 W H 65535" and one LF, then W x H big-endian 16-bit values, row after
// row in map order. Offsets travel left-aligned to 16 bits (coefficient
// 65535 / maxPix), gains as they are (coefficient 1); 65535 marks a bad
// pixel both in the map and in the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/status_codes.h"
#include "qvcon/types.h"

constexpr uint16_t kPgmBadPixel = 65535;
// The largest value a good pixel takes in a file: a scaled value that would
// reach 65,535 is kept as this, so it never turns into a bad pixel.
constexpr uint16_t kPgmLargestGood = 65534;
constexpr int32_t kPgmMaxValue = 65535;
// Where the camera keeps the files.
inline constexpr char kQv16CalibFolder[] = "/user/settings/";

// One value of the map to the file and back, with the coefficient c.
uint16_t PgmValueToFile(uint16_t mapValue, float coef);
uint16_t PgmValueFromFile(uint16_t fileValue, float coef);

// The bytes a PGM reader takes, one at a time or in blocks; -1 at the end.
class PgmSource {
public:
    virtual ~PgmSource() = default;
    virtual int Peek() = 0;
    virtual int Get() = 0;
    // Up to `count` bytes; fewer only at the end.
    virtual size_t Read(uint8_t* into, size_t count) = 0;
};

// Skips blanks, tabs, CR and LF. False at the end of the bytes.
bool SkipPGMWhitespace(PgmSource& in);

// Reads a calibration file of width x height into map (room for width x
// height values). -225 without "P5"; -222 for another width, height or
// maximum value (before any value is read); -2013 for bytes that end before
// the last value or an unreadable number. The map changes only when every
// value was read; width x height = 0 reads nothing and gives 0.
ErrCode ParseCalibPGM(PgmSource& in, uint16_t* map, uint32_t width, uint32_t height, float coef);
// The same from a file: -2013 when it cannot be opened.
ErrCode ReadCalibFromPGMFile(uint16_t* map, uint32_t width, uint32_t height, const char* path, float coef);
// Writes the map as a calibration file (whole, or not at all): -2014 without
// a path or when it cannot be created or written.
ErrCode WriteCalibToPGMFile(const uint16_t* map, uint32_t width, uint32_t height, const char* path, float coef);

// The camera's file of a map: "gains-%d", "offsets-%d" or "offsets2-%d" (the
// second offsets file) with the camera version, and ".b2" on the versions
// that keep two offset maps when the camera's "defc.bin" reads 2.
std::string CamCalibFileName(uint32_t cn, bool offsets, bool secondOffsets);
// Where a map is staged on this host: the repository folder and the
// camera's name of the first file ("offsets-%d" or "gains-%d").
std::string GetLocalQv16CalibFilePath(uint32_t cn, bool offsets);

// Holds the lock of one local calibration path, so that two cameras of one
// model never stage their maps in the same file at once. The wait is
// bounded; status() is 0 once held.
class CalibPathLock {
public:
    explicit CalibPathLock(const std::string& path);
    ~CalibPathLock();
    CalibPathLock(const CalibPathLock&) = delete;
    CalibPathLock& operator=(const CalibPathLock&) = delete;
    ErrCode status() const { return status_; }

private:
    HANDLE lock_;
    ErrCode status_;
};
constexpr uint32_t kCalibPathLockWaitMs = 180000;
