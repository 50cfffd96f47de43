// Formatting of a log line: time and thread prefixes, the caller's module.
#pragma once

#include <cstdint>

#include "diag/debug_log.h"

// ---- The formatter ----
constexpr size_t kLogLineSize = 20112;   // the formatter's line buffer
constexpr size_t kDpLineSize = 20000;    // dp's buffer
// Builds the line of Debprintf into out (kLogLineSize bytes): leading line
// breaks, time and thread prefixes under bit 31, the text, and under bit 30
// the attribution of the two calling addresses. Returns its length.
size_t FormatLogLine(char* out, const char* format, va_list args, void* caller, void* callersCaller);
// The same as Debprintf for a caller that captured its own return address.
void VDebprintfFrom(const char* format, va_list args, void* caller);
// The time prefix of t microseconds ("999:", "1,000:", "1,000,000:").
size_t FormatTimePrefix(char* out, size_t size, int64_t t);

// ---- The thread table ----
constexpr uint32_t kMaxLogThreads = 1000;
// The calling thread's index; a new thread is added (and announced in the log).
uint32_t LogThreadIndex();
// Copies up to max ids in table order; returns the count in the table.
uint32_t LogThreadIds(uint32_t* ids, uint32_t max);
void ClearLogThreads();
