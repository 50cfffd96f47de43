// The streamer library, loaded at run time; every function is looked up by
// name at its call.
#pragma once

#include "qvcon/types.h"

// 0 loaded, 180 the streamer library not found, another value when its
// outside capture library is missing.
ErrCode LoadStreamerDll();
// Null when the streamer library is not loaded or lacks the name.
void* StreamerProc(const char* name);
bool StreamerLoaded();
