/* QvInt: image-processing and utility services. Every call runs on the
 * caller's thread.
 *
 * "Header" below is a bitmap-info header: the 40-byte little-endian
 * BITMAPINFOHEADER layout (biSize u32, biWidth i32, biHeight i32, biPlanes
 * u16, biBitCount u16, biCompression u32, biSizeImage u32, biXPelsPerMeter
 * i32, biYPelsPerMeter i32, biClrUsed u32, biClrImportant u32), which is also
 * the start of the 48-byte image header. Rows are packed without padding. */
#ifndef QV_INT_H
#define QV_INT_H

#include "QvSibling.h"

QVSIB_BEGIN_DECLS

/* ---- Life ---- */
QVSIB QvSibStatus QvStartQvInt(void);
QVSIB QvSibStatus QvStopQvInt(void);

/* ---- Header queries: plain answers, never a failure ----
 * biCompression 256 is P10 (4 pixels in 5 bytes; with biClrImportant 4096 it
 * marks P12L data on its way through processing), 1024 is P12L (2 pixels in
 * 3 bytes). */
QVSIB uint32_t QvfPixarSize(const void* header);      /* bytes of one image */
QVSIB uint32_t QvfPixarSizeAlloc(const void* header); /* bytes to allocate, >= QvfPixarSize */
QVSIB uint32_t QvfMemWidth(const void* header);       /* bytes per row */
QVSIB int32_t QvfIs16BitDIB(const void* header);      /* 16-bit samples (16 or 48 bits a pixel) */
QVSIB int32_t QvfIsColorDIB(const void* header);      /* three samples a pixel (24 or 48 bits) */
QVSIB int32_t QvfIsPacked(const void* header);        /* 0 plain, 1 P10, 2 P12L */
QVSIB uint32_t QvfMaxPixDIB(const void* header);      /* largest sample value */
QVSIB uint32_t QvfEffectiveBits(const void* header);  /* significant bits of a sample */

/* ---- In place on (header, pixels, ...) ---- */
QVSIB void QvfShiftPixar(void* header, void* pixels, int32_t count); /* up when count > 0 */
QVSIB void QvAdjustToMaxLevels(void* header, void* pixels, uint16_t black, uint16_t white);
QVSIB void QvProcessImage(const void* source, void* destination, void* header, int32_t mode, float gain);
QVSIB void QvWBAdjustUnint(void* header, void* pixels, uint32_t cfa, float redOverGreen, float blueOverGreen);
/* The buffer holds three times the plain image size. */
QVSIB void QvInterpolateColor(void* header, void* pixels, uint32_t cfaWord, uint32_t algorithm);
QVSIB void QvImProc(void* header, void* pixels, const void* legacyBlock /* 176 bytes */);
QVSIB void QvfSeparateChannels(void* header, void* pixels, uint32_t model, int32_t flag);
QVSIB void QvfAntiCTFilter(void* header, void* pixels, double coefficient);
QVSIB void QvfStampImage(void* header, void* pixels, int32_t x, int32_t y, const char* text);
QVSIB void QvfDisableCTFilter(int32_t flag);

/* ---- Gains and gamma ---- */
QVSIB void QvfNormalizeGains(double* red, double* green, double* blue);
QVSIB int32_t QvfGammaF2I(float gamma);
QVSIB float QvfGammaI2F(int32_t code);
QVSIB double QvfGainFromContrast(int32_t contrast);

/* ---- Blocks ---- */
QVSIB QvSibStatus QvfFillSetupHardAdj(uint32_t camVer, struct Setup* setup, struct HardAdj* hardAdj);
QVSIB QvSibStatus cvQvfUpdateOldStructures(struct Setup* setup, struct HardAdj* hardAdj /* or null */);

/* ---- Time ----
 * Buffers of QvfPrintTime and QvfPrintTime64 hold at least 64 bytes. */
QVSIB uint32_t QvfTimeUINT32(uint32_t* now /* or null */);
QVSIB uint32_t QvfTime_tToUINT32(int64_t t);
QVSIB int32_t QvfGetTimeZoneDiffLT(uint32_t localSeconds);  /* add to a local time for UTC */
QVSIB int32_t QvfGetTimeZoneDiffUT(uint32_t utcSeconds);    /* host offset: local minus UTC */
QVSIB uint32_t QvfGetSecondsFrom1970(int32_t year, int32_t month, int32_t day,
                                     int32_t hour, int32_t minute, int32_t second);
QVSIB uint32_t QvfGetYearBeg(uint16_t year);
QVSIB QvSibStatus QvfAdjustTime(uint32_t* offset, uint32_t reserved1, uint32_t reserved2,
                                const struct Setup* setup);
QVSIB void QvfPrintTime(char* buffer, uint32_t seconds, uint32_t reserved1, uint32_t reserved2);
QVSIB void QvfPrintTime64(char* buffer, const void* time64 /* Time64 */, int32_t universal,
                          uint32_t reserved);

/* ---- Timing and processor ---- */
typedef struct QvIntervalTimer {
    uint64_t start;   /* monotonic nanoseconds at QvfIntervalStart */
} QvIntervalTimer;
QVSIB void QvfIntervalStart(QvIntervalTimer* timer);
QVSIB uint64_t QvfIntervalEnd(QvIntervalTimer* timer, uint32_t reserved); /* microseconds */
/* 0 or 1 none, 2 MMX, 3 SSE, 4 SSE2, 5 SSE3, 6 SSSE3, 7 SSE4.1, 8 SSE4.2,
 * 9 AVX, 10 AVX with F16C. */
QVSIB uint32_t QvfGetSIMDVersion(void);
/* Hyper-threading state (0 not capable, 1 enabled, 2 disabled, 3 capable but
 * not enabled, 4 cannot be detected), logical processors per physical one,
 * physical processors, logical processors; 255 when not found. */
QVSIB void QvCPUInfo(uint8_t* hyperThreading, uint8_t* logicalPerPhysical,
                     uint8_t* physical, uint8_t* logical);

/* ---- Interaction ---- */
QVSIB void* QvfDisplayProgressMessage(void* ownerWindow, const char* text);
QVSIB void QvfProgressUpdate(void* window, uint32_t total, uint32_t current);
QVSIB void QvfCloseMessage(void* window);
QVSIB int32_t QvfUserInterrupt(void);

QVSIB_END_DECLS

#endif
