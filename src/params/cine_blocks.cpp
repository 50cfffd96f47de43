/*
 * Turns a cine number into its parameter block by checking it against the number of blocks the
 * record holds; CineEntry folds negative numbers onto entry 0 first.
 */
#include "params/cine_blocks.h"

#include "core/camera_record.h"

uint32_t CineBlockCount(uint32_t cn) {
    if (cn >= kMaxCameras || !CP[cn].CineParams) return 0;
    return CP[cn].CineParams == DefaultCineParams ? kMaxCines : CineCountForCaller(cn);
}

AcquiParams* CineBlock(uint32_t cn, uint32_t cine) {
    return cine < CineBlockCount(cn) ? &CP[cn].CineParams[cine] : nullptr;
}

AcquiParams* CineEntry(uint32_t cn, int32_t cine) { return CineBlock(cn, cine < 0 ? 0u : static_cast<uint32_t>(cine)); }
