#include "transport/tengig.h"

#include "frame/not_built.h"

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
