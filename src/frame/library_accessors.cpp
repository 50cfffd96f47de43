// Small exported accessors of library-wide state.
#include "diag/debug_log.h"
#include "core/status_codes.h"
#include "core/library_state.h"
#include "frame/pool_update_thread.h"
#include "frame/registration.h"
#include "core/camera_record.h"

QVAPI ErrCode QvConfigPoolUpdate(uint32_t period) {
    if (DebOn(2)) Debprintf("\nQvConfigPoolUpdate Period: %d", period);
    if (EnableDllMessages & (kMsgNoIpEnum | kMsgSimulatedOnly)) return qv::kOk;
    bNewEnum.store(1);
    if (period) {
        EnumPeriod.store(period);
        // Passes need a started library: a client that configures the update
        // before it registers gets the thread when the library starts.
        RequestEnumThreadAtStart(true);
        if (LibraryStarted.load()) {
            RequestEnumThreadAtStart(false);
            StartEnumThread();
        }
    } else {
        RequestEnumThreadAtStart(false);
        StopEnumThread(0xFFFFFFFFu);
    }
    return qv::kOk;
}

QVAPI ErrCode QvEnableMessages(uint32_t value) {
    if (DebOn(0)) Debprintf("\nQvEnableMessages(0x%x)", value);
    EnableDllMessages = value;
    ShowErrorBoxes = DebugOption != 0 ? 1 : 0;
    return qv::kOk;
}

QVAPI ErrCode QvfTransferDebInfo(uint32_t CN, const uint64_t* value) {
    if (DebOn(0)) Debprintf("\nQvfTransferDebInfo(%d, 0x%p)", CN, static_cast<const void*>(value));
    if (ErrCode status = CheckCN(CN)) return LogErr(status, "QvfTransferDebInfo");
    if (!value) return LogErr(qv::kNullPointer, "QvfTransferDebInfo");
    DebugValue = *value;
    return qv::kOk;
}

QVAPI HWND QvfGetAnOwner(void) { return hOwnerWnd; }
