// The 10-Gigabit packet path on an in-process frame queue: which cameras
// take it, the sequence rule, frames that carry nothing or come from
// elsewhere, the left margin of clipped rows, time-outs, and the image
// count of a range.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/camera_record.h"
#include "core/status_codes.h"
#include "platform/packet_capture.h"
#include "transport/bit0_log_capture.h"
#include "transport/tengig.h"
#include "transport/tengig_frame.h"

namespace {

constexpr uint32_t kCn = 1;
constexpr uint32_t kLocal = 0x0A000001;   // 10.0.0.1
const uint8_t kAdapterMac[6] = {2, 0, 0, 0, 0, 1};
const uint8_t kCameraMac[6] = {2, 0, 0, 0, 0, 9};

std::string Frame(uint32_t seq, const std::string& image, const uint8_t* source = kCameraMac,
                  uint16_t type = 0x88B7) {
    return tengigtest::Frame(kAdapterMac, source, seq, image, 0, false, type);
}

std::string Bytes(size_t n, uint32_t seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed) & 0xFF);
    return s;
}

IH Header(int32_t w, int32_t h, uint16_t bits, uint32_t compression = 0) {
    IH ih{};
    ih.biSize = 48;
    ih.biWidth = w;
    ih.biHeight = h;
    ih.biPlanes = 1;
    ih.biBitCount = bits;
    ih.biCompression = compression;
    ih.biClrImportant = bits == 16 ? 4096 : 256;
    return ih;
}

class TenGig : public ::testing::Test {
protected:
    void SetUp() override {
        CameraRecord& r = CP[kCn];
        r.CameraKind = kKindEthernet;
        r.FirmwareVersion = 700;
        r.LocalIP.sin_addr.s_addr = htonl(kLocal);
        queue_ = std::make_shared<plat::FrameQueue>();
        ASSERT_GE(AddPacketAdapter(queue_, kAdapterMac, kLocal), 0);
        SetCameraMac10g(kCn, kCameraMac);
    }
    void TearDown() override { Close10g(); }
    // A fresh adapter, so that no frame of one case is left for the next.
    void CloseAndReopen() {
        Close10g();
        queue_ = std::make_shared<plat::FrameQueue>();
        ASSERT_GE(AddPacketAdapter(queue_, kAdapterMac, kLocal), 0);
        SetCameraMac10g(kCn, kCameraMac);
    }

    // Reads count images of perImage bytes into a buffer of exactly that size.
    ErrCode Read(IH ih, uint32_t camWidth, uint32_t count, uint64_t bytes, std::string* got, uint32_t* received,
                 uint32_t timeoutMs = 2000) {
        std::vector<uint8_t> buf(bytes);
        ImageRange range{0, count};
        const ErrCode st = TenGigReadData(kCn, &ih, camWidth, &range, timeoutMs, bytes, buf.data());
        got->assign(reinterpret_cast<const char*>(buf.data()), buf.size());
        *received = range.Cnt;
        return st;
    }

    std::shared_ptr<plat::FrameQueue> queue_;
};

TEST_F(TenGig, PathByFirmwareAndLink) {
    EXPECT_EQ(Get10gPath(kCn), 1u);
    EXPECT_EQ(CP[kCn].AdapterMac[5], 1);
    CP[kCn].FirmwareVersion = 566;
    EXPECT_EQ(Get10gPath(kCn), 0u);
    CP[kCn].FirmwareVersion = 567;
    EXPECT_EQ(Get10gPath(kCn), 1u);
    EXPECT_EQ(Get10gPath(63), 0u);
    EXPECT_EQ(Get10gPath(2), 0u) << "a camera on no adapter keeps the data socket";
    EXPECT_EQ(QueueRead10g(kCn, 0, 1, nullptr, 10), 1u);
}

