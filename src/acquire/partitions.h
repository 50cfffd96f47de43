// Cine memory partitions of a camera.
#pragma once

#include <cstdint>

#include "qvcon/types.h"

// *count in: room in sizes; out: the number of partitions. sizes may be null.
QVAPI ErrCode QvGetPartitions(uint32_t CN, uint32_t* count, uint32_t* sizes);
