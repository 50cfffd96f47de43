// Memory blocks, time stamps, window messages and the library's structures
// written into the log in a fixed layout.
#include "diag/not_built.h"
#include "qvcon/diag.h"

// Nothing is dumped yet.
QVAPI void DebPrMem(const void* block, uint32_t size, const char* caption) { QV_NOT_BUILT(); }

// Nothing is dumped yet.
QVAPI void DebPrAcquiParams(uint32_t CN, int32_t cine, const struct AcquiParams* ap) { QV_NOT_BUILT(); }
