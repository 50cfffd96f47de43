/* QvCon interface: acquire (recording, cine states, non-volatile memory, image
 * retrieval and raw image transfer). */
#ifndef QVCON_ACQUIRE_H
#define QVCON_ACQUIRE_H

#include "qvcon/imaging.h"
#include "qvcon/types.h"

QV_BEGIN_DECLS

/* A range of images of a cine: the first image number (relative to the
 * trigger, may be negative) and the number of images. */
typedef struct ImageRange {
    int32_t First;
    uint32_t Cnt;
} ImageRange;

/* Option bits of an image request. They pass unchanged from QvGetImage to
 * the transfer and the image pipeline. */
#define QV_IMG_RAW 0x1u            /* uncorrected pixels ("R" on the request) */
#define QV_IMG_SEPARATE 0x2u       /* separate the colour planes at the end */
#define QV_IMG_COLOR 0x4u          /* colour interpolation: three samples a pixel */
#define QV_IMG_ONE_HEAD 0x8u       /* one head or segment only, number in bits 4-5 */
#define QV_IMG_HEAD_MASK 0x30u     /* head (four-head camera) or segment 0-3 */
#define QV_IMG_HEAD_SHIFT 4
#define QV_IMG_P10 0x100u          /* P10 transfer, returned as transferred */
#define QV_IMG_16BIT 0x200u        /* 16-bit transfer and output */
#define QV_IMG_P12L 0x400u         /* P12L transfer, repacked after correction */
#define QV_IMG_MONO_TABLE 0x800u   /* P10 decoding with the one monochrome table */
#define QV_IMG_AS_SENT 0x1000u     /* images as transferred, levels from the defaults */
#define QV_IMG_NO_STRETCH 0x2000u  /* no level stretch */
#define QV_IMG_FLASH_STORED 0x4000u /* flash cines in their stored format */
#define QV_IMG_ALGO_MASK 0xF0000u  /* colour interpolation algorithm */

/* Transfer formats (PixFmt) a transfer reports. */
#define QV_PIXFMT_8 8
#define QV_PIXFMT_16 16
#define QV_PIXFMT_P10 266
#define QV_PIXFMT_16_LEFT 272
#define QV_PIXFMT_FLASH_SIZED 516
#define QV_PIXFMT_P12L 524

/* ---- Recording and cine states ---- */

/* State of one cine: three flags, 0 or 1 (12 bytes, no padding). The library
 * keeps the definition; a client passes an array of as many entries as the
 * camera has cines for it (selector 1071), e.g. uint32_t[3 * count]. */
struct CineStatus;
QVAPI ErrCode QvGetCineStatus(uint32_t CN, struct CineStatus* states);
/* Adds (set != 0) or removes the word DEF in the cine's state. */
QVAPI ErrCode QvSetDEFAttr(uint32_t CN, int32_t cine, int32_t set);
/* *isDef := 1 when the cine's state holds DEF (0xFFFFFFFF when the camera
 * gave no state). */
QVAPI ErrCode QvGetDEFAttr(uint32_t CN, int32_t cine, uint32_t* isDef);
/* Divides the cine memory into count partitions by count weights (any scale);
 * count is 1 to the camera's cine count less one. Network cameras rewrite the
 * weights to the split they accepted (114 when they took another count). */
QVAPI ErrCode QvSetPartitions(uint32_t CN, uint32_t count, uint32_t* weights);
/* *count in: room in sizes; out: the number of partitions. sizes may be null. */
QVAPI ErrCode QvGetPartitions(uint32_t CN, uint32_t* count, uint32_t* sizes);
/* Deletes one stored cine (0 to the camera's cine count less one). */
QVAPI ErrCode QvDeleteCine(uint32_t CN, int32_t cine);
/* *out := the camera's live cine handle; -2000 when it holds no valid one. */
QVAPI ErrCode QvfGetLiveCH(uint32_t CN, CINEHANDLE* out);
/* Cuts *a to its intersection with *b (no intersection: {b->First, 0});
 * 1 when nothing was cut, else 0. */
