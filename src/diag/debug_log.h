// The library's text log: module masks, the line formatter and the sink.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "qvcon/types.h"

// This library's own mask ("qvcon"): bit 0 the call log, bit 1 read-back
// corrections and command traces, bit 2 pool and network traces, bit 16
// selector and image-request traces, bit 29 aux dumps, bit 30 caller
// attribution, bit 31 time and thread prefixes.
extern uint32_t DebugMask;

// Masks of the other modules, in the order of their registry value names:
// "quorvan", "qvint", "qvfile", "qvsig", "qvsigv", "qvrange", "qvstreamer", "qvpy".
extern uint32_t ModuleMasks[8];

inline bool DebOn(int bit) { return (DebugMask >> bit) & 1u; }

// Formats one line (prefixes by the mask) and writes it; tests no mask.
QVAPI void Debprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void VDebprintf(const char* format, va_list args);
// The sink: appends a text to the log file or the RAM buffer.
QVAPI void Debputs(const char* text);

// "\nErrCode= %d from %s" under bit 0, for a non-zero status. Returns status.
ErrCode LogErr(ErrCode status, const char* function);

// Opening at the first registration and closing at every unregistration.
void OpenLog();
void ReadDebugMaskFile();
void CloseLog();
