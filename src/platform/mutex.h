// Recursive, timed mutexes with the original system's meaning: a mutex whose
// owner thread ended while holding it is "abandoned" and handed to the next
// waiter; release by a thread that does not own it fails.
#pragma once

#include "platform/handle.h"

namespace plat {

HANDLE CreateMutex();                                 // unnamed, not owned; null on failure
WaitResult AcquireMutex(HANDLE mutex, uint32_t timeoutMs);
bool ReleaseMutex(HANDLE mutex);                      // false: not the owner, or bad handle

}  // namespace plat
