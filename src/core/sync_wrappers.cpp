#include "core/sync_wrappers.h"

#include "diag/debug_log.h"
#include "core/status_codes.h"
#include "platform/clock.h"
#include "platform/handle.h"
#include "platform/mutex.h"
#include "platform/semaphore.h"

QVAPI ErrCode QvfAcquireMutex(HANDLE mutex, uint32_t timeoutMs) {
    ErrCode status = qv::kOk;
    switch (plat::AcquireMutex(mutex, timeoutMs)) {
    case plat::WaitResult::Signaled:
        return qv::kOk;
    case plat::WaitResult::Abandoned:
        status = qv::kMutexAbandoned;
        if (DebOn(0))
            Debprintf("\nAcquiring mutex 0x%p by thread %d with maxTimeToWait %d returned WAIT_ABANDONED", mutex,
                      plat::GetCurrentThreadId(), timeoutMs);
        break;
    case plat::WaitResult::Timeout:
        status = qv::kMutexTimeout;
        if (DebOn(0))
            Debprintf("\nAcquiring mutex 0x%p by thread %d with maxTimeToWait %d returned WAIT_TIMEOUT", mutex,
                      plat::GetCurrentThreadId(), timeoutMs);
        break;
    case plat::WaitResult::Failed: {
        status = qv::kMutexFailed;
        const uint32_t lastError = plat::GetLastError();
        if (DebOn(0))
            Debprintf("\nAcquiring mutex 0x%p by thread %d with maxTimeToWait %d returned WAIT_FAILED lastError: %d",
                      mutex, plat::GetCurrentThreadId(), timeoutMs, lastError);
        break;
    }
    }
    return LogErr(status, "QvfAcquireMutex");
}

QVAPI ErrCode QvfReleaseMutex(HANDLE mutex) {
    if (plat::ReleaseMutex(mutex)) return qv::kOk;
    const uint32_t lastError = plat::GetLastError();
    if (DebOn(0))
        Debprintf("\nReleasing mutex 0x%p by thread %d returned %d lastError: %d", mutex, plat::GetCurrentThreadId(),
                  0, lastError);
    return LogErr(qv::kMutexRelease, "QvfReleaseMutex");
}

QVAPI ErrCode QvfWaitSemaphore(HANDLE semaphore, uint32_t timeoutMs) {
    ErrCode status = qv::kOk;
    switch (plat::WaitSemaphore(semaphore, timeoutMs)) {
    case plat::WaitResult::Signaled:
        if (DebOn(0))
            Debprintf("\nWaiting for semaphore 0x%p by thread %d maxTimeToWait %d succeeded", semaphore,
                      plat::GetCurrentThreadId(), timeoutMs);
        return qv::kOk;
    case plat::WaitResult::Abandoned: {
        status = qv::kSemAbandoned;
        const uint32_t lastError = plat::GetLastError();
        if (DebOn(0))
            Debprintf("\nWaiting for semaphore 0x%p by thread %d maxTimeToWait %d returned WAIT_ABANDONED lastError: %d",
                      semaphore, plat::GetCurrentThreadId(), timeoutMs, lastError);
        break;
    }
    case plat::WaitResult::Timeout:
        status = qv::kSemTimeout;
        if (DebOn(0))
            Debprintf("\nWaiting for semaphore 0x%p by thread %d maxTimeToWait %d returned WAIT_TIMEOUT", semaphore,
                      plat::GetCurrentThreadId(), timeoutMs);
        break;
    case plat::WaitResult::Failed: {
        status = qv::kSemFailed;
        const uint32_t lastError = plat::GetLastError();
        if (DebOn(0))
            Debprintf("\nWaiting for semaphore 0x%p by thread %d maxTimeToWait %d returned WAIT_FAILED lastError: %d",
                      semaphore, plat::GetCurrentThreadId(), timeoutMs, lastError);
        break;
    }
    }
    return LogErr(status, "QvfWaitSemaphore");
}

QVAPI ErrCode QvfReleaseSemaphore(HANDLE semaphore, int32_t count, int32_t* previousCount) {
    if (plat::ReleaseSemaphore(semaphore, count, previousCount)) return qv::kOk;
    const uint32_t lastError = plat::GetLastError();
    if (DebOn(0))
        Debprintf("\nReleasing semaphore 0x%p by thread %d returned %d lastError %d", semaphore,
                  plat::GetCurrentThreadId(), 0, lastError);
    return LogErr(qv::kSemRelease, "QvfReleaseSemaphore");
}
