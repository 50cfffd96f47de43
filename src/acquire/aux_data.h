// What auxiliary data (time, exposure, range, audio) each image of a cine
// carries.
#pragma once

#include <cstdint>

#include "qvcon/types.h"

// Bytes per image and type of the auxiliary data of `code` for the cine;
// null outputs are skipped. 0 after the camera-number check.
QVAPI ErrCode QvGetAuxDataInfo(uint32_t CN, uint32_t code, int32_t cine, uint32_t* bytesPerImage, uint32_t* type);
