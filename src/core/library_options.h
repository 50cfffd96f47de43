// Library options by number (QvSetDllsOption/QvGetDllsOption) and the log
// options that set and read the debug masks kept in the registry.
#pragma once

#include <cstdint>

#include "qvcon/diag.h"
#include "qvcon/types.h"

// Option 2: acquisition parameters kept per camera; read at registration.
extern uint32_t PerCameraAcqParams;
// Option 7: images of offline cameras are not stamped "Offline".
extern uint32_t NoOfflineStamp;

// Reads "PerCameraAcqParams" into memory (storing 0 when missing).
ErrCode ReadPerCameraAcqParamsOption();
