/* Common declarations of the sibling libraries (QvInt, QvFile, QvSig, QvSigV,
 * QvRange): export marker and C linkage, usable from C and C++. */
#ifndef QV_SIBLING_H
#define QV_SIBLING_H

#include <stdint.h>

#ifdef __cplusplus
#define QVSIB_BEGIN_DECLS extern "C" {
#define QVSIB_END_DECLS }
#else
#define QVSIB_BEGIN_DECLS
#define QVSIB_END_DECLS
#endif

#define QVSIB __attribute__((visibility("default")))

QVSIB_BEGIN_DECLS

/* Settings blocks of a camera, byte images (10,416 and 940 bytes). */
struct Setup;
struct HardAdj;

/* Status code: 0 success, positive a warning, negative an error. */
typedef int32_t QvSibStatus;

QVSIB_END_DECLS

#endif
