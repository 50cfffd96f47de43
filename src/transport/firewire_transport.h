// FireWire cameras: the set-up of a camera joining the pool and its
// isochronous image stream.
#pragma once

#include <cstdint>

#include "core/status_codes.h"

// Channel, preview state, clock zone, colour filter and stream payload of a
// FireWire camera joining the pool.
ErrCode InitFWCamera(uint32_t cn);

// One isochronous transfer of length bytes from a camera memory address;
// imageSize is the size of one image of the transfer.
ErrCode IsochRead1394(uint32_t cn, uint8_t* dest, uint64_t address, uint32_t length, uint32_t imageSize);
// Waits until the camera has a preview image and gives its address (either
// pointer may be null).
ErrCode WaitPreviewAvailable(uint32_t cn, uint32_t* pAddrLow, uint32_t* pAddrHigh);
// Asks the camera for its next preview image.
ErrCode RequestPreview(uint32_t cn);
