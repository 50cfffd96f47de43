// Offset/gain calibration maps: the window maps cut out of a camera's
// full-frame maps for the image format in use, scaled for its bit depth,
// applied to the pixels, and written back after a calibration; and the fixed
// corner repair of the oldest heads.
#pragma once

#include <cstdint>
#include <mutex>

#include "qvcon/imaging.h"

namespace qv {

// Guards one camera's window maps, window flaw list and calibration-cache
// key. Lock order: after the cine's unpack-cache lock, before any camera
// mutex. Recursive, so a merge inside a held lock does not wait on itself.
class CalibMapsLock {
public:
    explicit CalibMapsLock(uint32_t cn);
    CalibMapsLock(const CalibMapsLock&) = delete;
    CalibMapsLock& operator=(const CalibMapsLock&) = delete;

private:
    std::unique_lock<std::recursive_mutex> lock_;
};

// Words of the calibration-cache key: width, height, bit count, levels, and
// the pipeline's option bits (Options & 0xF8).
constexpr int kCalibKeyWords = 5;
constexpr int kCalibKeyHeaderWords = 4;
constexpr uint32_t kCalibKeyOptionsMask = 0xF8;

// The version that decides every model-dependent step of the maps: a
// multi-head host's head model, else what the J4 queries give.
uint32_t MapsCamVer(uint32_t cn);
// Width and height of the camera's full-frame maps (0 x 0 without maps).
struct MapSize {
    uint32_t width = 0, height = 0;
};
MapSize FullMapSize(uint32_t cn);
// The record has its maps and the image fits in them (w x h within W x H
// pixels, both sizes positive).
bool ImageFitsMaps(uint32_t cn, const IH* ih);

// True when the header's four key words differ from the stored key.
bool CalibKeyDiffers(uint32_t cn, const IH* ih);
void StoreCalibKey(uint32_t cn, const IH* ih);

// Top-left corner of the image window in the sensor.
void GetImageOrigin(uint32_t cn, const IH* ih, int32_t origin[2], int32_t segment);
// The window pixel (c, r), rows in memory order, as a sensor pixel index;
// -1 outside the full-frame maps.
int64_t SensorIndex(uint32_t cn, const IH* ih, int32_t segment, uint32_t c, uint32_t r);

void ClipOffGain(uint32_t cn, const IH* ih, int16_t* offsetWindow, uint16_t* gainWindow, int32_t segment);
void AddPedestal(uint32_t cn, const IH* ih, int16_t* offsetWindow);
// Rebuilds the window maps and the window flaw list; does nothing to an
// image the maps cannot hold. Caller holds the camera's CalibMapsLock.
void BuildWindowMaps(uint32_t cn, const IH* ih, int32_t segment, uint32_t* flawList, uint32_t* flawCount);
// Applies the window maps to the pixels (8- or 16-bit plain images); false
// when the record has no maps for the image and nothing was done. 16-bit
// pixels are first shifted right by alignShift in the same pass.
bool ApplyOffGain(uint32_t cn, const IH* ih, void* pixels, unsigned alignShift = 0);
// ApplyOffGain's shift s of the camera version.
unsigned OffGainShift(uint32_t camVer);

void MergeOffsetWindow(uint32_t cn, const IH* ih, int32_t segment);
void MergeGainWindow(uint32_t cn, const IH* ih, int32_t segment);

// The smallest full-scale value a corrected pixel can reach.
uint32_t CorrectedFullScaleMin(uint32_t cn, const IH* ih, const void* offsets, const uint16_t* gains);
// After a calibration: the live cine searches its flaws again and the next
// image rebuilds the window maps.
void InvalidateCalibCache(uint32_t cn);

// The corner repair of camera versions 4 to 6 (8- or 16-bit by the header).
void PreRepairPixels(uint32_t camVer, const IH* ih, void* pixels);

}  // namespace qv
