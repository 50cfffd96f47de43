#include "transport/firewire_transport.h"

#include "frame/not_built.h"

// Nothing is set up yet: the camera joins with its record as read.
ErrCode InitFWCamera(uint32_t cn) {
    QV_NOT_BUILT();
    return 0;
}
