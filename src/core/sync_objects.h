// The synchronisation objects that exist from the first registration to the
// last unregistration: the simulated-camera mutex and each record's own.
#pragma once

#include <cstdint>

#include "qvcon/types.h"

// Receive time-out of the first image-request slot.
constexpr uint32_t kFirstRecvTimeOutMs = 30000;

// 0, -5000 a mutex or -5007 the semaphore not made (objects made before stay).
ErrCode InitSyncObj();
void CloseSyncObj();
