#include "maint/maintenance.h"

#include "diag/not_built.h"

// The camera keeps its system date.
QVAPI ErrCode QvfSetDate(uint32_t address, uint32_t time) {
    QV_NOT_BUILT();
    return 0;
}

// No date is read: an empty text.
QVAPI ErrCode QvfGetDate(uint32_t address, char* text, uint32_t size) {
    QV_NOT_BUILT();
    if (text && size) text[0] = 0;
    return 0;
}

// The loader information file is left as it is.
QVAPI ErrCode QvfUpdateBatteryStatus(uint32_t address, uint32_t mode) {
    QV_NOT_BUILT();
    return 0;
}
