// Camera options (video and display): 115 u32 fields.
#pragma once

#include <cstdint>

#include "core/record_blocks.h"
#include "qvcon/types.h"


// Current-version reads and writes of a camera's options against the
// camera; the record keeps a copy (CameraRecord::Options).
ErrCode cvQvGetCameraOptions(uint32_t cn, CameraOptions* options);
ErrCode cvQvSetCameraOptions(uint32_t cn, const CameraOptions* options);
