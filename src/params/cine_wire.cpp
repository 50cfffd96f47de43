#include "params/cine_wire.h"

#include <initializer_list>

#include "diag/not_built.h"
#include "params/cine_params.h"

// The record's cached block of the cine until the cine variables are read.
ErrCode ReadParams(uint32_t cn, int32_t cine, AcquiParams* out) {
    QV_NOT_BUILT();
    return cvQvGetCineParams(cn, cine, out, nullptr);
}

// Nothing is sent yet: the structure stays as the caller gave it.
ErrCode WriteParams(uint32_t cn, int32_t cine, AcquiParams* ap) {
    QV_NOT_BUILT();
    return ap ? 0 : qv::kNullPointer;
}

// No lock, event or range flag until "irig.flags" is read.
ErrCode ReadIRIGFlags(uint32_t cn, uint32_t* lock, uint32_t* event, uint32_t* range) {
    QV_NOT_BUILT();
    for (uint32_t* flag : {lock, event, range})
        if (flag) *flag = 0;
    return 0;
}
