// A simulated camera's record with memory for a modest number of images:
// its cines' image counts are estimated from the memory, the partition
// share and the image size, so a zeroed record would give none.
#pragma once

#include "core/block_layout.h"
#include "core/camera_record.h"

namespace simcine {

inline void GiveMemory(uint32_t cn) {
    SetAt<float>(CP[cn].pSetup, kSetupPartitionShares, 100.0f);
    CP[cn].FBMSize = 64;
    CP[cn].Options.RAMBitDepth = 8;
    for (int cine : {0, 1}) {
        CP[cn].CineParams[cine].Width = 1280;
        CP[cn].CineParams[cine].Height = 800;
    }
}

}  // namespace simcine
