/* QvCon interface: streamer cameras. Each QvStreamer_X call hands its
 * arguments, in order and unchanged, to the function QvStreamerX of the
 * streamer library and returns its answer unchanged; -2028 when the streamer
 * library is not loaded or lacks the function. Pointer arguments are never
 * read here: their meaning and sizes are the streamer library's. */
#ifndef QVCON_STREAMER_H
#define QVCON_STREAMER_H

#include "qvcon/types.h"

QV_BEGIN_DECLS

QVAPI ErrCode QvStreamer_GetMeasuredFramerate(int32_t camera, void* rate);
QVAPI ErrCode QvStreamer_GetIrigCameraTime(int32_t camera, void* time);
QVAPI ErrCode QvStreamer_GetLocalCameraTime(int32_t camera, void* time, int32_t flags);
QVAPI ErrCode QvStreamer_EraseDvrFiles(int32_t camera, int32_t drive);
QVAPI ErrCode QvStreamer_EraseDvrFile(int32_t camera, void* fileName);
QVAPI ErrCode QvStreamer_EraseDvr(int32_t camera, int32_t drive);
QVAPI ErrCode QvStreamer_DvrFileSize(int32_t camera, void* fileName, void* size);
QVAPI ErrCode QvStreamer_DvrFileList(int32_t camera, int32_t drive, void* names, void* sizes, void* times,
                                     void* count);
QVAPI ErrCode QvStreamer_CameraDvrInfo(int32_t camera, int32_t drive, void* info);
QVAPI ErrCode QvStreamer_DvrInfo(int32_t camera, void* info);
QVAPI ErrCode QvStreamer_FormatDrive(int32_t camera, int32_t drive, int32_t fileSystem, int32_t quick);
QVAPI ErrCode QvStreamer_ClearDvrSynchronization(int32_t camera, int32_t drive, int32_t flags);
QVAPI ErrCode QvStreamer_IsDvrControlDisabled(void* camera, void* disabled);
QVAPI ErrCode QvStreamer_GetRegisterSettings(int32_t camera, void* settings, void* size);
QVAPI ErrCode QvStreamer_GetXmlFile(int32_t camera, void* fileName);
QVAPI ErrCode QvStreamer_SetQvfwVersion(int32_t camera, int32_t version);
QVAPI ErrCode QvStreamer_WriteCxpRegister(int32_t camera, int32_t address, int32_t value);
QVAPI ErrCode QvStreamer_ReadCxpRegister(int32_t camera, int32_t address, void* value);
QVAPI ErrCode QvStreamer_WriteSerialPort(int32_t camera, void* data, int32_t length);
QVAPI ErrCode QvStreamer_ReadSerialPort(int32_t camera, void* data, int32_t size, void* length, int32_t timeOutMs,
                                        int32_t terminator);
QVAPI ErrCode QvStreamer_DoLoadFPGA(int32_t camera, void* fileName);
QVAPI ErrCode QvStreamer_DoLoadCPU(int32_t camera, void* fileName);

/* 1 when the streamer library was loaded at a registration, else 0. */
QVAPI ErrCode QvStreamer_DllIsLoaded(void);

QV_END_DECLS

#endif