QVAPI ErrCode QvfIntersectRanges(ImageRange* a, const ImageRange* b);
/* *has := 1 when any partition holds a stored cine. */
QVAPI ErrCode QvHasCine(uint32_t CN, uint32_t* has);
/* Stored cines in camera memory and in NVM; either pointer may be null. */
QVAPI ErrCode QvGetCineCount(uint32_t CN, uint32_t* ramCount, uint32_t* nvmCount);
/* Bytes per image and type of the auxiliary data of a code (1001 time,
 * 1002 exposure, 1003, 1004 range data, 1009 audio) for the cine; null
 * outputs are skipped. */
QVAPI ErrCode QvGetAuxDataInfo(uint32_t CN, uint32_t code, int32_t cine, uint32_t* bytesPerImage, uint32_t* type);
/* Deletes the stored cines and records into cine 1. */
QVAPI ErrCode QvRecordCine(uint32_t CN);
/* Records into the camera's next free partition, deleting nothing; sends
 * nothing while a partition is being recorded. */
QVAPI ErrCode QvRecordCineNoDel(uint32_t CN);
/* Deletes the cine and records into it. */
QVAPI ErrCode QvRecordSpecificCine(uint32_t CN, int32_t cine);
/* Triggers the recording in progress. */
QVAPI ErrCode QvSendSoftwareTrigger(uint32_t CN);
/* FireWire cameras: the image stream to the video output, and back to the bus. */
QVAPI ErrCode QvStreamToVideo(uint32_t CN);
QVAPI ErrCode QvStreamTo1394(uint32_t CN);
/* Sets the camera clock (seconds since 1970). */
QVAPI ErrCode QvSetCameraTime(uint32_t CN, uint32_t seconds);

/* ---- Video output ---- */
/* Video frame frequency of the camera's video system, in mHz. */
QVAPI uint32_t QvfVideoFrequency(uint32_t CN);
/* The playback rate the camera can give for a requested one (mHz, negative
 * backwards). */
QVAPI int32_t QvfRealVideoPlayFrequency(uint32_t CN, int32_t rate);
/* Plays the range of the cine at speed mHz (negative backwards, 0 pauses);
 * range null changes only the speed. A cine below 1 with a range: live video. */
QVAPI ErrCode QvVideoPlay(uint32_t CN, int32_t cine, const ImageRange* range, int32_t speed);
/* *frame := the image on the video output. */
QVAPI ErrCode QvGetVideoFrNr(uint32_t CN, uint32_t* frame);
/* Obsolete: return 0 and do nothing. */
QVAPI ErrCode QvGetVideoRange(uint32_t CN, ImageRange* range);
QVAPI ErrCode QvSetVideoRange(uint32_t CN, const ImageRange* range);
QVAPI ErrCode QvfRestoreOldResetLineGains(uint32_t CN);
QVAPI ErrCode QvfUpdateResetLineGains(uint32_t CN);
QVAPI ErrCode QvfWithResetLineCorrection(uint32_t CN);

/* ---- Non-volatile memory (internal flash, magazine or file-system storage) ----
 * *count in: room in times; out: the cines held. Each output may be null. */
QVAPI ErrCode QvNVMGetStatus(uint32_t CN, uint32_t* count, uint32_t* times, uint32_t* freeKiB);
/* Camera memory: *ram the RAM size, *nvm the NVM size in KiB; each may be null. */
QVAPI ErrCode QvMemorySize(uint32_t CN, uint32_t* ram, uint32_t* nvm);
/* Progress arguments of the calls below: see ProgressCallback. A save or
 * erase ends with 0, -250 when the camera reports it failed, -285 when its
 * work left stops falling for 60 s (or after 4 hours), 111 cancelled; -251
 * the camera has no NVM. */
QVAPI ErrCode QvNVMErase(uint32_t CN, ProgressCallback progress);
/* Deletes flash cine `cine` (numbered from QvFirstFlashCine()) of a
 * file-system storage: -2018 other storages, -293 no such cine, -2034 the
 * camera refused or listed a name that cannot be sent back. */
QVAPI ErrCode QvNVMEraseCine(uint32_t CN, int32_t cine);
/* The automatic save range; null: -200. */
QVAPI ErrCode QvNVMGetSaveRange(uint32_t CN, ImageRange* range);
/* Sets it, clipped to the cine; null means every image. A FireWire camera
 * takes first and last images of 24 signed bits: another range is replaced
 * in *range by {-8388608, 16777216}. */
