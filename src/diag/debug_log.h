// The library's text log: module masks, the line formatter and the sink.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

#include "qvcon/diag.h"
#include "qvcon/types.h"

// This library's own mask ("qvcon"): bit 0 the call log, bit 1 read-back
// corrections and command traces, bit 2 pool and network traces, bit 16
// selector and image-request traces, bit 29 aux dumps, bit 30 caller
// attribution, bit 31 time and thread prefixes.
// Any thread may log while registration changes the masks: read them through
// DebOn/DebugMaskNow, change them through SetDebugMask.
extern uint32_t DebugMask;

// Masks of the other modules, in the order of their registry value names:
// "quorvan", "qvint", "qvfile", "qvsig", "qvsigv", "qvrange", "qvstreamer", "qvpy".
extern uint32_t ModuleMasks[8];

inline uint32_t DebugMaskNow() { return std::atomic_ref<uint32_t>(DebugMask).load(std::memory_order_relaxed); }
inline bool DebOn(int bit) { return (DebugMaskNow() >> bit) & 1u; }
inline void SetDebugMask(uint32_t mask) { std::atomic_ref<uint32_t>(DebugMask).store(mask, std::memory_order_relaxed); }
inline uint32_t ModuleMaskNow(int i) {
    return std::atomic_ref<uint32_t>(ModuleMasks[i]).load(std::memory_order_relaxed);
}
inline void SetModuleMask(int i, uint32_t mask) {
    std::atomic_ref<uint32_t>(ModuleMasks[i]).store(mask, std::memory_order_relaxed);
}

// The nine registry value names of the Debug key, in the order of the table:
// "quorvan", "qvcon", "qvint", "qvfile", "qvsig", "qvsigv", "qvrange",
// "qvstreamer", "qvpy". Index 1 is DebugMask; the others map to ModuleMasks.
constexpr int kMaskCount = 9;
extern const char* const kMaskValueNames[kMaskCount];
uint32_t MaskByIndex(int index);
void SetMaskByIndex(int index, uint32_t mask);

// Formats one line (prefixes by the mask) and writes it; tests no mask.
QVAPI void Debprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void VDebprintf(const char* format, va_list args);
// The sink: appends a text to the log file or the RAM buffer.
QVAPI void Debputs(const char* text);

// "\nErrCode= %d from %s" under bit 0, for a non-zero status. Returns status.
ErrCode LogErr(ErrCode status, const char* function);

// Opening at the first registration and closing at every unregistration.
// Where the log lives and whether its opening may ask about a previous log:
// the library's state says, through a source it sets at load.
struct LogPlace {
    const char* folder;       // the repository folder
    bool askAboutPrevious;    // no option turned the question off
    HWND owner;               // owner of the boxes the log shows
};
using LogPlaceSource = LogPlace (*)();
void SetLogPlaceSource(LogPlaceSource source);

void OpenLog();
void ReadDebugMaskFile();
void CloseLog();
// Each opening of the sink starts a new log session. Unregistration takes the
// session while it still holds the registration mutex and ends only that one,
// so a first registration that slips in between keeps its new log.
uint64_t LogSession();
void CloseLog(uint64_t session);

// ---- Caller attribution ----
// Address ranges of the executable and of the modules whose calls count as the
// library's own (QvInt, QvCon, QvFile, QvSig, QvSigV, QvRange).
struct ModuleRange {
    uintptr_t base = 0;
    uintptr_t size = 0;
    bool Contains(uintptr_t a) const { return size && a >= base && a - base < size; }
};
struct ModuleRangeSet {
    ModuleRange executable;
    ModuleRange sdk[6];   // QvInt, QvCon, QvFile, QvSig, QvSigV, QvRange
    bool InSdk(uintptr_t a) const;
};
// Found once, from the modules loaded in the process.
const ModuleRangeSet& ModuleRanges();
// Appends the attribution of the Part's three cases to the line of length len
// (buffer of cap bytes). Returns the new length.
size_t AppendCallerAttribution(char* line, size_t len, size_t cap, const ModuleRangeSet& ranges, void* caller,
                               void* callersCaller);
// The caller's caller of the frame whose return address is `caller`.
void* CallerOfCaller(void* caller);
