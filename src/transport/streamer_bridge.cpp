#include "transport/streamer_bridge.h"

#include "core/status_codes.h"
#include "diag/not_built.h"
#include "transport/command_channel.h"

// The streamer library is only loaded where its outside capture library is
// installed; until the bridge exists it is never found.
ErrCode LoadStreamerDll() {
    QV_NOT_BUILT();
    return qv::kStreamerNotFound;
}

void* StreamerProc(const char* name) { return nullptr; }

bool StreamerLoaded() { return false; }

// Unknown while the library is not there, so the camera counts as new.
ErrCode HaveStreamerCalSettings(uint32_t serial) {
    QV_NOT_BUILT();
    return qv::kDllFunctionMissing;
}

uint32_t PrepareNewStreamerCamera(uint32_t cn) {
    QV_NOT_BUILT();
    return 1;
}