QVAPI ErrCode QvNVMSetSaveRange(uint32_t CN, ImageRange* range);
/* Saves the save range of the cine into NVM. */
QVAPI ErrCode QvNVMSave(uint32_t CN, int32_t cine, ProgressCallback progress);
/* Saves *range (clipped in place to the cine; null: the whole cine); an
 * empty range saves nothing. options 0x200: 16-bit pixels, else 8-bit. */
QVAPI ErrCode QvNVMSaveClip(uint32_t CN, int32_t cine, ImageRange* range, uint32_t options,
                            ProgressCallback progress);
/* Flash cine `index` (0 the first) becomes readable as RAM cine 1; -293 for
 * an index the NVM status does not list. */
QVAPI ErrCode QvNVMRestore(uint32_t CN, uint32_t index, ProgressCallback progress);
/* Continuous-recording flags (1 save and record again, 2 play on the video
 * output, 4 save once): *oldFlags the flags before, *newFlags written,
 * *saving 1 while a save runs. Each may be null. */
QVAPI ErrCode QvNVMContRec(uint32_t CN, uint32_t* saving, uint32_t* oldFlags, uint32_t* newFlags);

/* ---- Files of a camera's file-system storage ----
 * -2018 for a camera without one. Names are at most 263 characters; name
 * buffers hold 264 bytes. A name with ", \, } or a control character is
 * refused with 114, nothing sent. */
/* *count in: room in times; out: the files (at most 1,000). times receive
 * the first files' times (seconds since 1970, oldest first); name and size
 * those of file `index` when it exists. Null count: 0 at once. */
QVAPI ErrCode QvfReadCFFileList(uint32_t CN, uint32_t* count, uint32_t* times, int32_t index, uint64_t* size,
                                char* name);
/* count bytes of the file from offset into destination (which must hold
 * them): -2033 a chunk the camera refused, announced empty or larger than
 * asked; -217 the camera lost (or offline). Negative count or offset: 114. */
QVAPI ErrCode QvfReadCFFile(uint32_t CN, const char* name, uint8_t* destination, int64_t offset, int32_t count);
/* The 16 bytes at offset 876 of a cine file. */
QVAPI ErrCode QvfReadCFSR(uint32_t CN, const char* name, uint8_t* destination);
/* The 8 bytes at offset 36 of a cine file: its trigger time. */
QVAPI ErrCode QvfReadTriggerTime(uint32_t CN, const char* name, uint8_t* destination);
/* Removes a file (also on streamer cameras); -2034 refused. */
QVAPI ErrCode QvRemoveCameraFile(uint32_t CN, const char* name);

/* ---- Images ----
 * pCineNo names the cine (-1 the live image) and receives the cine actually
 * read; pRng may be null for the live cine only. pPixel receives the images
 * one after the other: width x height pixels of 1 or 2 bytes (three samples
 * with QV_IMG_COLOR), rows bottom-up; packed P10/P12L images as transferred.
 * The buffer is not bounded by the library: it must hold them all. */
QVAPI ErrCode QvGetImage(uint32_t CN, int32_t* pCineNo, const ImageRange* pRng, uint32_t Options, void* pPixel);
/* Image 0 of the live cine; pBMIH is not read. */
QVAPI ErrCode QvGetPreviewImage(uint32_t CN, IH* pBMIH, uint32_t Options, void* pPixel);
/* Image ImageNo of cine 1; pBMIH is not read. */
QVAPI ErrCode QvGetRecordedImage(uint32_t CN, IH* pBMIH, int32_t ImageNo, uint32_t Options, void* pPixel);
/* As many images of cine 1 from FirstImage as images of pBMIH's size fit in
 * one full-sensor image. */
QVAPI ErrCode QvGetRecordedBlock(uint32_t CN, IH* pBMIH, int32_t FirstImage, uint32_t Options, void* pPixel);
/* The full form on a cine handle: pIH receives the header of image 0 with
 * its black and white levels; bufferByteSize bounds pPixel (0xFFFFFFFF: not
 * bounded). */
QVAPI ErrCode QvfGetCameraImageEx(CINEHANDLE ch, int32_t* pCineNoOut, IH* pIH, const ImageRange* pRng,
                                  uint32_t Options, void* pPixel, uint32_t bufferByteSize);
