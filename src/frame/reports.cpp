#include "frame/reports.h"

#include "diag/debug_log.h"
#include "core/status_codes.h"
#include "diag/not_built.h"
#include "platform/clock.h"

void LogRegistrationBanner() {
    QV_NOT_BUILT();
    Debprintf("\n \n       ==============================================\n       New register to QvCon.dll, Version: %s\n       ==============================================",
              "13,6,800,0");
}

void LogTimeLine() {
    QV_NOT_BUILT();
    Debprintf("\nCurrent computer time: %s Computer tick: %u", "", plat::GetTickCount());
}

QVAPI ErrCode QvfCamerasReport(char* buffer, uint32_t size) {
    QV_NOT_BUILT();
    if (!buffer) return qv::kNullPointer;
    if (size) buffer[0] = '\0';
    return qv::kOk;
}

QVAPI ErrCode QvSaveCameraLog(uint32_t CN, const char* path) {
    QV_NOT_BUILT();
    return qv::kNotAvailable;
}

