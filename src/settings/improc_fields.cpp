#include "settings/improc_fields.h"

#include "diag/not_built.h"

// The field's words stay as the caller zeroed them.
void ImParamFieldFromImProc(uint32_t kind, void* imParams, const void* imProc) { QV_NOT_BUILT(); }

// Every kind reads from the start of the block for now; nothing reads it.
size_t ImProcOffsetOfKind(uint32_t kind) {
    QV_NOT_BUILT();
    return 0;
}
