// The pool lock and the camera-number search: the search walks the records
// only while no build or pass holds them, and gives up after its bound.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "core/camera_record.h"
#include "core/pool_lock.h"
#include "core/status_codes.h"
#include "qvcon/pool.h"

namespace {

void PutCameras() {
    CP[0].Serial = 4321;
    CP[0].SlotInUse = 1;
    CP[1].Serial = 1234;
    CP[1].SlotInUse = 1;
    RecountCameras();
}

// Catches a search that reads the records while a build holds them: with the
// lock held past the bound the search times out and names no camera; once
// the build let go it finds the camera.
TEST(FindCameraNumber, WaitsForTheBuildThatHoldsThePool) {
    PutCameras();
    ASSERT_EQ(CameraCount, 2u);
    SetPoolLockWaitForTest(20);
    std::promise<void> held, release;
    std::thread build([&] {
        const PoolLockHold hold(plat::kInfinite);
        held.set_value();
        release.get_future().wait();
    });
    held.get_future().wait();
    int32_t cn = 7;
    EXPECT_EQ(QvFindCameraNumber(1234, &cn), qv::kMutexTimeout);
    EXPECT_EQ(cn, -1);
    release.set_value();
    build.join();

    EXPECT_EQ(QvFindCameraNumber(1234, &cn), qv::kOk);
    EXPECT_EQ(cn, 1);
}

// Catches a search that misses a camera while a build exchanges records: a
// record copied over its neighbour shows the same serial twice for a moment,
// and the other camera's serial nowhere.
TEST(FindCameraNumber, FindsACameraWhileABuildSwapsRecords) {
    PutCameras();
    constexpr int kSwaps = 2000;
    std::thread build([] {
        for (int i = 0; i < kSwaps; ++i) {
            const PoolLockHold hold(plat::kInfinite);
            SwapCameraRecords(0, 1);
        }
    });
    int missed = 0;
    for (int i = 0; i < kSwaps; ++i) {
        int32_t cn = -1;
        if (QvFindCameraNumber(4321, &cn) != qv::kOk || (cn != 0 && cn != 1)) ++missed;
    }
    build.join();
    EXPECT_EQ(missed, 0);
}

// The search on the thread that builds (a progress callback, say) must not
// wait for itself.
TEST(FindCameraNumber, ABuildMaySearchItsOwnPool) {
    PutCameras();
    const PoolLockHold hold(plat::kInfinite);
    ASSERT_TRUE(hold.Held());
    int32_t cn = -1;
    EXPECT_EQ(QvFindCameraNumber(4321, &cn), qv::kOk);
    EXPECT_EQ(cn, 0);
}

}  // namespace
