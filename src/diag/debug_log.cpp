// The module masks and the status-line convention every function follows.
#include "diag/debug_log.h"

uint32_t DebugMask = 0;
uint32_t ModuleMasks[8] = {};

const char* const kMaskValueNames[kMaskCount] = {"quorvan", "qvcon",  "qvint",      "qvfile", "qvsig",
                                                 "qvsigv",  "qvrange", "qvstreamer", "qvpy"};

uint32_t MaskByIndex(int index) {
    if (index == 1) return DebugMaskNow();
    if (index < 0 || index >= kMaskCount) return 0;
    return ModuleMaskNow(index == 0 ? 0 : index - 1);
}

void SetMaskByIndex(int index, uint32_t mask) {
    if (index == 1) return SetDebugMask(mask);
    if (index < 0 || index >= kMaskCount) return;
    SetModuleMask(index == 0 ? 0 : index - 1, mask);
}

ErrCode LogErr(ErrCode status, const char* function) {
    if (status != 0 && DebOn(0)) Debprintf("\nErrCode= %d from %s", status, function);
    return status;
}
