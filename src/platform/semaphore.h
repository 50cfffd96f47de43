// Counted semaphores with a maximum; any thread may release them.
#pragma once

#include <cstdint>

#include "platform/handle.h"

namespace plat {

HANDLE CreateSemaphore(int32_t initial, int32_t maximum);   // null on failure
WaitResult WaitSemaphore(HANDLE semaphore, uint32_t timeoutMs);
// false when the count would pass the maximum (nothing released) or bad handle.
bool ReleaseSemaphore(HANDLE semaphore, int32_t count, int32_t* previous);

// Manual- or auto-reset events, for the few hand-overs that need them.
HANDLE CreateEvent(bool manualReset, bool initialState);
bool SetEvent(HANDLE event);
bool ResetEvent(HANDLE event);

}  // namespace plat