// Catches a sequence rule that refuses the restart number, takes a gap, or
// does not wrap.
TEST_F(TenGig, SequenceRule) {
    struct Row {
        std::vector<uint32_t> seqs;
        ErrCode status;
    };
    const Row rows[] = {
        {{0x200, 0x201, 0x202}, 0},
        {{0x200, 0x201, 0x200}, 0},                      // the restart number after anything
        {{0x200, 0x201, 0x203}, qv::kTenGigLost},
        {{0x300, 0x301, 0x302}, qv::kTenGigLost},        // the first frame follows 0x1FF
        // 0x201 first is the request's first frame lost: taken, every byte
        // after it would sit one frame early in the image.
        {{0x201, 0x202, 0x203}, qv::kTenGigLost},
    };
    for (const Row& row : rows) {
        std::string want;
        for (size_t i = 0; i < row.seqs.size(); ++i) {
            const std::string part = Bytes(100, static_cast<uint32_t>(i));
            want += part;
            queue_->Push(Frame(row.seqs[i], part));
        }
        std::string got;
        uint32_t n = 0;
        LogCapture log;
        EXPECT_EQ(Read(Header(300, 1, 8), 300, 1, 300, &got, &n, 200), row.status);
        if (row.status == 0) {
            EXPECT_EQ(got, want);
            EXPECT_EQ(n, 1u);
        } else {
            // The last number in sequence, then the one that is not.
            const uint32_t bad = row.seqs[0] == 0x200 ? 2 : 0;
            const std::string line = "\nOut of sequence prev " + std::to_string(bad ? row.seqs[1] : 0x1FF) +
                                     "  crt " + std::to_string(row.seqs[bad]);
            EXPECT_NE(log.Text().find(line), std::string::npos) << line;
        }
        CloseAndReopen();
    }
}

TEST_F(TenGig, SequenceWrapsAtSixteenBits) {
    // 0x200 .. 0xFFFF, then 0x0000: one image byte a frame.
    std::string want;
    uint32_t frames = 0;
    for (uint32_t s = 0x200; s <= 0x10000; ++s, ++frames) {
        const std::string b(1, static_cast<char>(s & 0xFF));
        want += b;
        queue_->Push(Frame(s & 0xFFFF, b));
    }
    std::string got;
    uint32_t n = 0;
    EXPECT_EQ(Read(Header(static_cast<int32_t>(frames), 1, 8), frames, 1, frames, &got, &n), 0);
    EXPECT_EQ(got, want);
}

// Frames that carry no image bytes, of another type or from another camera
// are passed over without breaking the sequence.
TEST_F(TenGig, FramesThatAreNotTheCamerasImage) {
    const uint8_t other[6] = {2, 0, 0, 0, 0, 7};
    const std::string a = Bytes(50, 1), b = Bytes(50, 2);
    queue_->Push(Frame(0x200, a));
    queue_->Push(Frame(0x999, ""));                   // 32 bytes: nothing, not even a number
    queue_->Push(Frame(0x555, Bytes(50, 9), other));  // another camera
    queue_->Push(Frame(0x777, Bytes(50, 9), kCameraMac, 0x0800));
    queue_->Push(Frame(0x201, b));
    std::string got;
    uint32_t n = 0;
    EXPECT_EQ(Read(Header(100, 1, 8), 100, 1, 100, &got, &n), 0);
    EXPECT_EQ(got, a + b);
}

TEST_F(TenGig, TimeOutsBeforeAndAfterData) {
    std::string got;
    uint32_t n = 0;
    {
        LogCapture log;
        EXPECT_EQ(Read(Header(100, 1, 8), 100, 1, 100, &got, &n, 50), qv::kCmdTimeout);
        const std::string text = log.Text();
        EXPECT_NE(text.find("\nError: TIMEOUT. PacketReceivePacket duration = "), std::string::npos) << text;
        EXPECT_NE(text.find(", TimeOut = 50, (OffDst, FullSize) = (0, 100) SeqPrev = 511"), std::string::npos) << text;
    }
    EXPECT_EQ(n, 0u);
    // Three images of 100 bytes, 250 delivered: two whole ones.
    queue_->Push(Frame(0x200, Bytes(150, 1)));
    queue_->Push(Frame(0x201, Bytes(100, 2)));
    const uint64_t lost = CP[kCn].LostPackets10g;
    EXPECT_EQ(Read(Header(100, 1, 8), 100, 3, 300, &got, &n, 50), qv::kTenGigLost);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(CP[kCn].LostPackets10g, lost + 1);
    queue_->Fail();
    LogCapture log;
    EXPECT_EQ(Read(Header(100, 1, 8), 100, 1, 100, &got, &n, 50), qv::kCmdTimeout);
    EXPECT_NE(log.Text().find("Error: PacketReceivePacket failed"), std::string::npos);
}

