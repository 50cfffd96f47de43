// Placeholder sink until the log is built: masks exist, lines go nowhere.
#include "diag/debug_log.h"

#include <cstdio>

#include "frame/not_built.h"

uint32_t DebugMask = 0;
uint32_t ModuleMasks[8] = {};

void VDebprintf(const char* format, va_list args) {
    char line[20112];
    vsnprintf(line, sizeof line, format, args);
    Debputs(line);
}

QVAPI void Debprintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    VDebprintf(format, args);
    va_end(args);
}

QVAPI void Debputs(const char* text) { (void)text; }

ErrCode LogErr(ErrCode status, const char* function) {
    if (status != 0 && (DebugMask & 1)) Debprintf("\nErrCode= %d from %s", status, function);
    return status;
}

void OpenLog() { QV_NOT_BUILT(); }
void ReadDebugMaskFile() { QV_NOT_BUILT(); }
void CloseLog() { QV_NOT_BUILT(); }
