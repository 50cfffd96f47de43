// Non-volatile memory of a camera: internal flash, magazine or file-system
// storage.
#pragma once

#include <cstdint>

#include "qvcon/types.h"

// NVM status. *count in: room in times; out: cines in NVM (refreshes the
// record's FlashCineCount). Each output may be null.
QVAPI ErrCode QvNVMGetStatus(uint32_t CN, uint32_t* count, uint32_t* times, uint32_t* freeKiB);
// Camera memory: *ram the RAM size (FBMSize), *nvm the NVM size in KiB
// (FlashSize). Each output may be null.
QVAPI ErrCode QvMemorySize(uint32_t CN, uint32_t* ram, uint32_t* nvm);
