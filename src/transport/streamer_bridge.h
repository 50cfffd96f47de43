// The streamer library, loaded at the first registration where its outside
// capture library is installed; every function is looked up by name at its
// call, so a library without one of them still serves the others.
#pragma once

#include <cstdint>

#include "qvcon/types.h"

// 0 loaded (now or before), 182 the outside capture library is not installed,
// 180 the streamer library was not found. Called under the registration
// mutex; the handle and the loaded flag are set once and stay for the rest
// of the process.
ErrCode LoadStreamerDll();
// Null when the streamer library is not loaded or lacks the name.
void* StreamerProc(const char* name);
bool StreamerLoaded();

// The streamer library's answer for the calibration of a serial: 0 when it
// is on this computer, -2028 when the library or its function is missing.
ErrCode HaveStreamerCalSettings(uint32_t serial);
// Reads the calibration of a new streamer camera under a progress window;
// 1 when the reading finished in time, else 0 (params/streamer_calibration.cpp).
uint32_t PrepareNewStreamerCamera(uint32_t cn);

// Tests only: the process as it was before the first load. The library is
// not unloaded (a worker of an overrun reading may still be inside it); the
// next load finds the same module again.
void ResetStreamerBridgeForTest();
