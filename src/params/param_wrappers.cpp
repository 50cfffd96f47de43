#include "params/param_wrappers.h"

#include <cstring>

#include "diag/not_built.h"

// White balance at unity until the cine's image selectors are read; the
// other fields stay as the caller set them.
ErrCode cvQvGetCineImageParameters(uint32_t cn, int32_t cine, ImParams* p) {
    QV_NOT_BUILT();
    if (!p) return qv::kNullPointer;
    const float unity = 1.0f;
    std::memcpy(p->bytes, &unity, 4);       // WbRed
    std::memcpy(p->bytes + 4, &unity, 4);   // WbBlue
    return 0;
}
