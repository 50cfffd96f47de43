// The image pipeline on a camera record with maps of its own: which steps
// run for each (Options, PixFmt), the header they leave, corrected pixels
// against a reference worked out here, and several threads on one camera.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "QvCon.h"
#include "QvInt.h"
#include "imaging/calib_fixture.h"
#include "imaging/calib_maps.h"
#include "imaging/flaw_list.h"
#include "imaging/image_pipeline.h"
#include "imaging/unpack_cache.h"

namespace {

using calib_test::Header;
using calib_test::MapsCamera;
constexpr uint32_t kCn = 9;

class Pipeline : public ::testing::Test {};

struct HeaderCase {
    const char* name;
    uint32_t options;
    int32_t pixFmt;
    uint16_t bits;           // in
    uint16_t bitsOut;
    uint32_t sizeOut;        // biSize
    uint32_t levelsOut;
};

// What the header says after each kind of request on a monochrome camera.
TEST_F(Pipeline, HeaderFollowsTheSteps) {
    const HeaderCase cases[] = {
        {"8-bit", 0, 8, 8, 8, 48, 256},
        {"16-bit, 8 out", 0, 16, 16, 8, 40, 256},
        {"16-bit kept", QV_IMG_16BIT, 16, 16, 16, 48, 4096},
        {"16-bit colour", QV_IMG_COLOR | QV_IMG_16BIT, 16, 16, 48, 48, 4096},
        {"8-bit colour", QV_IMG_COLOR, 8, 8, 24, 48, 256},
        {"raw colour", QV_IMG_RAW | QV_IMG_COLOR, 8, 8, 24, 48, 256},
    };
    for (const HeaderCase& c : cases) {
        MapsCamera cam(kCn, 42, 16, 8);
        IH ih = Header(16, 8, c.bits, c.bits == 8 ? 256 : 4096);
        ih.biSizeImage = QvfPixarSize(&ih);
        std::vector<uint8_t> px(16 * 8 * 2 * 3, 10);
        ProcessImage(kCn, -1, &ih, c.options, c.pixFmt, px.data());
        EXPECT_EQ(ih.biBitCount, c.bitsOut) << c.name;
        EXPECT_EQ(ih.biSize, c.sizeOut) << c.name;
        EXPECT_EQ(ih.biClrImportant, c.levelsOut) << c.name;
        EXPECT_EQ(ih.biSizeImage, 16u * 8 * c.bitsOut / 8) << c.name;
    }
}

// Offsets, gains and planted flaws through the pipeline give the pixels a
// separate computation gives: ((p - o) x g) >> 13, then the repair from
// the neighbours, then the level stretch (black 0, white 254).
TEST_F(Pipeline, CorrectedPixelsEqualTheReference) {
    const int W = 32, H = 16, w = 32, h = 16;
    MapsCamera cam(kCn, 42, W, H);
    for (int i = 0; i < W * H; ++i) {
        cam.SetOffset(i, i % 5);
        cam.Gains()[i] = static_cast<uint16_t>(8192 + (i % 7) * 100);
    }
    const int flaw = 5 * w + 9;
    cam.Gains()[flaw] = 65535;
    std::vector<uint8_t> px(w * h);
    for (int i = 0; i < w * h; ++i) px[i] = static_cast<uint8_t>(40 + (i * 13) % 150);
    std::vector<int64_t> ref(w * h);
    for (int i = 0; i < w * h; ++i) {
        const int64_t v = ((px[i] - int64_t(i % 5)) * cam.Gains()[i]) >> 13;
        ref[i] = std::clamp<int64_t>(v, 0, 255);
    }
    // The flaw's neighbours are good: the mean of the eight.
    const int nb[8] = {flaw + w - 1, flaw + w, flaw + w + 1, flaw - 1, flaw + 1, flaw - w - 1, flaw - w, flaw - w + 1};
    int64_t sum = 0;
    for (int k : nb) sum += ref[k];
    ref[flaw] = sum >> 3;
    for (int64_t& v : ref) v = v >= 254 ? 255 : (v * 255 + 127) / 254;
    IH ih = Header(w, h, 8, 256);
    ProcessImage(kCn, -1, &ih, 0, 8, px.data());
    for (int i = 0; i < w * h; ++i) ASSERT_EQ(px[i], ref[i]) << "pixel " << i;
    EXPECT_EQ(CP[kCn].FlawCount, 1u);
    EXPECT_EQ(CP[kCn].pHardAdj->word[kHaFlawCount], 1u);
}

// Raw images skip offsets, gains, repair and the stretch; the head bits of
// the options alone rebuild the window maps.
TEST_F(Pipeline, RawImagesAndTheHeadBits) {
    MapsCamera cam(kCn, 42, 16, 8);
    std::fill(cam.Gains().begin(), cam.Gains().end(), uint16_t{16384});
    std::vector<uint8_t> px(128, 100);
    IH ih = Header(16, 8, 8, 256);
    ProcessImage(kCn, -1, &ih, QV_IMG_RAW, 8, px.data());
    EXPECT_EQ(px, std::vector<uint8_t>(128, 100));
    EXPECT_EQ(CP[kCn].CalibCacheKey[4], 0u);
    std::fill(cam.Gains().begin(), cam.Gains().end(), uint16_t{8192});
    IH again = Header(16, 8, 8, 256);
    ProcessImage(kCn, -1, &again, QV_IMG_RAW | QV_IMG_ONE_HEAD | (1u << QV_IMG_HEAD_SHIFT), 8, px.data());
    EXPECT_EQ(CP[kCn].CalibCacheKey[4], (QV_IMG_ONE_HEAD | (1u << QV_IMG_HEAD_SHIFT)) & 0xF8);
    EXPECT_EQ(CP[kCn].pPixGainXfer[0], 8192);   // rebuilt from the changed map
}

// Two threads correct images of one camera while the format changes between
// them, so the maps are rebuilt under the other's feet unless the lock holds
// (ThreadSanitizer); each image comes out as its own format's reference.
TEST_F(Pipeline, TwoThreadsOnOneCamera) {
    MapsCamera cam(kCn, 42, 64, 32);
    for (int i = 0; i < 64 * 32; ++i) cam.SetOffset(i, 2);
    std::atomic<int> wrong{0};
    auto run = [&](int w, int h) {
        for (int round = 0; round < 30; ++round) {
            std::vector<uint8_t> px(w * h, 102);
            IH ih = Header(w, h, 8, 256);
            ProcessImage(kCn, -1, &ih, QV_IMG_NO_STRETCH, 8, px.data());
            for (uint8_t v : px) wrong += v != 100;
        }
    };
    std::thread a(run, 32, 16), b(run, 48, 24);
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0);
}

