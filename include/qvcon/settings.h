/* QvCon interface: settings (settings files and the camera's flash copy). */
#ifndef QVCON_SETTINGS_H
#define QVCON_SETTINGS_H

#include "qvcon/types.h"

QV_BEGIN_DECLS

/* A settings file starts with a header of this many bytes. */
#define QV_STG_HEADER_SIZE 88

/* A Setup block is 10,416 bytes, a HardAdj 940. */
struct Setup;
struct HardAdj;

/* Writes the record of CN into a settings file: header, Setup, HardAdj and
 * the two calibration maps. Shift held down writes the old short form. The
 * file is written beside the old one and renamed over it: 110 when it cannot
 * be created, -231 when a write fails, and the old file then stays as it was. */
QVAPI ErrCode QvfWriteStgFile(uint32_t CN, const char* path);
QVAPI ErrCode QvWriteStgFile(uint32_t CN, const char* path);
/* Loads a settings file into the record of CN: 0 for a connected camera, 100
 * for a record without connection (which then takes its whole state from the
 * file), 110 when the file cannot be opened, -220 for a header whose blocks
 * do not fit (nothing is taken then), -221 for a file too short for them,
 * -223/-224 for maps that cannot be read, -225 to -230 as the checks find
 * (the last one found; the blocks are taken all the same). */
QVAPI ErrCode QvfReadStgFile(uint32_t CN, const char* path);
QVAPI ErrCode QvReadStgFile(uint32_t CN, const char* path);
/* Writes "<repository>/<serial>.stg" for the camera. */
QVAPI ErrCode QvUpdateStgFile(uint32_t CN);
/* Reads a settings file whose header and blocks end within 22,888 bytes
 * into the caller's buffers, each of which may be null: setup (10,416
 * bytes), hardAdj (940), offsets and gains each of width x height x 2 bytes
 * (the width and height of the file's header: the sensor of the camera that
 * wrote it). 0, or the last failed check's code. */
QVAPI ErrCode QvfParseStgFile(const char* path, struct Setup* setup, struct HardAdj* hardAdj, void* offsets,
                              void* gains);
/* The settings image of flash area 0 into the record; its header (88 bytes)
 * stays in the caller's buffer. -255 when the flash holds no settings image. */
QVAPI ErrCode QvfReadStg1Flash(uint32_t CN, uint8_t* header);
/* The whole flash copy (settings image and calibration maps) into the record. */
QVAPI ErrCode QvfReadStgFlash(uint32_t CN, ProgressCallback progress);
QVAPI ErrCode QvReadStgFlash(uint32_t CN, ProgressCallback progress);
/* The record's settings image (flash area 0) and calibration maps (area 1)
 * into the camera's non-volatile memory; Shift held down writes the old short
 * form. QvfWriteOffFlash writes the image and the offsets, QvfWriteStg1Flash
 * the image only. 100 and nothing sent for a record without connection. */
QVAPI ErrCode QvfWriteStgFlash(uint32_t CN, ProgressCallback progress);
QVAPI ErrCode QvWriteStgFlash(uint32_t CN, ProgressCallback progress);
QVAPI ErrCode QvfWriteOffFlash(uint32_t CN, ProgressCallback progress);
QVAPI ErrCode QvfWriteStg1Flash(uint32_t CN);

/* ---- Setup-only files and client copies of the blocks ----
 * A setup file is the 10,416 bytes of a Setup. Saving writes the camera's
 * current setup (beside the old file, renamed over it: 110 when it cannot be
 * created, -231 when a write fails). Loading takes the fields that say how
 * to record and process (never the serial, versions or calibration
 * bookkeeping) and pushes them to the camera; 138 for a file of fewer than
 * 144 bytes or without "ST" at byte 140. */
QVAPI ErrCode QvfSaveSetupFile(uint32_t CN, const char* path);
QVAPI ErrCode QvfLoadSetupFile(uint32_t CN, const char* path);
/* The record's Setup, HardAdj and full-frame calibration maps to and from the
 * caller, each pointer may be null. The Setup and HardAdj are as large as the
 * caller's version knows (QvfCallerSize_ST, QvfCallerSize_HA); the maps go
 * only for callers and cameras that know them and sensors up to 4,320,000
 * pixels: offsets of width x height x 1 (versions 4-6) or 2 bytes, gains of
 * width x height x 2 bytes, the width and height of the sensor. */
