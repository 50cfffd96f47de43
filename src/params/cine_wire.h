// A cine's acquisition parameters between the camera record and the camera:
// FireWire register blocks, one "get KEY.*" request and one "set *:{...}"
// command for network cameras, the record itself for simulated ones; and
// the clock flags read with them.
#pragma once

#include <cstdint>

#include "core/status_codes.h"
#include "core/record_blocks.h"

// Fetches the cine's parameters into out (-2 the default cine, -1 the cine
// being recorded, 0 the live cine, RAM and flash cines); 129 when what the
// camera gave had to be repaired.
ErrCode ReadParams(uint32_t cn, int32_t cine, AcquiParams* out);
// Sends the cine's parameters to the camera, then refreshes ap from it. The
// cine's name is not sent: it belongs to the recording.
ErrCode WriteParams(uint32_t cn, int32_t cine, AcquiParams* ap);
// The "irig.flags" tokens: time-code lock "LCK", event "EVT", range "RNG";
// each output may be null and is 1 when its token is there.
ErrCode ReadIRIGFlags(uint32_t cn, uint32_t* lock, uint32_t* event, uint32_t* range);
