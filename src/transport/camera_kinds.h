// One row of operations per interface kind (simulated, FireWire, Ethernet,
// streamer): what the rest of the library calls instead of branching on a
// record's CameraKind. A transport that is built later fills its row; a
// row's operation that a kind does not have answers as that kind does (100
// for simulated cameras, 114 for a record of no known kind).
#pragma once

#include <cstdint>

#include "core/camera_record.h"
#include "core/status_codes.h"
#include "qvcon/types.h"

// One camera value as each kind names it: a network variable, a FireWire
// register (and the bytes it spans, for texts).
struct KindVar {
    const char* name;         // network variable, e.g. "info.name"
    uint32_t fwRegister;      // offset from the FireWire register base
    uint32_t fwBytes;         // bytes of a text register block
};

using FlashWriteFn = ErrCode (*)(uint32_t cn, ProgressCallback progress, const uint8_t* src, uint32_t area,
                                 uint32_t offset, int32_t length);
using FlashReadFn = ErrCode (*)(uint32_t cn, ProgressCallback progress, uint8_t* dst, uint32_t area, uint32_t offset,
                                int32_t length);

struct CameraKindOps {
    const char* name;             // as the camera table prints it
    bool network;                 // commands travel over the camera's sockets
    bool imageRing;               // image requests queue on the request ring
    bool closeSocketsWhenLost;    // a lost camera's sockets are shut down at once
    // A camera value; 100 from a simulated record.
    ErrCode (*readNumber)(uint32_t cn, const KindVar& var, uint32_t* value);
    ErrCode (*readText)(uint32_t cn, const KindVar& var, char* out, uint32_t size);
    ErrCode (*writeText)(uint32_t cn, const KindVar& var, const char* text);
    // Flash areas: the erase, and one transfer of a checked range.
    ErrCode (*flashErase)(uint32_t cn, uint32_t area);
    FlashWriteFn flashWrite;
    FlashReadFn flashRead;
};

// The row of a kind; a kind outside the four gives a row that answers 114.
const CameraKindOps& KindOps(uint32_t kind);
inline const CameraKindOps& CameraOps(uint32_t cn) { return KindOps(CP[cn].CameraKind); }
