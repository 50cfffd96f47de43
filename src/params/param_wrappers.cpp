#include "params/param_wrappers.h"

#include <cstring>

#include "diag/not_built.h"
#include "core/block_layout.h"
#include "core/record_blocks.h"

// White balance at unity until the cine's image selectors are read; the
// other fields stay as the caller set them.
ErrCode cvQvGetCineImageParameters(uint32_t cn, int32_t cine, ImParams* p) {
    QV_NOT_BUILT();
    if (!p) return qv::kNullPointer;
    const float unity = 1.0f;
    SetAt<float>(p, kImWbRed, unity);
    SetAt<float>(p, kImWbBlue, unity);
    return 0;
}
