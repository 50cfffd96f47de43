/* The 10-Gigabit network driver's stand-in (libQv10g.so): the device
 * "\\.\Qv10g" behind the device entry points, and the control calls tests
 * use to script it and read what happened. Tests look these up with dlsym in
 * the loaded stand-in, so that the library and the test share one copy of
 * its state.
 *
 * The device answers the driver version (0x170040), binds a camera
 * {u32 ifIndex, 6-byte hardware address} (0x170038), lets it go (0x17003C)
 * and serves reads (the device service's read code; the image count in the
 * read's offset). It has two modes:
 *
 *  - packet (the mode at load): a bind opens a raw socket for EtherType
 *    0x88B7 on the bound interface; a read takes the frames of the bound
 *    camera's hardware address from the first frame of a request (sequence
 *    0x200, bytes 16-17) to its last one (byte 22 = 1), and completes with
 *    their image bytes (from byte 32; none after a gap in the sequence, so
 *    a lost frame leaves the stream's start), then the request's ssrc (bytes 18-21)
 *    as a 4-byte big-endian trailer. Frames that come with no read pending
 *    are dropped. What does not fit the read is dropped; the trailer always
 *    comes last.
 *  - fed: as packet mode, the frames handed over by Qv10gFeedFrame in
 *    place of a socket's (binds open nothing).
 *  - scripted (after Qv10gReset): binds open nothing and each read follows
 *    the next scripted entry; a read with no entry left stays pending until
 *    it is cancelled.
 *
 * The read log: with QV10G_READ_LOG naming a file, every read appends
 * "start <pid> <ns>" when it is issued and "end <pid> <ns>" when it
 * completes (CLOCK_MONOTONIC), one write a line, so that processes sharing
 * an adapter can be shown never to read at the same time. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* What one scripted read does. */
enum {
    QV10G_DELIVER = 1,      /* after delayMs: bytes of the pattern, then the trailer when withTrailer */
    QV10G_DONE_AT_ONCE = 2, /* completes inside the request: bytes of the pattern, no trailer */
    QV10G_FAIL_AT_ONCE = 3, /* the request fails at once (error 31) */
    QV10G_NEVER = 4,        /* pending until cancelled; then 0 bytes */
    QV10G_PARTIAL = 5,      /* bytes of the pattern written, pending until cancelled; then those bytes */
};

typedef struct Qv10gRead {
    uint32_t kind;
    uint32_t bytes;       /* image bytes (cut to the read's size, less the trailer) */
    uint32_t trailer;     /* the ssrc the trailer holds */
    uint32_t withTrailer;
    uint32_t delayMs;
} Qv10gRead;

/* Byte i of the image bytes a scripted read delivers. */
static inline uint8_t Qv10gPatternByte(uint64_t i) { return (uint8_t)(i * 7 + (i >> 8)); }

enum { QV10G_MODE_PACKET = 0, QV10G_MODE_SCRIPTED = 1, QV10G_MODE_FED = 2 };

/* Faults, each for the next call of its kind. */
enum {
    QV10G_FAIL_OPEN = 1,    /* the next device open fails (error 2) */
    QV10G_FAIL_BIND = 2,    /* the next bind fails (error 31) */
    QV10G_FAIL_VERSION = 3, /* the next version query fails (error 1) */
    QV10G_ABSENT = 4,       /* value 1: no device until reset (opens fail, error 2) */
    QV10G_DEAF_TO_CANCEL = 5, /* value 1: cancels end no read until reset (closing still does);
                                 value 0 then ends the reads whose cancel was ignored, as cancelled */
};

/* Scripted mode; forgets the script, faults and log; version 0x0102000A.
 * Tests that are done with the stand-in make it absent, so that a copy
 * the process keeps loaded is no driver for the tests after them. */
void Qv10gReset(void);
void Qv10gSetMode(uint32_t mode);
/* Fed mode: one frame, as a bound device's socket would have received it. */
void Qv10gFeedFrame(const uint8_t* frame, uint32_t bytes);
/* Appends entries for the next reads, in order. */
void Qv10gScript(const Qv10gRead* reads, uint32_t count);
void Qv10gSetVersion(uint32_t version);
void Qv10gSetFault(uint32_t fault, uint32_t value);
/* The log: "open", "close", "version", "bind <ifIndex> <12 hex>",
 * "unbind", "read <offset> <bytes>", "done <bytes>", "fail", "cancel"
 * (one line per cancelled read). Gives the full length; copies what fits
 * (terminated). */
uint32_t Qv10gLog(char* out, uint32_t size);
void Qv10gClearLog(void);
/* Sessions still open plus reads still pending. */
uint32_t Qv10gOutstanding(void);

#ifdef __cplusplus
}
#endif
