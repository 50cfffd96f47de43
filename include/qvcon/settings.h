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

QV_END_DECLS

#endif
