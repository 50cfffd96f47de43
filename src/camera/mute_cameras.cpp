/*
 * A thread-local pointer leads to the outermost scope's own list, so noting and lookup need no
 * lock.
 */
#include "camera/mute_cameras.h"

namespace {

// The outermost scope open on this thread, or null.
thread_local MuteCameraScope* tScope = nullptr;

}  // namespace

MuteCameraScope::MuteCameraScope() : outermost_(tScope == nullptr) {
    if (outermost_) tScope = this;
}

MuteCameraScope::~MuteCameraScope() {
    // An inner scope leaves the pointer set, so addresses noted inside it outlive it.
    if (outermost_) tScope = nullptr;
}

void NoteMuteCamera(uint32_t hostIp) {
    if (!tScope || hostIp == 0 || IsMuteCamera(hostIp)) return;
    // Once the list is full, further addresses are dropped and IsMuteCamera stays false for them.
    if (tScope->count_ < kMaxCameras) tScope->ips_[tScope->count_++] = hostIp;
}

bool IsMuteCamera(uint32_t hostIp) {
    if (!tScope) return false;
    for (uint32_t i = 0; i < tScope->count_; ++i)
        if (tScope->ips_[i] == hostIp) return true;
    return false;
}
