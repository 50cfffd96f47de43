#include "transport/tengig.h"

#include "diag/not_built.h"
#include "transport/image_queue.h"

uint32_t Qv10gPresent;
uint32_t HavePacketDll;

// No 10-Gigabit adapter is used yet: image data take the data socket.
void Init10g() {
    QV_NOT_BUILT();
    Qv10gPresent = 0;
    HavePacketDll = 0;
}

void Close10g() {
    QV_NOT_BUILT();
    Qv10gPresent = 0;
    HavePacketDll = 0;
}

// Cameras stay on the data socket.
void EthUpdate10g(uint32_t cn) { QV_NOT_BUILT(); }

uint32_t Get10gPath(uint32_t cn) {
    QV_NOT_BUILT();
    return 0;
}

// No read is ever queued: the request's pixels come over the data socket.
uint32_t QueueRead10g(uint32_t cn, uint32_t slot, uint32_t count, void* buffer, uint64_t bytes) {
    QV_NOT_BUILT();
    return 0;
}

// Without a queued read there is nothing to receive: the adapter counts as lost.
ErrCode ReadData10g(uint32_t cn, IH* ih, uint32_t camWidth, uint32_t slot, ImageRange* range, uint32_t timeoutMs,
                    uint32_t ssrc, uint64_t bytes, void* buffer) {
    QV_NOT_BUILT();
    return qv::kTenGigLost;
}

// Nothing is ever queued, so nothing is cancelled.
void CancelRead10g(uint32_t cn, uint32_t slot, ImageRange* range) { QV_NOT_BUILT(); }

// No adapter receives frames, so none are pending.
void FlushPackets10g(uint32_t cn) { QV_NOT_BUILT(); }
