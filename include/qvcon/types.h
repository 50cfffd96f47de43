/* Shared types of the QvCon interface. */
#ifndef QVCON_TYPES_H
#define QVCON_TYPES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define QV_EXTERN_C extern "C"
#define QV_BEGIN_DECLS extern "C" {
#define QV_END_DECLS }
#else
#define QV_EXTERN_C
#define QV_BEGIN_DECLS
#define QV_END_DECLS
#endif

/* Every exported name carries QVAPI; all else in libQvCon.so stays hidden. */
#define QVAPI QV_EXTERN_C __attribute__((visibility("default")))

QV_BEGIN_DECLS

/* Status code: 0 success, positive a warning, negative an error. */
typedef int32_t ErrCode;

typedef void* HANDLE;   /* a mutex, semaphore or other kernel object */
typedef void* HWND;     /* a window handle (opaque on this platform) */
typedef void* HMODULE;

/* Progress argument of long operations: 0 none, 1..15 a slot polled with
 * QvLVProgress, any other value a ProgressFunc whose 0 answer stops. */
typedef uintptr_t ProgressCallback;
typedef int32_t (*ProgressFunc)(uint32_t cameraOrValue, uint32_t percent);

/* 64-bit time: low word a fraction of a second in units of 2^-32 (its two
 * lowest bits are event flags), high word seconds. */
typedef struct Time64 {
    uint32_t fractions;
    uint32_t seconds;
} Time64;

/* A cine handle of the cine-file library. */
typedef void* CINEHANDLE;

QV_END_DECLS

#endif
