/* The streamer library's functions as QvCon looks them up by name: one
 * function type for every name, shared by QvCon and the stand-in library so
 * that both sides agree on argument order and widths. Every function returns
 * a 32-bit status (0 success). "32" arguments are 32-bit integers, "p"
 * arguments pointer-sized values that QvCon passes through without reading. */
#ifndef QV_STREAMER_API_H
#define QV_STREAMER_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Names the library itself calls ---- */
typedef int32_t (*QvStreamerInitFn)(const char* repository);
typedef int32_t (*QvStreamerfEnableMessagesFn)(uint32_t debugOption);
typedef int32_t (*QvStreamerStopFn)(void);
/* count: in, the room of serials; out, the cameras found. */
typedef int32_t (*QvStreamerDiscoverCamerasFn)(uint32_t* count, uint32_t* serials);
/* The number of cameras the streamer library serves. */
typedef int32_t (*QvStreamerCameraCountFn)(void);
/* buffer holds the request text on entry and the reply on return. */
typedef int32_t (*QvStreamerCommandFn)(uint32_t serial, char* buffer, uint32_t size);
/* The pixels of the camera's last image request. */
typedef int32_t (*QvStreamerGetImageFn)(uint32_t serial, void* buffer, uint32_t size);
typedef int32_t (*QvStreamerGetTimeFn)(uint32_t serial, void* buffer, uint32_t size);
typedef int32_t (*QvStreamerGetCSRFn)(uint32_t serial, int32_t option);
/* 0: the calibration of the serial is on this computer. */
typedef int32_t (*QvStreamerHaveCalSettingsFn)(uint32_t serial);
/* Reads the offset and gain maps (bytes each) of the camera in a reading
 * mode; -221 offsets and gains, -223 offsets, -224 gains could not be read. */
typedef int32_t (*QvStreamerGetCalSettingsFn)(uint32_t serial, uint32_t mode, void* offsets, void* gains,
                                              uint32_t bytes);

/* ---- The pass-through targets (QvStreamer_X calls QvStreamerX) ---- */
typedef int32_t (*QvStreamerGetMeasuredFramerateFn)(int32_t, void*);
typedef int32_t (*QvStreamerGetIrigCameraTimeFn)(int32_t, void*);
typedef int32_t (*QvStreamerGetLocalCameraTimeFn)(int32_t, void*, int32_t);
typedef int32_t (*QvStreamerEraseDvrFilesFn)(int32_t, int32_t);
typedef int32_t (*QvStreamerEraseDvrFileFn)(int32_t, void*);
typedef int32_t (*QvStreamerEraseDvrFn)(int32_t, int32_t);
typedef int32_t (*QvStreamerDvrFileSizeFn)(int32_t, void*, void*);
typedef int32_t (*QvStreamerDvrFileListFn)(int32_t, int32_t, void*, void*, void*, void*);
typedef int32_t (*QvStreamerCameraDvrInfoFn)(int32_t, int32_t, void*);
typedef int32_t (*QvStreamerDvrInfoFn)(int32_t, void*);
typedef int32_t (*QvStreamerFormatDriveFn)(int32_t, int32_t, int32_t, int32_t);
typedef int32_t (*QvStreamerClearDvrSynchronizationFn)(int32_t, int32_t, int32_t);
typedef int32_t (*QvStreamerIsDvrControlDisabledFn)(void*, void*);
typedef int32_t (*QvStreamerGetRegisterSettingsFn)(int32_t, void*, void*);
typedef int32_t (*QvStreamerGetXmlFileFn)(int32_t, void*);
typedef int32_t (*QvStreamerSetQvfwVersionFn)(int32_t, int32_t);
typedef int32_t (*QvStreamerWriteCxpRegisterFn)(int32_t, int32_t, int32_t);
typedef int32_t (*QvStreamerReadCxpRegisterFn)(int32_t, int32_t, void*);
typedef int32_t (*QvStreamerWriteSerialPortFn)(int32_t, void*, int32_t);
typedef int32_t (*QvStreamerReadSerialPortFn)(int32_t, void*, int32_t, void*, int32_t, int32_t);
typedef int32_t (*QvStreamerDoLoadFPGAFn)(int32_t, void*);
typedef int32_t (*QvStreamerDoLoadCPUFn)(int32_t, void*);

#ifdef __cplusplus
}
#endif

#endif
