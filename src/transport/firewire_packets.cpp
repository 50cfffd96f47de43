#include "transport/firewire_packets.h"

#include "diag/not_built.h"

// The driver stays unidentified: transfers copy the receive area as it is.
ErrCode Identify1394(uint32_t cn) {
    QV_NOT_BUILT();
    return 0;
}
