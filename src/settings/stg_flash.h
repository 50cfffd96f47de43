// The copy of the settings image and calibration maps in a camera's
// non-volatile memory: the settings image in flash area 0, the offset map and
// then the gain map in area 1. Qv16 cameras keep no image; their maps travel
// as calibration files over SSH.
#pragma once

#include <cstdint>

#include "qvcon/types.h"

// The whole copy: image, offsets (not on the versions that keep their own),
// gains, and the camera's update commands.
QVAPI ErrCode QvfWriteStgFlash(uint32_t CN, ProgressCallback progress);
QVAPI ErrCode QvWriteStgFlash(uint32_t CN, ProgressCallback progress);
// The image and the offset map (on every version), not the gains.
QVAPI ErrCode QvfWriteOffFlash(uint32_t CN, ProgressCallback progress);
// The image only.
QVAPI ErrCode QvfWriteStg1Flash(uint32_t CN);
// The settings image of flash area 0 into the record; the 88-byte header
// stays in the caller's buffer. -255 when the flash holds no settings image.
QVAPI ErrCode QvfReadStg1Flash(uint32_t CN, uint8_t* header /*88*/);
// The whole flash copy (image and calibration maps) into the record.
QVAPI ErrCode QvfReadStgFlash(uint32_t CN, ProgressCallback progress);
QVAPI ErrCode QvReadStgFlash(uint32_t CN, ProgressCallback progress);

// One map to or from the camera. `areaOffset` is where the map starts in
// area 1 (the gains follow the offsets); `byteCount` the bytes of `map`.
// On Qv16 cameras the map travels as a calibration file; a nonzero
// `areaOffset` of an offsets read asks for the second offsets file on the
// versions that keep one.
ErrCode ReadOffsetsFromFlash(uint32_t cn, ProgressCallback progress, void* map, uint32_t areaOffset,
                             uint32_t byteCount);
ErrCode ReadGainsFromFlash(uint32_t cn, ProgressCallback progress, uint16_t* map, uint32_t areaOffset,
                           uint32_t byteCount);
ErrCode WriteOffsetsToFlash(uint32_t cn, ProgressCallback progress, const void* map, uint32_t areaOffset,
                            uint32_t byteCount);
ErrCode WriteGainsToFlash(uint32_t cn, ProgressCallback progress, const uint16_t* map, uint32_t areaOffset,
                          uint32_t byteCount);

// The camera form of one offset of `bits` bits (9 or more; above 16 the
// value is only byte-swapped): rotated left by 16 - bits, then big-endian.
uint16_t OffsetToCameraForm(uint16_t value, uint32_t bits);
uint16_t OffsetFromCameraForm(uint16_t value, uint32_t bits);

// Passes a map transfer's percentages to the camera's progress message
// window (shown when the caller gave no progress and EnableDllMessages bit 0
// is set); a ProgressFunc that never stops the transfer.
int32_t FlashProgressToMessage(uint32_t cn, uint32_t percent);

// What the flash copy asks of the layers above settings: the Qv16 file
// copies over SSH (maintenance) and dropping the corrected-image caches after
// new offsets (imaging). Set when the library loads; until then a copy
// answers 121 and nothing is dropped.
struct FlashCopyHooks {
    // The camera's file of a map to localPath, and back.
    ErrCode (*download)(uint32_t cn, bool offsets, bool secondOffsets, const char* localPath);
    ErrCode (*upload)(uint32_t cn, bool offsets, const char* localPath);
    void (*invalidateCalibCache)(uint32_t cn);
};
void SetFlashCopyHooks(const FlashCopyHooks& hooks);
const FlashCopyHooks& FlashHooks();

// Rescales the record's gain map so that the mean of its good gains is unity
// (16,384); 65535 marks a bad pixel and stays.
void NormalizeGains(uint32_t cn);