QVAPI ErrCode QvfGetConfig(uint32_t CN, struct Setup* setup, struct HardAdj* hardAdj, void* offsets, void* gains);
QVAPI ErrCode QvfSetConfig(uint32_t CN, const struct Setup* setup, const struct HardAdj* hardAdj, const void* offsets,
                           const void* gains);
/* A connected camera's Setup and HardAdj as the caller's version knows them,
 * with the acquisition fields of its current cine; 100 and nothing written
 * for a camera without connection. */
QVAPI ErrCode QvGetConfig(uint32_t CN, struct Setup* setup, struct HardAdj* hardAdj);

/* ---- Applying a setup ----
 * The setup's first min(partition count, 64) weights as percent of their sum
 * (negative ones count as 0), written back, and in hundredths of a percent
 * into out (room for 64; may be null). Returns how many. */
QVAPI int32_t QvfNormalizeAndConvertWeights(struct Setup* setup, int32_t* out);
/* The record's own Setup and HardAdj pushed to the camera: partitions, cine
 * parameters, live image processing, memory depth, sensor voltages and
 * factory parameters. -230 and nothing sent when the camera reports another
 * serial than the setup's. */
QVAPI ErrCode QvRestoreCameraStatus(uint32_t CN);

/* ---- Setup block and acquisition parameters ----
 * A Setup is 10,416 bytes, an AcquiParams 4,736, an ImParams 64. */
struct AcquiParams;
struct ImParams;

/* The setup's acquisition fields, old short forms and fixed words from the
 * parameters; 0, or -200 for a missing block. */
QVAPI ErrCode QvfSetupFromParams(struct Setup* setup, const struct AcquiParams* ap);
/* The parameters from the setup; with synchronisation mode 2 the setup's own
 * rate is first snapped to whole hundreds (at least 100). */
QVAPI ErrCode QvfParamsFromSetup(struct AcquiParams* ap, struct Setup* setup);
/* The default black and white levels of the bit depth and packed mode into
 * the setup's levels. */
QVAPI ErrCode QvfInitBWLevels(uint32_t CN, struct Setup* setup, uint32_t bits, int32_t mode);
/* QvfSetupFromParams, then the camera's versions, the range data of cine 1,
 * the trigger and long-ready options and the colour flag; returns the colour
 * flag (1 colour, 0 monochrome), or -292 / -200. */
QVAPI int32_t QvfSetupFromParamsCam(uint32_t CN, struct Setup* setup, const struct AcquiParams* ap);
QVAPI int32_t QvfSetupFromParamsCamNotRec(uint32_t CN, struct Setup* setup, const struct AcquiParams* ap);
/* The setup refreshed from a cine's parameters read from the camera. */
QVAPI ErrCode QvfSetupFromCineParams(uint32_t CN, int32_t cine, struct Setup* setup);
/* A copy of the camera's setup with the given parameters of the cine and
 * what only the camera knows: versions, serial, partitions, options, sensor
 * mode and, for a recorded cine, the identity it was recorded with. */
QVAPI ErrCode QvfSetupFromCineParamsCP(uint32_t CN, int32_t cine, struct Setup* setup, const struct AcquiParams* ap);

/* ---- Image processing of the setup ----
 * Each returns 0, or -200 for a missing block. */
/* The nine ImParams fields from the setup's image processing, and back (the
 * older integer twins follow). */
QVAPI ErrCode QvfImParamsFromSetup(struct ImParams* imParams, const struct Setup* setup);
QVAPI ErrCode QvfSetupFromImParams(struct Setup* setup, const struct ImParams* imParams);
/* Selector 500 resets every field to its neutral value, a code 23-246 that
 * field; then the twins follow. */
QVAPI ErrCode QvfNeutralImProc(struct Setup* setup, uint32_t selector);
/* Bytes 6008-6867 of the source into the destination; the twins of both
 * follow. */
QVAPI ErrCode QvfCopyImProc(struct Setup* destination, struct Setup* source);
/* The older integer twins from the floats: 5101-5105 one, any other all. */
QVAPI ErrCode QvfUpdateOldImProc(struct Setup* setup, uint32_t selector);
/* The floats from the older integer twins; the later fields neutral. */
QVAPI ErrCode QvfUpdateNewImProc(struct Setup* setup);

QV_END_DECLS

#endif
