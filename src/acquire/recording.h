// Recording control and the count of stored cines.
#pragma once

#include <cstdint>

#include "qvcon/types.h"

// *has := 1 when any partition holds a stored cine.
QVAPI ErrCode QvHasCine(uint32_t CN, uint32_t* has);
// Deletes the stored cines and records into cine 1.
QVAPI ErrCode QvRecordCine(uint32_t CN);
