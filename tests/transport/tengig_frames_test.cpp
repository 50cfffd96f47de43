// The emulated camera's 10-Gigabit frames on an in-process frame queue: the
// header both sides use (sequence, stream source id, last-frame mark), the
// id in the "ximg" reply, and the camera's faults as the packet path meets
// them: a dropped, duplicated or swapped frame loses the transfer after data
// came (-305) and the image path's next attempt completes the range; a
// stalled camera or frames from another source give -285 before any data.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "QvFile.h"
#include "acquire/image_transfer.h"
#include "core/camera_record.h"
#include "core/record_blocks.h"
#include "imaging/packed_reference.h"
#include "platform/packet_capture.h"
#include "qvcon/acquire.h"
#include "transport/emu_data_fixture.h"
#include "transport/tengig.h"

namespace {

using emu::PackedPattern;

constexpr uint32_t kCn = emu::LiveCineDataTest::kLiveCn;
constexpr uint32_t kW = 64, kH = 32;
constexpr uint64_t kImageBytes = kW * kH * 10 / 8;   // 2,560: P10
constexpr uint32_t kFrameBytes = 700;                 // images cut across frames
const uint8_t kAdapterMac[6] = {0x02, 0x10, 0x20, 0x30, 0x40, 0x50};
const uint8_t kCameraMac[6] = {2, 0, 0, 0, 0, 9};

uint32_t Be32(const std::string& f, size_t at) {
    return uint32_t{static_cast<uint8_t>(f[at])} << 24 | uint32_t{static_cast<uint8_t>(f[at + 1])} << 16 |
           uint32_t{static_cast<uint8_t>(f[at + 2])} << 8 | static_cast<uint8_t>(f[at + 3]);
}
uint32_t Be16(const std::string& f, size_t at) {
    return uint32_t{static_cast<uint8_t>(f[at])} << 8 | static_cast<uint8_t>(f[at + 1]);
}

class TenGigFrames : public emu::LiveCineDataTest {
protected:
    void SetUp() override {
        LiveCineDataTest::SetUp();
        StartLive(kW, kH);
        cam_->SetVar("tengig.frame", std::to_string(kFrameBytes));
        cam_->SetTenGigSink([this](const std::string& frame) {
            std::shared_ptr<plat::FrameQueue> queue;
            {
                std::lock_guard lock(mu_);
                sent_.push_back(frame);
                queue = queue_;
            }
            queue->Push(frame);
        });
        OpenAdapter();
    }
    void TearDown() override {
        cam_->SetTenGigSink({});
        Close10g();
        LiveCineDataTest::TearDown();
    }
    // A fresh adapter: no frame of one case is left for the next.
    void OpenAdapter() {
        Close10g();
        auto queue = std::make_shared<plat::FrameQueue>();
        {
            std::lock_guard lock(mu_);
            queue_ = queue;
            sent_.clear();
        }
        ASSERT_GE(AddPacketAdapter(queue, kAdapterMac, ntohl(CP[kCn].LocalIP.sin_addr.s_addr)), 0);
        SetCameraMac10g(kCn, kCameraMac);
        ASSERT_EQ(Get10gPath(kCn), 1u);
    }
    std::vector<std::string> Sent() {
        std::lock_guard lock(mu_);
        return sent_;
    }

    // One "ximg" request of count images from first, then the packet path's
    // receive of it, as one attempt of the image path does.
    struct Attempt {
        ErrCode sent = 0, status = 0;
        uint32_t ssrc = 0, received = 0;
        std::vector<uint8_t> bytes;
    };
    Attempt Once(int32_t first, uint32_t count, uint32_t timeoutMs = 300) {
        Attempt a;
        IH ih{};
        int32_t cine = 1, pixFmt = 0;
        ImageRange range{first, count};
        a.sent = SendImageRequest(kCn, &cine, &ih, QV_IMG_P10, &range, &pixFmt, &a.ssrc, true, 0, kKindEthernet);
        if (a.sent < 0) return a;
        a.bytes.assign(kImageBytes * count, 0);
        a.status = TenGigReadData(kCn, &ih, kW, &range, timeoutMs, a.bytes.size(), a.bytes.data());
        a.received = range.Cnt;
        return a;
    }

