/*
 * Creates and closes the library's mutexes and semaphores, whose handles live in a global variable
 * and in the camera records. InitSyncObj makes the library-wide mutex, then goes through the
 * records in several passes and returns at the first object it cannot make. CloseSyncObj closes
 * the handles that are set and nulls them, so it works after a partial start as well as a full
 * one. A second InitSyncObj without a close in between would overwrite live handles.
 */
#include "core/sync_objects.h"

#include "diag/debug_log.h"
#include "core/status_codes.h"
#include "platform/clock.h"
#include "platform/handle.h"
#include "platform/mutex.h"
#include "platform/semaphore.h"
#include "core/camera_record.h"

namespace {

// A negative cameraIdx stands for an object that belongs to no record, as hSimMutex does with -1.
void LogCreated(const char* kind, const char* name, HANDLE handle, int cameraIdx) {
    if (!DebOn(0)) return;
    if (cameraIdx < 0)
        Debprintf("\nCreated %s %s = 0x%p  by thread %d in InitSyncObj", kind, name, handle,
                  plat::GetCurrentThreadId());
    else
        Debprintf("\nCreated %s %s = 0x%p  by thread %d in InitSyncObj cameraIdx = %d", kind, name, handle,
                  plat::GetCurrentThreadId(), cameraIdx);
}

bool MakeMutex(HANDLE* slot, const char* name, int cameraIdx) {
    *slot = plat::CreateMutex();
    if (!*slot) return false;
    LogCreated("mutex", name, *slot, cameraIdx);
    return true;
}

// Nulling the slot makes a second close of it do nothing.
void CloseAndClear(HANDLE* slot) {
    if (*slot) plat::CloseHandle(*slot);
    *slot = nullptr;
}

}  // namespace

ErrCode InitSyncObj() {
    if (!MakeMutex(&hSimMutex, "hSimMutex", -1)) return LogErr(qv::kMutexNotCreated, "InitSyncObj");
    for (uint32_t i = 0; i < kMaxCameras; ++i)
        if (!MakeMutex(&CP[i].hCmdMutex, "hCmdMutex", static_cast<int>(i)))
            return LogErr(qv::kMutexNotCreated, "InitSyncObj");
    for (uint32_t i = 0; i < kMaxCameras; ++i)
        if (!MakeMutex(&CP[i].hImageRequestMutex, "hImageRequestMutex", static_cast<int>(i)))
            return LogErr(qv::kMutexNotCreated, "InitSyncObj");
    for (uint32_t i = 0; i < kMaxCameras; ++i) {
        ImgReqQueue& q = CP[i].ImgReq;
        if (!MakeMutex(&q.accessMutexQ, "accessMutexQ", static_cast<int>(i)))
            return LogErr(qv::kMutexNotCreated, "InitSyncObj");
        // Both indexes start at slot 0, the only slot given a latch and a time-out here.
        q.imgReqMutexQFirst = 0;
        q.imgReqMutexQLast = 0;
        if (!MakeMutex(&q.imgReqMutexQ[0], "imgReqMutexQ[0]", static_cast<int>(i))) {
            CloseAndClear(&q.accessMutexQ);
            return LogErr(qv::kMutexNotCreated, "InitSyncObj");
        }
        q.recvTimeOut[0] = kFirstRecvTimeOutMs;
    }
    for (uint32_t i = 0; i < kMaxCameras; ++i) {
        ImgReqQueue& q = CP[i].ImgReq;
        // The count starts at one with a maximum of one, so the first wait passes at once and the
        // next needs a release.
        q.hImgOrTimeSemaphore = plat::CreateSemaphore(1, 1);
        if (!q.hImgOrTimeSemaphore) return LogErr(qv::kSemNotCreated, "InitSyncObj");
        LogCreated("semaphore", "hImgOrTimeSemaphore", q.hImgOrTimeSemaphore, static_cast<int>(i));
    }
    return qv::kOk;
}

// Takes no lock, so threads that use these objects must be done with them before the call.
void CloseSyncObj() {
    CloseAndClear(&hSimMutex);
    for (uint32_t i = 0; i < kMaxCameras; ++i) {
        CameraRecord& r = CP[i];
        CloseAndClear(&r.hCmdMutex);
        CloseAndClear(&r.hImageRequestMutex);
        CloseAndClear(&r.ImgReq.accessMutexQ);
        CloseAndClear(&r.ImgReq.hImgOrTimeSemaphore);
        // The receive latch that stays in the ring (slot 0's, or the newest
        // request's) would leak at every start-up; the ring nulls each latch
        // it closes, so whatever is left here is closed once.
        for (HANDLE& latch : r.ImgReq.imgReqMutexQ) CloseAndClear(&latch);
    }
}
