#include "transport/firewire_transport.h"

#include "diag/not_built.h"
#include "core/status_codes.h"

// Nothing is set up yet: the camera joins with its record as read.
ErrCode InitFWCamera(uint32_t cn) {
    QV_NOT_BUILT();
    return 0;
}

// No isochronous stream is received yet: nothing is written to dest.
ErrCode IsochRead1394(uint32_t cn, uint8_t* dest, uint64_t address, uint32_t length, uint32_t imageSize) {
    QV_NOT_BUILT();
    return qv::kNotSupported;
}

// The preview is taken as ready at the start of the camera's memory.
ErrCode WaitPreviewAvailable(uint32_t cn, uint32_t* pAddrLow, uint32_t* pAddrHigh) {
    QV_NOT_BUILT();
    if (pAddrLow) *pAddrLow = 0;
    if (pAddrHigh) *pAddrHigh = 0;
    return 0;
}

// Nothing to ask for while no preview is read.
ErrCode RequestPreview(uint32_t cn) {
    QV_NOT_BUILT();
    return 0;
}