// One camera's window maps used from four threads at once: the pipeline,
// the exported calibration, the flaw list for a cache and the merges back
// into the full-frame maps, each for an image format of its own (TSan). The
// full-frame maps are flat (offset 2, unity gain), so every merge writes back
// what is there and every image comes out the same.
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
        for (int round = 0; round < 25; ++round) {
            std::vector<uint8_t> px(32 * 16, 102);
            IH ih = Header(32, 16, 8, 256);
            ProcessImage(kCn, -1, &ih, QV_IMG_NO_STRETCH, 8, px.data());
            for (uint8_t v : px) wrong += v != 100;
        }
    };
    auto calibrate = [&] {
        for (int round = 0; round < 25; ++round) {
            std::vector<uint8_t> px(48 * 24, 102);
            IH ih = Header(48, 24, 8, 256);
            wrong += QvfCalibrateImage(&ih, kCn, px.data()) != 0;
            for (uint8_t v : px) wrong += v != 100;
        }
    };
    auto flawCache = [&] {
        auto cache = std::make_unique<UnpackCache>();
        for (int round = 0; round < 25; ++round) {
            std::memset(cache.get(), 0, sizeof(UnpackCache));
            std::vector<uint8_t> px(40 * 20, 102);
            IH ih = Header(40, 20, 8, 256);
            wrong += QvfFillFlawInfoCache(static_cast<int32_t>(kCn), &ih, 0, px.data(), cache.get()) != 0;
            wrong += cache->FlawCount != 0 || cache->FlawsFound != 1;
        }
    };
    auto merges = [&] {
        for (int round = 0; round < 25; ++round) {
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
