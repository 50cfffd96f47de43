// The memory depth of a stored cine on the image path: asked of the camera
// only where the images use it, kept in the record between images, and
// asked again once a recording or the cine's parameters may have changed it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/camera_record.h"
#include "params/cine_params.h"
#include "qvcon/acquire.h"
#include "transport/emu_data_fixture.h"

namespace {

constexpr uint32_t kCn = emu::LiveCineDataTest::kLiveCn;
constexpr uint32_t kW = 64, kH = 32;
constexpr const char* kAsk = "get c1.cam.membpp";

class ImageMemoryDepth : public emu::LiveCineDataTest {
protected:
    void SetUp() override {
        LiveCineDataTest::SetUp();
        StartLive(kW, kH);
    }
    size_t Asked() const {
        const auto lines = cam_->Requests();
        return static_cast<size_t>(std::count(lines.begin(), lines.end(), std::string(kAsk)));
    }
    void Read(uint32_t options) {
        std::vector<uint8_t> buf(kW * kH * 2);
        int32_t cine = 1;
        const ImageRange one{0, 1};
        ASSERT_GE(QvGetImage(kCn, &cine, &one, options, buf.data()), 0);
    }
};

// Catches the extra command exchange on every image (it was the largest
// share of the fixed cost of a call), a kept depth that outlives a change,
// and the levels of 16-bit images taken without the depth.
TEST_F(ImageMemoryDepth, AskedOnceWhereUsedAndAgainAfterAChange) {
    // 8-bit, P10 and images as transferred never use it.
    for (uint32_t options : {QV_IMG_NO_STRETCH, QV_IMG_P10, QV_IMG_16BIT | QV_IMG_AS_SENT}) Read(options);
    EXPECT_EQ(Asked(), 0u);
    // Plain 16-bit images through the pipeline: asked once, then kept.
    Read(QV_IMG_16BIT | QV_IMG_NO_STRETCH);
    Read(QV_IMG_16BIT | QV_IMG_NO_STRETCH);
    EXPECT_EQ(Asked(), 1u);

    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"a recording", [this] {
             // The camera's cine 1 is stored again afterwards, as if the
             // recording had been triggered into it.
             std::vector<std::pair<std::string, std::string>> kept;
             for (const char* v : {"c1.state", "c1.firstfr", "c1.lastfr", "c1.res"})
                 kept.emplace_back(v, cam_->GetVar(v).value_or(""));
             QvRecordCine(kCn);
             for (const auto& [name, value] : kept) cam_->SetVar(name, value);
         }},
        {"the cine's parameters read", [] {
             AcquiParams ap{};
             cvQvGetCineParams(kCn, 0, &ap, nullptr);
         }},
    };
    size_t asked = Asked();
    for (const auto& [name, change] : changes) {
        change();
        Read(QV_IMG_16BIT | QV_IMG_NO_STRETCH);
        EXPECT_EQ(Asked(), asked + 1) << name;
        asked = Asked();
    }
    // Another camera in the record does not inherit the kept depth.
    CP[kCn].Serial += 1;
    Read(QV_IMG_16BIT | QV_IMG_NO_STRETCH);
    EXPECT_EQ(Asked(), asked + 1);
}

}  // namespace
