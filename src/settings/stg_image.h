// The settings image a file and a camera's flash copy share: the 88-byte
// header, the Setup and the HardAdj, and where the header places the two
// calibration maps. Building one from a record, and the one check of a
// header and its blocks that the file readers, the flash reader and the fuzz
// target all go through.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/block_layout.h"
#include "core/status_codes.h"

// Setup sizes of the three forms: a file, a flash copy, the old short form
// (also a flash copy of the FireWire heads).
constexpr uint32_t kStgSetupFileBytes = 10416;
constexpr uint32_t kStgSetupFlashBytes = 6984;
constexpr uint32_t kStgSetupShortBytes = 1596;
constexpr uint32_t kStgHardAdjBytes = 940;
// Where the HardAdj block of a sound image ends, bytes.
constexpr uint64_t kStgImageMin = 100;
constexpr uint64_t kStgImageMax = 1000000;
// A Setup as a header may place it, bytes.
constexpr uint32_t kStgSetupMinBytes = 144;
constexpr uint32_t kStgHardAdjMinBytes = 4;

// The 8-bit sum of the bytes, carries dropped.
uint8_t StgChecksum(const void* bytes, size_t count);

// 1 for the FireWire heads (versions 4-6), else 2: of the record's head
// camera, or of the camera version the record is about to take.
uint32_t OffsetBytesPerPixel(uint32_t cn);
uint32_t OffsetBytesPerPixelAs(uint32_t cn, uint32_t camVer);

// The sensor the maps of a record cover (its full sensor, also while a
// sensor mode reports less); 0 x 0 when it cannot be stored in a header.
struct StgMapSize {
    uint32_t width, height;
};
StgMapSize RecordMapSize(uint32_t cn);

// Bytes of header, Setup and HardAdj of the form.
uint32_t StgSetupBytes(uint32_t cn, bool flash, bool shortForm);
inline uint32_t StgImageBytes(uint32_t setupBytes) { return kStgHeaderSize + setupBytes + kStgHardAdjBytes; }
// Fills `buffer` (StgImageBytes of the form) from the record: header,
// the current Setup of the camera, the record's HardAdj, the checksums of all
// four parts. Returns the code of reading the camera's current setup.
ErrCode BuildStgImage(uint32_t cn, uint8_t* buffer, bool flash, bool shortForm);

// Where a header puts what follows it, once its geometry holds.
struct StgLayout {
    uint32_t setupAt, setupBytes;
    uint32_t hardAdjAt, hardAdjBytes;
    uint32_t width, height;
    uint64_t offsetsAt, offsetsBytes;
    uint64_t gainsAt, gainsBytes;
    uint64_t imageEnd;   // end of the HardAdj: the bytes a reader takes first
};
// What the reader may take: the image bytes at hand, the offset map's bytes
// per pixel, and the room of the map buffers the maps go to (0: none, the
// map is not read and sets no limit).
struct StgBounds {
    uint64_t imageBytes;
    uint32_t offsetBytesPerPixel;
    uint64_t offsetRoom, gainRoom;
};
// A header is followed only when this holds: the Setup at 88 (144 to 10,416
// bytes), the HardAdj after it (4 to 940) inside the image bytes, the maps
// after the HardAdj and apart from each other, each inside its buffer.
bool StgGeometryHolds(const uint8_t* header, const StgBounds& bounds, StgLayout* layout);

// The checks of an image whose geometry holds, in their order; each failure
// replaces the code, so the last one found is the result: magic -225, Setup
// sum -226, Setup marker or size -227, serial -230 (when `serial` is given;
// `fireWireSerial`: the Setup keeps the serial plus 0x58000), HardAdj sum
// -228, HardAdj marker or size -229.
ErrCode CheckStgBlocks(const uint8_t* image, const StgLayout& layout, const uint32_t* serial, bool fireWireSerial);

// Checks an image of `size` bytes and copies its blocks into the record of
// cn (whatever the block checks found); -220 and nothing copied when its
// geometry does not hold. The offset maps are measured with
// `offsetBytesPerPixel` (AnalyseStgHeader: the record's own).
ErrCode AnalyseStgImage(uint32_t cn, const uint8_t* image, size_t size, uint32_t offsetBytesPerPixel);
ErrCode AnalyseStgHeader(uint32_t cn, const uint8_t* image, size_t size);

// The end of the HardAdj a header announces (its offset plus its size).
uint64_t StgImageEnd(const uint8_t* header);
bool HasStgMagic(const uint8_t* header);
