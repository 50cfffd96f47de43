// FireWire cameras: the set-up of a camera joining the pool and its
// isochronous image stream.
//
// An isochronous transfer tells the camera a source address (registers 0x48,
// 0x4C) and a length (0x50, which starts the transmission) after the host
// has allocated a channel's resources ("IsochAllocateResources"), attached a
// receive area to the camera's FireWire device and started listening; the
// driver completes the attach once the area is full, and the packets in it
// are unpacked by host driver kind (transport/firewire_packets.h).
#pragma once

#include <cstdint>

#include "core/status_codes.h"

// Device requests of the FireWire device.
constexpr uint32_t kFwIoAttachBuffers = 0x222020;
constexpr uint32_t kFwIoListen = 0x222034;
constexpr uint32_t kFwIoStop = 0x222044;

// Records of the isochronous set-up, as the library fills them.
constexpr uint32_t kFwSpeedQueryBytes = 272;     // u32 flags 1, u32 count 0; the speed code comes back at 264
constexpr uint32_t kFwSpeedQueryResult = 264;
constexpr uint32_t kFwNodeQueryBytes = 8;        // u32 flags 0; the node address comes back as a u16 at 4
constexpr uint32_t kFwNodeQueryResult = 4;
constexpr uint32_t kFwAllocBytes = 40;           // seven u32 words; the resource handle comes back at 32
constexpr uint32_t kFwAllocHandle = 32;
constexpr uint32_t kFwAttachHeader = 52;         // the attach block's words before the receive area
constexpr uint32_t kFwAttachSlack = 4100;        // room past the receive area that a driver may write
constexpr uint8_t kFwAttachFill = 0x77;          // the receive area before the request
constexpr uint32_t kFwStreamRecordBytes = 16;    // listen and stop: the handle and 8 bytes of 0

// The function of the driver library "Qv1394" each call looks up by name:
// (0, the camera's FireWire device name, the call's record).
using Fw1394RecordFn = int32_t (*)(void* reserved, const char* device, void* record);
// "IsochFreeResources": (0, device name, the resource handle).
using Fw1394FreeFn = int32_t (*)(void* reserved, const char* device, uint64_t handle);

// Channel, preview state, clock zone, colour filter and stream payload of a
// FireWire camera joining the pool.
ErrCode InitFWCamera(uint32_t cn);

// One isochronous transfer of length bytes from a camera memory address, in
// its turn on the camera's image-request ring; imageSize is the size of one
// image of the transfer. Up to 5 attempts with a stream reset in between.
ErrCode IsochRead1394(uint32_t cn, uint8_t* dest, uint64_t address, uint32_t length, uint32_t imageSize);
// The same in pieces of at most 262,144 bytes (time tables); the address
// advances as a 48-bit number.
constexpr uint32_t kFwMaxBlockPiece = 262144;
ErrCode IsochRead1394MaxBlock(uint32_t cn, uint8_t* dest, uint64_t address, uint32_t length);
// One transfer without the ring and without retries.
ErrCode IsochReadGeneral(uint32_t cn, uint8_t* dest, uint64_t address, uint32_t length, uint32_t imageSize);

// Waits until the camera has a preview image and gives its address (a null
// pAddrLow only waits).
constexpr uint32_t kFwPreviewWaitMs = 4000;
ErrCode WaitPreviewAvailable(uint32_t cn, uint32_t* pAddrLow, uint32_t* pAddrHigh);
// Asks the camera for its next preview image.
ErrCode RequestPreview(uint32_t cn);

// Test seam: the next receive block cannot be allocated.
void FailNextIsochBlockForTest();

// Bus speed code between host and camera (1, 2 or 4 for 100, 200, 400
// Mbit/s; 1 when the driver cannot tell).
uint32_t GetMaxSpeed1394(uint32_t cn);
// Payload of one packet for a speed setting.
uint32_t IsochPayloadSize(uint32_t cn, uint32_t speedSetting);
// Receive-area bytes a transfer of length bytes needs with this host driver.
uint32_t IsochBufferSize(uint32_t cn, uint32_t length, uint32_t frameBytes, uint32_t payload);
// Firmware that flags its descriptors (new) and sends a synch value of 1 (newer).
bool FwNewFirmware(uint32_t camVer, uint32_t firmware);
bool FwNewerFirmware(uint32_t camVer, uint32_t firmware);