    // A whole range through the image path, with its attempts.
    ErrCode ReadRange(int32_t first, uint32_t count, std::vector<uint8_t>* out) {
        IH record{};
        record.biWidth = kW;
        record.biHeight = kH;
        QvCineHandle handle = nullptr;
        EXPECT_EQ(QvfNewCineGetImageOld(&handle, nullptr, &record, kCn, 1), 0);
        out->assign(kImageBytes * count + 64, 0xAB);
        IH ih{};
        int32_t cine = 0;
        const ImageRange range{first, count};
        const ErrCode st = QvfGetCameraImageEx(handle, &cine, &ih, &range, QV_IMG_AS_SENT | QV_IMG_P10, out->data(),
                                               static_cast<uint32_t>(out->size()));
        QvDestroyCine(handle);
        return st;
    }

    std::mutex mu_;
    std::vector<std::string> sent_;
    std::shared_ptr<plat::FrameQueue> queue_;
};

// Catches a header the driver stand-in cannot assemble a read from: every
// frame names the request's id (the one the reply gave), only the last one
// carries the mark, the sequence starts at 0x200 each request, the bytes
// the library never reads are zero, and the image bytes are the pattern.
TEST_F(TenGigFrames, HeaderCarriesTheRequestsIdAndTheLastFrameMark) {
    const std::vector<uint8_t> want = PackedPattern(packed_test::kP10, 20, 3, kW, kH);
    uint32_t previousSsrc = 0;
    for (int request = 0; request < 2; ++request) {
        SCOPED_TRACE("request " + std::to_string(request));
        OpenAdapter();
        const Attempt a = Once(20, 3);
        ASSERT_EQ(a.sent, 0);
        ASSERT_EQ(a.status, 0);
        EXPECT_EQ(a.bytes, want);
        EXPECT_NE(a.ssrc, 0u) << "the reply names the id";
        EXPECT_NE(a.ssrc, previousSsrc) << "each request its own id";
        previousSsrc = a.ssrc;
        const std::vector<std::string> frames = Sent();
        ASSERT_EQ(frames.size(), (kImageBytes * 3 + kFrameBytes - 1) / kFrameBytes);
        std::string payload;
        for (size_t i = 0; i < frames.size(); ++i) {
            const std::string& f = frames[i];
            ASSERT_GT(f.size(), 32u);
            EXPECT_EQ(f.substr(0, 6), std::string(reinterpret_cast<const char*>(kAdapterMac), 6));
            EXPECT_EQ(f.substr(6, 6), std::string(reinterpret_cast<const char*>(kCameraMac), 6));
            EXPECT_EQ(Be16(f, 12), 0x88B7u);
            EXPECT_EQ(Be16(f, 14), 0u);
            EXPECT_EQ(Be16(f, 16), 0x200 + i);
            EXPECT_EQ(Be32(f, 18), a.ssrc);
            EXPECT_EQ(f[22], i + 1 == frames.size() ? 1 : 0) << "frame " << i;
            EXPECT_EQ(f.substr(23, 9), std::string(9, '\0'));
            payload += f.substr(32);
        }
        EXPECT_EQ(std::vector<uint8_t>(payload.begin(), payload.end()), want);
    }
}

// Each fault as the packet path meets it on one attempt, and only on that
// attempt: the next request's frames are whole again.
TEST_F(TenGigFrames, FaultsOnOneAttempt) {
    const std::string otherSource = "\"020000000077\"";
    struct Row {
        const char* what;
        const char* var;
        std::string value;
        ErrCode status;
        uint32_t received;   // whole images before the loss
        uint32_t frameId;    // the id the frames carry instead of the request's; 0: theirs
    };
    const Row rows[] = {
        // Frame 5 holds bytes 3,500-4,199: one whole image came before it.
        {"drop", "emu.tengig.drop", "5", qv::kTenGigLost, 1},
        {"duplicate", "emu.tengig.dup", "5", qv::kTenGigLost, 1},
        {"reorder", "emu.tengig.reorder", "5", qv::kTenGigLost, 1},
        {"stall", "emu.tengig.stall", "1", qv::kCmdTimeout, 0},
        {"another source", "emu.tengig.src", otherSource, qv::kCmdTimeout, 0},
        // The packet path does not read the id: only the driver checks it.
        {"wrong id", "emu.tengig.ssrc", "7", 0, 3, 7},
    };
    const std::vector<uint8_t> want = PackedPattern(packed_test::kP10, 20, 3, kW, kH);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        OpenAdapter();
        const uint64_t lost = CP[kCn].LostPackets10g;
        cam_->SetVar(row.var, row.value);
        const Attempt a = Once(20, 3);
        ASSERT_EQ(a.sent, 0);
        EXPECT_EQ(a.status, row.status);
        EXPECT_EQ(a.received, row.received);
        EXPECT_EQ(CP[kCn].LostPackets10g, lost + (row.status == qv::kTenGigLost ? 1 : 0));
        EXPECT_TRUE(std::equal(want.begin(), want.begin() + static_cast<long>(row.received * kImageBytes),
                               a.bytes.begin()))
            << "the images counted as received are whole";
        if (row.frameId) {
            const std::vector<std::string> frames = Sent();
            ASSERT_FALSE(frames.empty());
            EXPECT_EQ(Be32(frames.front(), 18), row.frameId);
        }
        OpenAdapter();
        const Attempt next = Once(20, 3);
        EXPECT_EQ(next.status, 0) << "a fault lasts one request";
        EXPECT_EQ(next.bytes, want);
    }
}

