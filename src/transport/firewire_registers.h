// Asynchronous access to a FireWire camera's address space: its 32-bit
// registers and the flash data window. Each call is cut into pieces of the
// FireWire block size; every piece travels in one request block through the
// FireWire driver interface library ("AsyncRead"/"AsyncWrite"), under the
// camera's command mutex, with up to 20 attempts.
#pragma once

#include <cstdint>

#include "core/status_codes.h"

// Camera registers: high part 0xFFFF, low part 0xFF000000 + offset.
constexpr uint64_t kFwRegisterBase = 0xFFFFFF000000ull;
constexpr uint64_t FwRegister(uint32_t offset) { return kFwRegisterBase + offset; }

// Register offsets this layer's users name.
constexpr uint32_t kFwRegVersions = 0x00;       // camera version (high 16) and firmware (low 16)
constexpr uint32_t kFwRegName = 0x04;           // 16 bytes
constexpr uint32_t kFwRegSerial = 0x84;
constexpr uint32_t kFwRegFlashCommand = 0x160;  // command word; the camera clears it when done
constexpr uint32_t kFwRegFlashOffset = 0x164;
constexpr uint32_t kFwRegFlashArea = 0x168;
constexpr uint32_t kFwRegFlashCount = 0x16C;
constexpr uint32_t kFwRegFlashWindow = 0x178;   // 4,096-byte data window
constexpr uint32_t kFwNameSize = 16;
// Recording and the image ring.
constexpr uint32_t kFwRegBusy = 0x18;           // not 0 while the camera is busy
constexpr uint32_t kFwRegRecord = 0x2C;         // 1: record into the cine memory
constexpr uint32_t kFwRegTrigger = 0x30;        // 1: trigger the recording
constexpr uint32_t kFwRegRingBase = 0x3C;       // image number at the start of the image ring
constexpr uint32_t kFwRegCineStatus = 0x44;     // bit 0 a cine is stored, bit 1 it was triggered
constexpr uint32_t kFwRegStreamSelect = 0x54;   // 1 the video output, 0 the FireWire bus
constexpr uint32_t kFwRegRingImages = 0xD8;     // images in the ring
constexpr uint32_t kFwRegRingImageBytes = 0xE0; // bytes per image of the ring
constexpr uint32_t kFwRegRingAddress = 0xE4;    // memory address of the ring
// Preview and the isochronous stream.
constexpr uint32_t kFwRegPreviewEnable = 0x14;  // 1 on, 0 off
constexpr uint32_t kFwRegPreviewLow = 0x1C;     // preview image address, low part
constexpr uint32_t kFwRegPreviewHigh = 0x20;    // its high part (cameras above 4,096 MB)
constexpr uint32_t kFwRegIsochLow = 0x48;       // isochronous source address, low part
constexpr uint32_t kFwRegIsochHigh = 0x4C;      // its high part
constexpr uint32_t kFwRegIsochLength = 0x50;    // writing it starts the transmission
constexpr uint32_t kFwRegTimeZone = 0x5C;       // host time-zone difference
constexpr uint32_t kFwRegSetUpWord = 0x88;      // factory word 3, written 1 at set-up
constexpr uint32_t kFwRegStreamSpeed = 0x8C;    // isochronous speed code
constexpr uint32_t kFwRegStreamChannel = 0x90;  // isochronous channel
constexpr uint32_t kFwRegStreamPayload = 0x94;  // isochronous payload in bytes
constexpr uint32_t kFwRegColourFilter = 0xCC;   // colour-filter code
// Camera memory (images, previews, time tables): high part 0x2000.
constexpr uint64_t kFwMemoryHigh = 0x2000ull << 32;
// Cine parameters.
constexpr uint32_t kFwRegAutoExpBlock = 0x70;   // 12 bytes: level words and rectangle
constexpr uint32_t kFwRegTrigTime = 0x7C;       // 8 bytes: trigger time, fraction word then seconds
constexpr uint32_t kFwRegLiveImages = 0xDC;     // images the live settings give
constexpr uint32_t kFwRegCineImages = 0x108;    // images of the recorded cine (0: the ring count)
constexpr uint32_t kFwRegCineFirst = 0x10C;     // first image of the recorded cine
constexpr uint32_t kFwRegLiveParams = 0x110;    // 40 bytes: the live parameter block
constexpr uint32_t kFwRegOptions = 0x12C;       // option word: bit 1 sync mode 1, bit 5 sync mode 2
constexpr uint32_t kFwRegCineParams = 0x138;    // 40 bytes: the recorded cine's parameter block

// Largest piece of one asynchronous transaction (library-wide; 64 from every
// first registration, factory parameter 6 changes it).
extern uint32_t FireWireBlockSize;
constexpr uint32_t kFwDefaultBlockSize = 64;
// A block size the layer uses whatever was stored: 0 means the default, and a
// piece is a multiple of 4 between these (rounded down).
constexpr uint32_t kFwMaxBlockSize = 65536;
constexpr uint32_t kFwMinBlockSize = 4;

// Camera addresses are 48-bit numbers: the low part carries into the high
// part, so a transfer that crosses 4 GB reads on instead of wrapping.
constexpr uint64_t kFwAddressMask = 0xFFFFFFFFFFFFull;
constexpr uint64_t FwAdvance(uint64_t address, uint64_t bytes) { return (address + bytes) & kFwAddressMask; }

// Request block of one piece: header words then the data in the camera's byte
// order (each whole 32-bit word byte-reversed).
constexpr uint32_t kFwBlockHeader = 36;
constexpr uint32_t kFwBlockOffNode = 8;         // u16 0xFFC1
constexpr uint32_t kFwBlockOffAddrHigh = 12;    // u16
constexpr uint32_t kFwBlockOffAddrLow = 16;     // u32
constexpr uint32_t kFwBlockOffLength = 20;      // u32, at most the block size
constexpr uint32_t kFwBlockOffBlockSize = 24;   // u32

// The host side that carries one request block: by default the driver
// interface library's "AsyncRead"/"AsyncWrite" with the camera's device name.
// Tests put a scripted register stand-in here, together with the clock that
// the retry pauses and the flash polls run on.
struct FwBackend {
    // 0: the piece was read into (or written from) the block's data area.
    int32_t (*asyncRead)(void* ctx, uint32_t cn, uint8_t* block);
    int32_t (*asyncWrite)(void* ctx, uint32_t cn, uint8_t* block);
    void (*pause)(void* ctx, uint32_t ms);
    uint32_t (*tickMs)(void* ctx);
    void* ctx;
};
// Null puts the driver library and the real clock back; a null member keeps
// the driver's (or the real clock's) part.
void SetFwBackend(const FwBackend* backend);

// Pauses and clock of the FireWire paths (the backend's when one is set).
void FwPause(uint32_t ms);
uint32_t FwTickMs();

// Reads or writes length bytes at a 48-bit address (the top 16 bits of the
// u64 are ignored). A piece that fails 20 times gives -205 (write -206); the
// other pieces are still transferred. Length 0 sends nothing.
ErrCode Read1394(uint32_t cn, uint8_t* dest, uint64_t address, uint32_t length);
ErrCode Write1394(uint32_t cn, const uint8_t* src, uint64_t address, uint32_t length);

// One 32-bit register by offset, in host order; a failed read leaves *value.
ErrCode ReadRegister(uint32_t cn, uint32_t offset, uint32_t* value);
ErrCode WriteRegister(uint32_t cn, uint32_t offset, uint32_t value);
