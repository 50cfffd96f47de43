/* QvCon interface: calibrating a camera (black reference, white calibration,
 * gray check, forced bad pixels) and measuring the white balance. */
#ifndef QVCON_CALIBRATION_H
#define QVCON_CALIBRATION_H

#include "qvcon/imaging.h"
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

QV_END_DECLS

#endif
