/* The FireWire driver library stand-in (libQv1394.so): emulated FireWire
 * cameras of versions 4 to 6 behind the driver calls the library makes, and
 * the control calls tests use to set them up, break them and read what
 * happened. Tests look these up with dlsym in the loaded stand-in, so that
 * the library and the test share one copy of its state.
 *
 * Each camera has a register space (big-endian words from 0xFFFF_FF00_0000:
 * identity, preview handshake, isochronous source and length, flash
 * registers with a 4,096-byte window, a time table at 0x1178) and a memory at
 * high part 0x2000 whose byte at offset o is the emulator's pattern of image
 * o / (width x height): (image x 7 + row x 3 + column) & 0xFF.
 *
 * A write of the length register (0x50) after a listen fills the attached
 * receive area with the camera's packets in the chosen driver layout and
 * completes the attach. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct Qv1394Camera {
    uint32_t camVer;        /* 4, 5 or 6 */
    uint32_t firmware;
    uint32_t serialIndex;   /* the serial register reads 0x58000 + this */
    char name[16];
    uint32_t fbmSizeMB;     /* memory size register */
    uint32_t cfa;           /* colour-filter code */
    uint32_t busSpeed;      /* what the speed query answers: 1, 2 or 4 */
    uint16_t nodeAddress;   /* what the node query answers */
    uint32_t width;         /* of the images in memory */
    uint32_t height;
    uint32_t ringImages;
    uint32_t previewBusyReads; /* reads of 0x18 that answer busy after a request */
} Qv1394Camera;

/* Driver layouts of the receive area (the host driver kinds). */
enum { QV1394_UNIBRAIN = 1, QV1394_OHCI = 2, QV1394_VAIO = 3 };

/* Faults, each for the next transfer (or the next count of calls). */
enum {
    QV1394_FAIL_ASYNC = 1,      /* value: async calls that fail from now on */
    QV1394_FAIL_ALLOCATE = 2,   /* value: allocations that fail from now on */
    QV1394_FAIL_OPEN = 3,       /* the next device open fails */
    QV1394_FAIL_ATTACH = 4,     /* the next attach fails at once */
    QV1394_FAIL_FREE = 5,       /* the next free fails */
    QV1394_NO_TRANSMISSION = 6, /* the next length write sends nothing */
    QV1394_DBC_JUMP = 7,        /* value: data packet whose DBC jumps by 3 (1-based) */
    QV1394_BAD_HEADER = 8,      /* value: packet (1-based) whose CIP header is broken */
    QV1394_CUT_AREA = 9,        /* value: bytes of the area filled; the rest stays as it was */
    QV1394_SHORT_LENGTH = 10,   /* value: OHCI packet (1-based) whose length field is 4 */
    QV1394_PREVIEW_STUCK = 11,  /* value 1: the preview busy word never clears */
};

/* Forgets every camera, fault, resource and log line. */
void Qv1394Reset(void);
/* Adds a camera; its device name is "\\.\Qv1394Cam<index>"; gives the index. */
int32_t Qv1394AddCamera(const Qv1394Camera* camera);
/* Layout of every later transfer; h (0 or 4) is the Unibrain framing;
 * leadingEmpty empty packets come first, then one after every emptyEvery
 * data packets (0: none). */
void Qv1394SetLayout(uint32_t layout, uint32_t h, uint32_t leadingEmpty, uint32_t emptyEvery);
void Qv1394SetFault(uint32_t fault, uint32_t value);
/* A register's value as the camera holds it. */
uint32_t Qv1394Register(int32_t camera, uint32_t offset);
void Qv1394SetRegister(int32_t camera, uint32_t offset, uint32_t value);
/* The log: one line per register write ("write N 0xOFF = V"), allocation,
 * open, attach, listen, stop, free and close. Gives the full length; copies
 * what fits (terminated). */
uint32_t Qv1394Log(char* out, uint32_t size);
void Qv1394ClearLog(void);
/* Resources and devices still held. */
uint32_t Qv1394Outstanding(void);

#ifdef __cplusplus
}
#endif
