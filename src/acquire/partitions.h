// Cine memory partitions of a camera: dividing the memory by weights, the
// division the camera reports, the preview settings every partition takes,
// and deleting one stored cine.
#pragma once

#include <cstdint>

// The exported calls QvSetPartitions, QvGetPartitions and QvDeleteCine are
// declared in qvcon/acquire.h.
#include "qvcon/acquire.h"
#include "qvcon/types.h"

// Partitions an Ethernet or streamer camera; weights has weightCount entries,
// of which the first min(accepted, count) are rewritten to the accepted split.
ErrCode PartitionIPCam(uint32_t cn, uint32_t count, uint32_t* weights, uint32_t weightCount, uint64_t weightSum,
                       uint32_t* accepted);
// The partition count the camera reports and, with sizes (room entries), the
// size of each.
ErrCode PartitionSize(uint32_t cn, uint32_t* count, uint32_t* sizes, uint32_t room);
// Gives cines 1 to count the preview cine's parameters.
ErrCode CopyPreviewParamsToAll(uint32_t cn, uint32_t count);
