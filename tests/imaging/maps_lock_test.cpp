// One camera's window maps used from several threads at once: the pipeline,
// the exported calibration, the flaw list for a cache and the merges back
// into the full-frame maps, each for an image format of its own, so that the
// maps are rebuilt under the others' feet unless the camera's lock holds
// (ThreadSanitizer). The full-frame maps are flat (offset 2, unity gain), so
// every merge writes back what is there and every image comes out the same.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "QvCon.h"
#include "imaging/calib_fixture.h"
#include "imaging/calib_maps.h"
#include "imaging/image_pipeline.h"

namespace {

using calib_test::Header;
using calib_test::MapsCamera;
constexpr uint32_t kCn = 17;
constexpr int kRounds = 25;

TEST(MapsLock, PipelineCalibrationFlawCacheAndMergesOnOneCamera) {
    MapsCamera cam(kCn, 42, 64, 32);
    for (int i = 0; i < 64 * 32; ++i) cam.SetOffset(i, 2);
    {
        // The largest format first: every window map entry a merge reads
        // holds offset 2 and the unity gain from then on.
        std::vector<uint8_t> px(48 * 24, 102);
        IH ih = Header(48, 24, 8, 256);
        ASSERT_EQ(QvfCalibrateImage(&ih, kCn, px.data()), 0);
    }
    std::atomic<int> wrong{0};
    auto pipeline = [&] {
        for (int round = 0; round < kRounds; ++round) {
            std::vector<uint8_t> px(32 * 16, 102);
            IH ih = Header(32, 16, 8, 256);
            ProcessImage(kCn, -1, &ih, QV_IMG_NO_STRETCH, 8, px.data());
            for (uint8_t v : px) wrong += v != 100;
        }
    };
    auto calibrate = [&] {
        for (int round = 0; round < kRounds; ++round) {
            std::vector<uint8_t> px(48 * 24, 102);
            IH ih = Header(48, 24, 8, 256);
            wrong += QvfCalibrateImage(&ih, kCn, px.data()) != 0;
            for (uint8_t v : px) wrong += v != 100;
        }
    };
    auto flawCache = [&] {
        auto cache = std::make_unique<UnpackCache>();
        for (int round = 0; round < kRounds; ++round) {
            std::memset(cache.get(), 0, sizeof(UnpackCache));
            std::vector<uint8_t> px(40 * 20, 102);
            IH ih = Header(40, 20, 8, 256);
            wrong += QvfFillFlawInfoCache(static_cast<int32_t>(kCn), &ih, 0, px.data(), cache.get()) != 0;
            wrong += cache->FlawCount != 0 || cache->FlawsFound != 1;
        }
    };
    auto merges = [&] {
        for (int round = 0; round < kRounds; ++round) {
            const IH ih = Header(round % 2 ? 32 : 48, round % 2 ? 16 : 24, 8, 256);
            qv::MergeOffsetWindow(kCn, &ih, -1);
            qv::MergeGainWindow(kCn, &ih, -1);
        }
    };
    std::thread a(pipeline), b(calibrate), c(flawCache), d(merges);
    a.join();
    b.join();
    c.join();
    d.join();
    EXPECT_EQ(wrong.load(), 0);
    for (int i = 0; i < 64 * 32; ++i) {
        ASSERT_EQ(cam.Offset(i), 2u) << i;
        ASSERT_EQ(cam.Gains()[i], MapsCamera::GetUnityGainForTest(42)) << i;
    }
}

}  // namespace
