// The streamer library, loaded at run time; every function is looked up by
// name at its call.
#pragma once

#include <cstdint>

#include "qvcon/types.h"

// 0 loaded, 180 the streamer library not found, another value when its
// outside capture library is missing.
ErrCode LoadStreamerDll();
// Null when the streamer library is not loaded or lacks the name.
void* StreamerProc(const char* name);
bool StreamerLoaded();

// The streamer library's answer for the calibration of a serial: 0 when it
// is available.
ErrCode HaveStreamerCalSettings(uint32_t serial);
// Reads the calibration of a new streamer camera under a progress window;
// 1 when the reading finished in time, else 0.
uint32_t PrepareNewStreamerCamera(uint32_t cn);
