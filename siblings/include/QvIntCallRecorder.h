/* QvInt call recorder, for tests: while a recorder is set, every image
 * service and header query of QvInt that the setting thread calls reports
 * itself, once it returns, to the recorder's function: its name, its key
 * arguments and the bitmap-info header before and after (the processor
 * query and the gain normalisation too, without a header). Calls on other
 * threads, and calls QvInt makes of itself, are not reported. Without a
 * recorder a service pays one relaxed atomic load. */
#ifndef QV_INT_CALL_RECORDER_H
#define QV_INT_CALL_RECORDER_H

#include "QvSibling.h"

QVSIB_BEGIN_DECLS

#define QVINT_CALL_MAX_ARGS 12
#define QVINT_CALL_PIXEL_BYTES 8

typedef struct QvIntCall {
    const char* name;      /* the entry point's name, a static text */
    int32_t query;         /* 1: a header query, which changes nothing */
    uint32_t argCount;
    /* Key arguments after (header, pixels), in call order:
     *   QvfShiftPixar: count
     *   QvAdjustToMaxLevels: black, white
     *   QvProcessImage: mode, gain, 1 when source and destination are one buffer
     *   QvWBAdjustUnint: cfa, red/green, blue/green
     *   QvInterpolateColor: CFA word, algorithm word
     *   QvImProc: words 0-8 of the legacy block (u32 each; 0 when no block)
     *   QvfSeparateChannels: model, flag
     *   QvfNormalizeGains: red, green, blue as passed (no header)
     *   header queries and QvfGetSIMDVersion: none (their answer below) */
    double args[QVINT_CALL_MAX_ARGS];
    int32_t hasHeader;             /* 0 when the header pointer was null */
    uint8_t headerIn[40];          /* the header as passed (QvProcessImage: its header copy) */
    uint8_t headerOut[40];         /* the same header after the call */
    uint64_t answer;               /* a query's answer */
    uint32_t pixelBytesIn, pixelBytesOut;   /* how many of the bytes below were read */
    uint8_t pixelsIn[QVINT_CALL_PIXEL_BYTES];  /* the first pixel bytes before the call */
    uint8_t pixelsOut[QVINT_CALL_PIXEL_BYTES]; /* and after (QvProcessImage: of the destination) */
} QvIntCall;

typedef void (*QvIntCallSink)(void* context, const QvIntCall* call);

/* Sets the calling thread's recorder; a null sink removes it. One recorder
 * at a time: setting one replaces any other. */
QVSIB void QvIntSetCallRecorder(QvIntCallSink sink, void* context);

QVSIB_END_DECLS

#endif
