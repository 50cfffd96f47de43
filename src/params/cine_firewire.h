// A FireWire camera's cine parameters in its register blocks: the live
// settings, the recorded cine's block with its counts and trigger time, the
// option word's sync bits and the auto-exposure block.
#pragma once

#include <cstdint>

#include "core/record_blocks.h"
#include "core/status_codes.h"
#include "qvcon/types.h"

// out starts from the record's Setup; then the live or the recorded blocks.
ErrCode FwReadParams(uint32_t cn, int32_t cine, AcquiParams* out);
// A camera of one cine takes only the live settings: a cine above 0 gives
// -236, the blocks still written.
ErrCode FwWriteParams(uint32_t cn, int32_t cine, AcquiParams* ap);
// The trigger time of recorded cine 1: its trigger register, else worked out
// from the time stamps of its images; -232 when the cine holds no
// recording.
ErrCode GetFWTriggerTime(uint32_t cn, Time64* out);
