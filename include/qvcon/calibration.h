/* QvCon interface: calibrating a camera (black reference, white calibration,
 * gray check, forced bad pixels) and measuring the white balance. */
#ifndef QVCON_CALIBRATION_H
#define QVCON_CALIBRATION_H

#include "qvcon/imaging.h"
#include "qvcon/params.h"
#include "qvcon/types.h"

QV_BEGIN_DECLS

/* ---- White balance ----
 * A point in picture coordinates (row 0 the top row). For a raw image it is
 * aligned in place: x to a multiple of 4, y to an even row. */
typedef struct QvWbPoint {
    int32_t x;
    int32_t y;
} QvWbPoint;

/* The red and blue gains that bring a neutral area to the level of green. */
typedef struct QvWbGains {
    float red;
    float blue;
} QvWbGains;

/* Gains of the square of side `side` around *point of an image the caller
 * holds (colour, or raw with its CFA code), and the number of the square's
 * pixels at 0 or at saturation; gains and satCount may be null. Only the
 * first 40 bytes of header are read. 0; -200 for a null header, pixels or
 * point. A CFA code outside 1 to 6 gives gains 1.0. */
QVAPI ErrCode QvComputeWB(const IH* header, const void* pixels, QvWbPoint* point, int32_t side, uint32_t cfa,
                          QvWbGains* gains, uint32_t* satCount);
/* The same over the mean of `count` live images (0: one) read with the
 * camera's white-balance gains at 1.0; options 0x200 reads 16-bit images
 * from sensors of more than 8 bits. The camera's gains are put back on every
 * exit. 111 when stopped through progress (gains 1.0); 114 for a count whose
 * per-pixel sums could wrap (above 65,537 images of 16 bits). */
QVAPI ErrCode QvMeasureWB(uint32_t CN, QvWbPoint* point, int32_t side, uint32_t count, uint32_t options,
                          ProgressCallback progress, QvWbGains* gains, uint32_t* satCount);
/* Colour (0 red, 1 green, 2 blue) of the raw pixel at index `pixel` in
 * memory order (rows bottom-up) for a CFA code 0 to 6; 0 for a header of
 * width 0 or a code above 6. */
QVAPI uint32_t QvfPixelColor(const IH* header, uint8_t cfa, uint32_t pixel);

/* ---- Calibration ----
 * Statistics of a calibration, filled when the caller gives a record: the
 * levels of the map it made (offsets for a black reference, gains in units
 * of 1.0 for a white calibration, mean levels for a gray check), 200 bytes.
 * The two-step in-camera black reference of the cameras whose sensor has two
 * gain channels fills a second record after the first: its callers give
 * 400 bytes. */
typedef struct CalibStats {
    double Lowest;          /* lowest level present */
    double Highest;         /* highest level present */
    double Low5;            /* lowest level at which the count from the bottom reaches 5 % */
    double High5;           /* the same from the top */
    double Mean;
    double Deviation;
    double MeanSignal;      /* white calibration: mean signal; gray check: mean; black reference: 0 */
    double LowLimit;
    double HighLimit;
    uint32_t BelowLow;      /* pixels below the low limit */
    uint32_t AboveHigh;     /* pixels above the high limit */
    uint8_t SecondFollows;  /* 1 when a second record follows */
    uint8_t Reserved[119];
} CalibStats;
QV_LAYOUT_CHECK(offsetof(CalibStats, Mean) == 32);
QV_LAYOUT_CHECK(offsetof(CalibStats, BelowLow) == 72);
QV_LAYOUT_CHECK(offsetof(CalibStats, SecondFollows) == 80);
QV_LAYOUT_CHECK(sizeof(CalibStats) == 200);

/* Black reference: the dark level of every pixel, with the sensor covered,
 * becomes the offset map. The full balance works at full frame and the
 * highest bit depth and saves the camera's settings file; the current-session
 * reference (CI) works at the current format and saves nothing. Every exit,
 * a cancel included, puts back the camera's parameters, memory bit depth,
 * live-cine processing and shutter. 111 cancelled (no map changed); 132 done
 * in the camera; 100 a simulated camera; -285 a camera whose own
 * calibration made no progress for 30 s. context: two 64-bit words (may be
 * null) that a reference made by the library clears. head: -1 all heads. */
QVAPI ErrCode QvBlackReference(uint32_t CN, ProgressCallback progress);
QVAPI ErrCode QvBlackReferenceCI(uint32_t CN, ProgressCallback progress);
QVAPI ErrCode QvBlackBalance(uint32_t CN, ProgressCallback progress);
QVAPI ErrCode QvfBlackReferenceCI(uint32_t CN, ProgressCallback progress, CalibStats* stats, uint64_t* context);
QVAPI ErrCode QvfBlackBalance(uint32_t CN, ProgressCallback progress, CalibStats* stats, uint64_t* context);
QVAPI ErrCode QvfBlackReference(uint32_t CN, int32_t ci, ProgressCallback progress, CalibStats* stats,
                                uint64_t* context, int32_t head);
/* *done := 1 when any calibration of the session was recorded. */
QVAPI ErrCode QvfCSRPerformed(uint32_t CN, uint32_t* done);

/* White calibration: the gain map from 16 flat-field images of the live
 * cine (ci 1: the current format, 0: full frame at the highest bit depth).
 * badCounts (may be null) receives the number of bad pixels of the
 * calibration format: one u32, or four (one per quadrant) for a multi-head
 * camera calibrated as a whole (head -1); a quadrant whose head is capped
 * keeps its gains and counts all its pixels. -262 when no colour channel
 * has good pixels to take its level from (no map changed); 111 cancelled
 * (no map changed); 100 a simulated camera. */
QVAPI ErrCode QvfWhiteCalibration(uint32_t CN, int32_t ci, ProgressCallback progress, CalibStats* stats,
                                  uint32_t* badCounts, int32_t head);
QVAPI ErrCode QvfWhiteBalance(uint32_t CN, ProgressCallback progress, CalibStats* stats, uint32_t* badCounts);
/* Gray check: 16 corrected images, then the dialog "Bad Pixel Definition"
 * proposes a range around their mean level; on OK every pixel whose mean
 * lies outside it is marked bad. result (may be null): four u32, the first
 * the number of pixels marked. 111 when cancelled (nothing marked). */
QVAPI ErrCode QvfGrayCheck(uint32_t CN, int32_t ci, ProgressCallback progress, CalibStats* stats, uint32_t* result,
                           int32_t head);
/* Marks every step-th pixel of the rectangle {left, top, right, bottom}
 * (picture coordinates of the full sensor, right and bottom exclusive; cut
 * to the sensor in place) bad in the full-frame gain map, then rebuilds the
 * window maps of cine 0's format. 114 for a step below 1 (nothing marked). */
QVAPI ErrCode QvfForceBadPixelsInc(uint32_t CN, int32_t* rect, int32_t step);
QVAPI ErrCode QvfForceBadPixels(uint32_t CN, int32_t* rect);

QV_END_DECLS

#endif
