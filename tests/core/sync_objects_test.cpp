// The per-camera synchronisation objects made at start-up and closed at
// shut-down.
#include <gtest/gtest.h>

#include <set>

#include "core/status_codes.h"
#include "core/sync_objects.h"
#include "core/sync_wrappers.h"
#include "core/camera_record.h"

namespace {

// A record left without its objects makes that camera's first command fail;
// a semaphore with a larger maximum lets image and time transfers overlap.
TEST(SyncObjects, EveryRecordGetsItsOwnObjects) {
    for (CameraRecord& r : CP) {
        r.ImgReq.imgReqMutexQFirst = 5;
        r.ImgReq.imgReqMutexQLast = 7;
    }
    ASSERT_EQ(InitSyncObj(), 0);
    std::set<HANDLE> seen{hSimMutex};
    for (const CameraRecord& r : CP) {
        for (HANDLE h : {r.hCmdMutex, r.hImageRequestMutex, r.ImgReq.accessMutexQ, r.ImgReq.imgReqMutexQ[0],
                         r.ImgReq.hImgOrTimeSemaphore}) {
            ASSERT_NE(h, nullptr);
            EXPECT_TRUE(seen.insert(h).second) << "a handle shared between records";
        }
        EXPECT_EQ(r.ImgReq.imgReqMutexQFirst, 0u);
        EXPECT_EQ(r.ImgReq.imgReqMutexQLast, 0u);
        EXPECT_EQ(r.ImgReq.recvTimeOut[0], kFirstRecvTimeOutMs);
    }
    HANDLE sem = CP[62].ImgReq.hImgOrTimeSemaphore;
    EXPECT_EQ(QvfReleaseSemaphore(sem, 1, nullptr), qv::kSemRelease);   // starts full, maximum 1
    EXPECT_EQ(QvfWaitSemaphore(sem, 0), 0);
    EXPECT_EQ(QvfWaitSemaphore(sem, 0), qv::kSemTimeout);
    EXPECT_EQ(QvfReleaseSemaphore(sem, 1, nullptr), 0);

    CloseSyncObj();
    EXPECT_EQ(hSimMutex, nullptr);
    for (const CameraRecord& r : CP) {
        EXPECT_EQ(r.hCmdMutex, nullptr);
        EXPECT_EQ(r.hImageRequestMutex, nullptr);
        EXPECT_EQ(r.ImgReq.accessMutexQ, nullptr);
        EXPECT_EQ(r.ImgReq.imgReqMutexQ[0], nullptr);
        EXPECT_EQ(r.ImgReq.hImgOrTimeSemaphore, nullptr);
    }
    // A later start-up makes them again.
    ASSERT_EQ(InitSyncObj(), 0);
    EXPECT_NE(CP[0].hCmdMutex, nullptr);
    CloseSyncObj();
}

}  // namespace
