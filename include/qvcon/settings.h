/* QvCon interface: settings (settings files and the camera's flash copy). */
#ifndef QVCON_SETTINGS_H
#define QVCON_SETTINGS_H

#include "qvcon/types.h"

QV_BEGIN_DECLS

/* A settings file starts with a header of this many bytes. */
#define QV_STG_HEADER_SIZE 88

/* Writes the record of CN into a settings file. */
QVAPI ErrCode QvfWriteStgFile(uint32_t CN, const char* path);
/* Loads a settings file into the record of CN: 0 for a connected camera, 100
 * for a record without connection, 110 when the file cannot be opened,
 * -220/-221 for a file too short for its header's blocks. */
QVAPI ErrCode QvfReadStgFile(uint32_t CN, const char* path);
/* The settings image of flash area 0 into the record; its header (88 bytes)
 * stays in the caller's buffer. -255 when the flash holds no settings image. */
QVAPI ErrCode QvfReadStg1Flash(uint32_t CN, uint8_t* header);
/* The whole flash copy (settings image and calibration maps) into the record. */
QVAPI ErrCode QvfReadStgFlash(uint32_t CN, ProgressCallback progress);

/* ---- Setup block and acquisition parameters ----
 * A Setup is 10,416 bytes, an AcquiParams 4,736, an ImParams 64. */
struct Setup;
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
/* The setup refreshed from a cine's parameters and the camera's identity. */
QVAPI ErrCode QvfSetupFromCineParams(uint32_t CN, int32_t cine, struct Setup* setup);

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
