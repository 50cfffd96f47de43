// Kernel-object handles: mutexes, semaphores and events behind one opaque
// HANDLE, so that a wait can be asked of any of them as on the original system.
#pragma once

#include <cstdint>

#include "qvcon/types.h"

namespace plat {

constexpr uint32_t kInfinite = 0xFFFFFFFFu;

enum class WaitResult { Signaled, Abandoned, Timeout, Failed };

// Waits for a mutex, semaphore or event handle; a null or closed handle fails.
WaitResult WaitForObject(HANDLE object, uint32_t timeoutMs);
// Closes any handle made by this layer; closing null is a no-op.
bool CloseHandle(HANDLE object);

// The platform's last error of the calling thread, set on failure. The
// numbers are the original system's (6 invalid handle, 2 file not found, 5
// access denied, 32 sharing violation ...), so logged values read the same.
uint32_t GetLastError();
void SetLastError(uint32_t error);
// The original system's error number for an errno value.
uint32_t WinErrorFromErrno(int err);

}  // namespace plat
