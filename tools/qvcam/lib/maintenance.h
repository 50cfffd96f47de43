// Camera maintenance as the emulated camera sees it: the flash format, the
// image loader and the sensor identifier query.
#pragma once

#include <cstdint>

#include "commands.h"

namespace qvcam::detail {

// How the next "cfformat" runs (Camera::SetFlashFormat).
void ScriptFlashFormat(CameraState& state, uint32_t startReads, uint32_t busyReads, uint32_t finalState);

}  // namespace qvcam::detail