// With "emu.tengig.keep" the faults stay for every request until removed.
TEST_F(TenGigFrames, KeptFaultLastsUntilRemoved) {
    cam_->SetVar("emu.tengig.keep", "1");
    cam_->SetVar("emu.tengig.stall", "1");
    for (int i = 0; i < 2; ++i) {
        OpenAdapter();
        EXPECT_EQ(Once(20, 1, 100).status, qv::kCmdTimeout);
    }
    cam_->RemoveVar("emu.tengig.stall");
    OpenAdapter();
    EXPECT_EQ(Once(20, 1).status, 0);
}

// Through the image path: the attempt that lost a frame gives -305 after the
// images before the loss, the next attempt asks for the rest only, and the
// caller gets the whole range.
TEST_F(TenGigFrames, LostFrameIsResumedAndTheRangeCompletes) {
    const char* faults[] = {"emu.tengig.drop", "emu.tengig.dup", "emu.tengig.reorder"};
    const std::vector<uint8_t> want = PackedPattern(packed_test::kP10, 20, 3, kW, kH);
    for (const char* fault : faults) {
        SCOPED_TRACE(fault);
        OpenAdapter();
        cam_->ClearRequests();
        const uint64_t lost = CP[kCn].LostPackets10g;
        cam_->SetVar(fault, "5");
        std::vector<uint8_t> got;
        ASSERT_EQ(ReadRange(20, 3, &got), 0);
        EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + static_cast<long>(want.size())), want);
        EXPECT_EQ(got[want.size()], 0xAB) << "nothing past the range";
        EXPECT_EQ(CP[kCn].LostPackets10g, lost + 1);
        const std::vector<std::string> asked = ImageRequests(*cam_);
        ASSERT_EQ(asked.size(), 2u);
        EXPECT_NE(asked[0].find("start:20, cnt:3"), std::string::npos) << asked[0];
        EXPECT_NE(asked[1].find("start:21, cnt:2"), std::string::npos) << asked[1];
    }
}

// A cine narrower than the camera's rows: the packet path takes the middle
// of each camera row (the library names the camera's row width to it, not
// the cine's), P10 and P12L alike.
TEST_F(TenGigFrames, NarrowCineGetsTheMiddleOfEachRow) {
    constexpr uint32_t kNarrow = 32, kFrom = (kW - kNarrow) / 2;
    struct Row {
        const char* name;
        uint32_t option;
        const packed_test::Layout& layout;
    };
    const Row rows[] = {{"P10", QV_IMG_P10, packed_test::kP10}, {"P12L", QV_IMG_P12L, packed_test::kP12L}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        OpenAdapter();
        SetAt<uint32_t>(&CP[kCn].CineParams[1], 0, kNarrow);
        SetAt<uint32_t>(&CP[kCn].CineParams[1], 4, kH);
        const uint64_t imageBytes = uint64_t{kNarrow} * kH * row.layout.bitsPerPixel / 8;
        std::vector<uint8_t> got(imageBytes * 2 + 64, 0xAB);
        int32_t cine = 1;
        const ImageRange range{20, 2};
        ASSERT_EQ(QvGetImage(kCn, &cine, &range, QV_IMG_AS_SENT | row.option, got.data()), 0);
        const std::vector<uint8_t> want = PackedPattern(row.layout, 20, 2, kNarrow, kH, kFrom);
        EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + static_cast<long>(want.size())), want);
        EXPECT_EQ(got[want.size()], 0xAB) << "nothing past the images";
    }
}

// A camera that sends nothing ends the read with -285 at the first attempt:
// nothing came, so no attempt would fare better.
TEST_F(TenGigFrames, StalledCameraTimesOutBeforeAnyData) {
    cam_->ClearRequests();
    cam_->SetVar("emu.tengig.stall", "1");
    std::vector<uint8_t> got;
    EXPECT_EQ(ReadRange(20, 2, &got), qv::kCmdTimeout);
    EXPECT_EQ(ImageRequests(*cam_).size(), 1u);
}

}  // namespace
