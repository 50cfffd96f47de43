// Cameras that answer discovery but not commands. Such a camera costs one
// command time-out in a pool build or a pool-update pass: the build or pass
// opens a scope on its own thread, the first time-out notes the camera's
// address, and every later exchange of the same build or pass skips it.
#pragma once

#include <cstdint>

#include "core/camera_record.h"

// One build or pass on the calling thread. Scopes nest: an inner one (the
// survey of every answering camera inside a build) shares the outer one's
// list. Outside any scope nothing is noted and nothing is skipped.
class MuteCameraScope {
public:
    MuteCameraScope();
    ~MuteCameraScope();
    MuteCameraScope(const MuteCameraScope&) = delete;
    MuteCameraScope& operator=(const MuteCameraScope&) = delete;

private:
    bool outermost_;
    uint32_t ips_[kMaxCameras] = {};   // a build meets at most one camera per record
    uint32_t count_ = 0;
    friend void NoteMuteCamera(uint32_t hostIp);
    friend bool IsMuteCamera(uint32_t hostIp);
};

// hostIp: the camera's IPv4 address in host byte order.
void NoteMuteCamera(uint32_t hostIp);
bool IsMuteCamera(uint32_t hostIp);