// Clipping 1,024-pixel camera rows to 512: each output row is the middle of
// its camera row, whatever the frame boundaries, for P10 and P12L data with
// 16-bit headers and for an 8-bit header; a left margin longer than a frame.
TEST_F(TenGig, ClippedRowsAreTheMiddleOfTheCameraRows) {
    struct Row {
        const char* what;
        IH ih;
        uint64_t cameraRow, outputRow;
        size_t frameBytes;
    };
    const Row rows[] = {
        {"P10", Header(512, 3, 16, 256), 1280, 640, 1000},
        {"P12L", Header(512, 3, 16, 1024), 1536, 768, 1000},
        {"8-bit", Header(512, 3, 8), 640, 320, 700},
        {"margin longer than a frame", Header(512, 3, 16, 256), 1280, 640, 100},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const uint64_t h = 3, count = 2;
        const std::string stream = Bytes(row.cameraRow * h * count, 5);
        uint32_t seq = 0x200;
        for (size_t at = 0; at < stream.size(); at += row.frameBytes)
            queue_->Push(Frame(seq++, stream.substr(at, row.frameBytes)));
        const uint64_t offset = (row.cameraRow - row.outputRow) / 2;
        std::string want;
        for (uint64_t r = 0; r < h * count; ++r) want += stream.substr(r * row.cameraRow + offset, row.outputRow);
        std::string got;
        uint32_t n = 0;
        ASSERT_EQ(Read(row.ih, 1024, static_cast<uint32_t>(count), want.size(), &got, &n), 0);
        EXPECT_EQ(got, want);
        EXPECT_EQ(n, count);
        CloseAndReopen();
    }
}

// Frames used up by the left margin are numbered like any other: one out of
// sequence loses the transfer before a byte is delivered.
TEST_F(TenGig, MarginFramesAreSequenceChecked) {
    // 1,024 P10 pixels clipped to 512: a 320-byte margin, frames of 100.
    const std::string stream = Bytes(1280, 4);
    const uint32_t seqs[] = {0x200, 0x201, 0x205};   // the third frame lies wholly in the margin
    for (size_t i = 0; i < 13; ++i)
        queue_->Push(Frame(i < 3 ? seqs[i] : static_cast<uint32_t>(0x200 + i), stream.substr(i * 100, 100)));
    std::string got;
    uint32_t n = 0;
    const uint64_t lost = CP[kCn].LostPackets10g;
    EXPECT_EQ(Read(Header(512, 1, 16, 256), 1024, 1, 640, &got, &n, 200), qv::kTenGigLost);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(got, std::string(640, '\0')) << "nothing delivered";
    EXPECT_EQ(CP[kCn].LostPackets10g, lost + 1);
}

// A range of no images takes no frame: they stay for the next read.
TEST_F(TenGig, NoImagesAskedReceivesNothing) {
    queue_->Push(Frame(0x200, Bytes(100, 1)));
    std::string got;
    uint32_t n = 7;
    EXPECT_EQ(Read(Header(100, 1, 8), 100, 0, 100, &got, &n, 50), 0);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(queue_->Pending(), 1u);
    EXPECT_EQ(Read(Header(100, 1, 8), 100, 1, 100, &got, &n, 2000), 0);
    EXPECT_EQ(got, Bytes(100, 1));
}

// A flush drops what is left of the batch being walked and every frame still
// pending, so the next read starts on the next request's frames.
TEST_F(TenGig, FlushDropsTheBatchAndThePendingFrames) {
    queue_->Push(Frame(0x200, Bytes(100, 1)));
    queue_->Push(Frame(0x201, Bytes(100, 2)));   // left in the batch by the read below
    std::string got;
    uint32_t n = 0;
    ASSERT_EQ(Read(Header(100, 1, 8), 100, 1, 100, &got, &n), 0);
    queue_->Push(Frame(0x202, Bytes(100, 3)));   // still pending
    FlushPackets10g(kCn);
    EXPECT_EQ(queue_->Pending(), 0u);
    queue_->Push(Frame(0x200, Bytes(100, 4)));
    ASSERT_EQ(Read(Header(100, 1, 8), 100, 1, 100, &got, &n), 0);
    EXPECT_EQ(got, Bytes(100, 4)) << "the new request's frame, not one left from before";
    FlushPackets10g(2);   // a camera on no adapter: nothing to do
}

// A buffer smaller than the request is never written past.
TEST_F(TenGig, NeverPastTheCallersBuffer) {
    queue_->Push(Frame(0x200, Bytes(400, 3)));
    std::vector<uint8_t> buf(150 + 16, 0xEE);
    ImageRange range{0, 2};
    IH ih = Header(100, 1, 8);
    const ErrCode st = TenGigReadData(kCn, &ih, 100, &range, 500, 150, buf.data());
    EXPECT_EQ(st, 0);
    EXPECT_EQ(range.Cnt, 2u);
    for (size_t i = 150; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0xEE) << i;
}

}  // namespace
