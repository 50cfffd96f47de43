/* Test control of the QvStreamer stand-in (libQvStreamer.so). A test opens
 * the stand-in itself (the same file QvCon loads, so both see one module)
 * and looks these functions up by name to set its cameras and read its log. */
#ifndef QV_STREAMER_CONTROL_H
#define QV_STREAMER_CONTROL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* No cameras, no log, every scripted answer back to its default. */
typedef void (*QvStreamerTestResetFn)(void);
/* A camera the streamer library serves: its version ("info.hwver"), serial,
 * name and "cam.mode"; its commands are answered by the emulated camera's
 * command layer. 0, or -1 for a serial already there. */
typedef int32_t (*QvStreamerTestAddCameraFn)(uint32_t serial, uint32_t version, const char* name,
                                             uint32_t sensorMode);
/* A camera that went away (0) answers no command and is not discovered. */
typedef void (*QvStreamerTestSetPresentFn)(uint32_t serial, int32_t present);
/* A variable of a camera, as its wire value text. */
typedef void (*QvStreamerTestSetVarFn)(uint32_t serial, const char* name, const char* value);
/* The value text into out; its length, or -1 when there is no such variable. */
typedef int32_t (*QvStreamerTestGetVarFn)(uint32_t serial, const char* name, char* out, uint32_t size);
/* Every call, one line each ("Name(arg, ...) = result"; a command adds the
 * start of its reply in quotes), '\n'-separated,
 * into out (cut to size, always ended); returns the bytes of the whole log. */
typedef uint32_t (*QvStreamerTestLogFn)(char* out, uint32_t size);
typedef void (*QvStreamerTestClearLogFn)(void);
/* The answer of a function by its full name ("QvStreamerDvrInfo"); 0 until set. */
typedef void (*QvStreamerTestSetResultFn)(const char* function, int32_t result);
/* QvStreamerHaveCalSettings's answer for a serial; 1 (missing) until set. */
typedef void (*QvStreamerTestSetHaveCalFn)(uint32_t serial, int32_t answer);
/* QvStreamerGetCalSettings: after delayMs (or, with block, once released)
 * it writes the known maps below, whatever it then returns. */
typedef void (*QvStreamerTestSetCalReadFn)(int32_t block, int32_t result, uint32_t delayMs);
typedef void (*QvStreamerTestReleaseCalFn)(void);
/* Readings that have returned to QvCon. */
typedef uint32_t (*QvStreamerTestCalReadsEndedFn)(void);
/* The bytes QvStreamerGetTime writes, repeated over the buffer. */
typedef void (*QvStreamerTestSetTimeBytesFn)(const uint8_t* bytes, uint32_t count);

/* Word i of the maps the stand-in writes for a serial in a reading mode. */
static inline uint16_t QvStreamerStandInOffset(uint32_t serial, uint32_t mode, uint32_t i) {
    return (uint16_t)((i * 7u + serial + mode * 131u) & 0x0FFFu);
}
static inline uint16_t QvStreamerStandInGain(uint32_t serial, uint32_t mode, uint32_t i) {
    return (uint16_t)(4096u + ((i * 13u + serial * 3u + mode) % 1021u));
}

#ifdef __cplusplus
}
#endif

#endif
