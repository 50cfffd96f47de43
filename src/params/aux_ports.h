// The camera's I/O port descriptors and the aux-port selectors over them.
// A descriptor is a text of blank- or tab-separated words: a type word
// ("io", "iod", "iodhv", "ai"), the port number, then one signal word per
// mode of the port. Exported functions (QvGet1, QvSet1, QvGet2) are declared
// in qvcon/params.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/status_codes.h"
#include "qvcon/params.h"

// Words are copied into buffers of this size (longer words are cut).
constexpr size_t kPortWordSize = 50;

// Skips blanks and tabs, copies the next word into out (when given, cut to
// kPortWordSize - 1 characters) and returns where the scan goes on, or null
// when the word ends the text (also for a null text, which writes nothing).
const char* NextWord(const char* text, char* out);

// Over descriptor i (0-based) of the camera's record; 0 for i out of range.
uint32_t GetPortSignalCount(uint32_t cn, uint32_t i);
uint32_t GetPortNumber(uint32_t cn, uint32_t i);
// out (kPortWordSize bytes) := signal word n of descriptor i; a shorter
// list leaves the last word found (none: out unchanged).
void GetPortSignalName(uint32_t cn, uint32_t i, uint32_t n, char* out);
// 1 when word n (from 0) of the text exists and, upper-cased, holds no "NA".
uint32_t IsModeAvailable(uint32_t n, const char* text);
// Turns a signal word into its display name in place; text holds
// kPortWordSize bytes.
void SignalDisplayName(char* text);

// Clears the pulse settings that a simulated camera keeps for its ports.
void ClearSimAuxPulses(uint32_t cn);

// Fills the record's port numbers and signal counts from its descriptors.
void ParsePortDescriptors(uint32_t cn);

// The pulse-settings text of an aux port ("invert falling delay %f width %f
// filter %f ", times in microseconds) and its parse; parseAll false reads
// only "falling" and "width" (the streamer form).
void FormatAuxPulse(const AuxPulse& pulse, char* text, size_t size);
void ParseAuxPulse(const char* text, bool parseAll, AuxPulse* pulse);
