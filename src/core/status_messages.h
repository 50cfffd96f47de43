// The fixed text of every status code, and the camera's own error texts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qvcon/frame.h"
#include "qvcon/types.h"

constexpr uint32_t kErrTextSize = 256;

// The last "ERR" reply of any camera; the text of -260 ends with it. The
// exchanges of all cameras write it at once: the library goes through
// StoreLastCamErrText, and QvGetErrorMessage reads it under the same lock.
extern char LastCamErrText[kErrTextSize];
// Keeps the first kErrTextSize - 1 characters of [text, text + len).
void StoreLastCamErrText(const char* text, size_t len);

// The table's text of a code, or null when it has none (the -5000 family and
// -260 are composed by QvGetErrorMessage).
const char* FixedErrorText(ErrCode code);
