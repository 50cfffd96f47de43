#include "imaging/pixel_repair.h"

#include "diag/not_built.h"

// The list keeps its raw indices.
void AssignRepairCodes(IH* h, uint32_t cfa, uint32_t count, uint32_t* list) { QV_NOT_BUILT(); }

// The pixels stay as they were read.
QVAPI ErrCode QvfRepairPix(IH* h, uint32_t cfa, uint32_t count, uint32_t* list, void* pixels) {
    QV_NOT_BUILT();
    return 0;
}
