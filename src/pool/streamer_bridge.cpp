#include "pool/streamer_bridge.h"

#include "frame/errcode.h"
#include "frame/not_built.h"

// The streamer library is only loaded where its outside capture library is
// installed; until the bridge exists it is never found.
ErrCode LoadStreamerDll() {
    QV_NOT_BUILT();
    return qv::kStreamerNotFound;
}

void* StreamerProc(const char* name) { return nullptr; }

bool StreamerLoaded() { return false; }
