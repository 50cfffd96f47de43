// The library's unpack caches follow the changes of what they hold: after a
// white balance, a compound cine selector or a cine's bit depth is set, the
// next image reloads the cine's gains and colour filter instead of decoding
// with the old ones.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core/camera_record.h"
#include "imaging/unpack_cache.h"
#include "params/cine_params.h"
#include "qvcon/acquire.h"
#include "qvcon/params.h"
#include "transport/emu_data_fixture.h"

namespace {

constexpr uint32_t kCn = emu::LiveCineDataTest::kLiveCn;
constexpr uint32_t kW = 64, kH = 32;
constexpr float kStale = 123.0f;   // a gain no camera gives: the cache was not reloaded

class UnpackInvalidation : public emu::LiveCineDataTest {
protected:
    void SetUp() override {
        LiveCineDataTest::SetUp();
        StartLive(kW, kH);
        // A firmware whose cines take their white balance as gains.
        CP[kCn].FirmwareVersion = 10416;
        qv::ClearUnpackCachesForTest();
    }
    void TearDown() override {
        qv::ClearUnpackCachesForTest();
        LiveCineDataTest::TearDown();
    }
    // One image of cine 1 through the pipeline (P12L: unpacked through the
    // cine's cache); then its red gain as the cache holds it.
    static float ReadAndRedGain() {
        std::vector<uint8_t> buf(kW * kH * 2);
        int32_t cine = 1;
        const ImageRange one{0, 1};
        EXPECT_EQ(QvGetImage(kCn, &cine, &one, QV_IMG_P12L, buf.data()), 0);
        qv::UnpackCacheLock lock(kCn, 1);
        return lock.Cache().RedGain;
    }
    static void MarkStale() {
        qv::UnpackCacheLock lock(kCn, 1);
        lock.Cache().RedGain = kStale;
    }
};

struct Change {
    const char* name;
    std::function<ErrCode()> apply;
};

// Catches a change of the cine's balance or depth after which images are
// still decoded with the gains and tables of before: the cache is marked
// with a gain no camera has, the change is made, and the next image must
// have reloaded it.
TEST_F(UnpackInvalidation, EachChangeReloadsTheCineAtTheNextImage) {
    const std::vector<Change> changes = {
        {"white balance pair", [] {
             float wb[2] = {1.5f, 0.75f};
             return QvCineSet(kCn, -1, 5100, wb);
         }},
        {"gains triple", [] {
             double g[3] = {1.25, 1.0, 0.8};
             return QvCineSet(kCn, -1, 5150, g);
         }},
        {"compound gamma triple", [] {
             float gamma[3] = {1.0f, 0.1f, -0.1f};
             return QvCineSet(kCn, -1, 5149, gamma);
         }},
        {"bit depth of the cine parameters", [this] {
             AcquiParams ap{};
             cvQvGetCineParams(kCn, 0, &ap, nullptr);
             ap.BitDepth = ap.BitDepth == 8 ? 12 : 8;
             const ErrCode st = cvQvSetCineParams(kCn, 0, &ap);
             // The record's copy of cine 1 takes what was written; the
             // camera's stored cine keeps its size.
             SetCineSize(*cam_, kCn, 1, kW, kH);
             return st;
         }},
    };
    EXPECT_NE(ReadAndRedGain(), kStale);
    // Without a change the cache is kept: the mark survives an image.
    MarkStale();
    EXPECT_EQ(ReadAndRedGain(), kStale);
    for (const Change& c : changes) {
        MarkStale();
        EXPECT_EQ(c.apply(), 0) << c.name;
        EXPECT_NE(ReadAndRedGain(), kStale) << c.name;
    }
}

}  // namespace
