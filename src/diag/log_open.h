// Opening the log: the masks from the registry and the debug.msk switch.
#pragma once

#include <cstdint>

#include "diag/debug_log.h"

// ---- debug.msk ----
// The mask a debug.msk text gives: blanks skipped, each '0'/'1' shifted in
// from the right, any other character ends it; at most 99 characters read.
uint32_t ParseDebugMaskText(const char* text, size_t len);

// Tests only: forgets a Cancel given to the previous-log question, which
// would otherwise make the next debug.msk read delete the file.
void ResetLogOpenForTest();
