// Status codes and the one rule that folds the codes of several steps.
#pragma once

#include <cstdint>

#include "qvcon/types.h"

// The worst code wins: an error replaces anything, a warning replaces success
// or an earlier warning, and success never replaces anything.
constexpr ErrCode MergeStatus(ErrCode status, ErrCode next) {
    if (next < 0) return next;
    if (next > 0 && status >= 0) return next;
    return status;
}

// Fold `next` into `status` in place.
inline void Merge(ErrCode& status, ErrCode next) { status = MergeStatus(status, next); }

// Codes that many parts of the library return.
namespace qv {
constexpr ErrCode kOk = 0;
constexpr ErrCode kSimulated = 100;
constexpr ErrCode kUnknownErrorCode = 101;
constexpr ErrCode kUserInterrupt = 111;
constexpr ErrCode kImproperArg = 114;
constexpr ErrCode kNotAvailable = 121;
constexpr ErrCode kNoFireWireDriver = 122;
constexpr ErrCode kReadOnly = 134;
constexpr ErrCode kWriteOnly = 135;
constexpr ErrCode kNotSupported = 136;
constexpr ErrCode kStreamerNotFound = 180;
constexpr ErrCode kNullPointer = -200;
constexpr ErrCode kNoMemory = -201;
constexpr ErrCode kNotAWindow = -202;
constexpr ErrCode kCannotRegisterClient = -203;
constexpr ErrCode kCannotUnregisterClient = -204;
constexpr ErrCode kBadCameraNumber = -292;
constexpr ErrCode kBadCineNumber = -293;
constexpr ErrCode kMutexNotCreated = -5000;
constexpr ErrCode kMutexAbandoned = -5001;
constexpr ErrCode kMutexTimeout = -5002;
constexpr ErrCode kMutexFailed = -5003;
constexpr ErrCode kMutexRelease = -5004;
constexpr ErrCode kSemNotCreated = -5007;
constexpr ErrCode kSemAbandoned = -5009;
constexpr ErrCode kSemTimeout = -5010;
constexpr ErrCode kSemFailed = -5011;
constexpr ErrCode kSemRelease = -5012;
}  // namespace qv
