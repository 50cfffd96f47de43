// Progress of long operations: nothing, a slot the client polls, or a client
// function whose zero answer stops the operation.
#pragma once

#include <cstdint>

#include "qvcon/frame.h"
#include "qvcon/types.h"

constexpr uint32_t kProgressSlots = 16;

// Last reported percentage of each slot; 0 at load.
extern uint32_t ProgressTable[kProgressSlots];
// The client's stop request for slot-style progress; 1 at load.
extern uint32_t ContinueFlag;

// Non-zero: go on; 0: stop. value is the camera number for camera operations.
uint32_t ReportProgress(ProgressCallback progress, uint32_t value, uint32_t percent);
// Slot-style progress function handed to the cine-file library.
uint32_t FileProgressToSlot(uint32_t percent, uint32_t slot);
