// A range of images over the 10-Gigabit packet path, end to end: the
// library asks the emulated camera with "ximg" naming its adapter, the
// camera's frames come through an in-process frame queue, and the packed
// images equal the camera's pattern.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <memory>
#include <string>
#include <vector>

#include "QvFile.h"
#include "acquire/image_retrieval.h"
#include "core/camera_record.h"
#include "imaging/packed_reference.h"
#include "platform/packet_capture.h"
#include "qvcon/acquire.h"
#include "transport/emu_data_fixture.h"
#include "transport/tengig.h"

namespace {

using emu::PackedPattern;

constexpr uint32_t kCn = emu::LiveCineDataTest::kLiveCn;
constexpr uint32_t kW = 64, kH = 32;
const uint8_t kAdapterMac[6] = {0x02, 0x10, 0x20, 0x30, 0x40, 0x50};

class TenGigEmu : public emu::LiveCineDataTest {
protected:
    void SetUp() override {
        LiveCineDataTest::SetUp();
        StartLive(kW, kH);
        queue_ = std::make_shared<plat::FrameQueue>();
        cam_->SetTenGigSink([q = queue_](const std::string& frame) { q->Push(frame); });
        cam_->SetVar("tengig.frame", "700");   // images cut across frames
        ASSERT_GE(AddPacketAdapter(queue_, kAdapterMac, ntohl(CP[kCn].LocalIP.sin_addr.s_addr)), 0);
        // A camera on loopback has no hardware address to resolve: it is
        // linked once its address is given.
        EXPECT_EQ(Get10gPath(kCn), 0u);
        const uint8_t cameraMac[6] = {2, 0, 0, 0, 0, 9};
        SetCameraMac10g(kCn, cameraMac);
        ASSERT_EQ(Get10gPath(kCn), 1u);
    }
    void TearDown() override {
        cam_->SetTenGigSink({});
        Close10g();
        LiveCineDataTest::TearDown();
    }
    std::shared_ptr<plat::FrameQueue> queue_;
};

TEST_F(TenGigEmu, RangeArrivesAsFramesAndEqualsThePattern) {
    IH record{};
    record.biWidth = kW;
    record.biHeight = kH;
    QvCineHandle handle = nullptr;
    ASSERT_EQ(QvfNewCineGetImageOld(&handle, nullptr, &record, kCn, 1), 0);
    std::vector<uint8_t> buf(kW * kH * 2 * 3, 0);
    IH ih{};
    int32_t cine = 0;
    const ImageRange three{20, 3};
    ASSERT_EQ(QvfGetCameraImageEx(handle, &cine, &ih, &three, 0x1100, buf.data(), static_cast<uint32_t>(buf.size())),
              0);
    QvDestroyCine(handle);
    bool asked = false;
    for (const std::string& line : cam_->Requests())
        if (line.rfind("ximg", 0) == 0 && line.find("dest:021020304050") != std::string::npos) asked = true;
    EXPECT_TRUE(asked) << "the request names the adapter";
    const std::vector<uint8_t> want = PackedPattern(packed_test::kP10, 20, 3, kW, kH);
    EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + static_cast<long>(want.size())), want);
    EXPECT_EQ(queue_->Pending(), 0u);
}

}  // namespace
