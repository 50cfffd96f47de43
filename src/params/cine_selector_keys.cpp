// Cine selectors: support of their live forms by camera and firmware.
#include "params/cine_selector_keys.h"

#include "diag/not_built.h"

uint32_t LiveSelSupported(uint32_t cn, uint32_t sel) {
    QV_NOT_BUILT();
    // Until the support table is in, no live cine selector is offered.
    return 0;
}