/* Obsolete: returns 121 and does nothing. */
QVAPI ErrCode QvfGetCameraImage(uint32_t CN, int32_t* pCineNo, IH* pIH, const ImageRange* pRng, uint32_t Options,
                                void* pPixel);
/* Mode 1: one live image; mode 2: a block of up to MiB mebibytes of a stored
 * cine. *pSpeed receives MiB/s (0 after a failure); other modes leave it. */
QVAPI ErrCode QvfGetTransferSpeed(uint32_t CN, uint32_t Mode, uint32_t MiB, double* pSpeed);

/* ---- Raw transfer ----
 * The images as the camera sends them (P10 and P12L unpacked to 16 bits, no
 * correction); *pPixFmt receives the requested format (8, 272, 266, 524 or
 * 516, negated for uncorrected data), *pWidth and *pHeight the image size.
 * bufferSize bounds buffer. */
QVAPI ErrCode QvfGetRawImage(uint32_t CN, int32_t cine, uint32_t forceDataSocket, uint32_t options,
                             int32_t* pPixFmt, int32_t* pWidth, int32_t* pHeight, const ImageRange* range,
                             void* buffer, uint32_t bufferSize);
/* Stamps "Offline" into the middle of an image (unless library option 7). */
QVAPI ErrCode QvfPrintOffline(IH* pIH, void* pPixel);

/* ---- Time stamps, exposures, auxiliary data and the camera clock ----
 * Time64 (qvcon/types.h): seconds since 1970-01-01 UTC and a fraction in
 * units of 2^-32 s whose two lowest bits are the image's event flags.
 * Exposures: uint32_t in units of 2^-32 s. */
/* Adds a possibly negative number of seconds in place; null does nothing. */
QVAPI void QvfAddSecondsToTime64(Time64* t, double seconds);
/* a - b in seconds; 0.0 when either is null. */
QVAPI double QvfSubTime64(Time64* a, Time64* b);
/* 1 when a > b, -1 when a < b, 0 when equal (or either is null). */
QVAPI int32_t QvfCmpTime64(Time64* a, Time64* b);
/* The camera clock. Fraction bit 0 set: not locked to IRIG; bit 1 set: no
 * event; fraction 3 and seconds 0: no valid time known. 100 with the host's
 * time for a simulated or lost camera. Null: -200. */
QVAPI ErrCode QvGetCameraTime(uint32_t CN, Time64* time);
/* Time stamps and exposures of every image of cine 1 (as many as its image
 * count); either may be null, not both (-200); -232 cine 1 not stored. */
QVAPI ErrCode QvGetCineTime(uint32_t CN, Time64* times, uint32_t* exposures);
/* The trigger time of cine 1; -232 when it is not stored. */
QVAPI ErrCode QvGetTriggerTime(uint32_t CN, Time64* time);
/* Auxiliary data codes (low 24 bits; bit 31 asks for locally generated data
 * even from a connected camera). Buffer layouts for range->Cnt images:
 * 1001 count Time64 then count exposures; 1002 count Time64; 1003 count
 * exposures; 1004 count records of four uint32_t; 1009 audio samples, the
 * range's count becoming the samples written. */
#define QV_AUX_TIME_EXPOSURE 1001
#define QV_AUX_TIME 1002
#define QV_AUX_EXPOSURE 1003
#define QV_AUX_RANGE 1004
#define QV_AUX_AUDIO 1009
#define QV_AUX_LOCAL 0x80000000u
/* A range starting before the cine or ending after it: entry i of each
 * array is image range->First + i, entries outside the cine are cleared. */
QVAPI ErrCode QvGetAuxData(uint32_t CN, uint32_t code, int32_t cine, ImageRange* range, void* buffer);
/* The four current range-data words (left alone when the camera's range
 * data are not 16 bytes an image). */
QVAPI ErrCode QvGetRangeDataCrt(uint32_t CN, uint32_t data[4]);
/* The outside range-data recorder program: 0 also when it already runs;
 * -299 it did not start, -300 none to stop or it did not stop. */
QVAPI ErrCode QvStartQelRecorder(uint32_t CN);
QVAPI ErrCode QvStopQelRecorder(uint32_t CN);

QV_END_DECLS

#endif
