// The copy of the settings image and calibration maps in a camera's
// non-volatile memory.
#pragma once

#include <cstdint>

#include "qvcon/types.h"

// The settings image of flash area 0 into the record; the 88-byte header
// stays in the caller's buffer. -255 when the flash holds no settings image.
QVAPI ErrCode QvfReadStg1Flash(uint32_t CN, uint8_t* header /*88*/);
// The whole flash copy (image and calibration maps) into the record.
QVAPI ErrCode QvfReadStgFlash(uint32_t CN, ProgressCallback progress);
// Rescales the record's gain map so that its mean is unity.
void NormalizeGains(uint32_t cn);
