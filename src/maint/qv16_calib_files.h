// The Qv16 cameras' calibration files copied with pscp over SSH, as the
// camera's user account: the camera's /user/settings/<name> to a local path
// and back.
#pragma once

#include <cstdint>

#include "core/status_codes.h"

// The camera's offsets (second offsets file with secondOffsets) or gains
// file to localPath. -292 for a camera number out of range, 142 for a local
// path that cannot travel as one argument, else the copy's code (PipeExec:
// -311, -312, -315, -5014 .. -5018).
ErrCode ReadCalibFromQv16Camera(uint32_t cn, bool offsets, bool secondOffsets, const char* localPath);
// localPath to the camera's offsets or gains file.
ErrCode WriteCalibToQv16Camera(uint32_t cn, bool offsets, const char* localPath);
