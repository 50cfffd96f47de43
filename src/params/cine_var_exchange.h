// One camera variable of a cine selector: which cine's key and which form
// (per cine or live) the camera has, the special conversions, and the typed
// read, or write and read-back, over the command channel.
#pragma once

#include <cstdint>

#include "core/cine_state.h"
#include "core/status_codes.h"

// Reads the variable on a network camera (other kinds answer 100 and leave
// pVal alone). states: the cine-state array the caller read
// (CineStateEntries entries), null for a flash cine. textSize: bytes of pVal
// for a text; 0 takes the selector's value form.
ErrCode IPCineGet(uint32_t cn, int32_t cine, uint32_t sel, void* pVal, const CineStatus* states,
                  uint32_t textSize = 0);
// Writes the variable (up to three keys for a cine-only selector of a camera
// with one partition) and reads it back into pVal.
ErrCode IPCineSet(uint32_t cn, int32_t cine, uint32_t sel, void* pVal, const CineStatus* states,
                  uint32_t textSize = 0);

// The trigger time code "hh:mm:ss:ff" (blanks, colons, points or semicolons
// between) as packed BCD: frames, seconds, minutes, hours in bytes 0-3 of
// out[8], the rest 0. 114 with out untouched when a field does not fit its
// digits; 0 with out untouched when the text is not four numbers.
ErrCode TimeCodeFromText(const char* text, uint8_t out[8]);
// "%dx%d": 1 with both numbers (saturated into i32) when the text holds an "x".
bool ResolutionFromText(const char* text, int32_t* width, int32_t* height);
