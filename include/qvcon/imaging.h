/* QvCon interface: imaging. */
#ifndef QVCON_IMAGING_H
#define QVCON_IMAGING_H

#include "qvcon/types.h"

QV_BEGIN_DECLS

#ifndef QVCON_IH_DEFINED
#define QVCON_IH_DEFINED
/* Image header: a BITMAPINFOHEADER (the first 40 bytes) followed by the black
 * and white levels of the image. Rows are bottom-up and unpadded. */
typedef struct IH {
    uint32_t biSize;          /* 48 as filled by the library */
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;      /* 8 or 16 (16 also for packed data) */
    uint32_t biCompression;   /* 0 plain, 256 P10, 1024 P12L or the 14-bit form */
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;  /* number of levels: 1 << significant bits */
    int32_t BlackLevel;
    int32_t WhiteLevel;
} IH;
#endif

/* ---- Packed pixel formats ----
 * P10: four 10-bit codes in five bytes, most significant bit first.
 * P12L: two 12-bit codes in three bytes. The 14-bit form shares the P12L
 * layout and unpacks to four times each code. */

enum {
    UnpackMaxFlaws = 40000,   /* entries of UnpackCache.FlawList */
    UnpackCodeCount = 1024,   /* entries of a 10-bit decode table */
    UnpackRepackSize = 16384  /* entries of UnpackCache.RepackLUT */
};

/* Decode and companding state of a cine's images; the client allocates it
 * zeroed (201,008 bytes, no padding) and passes it to every call. */
typedef struct UnpackCache {
    uint32_t Ready;           /* decode tables built; 0 rebuilds them at the next P10 unpack */
    uint32_t CFA;             /* low byte: 3-6 Bayer patterns, else monochrome */
    float RedGain, GreenGain, BlueGain;
    uint16_t LUTr[1024], LUTg[1024], LUTb[1024];
    uint32_t FlawCount;
    uint32_t FlawList[40000]; /* flaw address words of pixels coded 1016-1023 */
    uint16_t LUT[1024];       /* monochrome table, and every pixel in table mode 2 */
    uint16_t RepackLUT[16384];/* companding table, 1 << Bits entries used */
    uint32_t RepackReady;
    uint32_t TableMode;       /* 1 per-site tables by CFA, 2 LUT for all, else no decoding */
    uint32_t FlawsFound;      /* flaw search done for the current cine */
    uint32_t NoRepair;        /* non-zero: no flaw search and no repair */
    uint32_t CurveVariant;    /* 0 or 1: which stored curve */
    uint32_t Bits;            /* output depth of decoding, input depth of repacking (8-14) */
} UnpackCache;

/* Unpacks one packed image (biCompression 256 or 1024) in place into 16-bit
 * pixels in bitmap row order and updates the header. The buffer holds
 * biWidth x biHeight x 2 bytes. Other headers are left alone. -200 for a
 * null argument. */
QVAPI ErrCode QvfUnpackImage(IH* pIH, uint16_t* pPixel, UnpackCache* cache);

/* Packs a 16-bit image in place: Bits 10 to P10 through the companding table,
 * 12 to P12L. Any other Bits changes nothing. Rows are not flipped. */
QVAPI ErrCode QvfRepackImage(IH* pIH, void* pPixel, UnpackCache* cache, uint8_t Bits);

/* Fills a 1024-entry decode table (curve variant 0, 14-bit output) with the
 * given gain. */
QVAPI ErrCode QvfFillMagazineLUT(uint16_t* pLUT, double Gain);

/* Rebuilds in place, from their neighbours, the count pixels that list names
 * (flaw address words, as UnpackCache.FlawList holds them); cfa is the low
 * byte of the colour filter word. */
QVAPI ErrCode QvfRepairPix(IH* h, uint32_t cfa, uint32_t count, uint32_t* list, void* pixels);

/* Debug overlay: with the debug option set and a Shift key held, paints the
 * listed pixels white (right Shift), black (left Shift) or blinking (both). */
QVAPI void QvfShowBadPixels(IH* h, uint32_t count, uint32_t* list, void* pixels);

/* ---- Sensor corrections ----
 * The buffers hold the image the header describes, in place. 0; -200 for a
 * null header or buffer; -292 for a camera number of 63 or more. */

/* Column bars of cameras read out in groups of 48 columns (HardAdj words 227
 * and 228), when the camera's width step is a multiple of 48. */
QVAPI ErrCode QvfCompensateZ9Bars(IH* pIH, uint32_t CN, void* pPixel);
/* Crosstalk of binned readout; text may carry "xtalk:<k>" (default 128, 0
 * leaves the image). */
QVAPI ErrCode QvfW61_BinningXtalkCorrection(const char* text, void* pPixel, IH* pIH);
/* The camera's offsets and gains applied to the image, the window maps
 * rebuilt first when the format changed; 114 for an image larger than the
 * sensor, which is left as it is. */
QVAPI ErrCode QvfCalibrateImage(IH* pIH, uint32_t CN, void* pPixel);
/* The fixed corner defects of camera versions 4 to 6; nothing for others or
 * for images under 8 x 4 pixels. */
QVAPI ErrCode QvfPreRepairPixels(IH* pIH, uint32_t CN, void* pPixel);

/* ---- Flaw lists for a cache ----
 * A negative CN searches the image itself: saturated pixels (and, for
 * QvfFillFlawInfoCache2001, pixels that stand out from their neighbours by
 * more than the "FlashFlawPixelThreshold" preference, default 27 in 8-bit
 * units; a value outside 1..255 changes nothing). Otherwise a camera that
 * does not calibrate itself gives its window flaw list. The list ends
 * ascending with repair codes and FlawsFound = 1. 0; -200 for a null
 * argument; -292 for a CN of 63 or more. reserved is not used. */
QVAPI ErrCode QvfFillFlawInfoCache(int32_t CN, IH* pIH, uint32_t reserved, void* pPixel, UnpackCache* cache);
/* flag non-zero: the neighbours are two pixels apart. */
QVAPI ErrCode QvfFillFlawInfoCache2001(int32_t CN, IH* pIH, uint32_t reserved, void* pPixel, UnpackCache* cache,
                                       uint32_t flag);

QV_END_DECLS

#endif
