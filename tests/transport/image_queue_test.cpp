// The image request ring and the pixel transfer: request texts, the "OK!"
// reply, transfer sizes, the ring's hand-over, and images from the emulated
// camera in every format, clipped, under faults and from several threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "QvFile.h"
#include "core/library_state.h"
#include "core/sync_wrappers.h"
#include "imaging/packed_formats.h"
#include "imaging/packed_reference.h"
#include "params/models.h"
#include "platform/clock.h"
#include "platform/mutex.h"
#include "platform/semaphore.h"
#include "platform/socket.h"
#include "core/block_layout.h"
#include "core/camera_record.h"
#include "qvcon/acquire.h"
#include "transport/command_channel.h"
#include "transport/emu_data_fixture.h"
#include "transport/image_queue.h"
#include "acquire/image_transfer.h"

namespace {

using emu::Pattern;

// ---- request texts ------------------------------------------------------------

struct RequestCase {
    const char* name;
    int32_t cine;
    uint32_t options;
    bool qv16, leftAligned, rawMark, streamer, tenGig, rawPath;
    const char* throttle;
    int32_t firstFlash;
    const char* text;
    int32_t pixFmt, reportedFmt;
};

constexpr RequestCase kRequestCases[] = {
    // The blank after the bits is the camera's "calibrated pixels" mark.
    {"plain 8", 1, 0, false, false, false, false, false, false, "", 101, "img {cine:1, start:-5, cnt:3, fmt:8 }", 0, 8},
    {"raw 8", 1, 0x1, false, false, true, false, false, false, "", 101, "img {cine:1, start:-5, cnt:3, fmt:8R}", 0, -8},
    {"16 bits", 1, 0x200, false, false, false, false, false, false, "", 101, "img {cine:1, start:-5, cnt:3, fmt:16 }", 0,
     8},
    {"16 bits left-aligned", 1, 0x200, false, true, false, false, false, false, "", 101,
     "img {cine:1, start:-5, cnt:3, fmt:P16 }", 0, 272},
    {"16 bits left-aligned raw", 1, 0x201, false, true, true, false, false, false, "", 101,
     "img {cine:1, start:-5, cnt:3, fmt:P16R}", 0, -272},
    {"P10", 1, 0x100, false, false, false, false, false, false, "", 101, "img {cine:1, start:-5, cnt:3, fmt:P10}", 266,
     266},
    {"P12L", 1, 0x400, false, false, false, false, false, false, "", 101, "img {cine:1, start:-5, cnt:3, fmt:P12L}",
     524, 524},
    {"P10 wins over P12L", 1, 0x500, false, false, false, false, false, false, "", 101,
     "img {cine:1, start:-5, cnt:3, fmt:P10}", 266, 266},
    {"one head", 1, 0x8 | (2 << 4), false, false, false, false, false, false, "", 101,
     "img {cine:1, start:-5, cnt:3, fmt:8 , head: 2}", 0, 8},
    {"one head P10", 1, 0x108 | (1 << 4), false, false, false, false, false, false, "", 101,
     "img {cine:1, start:-5, cnt:3, fmt:P10, head: 1}", 266, 266},
    // No throttle value: a blank after the opening brace; no head field on ximg.
    {"10-Gigabit", 1, 0x8 | (3 << 4), false, false, false, false, true, false, "", 101,
     "ximg { cine:1, start:-5, cnt:3, fmt:P10, dest:001b21aabbcc}", 266, 266},
    {"10-Gigabit P12L throttled", 1, 0x400, false, false, false, false, true, false, "throttle:5,", 101,
     "ximg {throttle:5, cine:1, start:-5, cnt:3, fmt:P12L, dest:001b21aabbcc}", 524, 524},
    {"flash Qv16", 103, 0, true, false, false, false, false, false, "", 101, "img {cine:2, start:-5, cnt:3, from:mag}",
     266, 266},
    {"flash older model", 103, 0x8, false, false, false, false, false, false, "", 101,
     "img {cine:2, start:-5, cnt:3, fmt:flash}", 266, 266},
    {"flash stored format", 101, 0x4000, true, false, false, false, false, false, "", 101,
     "img {cine:0, start:-5, cnt:3, from:mag}", 516, 516},
    {"flash streamer 8", 101, 0, false, false, false, true, false, false, "", 101,
     "img {cine:0, start:-5, cnt:3, fmt:flash}", -8, -8},
    {"flash streamer 16", 101, 0x200, false, false, false, true, false, false, "", 101,
     "img {cine:0, start:-5, cnt:3, fmt:flash}", -272, -272},
    {"flash streamer raw export", 101, 0x200, false, false, false, true, false, true, "", 101,
     "img {cine:0, start:-5, cnt:3, fmt:flash}", 266, 266},
    {"flash 10-Gigabit", 102, 0, false, false, false, false, true, false, "", 101,
     "ximg { cine:1, start:-5, cnt:3, fmt:flash, dest:001b21aabbcc}", 266, 266},
    {"flash from 1001", 1001, 0, true, false, false, false, false, false, "", 1001,
     "img {cine:0, start:-5, cnt:3, from:mag}", 266, 266},
    {"cine 101 below 1001 is RAM", 101, 0, true, false, false, false, false, false, "", 1001,
     "img {cine:101, start:-5, cnt:3, fmt:8 }", 0, 8},
};

// Catches a request the camera would misread: wrong form, format word, raw
// mark, head field or flash source; and a wrong format expected of its reply.
TEST(ImageRequestText, EveryOptionAndCineKind) {
    for (const RequestCase& c : kRequestCases) {
        ImageRequestSpec s{};
        s.cine = c.cine;
        s.firstFlash = c.firstFlash;
        s.first = -5;
        s.count = 3;
        s.options = c.options;
        s.qv16 = c.qv16;
        s.leftAligned = c.leftAligned;
        s.rawMark = c.rawMark;
        s.streamer = c.streamer;
        s.tenGig = c.tenGig;
        s.rawPath = c.rawPath;
        s.throttle = c.throttle;
        const uint8_t mac[6] = {0x00, 0x1b, 0x21, 0xaa, 0xbb, 0xcc};
        std::memcpy(s.mac, mac, 6);
        const ImageRequestText t = BuildImageRequest(s);
        EXPECT_STREQ(t.text, c.text) << c.name;
        EXPECT_EQ(t.pixFmt, c.pixFmt) << c.name;
        EXPECT_EQ(t.reportedFmt, c.reportedFmt) << c.name;
    }
}

// ---- the reply ----------------------------------------------------------------

struct ReplyCase {
    const char* name;
    const char* reply;
    uint32_t bits;
    int32_t requestedFmt;
    bool flash, leftAligned;
    int32_t cineIn;
    ErrCode expected;
    int32_t cine, width, height, pixFmt;
    uint16_t bitCount;
    uint32_t compression, levels, ssrc;
};

constexpr ReplyCase kReplyCases[] = {
    {"plain 8", "OK! {cine : 1, res : 64x32, fmt : 8}", 8, 0, false, false, 1, 0, 1, 64, 32, 8, 8, 0, 256, 0},
    {"no format keeps the request's", "ok! {cine : 2, res : 64 x 32}", 8, 0, false, false, 1, 0, 2, 64, 32, 0, 8, 0,
     256, 0},
    {"P10 with a stream source", "OK! {cine : 1, res : 64x32, fmt : 266, ssrc : 77}", 16, 266, false, false, 1, 0, 1,
     64, 32, 266, 16, 256, 1024, 77},
    {"P12L", "OK! {cine : 0, res : 64x32, fmt : 524}", 16, 524, false, false, -1, 0, 0, 64, 32, 524, 16, 1024, 4096,
     0},
    {"16 bits left-aligned", "OK! {cine : 1, res : 64x32, fmt : 16}", 16, 0, false, true, 1, 0, 1, 64, 32, 16, 16, 0,
     0x10000, 0},
    // The flash mark 'f' six characters before the first colon.
    {"flash mark", "OK! {fcine : 2, res : 64x32, fmt : 266}", 16, 266, true, false, 103, 0, 103, 64, 32, 266, 16, 256,
     1024, 0},
    {"largest format", "OK! {cine : 1, res : 64x32, fmt : 528}", 8, 0, false, false, 1, 0, 1, 64, 32, 528, 8, 0, 256,
     0},
    {"no OK", "ERR: range", 8, 0, false, false, -1, -261, 0, 32, 32, 0, 0, 0, 0, 0},
    {"no width", "OK! {cine : 1}", 8, 0, false, false, 1, -261, 1, 32, 32, 0, 0, 0, 0, 0},
    {"no x: the width stays parsed", "OK! {cine : 1, res : 64 32, fmt : 8}", 8, 0, false, false, 1, -261, 1, 64, 32,
     0, 0, 0, 0, 0},
    {"negative cine", "OK! {cine : -3, res : 64x32, fmt : 8}", 8, 0, false, false, 1, -261, 1, 32, 32, 0, 0, 0, 0, 0},
    {"format 529", "OK! {cine : 1, res : 64x32, fmt : 529}", 8, 0, false, false, 1, -261, 1, 64, 32, 0, 0, 0, 0, 0},
    {"format -529", "OK! {cine : 1, res : 64x32, fmt : -529}", 8, 0, false, false, 1, -261, 1, 64, 32, 0, 0, 0, 0, 0},
    // Sizes and formats that do not fit the camera or the request.
    {"wider than the sensor", "OK! {cine : 1, res : 2000x32, fmt : 8}", 8, 0, false, false, 1, -308, 1, 2000, 32, 8, 8,
     0, 256, 0},
    {"higher than the sensor", "OK! {cine : 1, res : 64x900, fmt : 8}", 8, 0, false, false, 1, -308, 1, 64, 900, 8, 8,
     0, 256, 0},
    {"P10 asked, 8 sent", "OK! {cine : 1, res : 64x32, fmt : 8}", 16, 266, false, false, 1, -308, 1, 64, 32, 8, 16, 0,
     0, 0},
    {"8 asked, 16 sent", "OK! {cine : 1, res : 64x32, fmt : 16}", 8, 0, false, false, 1, -308, 1, 64, 32, 16, 8, 0,
     256, 0},
    {"plain asked, P12L sent", "OK! {cine : 1, res : 64x32, fmt : 524}", 16, 0, false, false, 1, -308, 1, 64, 32, 524,
     16, 1024, 4096, 0},
};

// Catches a reply taken for more (or other) than it says: a missing field,
// a format out of range, the flash mark, the stream source, and sizes that
// the sensor or the request cannot have.
TEST(ImageReply, ParseTable) {
    for (const ReplyCase& c : kReplyCases) {
        ImageReplyCheck check{c.bits, c.requestedFmt, c.flash, c.leftAligned, 101, 1280, 800};
        IH ih{};
        int32_t cine = c.cineIn, fmt = c.requestedFmt;
        uint32_t ssrc = 99;
        EXPECT_EQ(ParseImageReply(c.reply, check, &cine, &ih, &fmt, &ssrc), c.expected) << c.name;
        EXPECT_EQ(cine, c.cine) << c.name;
        EXPECT_EQ(ih.biWidth, c.width) << c.name;
        EXPECT_EQ(ih.biHeight, c.height) << c.name;
        if (c.expected == -261) continue;
        EXPECT_EQ(fmt, c.pixFmt) << c.name;
        EXPECT_EQ(ih.biBitCount, c.bitCount) << c.name;
        EXPECT_EQ(ih.biCompression, c.compression) << c.name;
        EXPECT_EQ(ih.biClrImportant, c.levels) << c.name;
        EXPECT_EQ(ssrc, c.ssrc) << c.name;
        if (c.expected == 0) { EXPECT_EQ(ih.biSizeImage, ImageTransferSize(&ih, fmt, uint64_t{1}, 0)) << c.name; }
    }
}

// ---- sizes ------------------------------------------------------------------------

IH Header(int32_t w, int32_t h, uint16_t bits) {
    IH ih{};
    ih.biWidth = w;
    ih.biHeight = h;
    ih.biBitCount = bits;
    return ih;
}

// Catches a byte count that differs from what the camera sends (the data
// path would go out of step) or that wraps for an absurd header.
TEST(ImageSizes, TransferAndRowBytes) {
    struct Case {
        IH ih;
        int32_t fmt;
        uint64_t count;
        uint32_t flash;
        uint64_t bytes, row;
    };
    const Case cases[] = {
        {Header(64, 32, 8), 8, 3, 0, 6144, 64},
        {Header(64, 32, 16), 16, 2, 0, 8192, 128},
        {Header(64, 32, 16), 266, 1, 0, 2560, 80},
        {Header(64, 32, 16), 524, 2, 0, 6144, 96},
        {Header(64, 32, 16), 516, 3, 1000, 3000, 128},
        {Header(64, -32, 8), 8, 1, 0, 0, 64},
        {Header(0x7FFFFFFF, 0x7FFFFFFF, 16), 266, 0xFFFFFFFF, 0, UINT64_MAX, 2684354558},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ImageTransferSize(&c.ih, c.fmt, c.count, c.flash), c.bytes) << c.fmt;
        EXPECT_EQ(RowBytesForFormat(&c.ih, c.fmt), c.row) << c.fmt;
    }
}

// Catches images flipped as one block, or packed rows sized as plain ones.
TEST(ImageSizes, FlipTurnsEachImageOnItsOwn) {
    const IH ih = Header(4, 3, 8);
    std::vector<uint8_t> buf(24);
    for (size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<uint8_t>(i);
    FlipImages(&ih, 8, 2, buf.data());
    const std::vector<uint8_t> expected = {8,  9,  10, 11, 4,  5,  6,  7,  0,  1,  2,  3,
                                           20, 21, 22, 23, 16, 17, 18, 19, 12, 13, 14, 15};
    EXPECT_EQ(buf, expected);

    // P10: rows of 4 pixels take 5 bytes.
    const IH p10 = Header(4, 2, 16);
    std::vector<uint8_t> packed = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xEE};
    FlipImages(&p10, 266, 1, packed.data());
    EXPECT_EQ(packed, (std::vector<uint8_t>{6, 7, 8, 9, 10, 1, 2, 3, 4, 5, 0xEE}));
}

// ---- the ring ------------------------------------------------------------------------

constexpr uint32_t kRingCn = 2;

class ImageRing : public ::testing::Test {
protected:
    void SetUp() override {
        emu::ResetRecord(kRingCn);
        CP[kRingCn].CameraKind = kKindEthernet;
        q().imgReqMutexQFirst = q().imgReqMutexQLast = 0;
        q().imgReqMutexQ[0] = plat::CreateMutex();
        q().recvTimeOut[0] = 30000;
    }
    void TearDown() override {
        for (HANDLE& h : q().imgReqMutexQ) {
            if (h) plat::CloseHandle(h);
            h = nullptr;
        }
    }
    static ImgReqQueue& q() { return CP[kRingCn].ImgReq; }

    struct Ticket {
        HANDLE pred = nullptr, own = nullptr;
        uint32_t timeOut = 0, slot = 0;
    };
    static ErrCode Register(Ticket* t) {
        const ErrCode st = BeginRegisterImageRequestRam(kRingCn, &t->pred, &t->own, &t->timeOut, &t->slot);
        if (st != 0) return st;
        q().recvTimeOut[t->slot] = 5000;   // as the reply check sets it
        EndRegisterImageRequest(kRingCn, 1, kKindEthernet);
        return st;
    }
    // What a finished read does: take the predecessor, hand on.
    static void Finish(const Ticket& t) {
        ASSERT_EQ(QvfAcquireMutex(t.pred, t.timeOut), 0);
        FinalizeGetPixels(kRingCn, t.slot, t.pred);
        ASSERT_EQ(UnregisterImageRequest(kRingCn, 1, t.own, kKindEthernet), 0);
    }
    static bool SemaphoreFree() {
        if (QvfWaitSemaphore(q().hImgOrTimeSemaphore, 0) != 0) return false;
        QvfReleaseSemaphore(q().hImgOrTimeSemaphore, 1, nullptr);
        return true;
    }
    static int OpenLatches() {
        return static_cast<int>(std::count_if(std::begin(q().imgReqMutexQ), std::end(q().imgReqMutexQ),
                                              [](HANDLE h) { return h != nullptr; }));
    }
};

// Catches an eleventh request that overwrites the latch its predecessor
// still needs, and a refusal that moves the ring.
TEST_F(ImageRing, TenOutstandingFillItTheEleventhIsRefused) {
    std::vector<Ticket> tickets(10);
    for (Ticket& t : tickets) ASSERT_EQ(Register(&t), 0);
    EXPECT_FALSE(SemaphoreFree());   // the first request of the run holds the data path
    EXPECT_EQ(q().imgReqMutexQFirst, 0u);
    EXPECT_EQ(q().imgReqMutexQLast, 10u);

    Ticket extra;
    EXPECT_EQ(Register(&extra), -306);
    EXPECT_EQ(q().imgReqMutexQFirst, 0u);
    EXPECT_EQ(q().imgReqMutexQLast, 10u);
    EXPECT_EQ(OpenLatches(), 11);

    for (const Ticket& t : tickets) Finish(t);
    EXPECT_EQ(q().imgReqMutexQFirst, q().imgReqMutexQLast);
    EXPECT_TRUE(SemaphoreFree());
    // Each latch was closed by its successor; the newest waits for the next run.
    EXPECT_EQ(OpenLatches(), 1);
    EXPECT_NE(q().imgReqMutexQ[q().imgReqMutexQFirst], nullptr);
    Ticket again;
    EXPECT_EQ(Register(&again), 0);
    Finish(again);
}

// Catches a failed semaphore wait that leaves its slot taken (the ring would
// count one request too many for ever) or the queue mutex held.
TEST_F(ImageRing, FailedSemaphoreWaitGivesTheSlotBack) {
    const HANDLE sem = q().hImgOrTimeSemaphore;
    q().hImgOrTimeSemaphore = nullptr;
    Ticket t;
    EXPECT_LT(Register(&t), 0);
    q().hImgOrTimeSemaphore = sem;
    EXPECT_EQ(q().imgReqMutexQFirst, 0u);
    EXPECT_EQ(q().imgReqMutexQLast, 0u);
    EXPECT_EQ(OpenLatches(), 1);
    bool free = false;
    std::thread other([&] {
        free = QvfAcquireMutex(q().accessMutexQ, 0) == 0;
        if (free) QvfReleaseMutex(q().accessMutexQ);
    });
    other.join();
    EXPECT_TRUE(free);
    EXPECT_TRUE(SemaphoreFree());
}

// Catches a failed request that hands the data path on while its
// predecessor is still reading: its successor would read the other's pixels.
TEST_F(ImageRing, AFailedRequestWaitsForItsPredecessor) {
    Ticket first;
    ASSERT_EQ(Register(&first), 0);
    std::mutex m;
    std::vector<std::string> order;
    std::atomic<bool> registered{false};
    std::thread failing([&] {
        Ticket t;
        ASSERT_EQ(Register(&t), 0);
        registered = true;
        AbandonImageRequest(kRingCn, 1, kKindEthernet, t.pred, t.own, t.timeOut, t.slot);
        std::lock_guard<std::mutex> g(m);
        order.push_back("abandoned");
    });
    while (!registered) plat::Sleep(1);
    plat::Sleep(50);   // a failing request that does not wait is done by now
    {
        std::lock_guard<std::mutex> g(m);
        order.push_back("first done");
    }
    Finish(first);
    failing.join();
    EXPECT_EQ(order, (std::vector<std::string>{"first done", "abandoned"}));
    EXPECT_EQ(q().imgReqMutexQFirst, q().imgReqMutexQLast);
    EXPECT_TRUE(SemaphoreFree());
    EXPECT_EQ(OpenLatches(), 1);
}

// Catches stale bytes of an aborted transfer read as the next image, and a
// flush in the middle of a run that would eat a predecessor's data.
TEST_F(ImageRing, OnlyTheFirstRequestOfARunFlushesTheDataPath) {
    plat::Socket listener = plat::TcpSocket();
    ASSERT_TRUE(plat::Bind(listener, plat::MakeAddress(0x7F000001, 0)));
    ASSERT_TRUE(plat::Listen(listener, 1));
    sockaddr_in at{};
    plat::LocalAddress(listener, &at);
    plat::Socket client = plat::TcpSocket();
    ASSERT_TRUE(plat::ConnectTimeout(client, at, 2000));
    sockaddr_in peer{};
    plat::Socket server = plat::AcceptTimeout(listener, &peer, 2000);
    ASSERT_NE(server, plat::kInvalidSocket);
    CP[kRingCn].DataSock = client;

    auto pendingSoon = [&](long want) {
        for (int i = 0; i < 200 && plat::PendingBytes(client) < want; ++i) plat::Sleep(5);
        return plat::PendingBytes(client);
    };
    ASSERT_EQ(plat::Send(server, "stale", 5), 5);
    ASSERT_EQ(pendingSoon(5), 5);
    Ticket first;
    ASSERT_EQ(Register(&first), 0);
    EXPECT_EQ(plat::PendingBytes(client), 0);

    ASSERT_EQ(plat::Send(server, "pixels", 6), 6);
    ASSERT_EQ(pendingSoon(6), 6);
    Ticket second;
    ASSERT_EQ(Register(&second), 0);
    EXPECT_EQ(plat::PendingBytes(client), 6);
    Finish(first);
    Finish(second);

    CP[kRingCn].DataSock = plat::kInvalidSocket;
    plat::CloseSocket(client);
    plat::CloseSocket(server);
    plat::CloseSocket(listener);
}

// ---- transfers from the emulated camera ---------------------------------------------

constexpr uint32_t kCn = 1;
static_assert(kCn == emu::LiveCineDataTest::kLiveCn, "the fixture's camera");
constexpr uint32_t kW = 64, kH = 32;

class ImageTransfer : public emu::LiveCineDataTest {
protected:
    void SetUp() override {
        LiveCineDataTest::SetUp();
        StartLive(kW, kH);
    }
    // 8-bit image i of the pattern, rows bottom-up as the bitmap keeps them.
    static std::vector<uint8_t> Bitmap8(int32_t image, uint32_t w = kW, uint32_t h = kH, uint32_t colOffset = 0) {
        std::vector<uint8_t> out(size_t{w} * h);
        for (uint32_t k = 0; k < h; ++k)
            for (uint32_t c = 0; c < w; ++c) out[k * w + c] = static_cast<uint8_t>(Pattern(image, h - 1 - k, c + colOffset));
        return out;
    }
    static std::vector<uint16_t> Codes(int32_t image, uint32_t mask) {
        std::vector<uint16_t> out(size_t{kW} * kH);
        for (uint32_t r = 0; r < kH; ++r)
            for (uint32_t c = 0; c < kW; ++c) out[r * kW + c] = static_cast<uint16_t>(Pattern(image, r, c) & mask);
        return out;
    }
    static bool Lost() { return std::atomic_ref<uint32_t>(CP[kCn].Offline).load() != 0; }

};

// Processed images that must keep the pixels as sent: no level stretch.
constexpr uint32_t kNoStretch = QV_IMG_NO_STRETCH;

std::vector<uint8_t> Bytes(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    return std::vector<uint8_t>(b, b + n);
}

// Catches pixels that do not come back as the camera sent them: rows not
// turned bottom-up for plain formats (or turned for packed ones), packed
// images not left as transferred, and images placed at the wrong offsets.
TEST_F(ImageTransfer, EveryFormatPixelForPixel) {
    const uint32_t bits16 = static_cast<uint32_t>(std::stoi(cam_->GetVar("c1.cam.membpp").value_or("12")));
    const ImageRange rng{5, 2};
    struct Case {
        const char* name;
        uint32_t options;
    };
    // The depth the library keeps follows the camera's HardAdj, which other
    // tests leave as they need it: here it allows no depth above 8, and is
    // put back after.
    uint32_t& use16Bit = CP[kCn].pHardAdj->word[kHaUse16Bit];
    struct Restore {
        uint32_t& word;
        const uint32_t saved;
        ~Restore() { word = saved; }
    } restore{use16Bit, use16Bit};
    use16Bit = 0;
    // Plain images are asked for without the level stretch, which would change
    // the pixels the camera sent.
    for (const Case& c : {Case{"8", kNoStretch}, Case{"raw 8", 0x1}, Case{"16", 0x200 | kNoStretch}, Case{"P10", 0x100},
                          Case{"P12L", 0x400}}) {
        cam_->ClearRequests();
        std::vector<uint8_t> buf(size_t{kW} * kH * 2 * 2, 0xAB);
        int32_t cine = 1;
        ASSERT_EQ(QvGetImage(kCn, &cine, &rng, c.options, buf.data()), 0) << c.name;
        EXPECT_EQ(cine, 1) << c.name;
        const std::string request = ImageRequests(*cam_).at(0);
        for (int32_t i = 0; i < 2; ++i) {
            const int32_t image = rng.First + i;
            if (c.options == kNoStretch || c.options == 0x1) {
                EXPECT_EQ(Bytes(buf.data() + i * kW * kH, kW * kH), Bitmap8(image)) << c.name << " image " << i;
            } else if (c.options == (0x200 | kNoStretch)) {
                // "P16" asks for pixels in the top bits; the pipeline moves them
                // down to the depth the library keeps, which is 8 bits while the
                // camera's HardAdj allows no depth above 8.
                const bool left = request.find("fmt:P16") != std::string::npos;
                const uint32_t mask = (1u << bits16) - 1;
                constexpr uint32_t kept = 8;
                std::vector<uint16_t> got(size_t{kW} * kH);
                std::memcpy(got.data(), buf.data() + i * kW * kH * 2, got.size() * 2);
                for (uint32_t k = 0; k < kH; ++k)
                    for (uint32_t col = 0; col < kW; ++col) {
                        const uint32_t v = Pattern(image, kH - 1 - k, col) & mask;
                        ASSERT_EQ(got[k * kW + col], left ? (v << (16 - bits16)) >> (16 - kept) : v)
                            << c.name << " " << k << "," << col;
                    }
            } else if (c.options == 0x100) {
                // As transferred, end to end.
                const auto ref = packed_test::ReferencePack(packed_test::kP10, Codes(image, 0x3FF));
                EXPECT_EQ(Bytes(buf.data() + i * ref.size(), ref.size()), ref) << c.name << " image " << i;
            } else {
                // Repacked P12L images stay at the offsets of 16-bit images.
                const auto ref = packed_test::ReferencePack(packed_test::kP12L, Codes(image, 0xFFF));
                EXPECT_EQ(Bytes(buf.data() + i * kW * kH * 2, ref.size()), ref) << c.name << " image " << i;
            }
        }
    }
}

// Catches a clipped row taken from the wrong place (the camera sends rows of
// its memory width, 1024, for a 1020-pixel cine) or rows not turned.
TEST_F(ImageTransfer, NarrowCineIsClippedFromTheMiddleOfEachRow) {
    CP[kCn].Caps.xinc_cam = 16;
    cam_->SetVar("c1.res", "1024 x 4");
    SetAt<uint32_t>(&CP[kCn].CineParams[1], 0, 1020);
    SetAt<uint32_t>(&CP[kCn].CineParams[1], 4, 4);
    std::vector<uint8_t> buf(1020 * 4 * 2, 0xAB);
    int32_t cine = 1;
    const ImageRange rng{3, 2};
    ASSERT_EQ(QvGetImage(kCn, &cine, &rng, kNoStretch, buf.data()), 0);
    for (int32_t i = 0; i < 2; ++i)
        EXPECT_EQ(Bytes(buf.data() + i * 1020 * 4, 1020 * 4), Bitmap8(3 + i, 1020, 4, 2)) << "image " << i;
}

// Catches a live request on an older model that does not ask the camera for
// the width it stores before reading the pixels.
TEST_F(ImageTransfer, LiveRequestOfAnOlderModelAsksForTheStoredWidth) {
    CP[kCn].CamVer = 7;
    std::vector<uint8_t> buf(kW * kH, 0);
    int32_t cine = -1;
    EXPECT_GE(QvGetImage(kCn, &cine, nullptr, kNoStretch, buf.data()), 0);
    const auto lines = cam_->Requests();
    const auto img = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("img ", 0) == 0; });
    const auto res = std::find(lines.begin(), lines.end(), "get  c-1.res");
    const auto head = std::find(lines.begin(), lines.end(), "get  c-1.autoexp.head");
    ASSERT_NE(img, lines.end());
    EXPECT_NE(img->find("start:0, cnt:1"), std::string::npos) << *img;
    ASSERT_NE(res, lines.end());
    ASSERT_NE(head, lines.end());
    EXPECT_LT(img, res);
    EXPECT_EQ(buf, Bitmap8(0));
}

// A short image must not pass for success, leave stale pixels in the
// buffer, or leave the camera's data path in use (the next image would start
// with the rest of this one); a client thread is then refused at once.
void ExpectShortImageLosesTheCamera(qvcam::Camera& cam, uint32_t cn, qvcam::ImageFault fault) {
    cam.SetImageFault(fault, 0);
    std::vector<uint8_t> buf(kW * kH, 0xAB);
    int32_t cine = 1;
    const ImageRange rng{0, 1};
    EXPECT_EQ(QvGetImage(cn, &cine, &rng, 0, buf.data()), -217);
    EXPECT_EQ(buf, std::vector<uint8_t>(kW * kH, 0));
    EXPECT_NE(std::atomic_ref<uint32_t>(CP[cn].Offline).load(), 0u);
    EXPECT_FALSE(SocketIsSet(CP[cn].DataSock));

    const size_t sent = emu::EmuDataTest::ImageRequests(cam).size();
    std::fill(buf.begin(), buf.end(), 0xAB);
    EXPECT_EQ(QvGetImage(cn, &cine, &rng, 0, buf.data()), -217);
    EXPECT_EQ(buf, std::vector<uint8_t>(kW * kH, 0));
    EXPECT_EQ(emu::EmuDataTest::ImageRequests(cam).size(), sent);
}

// Catches a short image taken for a whole one.
TEST_F(ImageTransfer, ShortImageZeroesTheBufferAndLosesTheCamera) {
    ExpectShortImageLosesTheCamera(*cam_, kCn, qvcam::ImageFault::Short);
}

// Catches a connection cut in the middle of an image taken for its end.
TEST_F(ImageTransfer, CutConnectionZeroesTheBufferAndLosesTheCamera) {
    ExpectShortImageLosesTheCamera(*cam_, kCn, qvcam::ImageFault::Cut);
}

// Catches a reply that claims more than the caller's buffer holds being
// written anyway (ASan: past the allocation), and its data left on the path.
TEST_F(ImageTransfer, OversizedReplyWritesNothing) {
    cam_->SetImageFault(qvcam::ImageFault::WrongSize, 0);
    QvCineHandle handle = nullptr;
    IH record{};
    record.biWidth = kW;
    ASSERT_EQ(QvfNewCineGetImageOld(&handle, nullptr, &record, kCn, 1), 0);
    const uint32_t size = kW * kH;
    std::unique_ptr<uint8_t[]> buf(new uint8_t[size]);
    std::memset(buf.get(), 0xAB, size);
    IH ih{};
    int32_t cine = 0;
    const ImageRange rng{0, 1};
    EXPECT_EQ(QvfGetCameraImageEx(handle, &cine, &ih, &rng, 0, buf.get(), size), -308);
    QvDestroyCine(handle);
    EXPECT_EQ(Bytes(buf.get(), size), std::vector<uint8_t>(size, 0xAB));
    // The camera sent fewer bytes than it claimed: its data path is out of step.
    EXPECT_TRUE(Lost());
}

// Catches a reply beyond the sensor being trusted, and the buffer cleared
// although nothing was to be written.
TEST_F(ImageTransfer, ReplyBeyondTheSensorIsRefusedUntouched) {
    cam_->SetRawReply("img", "OK! {cine : 1, res : 99999x32, fmt : 8}\r\n");
    std::vector<uint8_t> buf(kW * kH, 0xAB);
    int32_t cine = 1;
    const ImageRange rng{0, 1};
    EXPECT_EQ(QvGetImage(kCn, &cine, &rng, 0, buf.data()), -308);
    EXPECT_EQ(buf, std::vector<uint8_t>(kW * kH, 0xAB));
    EXPECT_TRUE(Lost());
}

// Catches a refused reply whose sizes decide how much of a buffer of unknown
// size is cleared: only the images the caller asked for may be written.
TEST_F(ImageTransfer, RefusedReplyClearsOnlyTheAskedImages) {
    cam_->SetRawReply("img", "OK! {cine : 1, res : 256x256, fmt : 9999}\r\n");
    std::vector<uint8_t> buf(kW * kH * 2, 0xAB);
    int32_t cine = 1;
    const ImageRange rng{0, 1};
    EXPECT_EQ(QvGetImage(kCn, &cine, &rng, 0, buf.data()), -261);
    EXPECT_EQ(Bytes(buf.data(), kW * kH), std::vector<uint8_t>(kW * kH, 0));
    EXPECT_EQ(Bytes(buf.data() + kW * kH, kW * kH), std::vector<uint8_t>(kW * kH, 0xAB));
}

// Catches a flash image size from the camera larger than the caller's buffer
// being received into it anyway: the header's images fit, the transfer not.
TEST_F(ImageTransfer, FlashImageSizeBeyondTheBufferIsRefused) {
    cam_->SetRawReply("img", "OK! {fcine : 0, res : 64x32, fmt : 516}\r\n");
    std::vector<uint8_t> buf(kW * kH * 2, 0xAB);
    int32_t cine = FirstFlashCine();
    int32_t fmt = 0;
    IH ih{};
    ImageRange rng{0, 1};
    EXPECT_EQ(GetIpImage(kCn, &cine, &ih, 0, QV_IMG_FLASH_STORED, &fmt, &rng, buf.data(), kW * kH, kW * kH * 2),
              -308);
    EXPECT_EQ(fmt, kPixFmtFlashSized);
    EXPECT_EQ(Bytes(buf.data() + kW * kH, kW * kH), std::vector<uint8_t>(kW * kH, 0xAB));
}

// Catches a refused request that keeps its slot, latch or the semaphore:
// the next request would wait for ever.
TEST_F(ImageTransfer, ErrorReplyHandsTheRingOn) {
    cam_->SetErrorReply("img", "ERR: range");
    std::vector<uint8_t> buf(kW * kH, 0xAB);
    int32_t cine = 1;
    const ImageRange rng{0, 1};
    EXPECT_EQ(QvGetImage(kCn, &cine, &rng, 0, buf.data()), -260);
    EXPECT_EQ(buf, std::vector<uint8_t>(kW * kH, 0));
    cam_->ClearErrorReplies();
    EXPECT_EQ(QvGetImage(kCn, &cine, &rng, kNoStretch, buf.data()), 0);
    EXPECT_EQ(buf, Bitmap8(0));
    const ImgReqQueue& q = CP[kCn].ImgReq;
    EXPECT_EQ(q.imgReqMutexQFirst, q.imgReqMutexQLast);
}

// Catches a pause in the middle of an image taken for its end.
TEST_F(ImageTransfer, StalledImageArrivesWhole) {
    cam_->SetImageFault(qvcam::ImageFault::Stall, 200);
    std::vector<uint8_t> buf(kW * kH);
    int32_t cine = 1;
    const ImageRange rng{-7, 1};
    EXPECT_EQ(QvGetImage(kCn, &cine, &rng, kNoStretch, buf.data()), 0);
    EXPECT_EQ(buf, Bitmap8(-7));
    EXPECT_FALSE(Lost());
}

// Catches images swapped between threads: each thread must get the images
// it asked for, whichever thread's request went out first. The raw export
// takes no transfer mutex, so its requests overlap in the ring.
TEST_F(ImageTransfer, ThreadsEachGetTheirOwnImagesInOrder) {
    constexpr int kThreads = 4, kRounds = 6;
    std::atomic<int> wrong{0}, failed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            std::vector<uint8_t> buf(kW * kH * 2 * 2);
            for (int round = 0; round < kRounds; ++round) {
                const int32_t first = -500 + t * 100 + round * 2;
                const ImageRange rng{first, 2};
                int32_t cine = 1;
                ErrCode st;
                if (t % 2 == 0) {
                    st = QvGetImage(kCn, &cine, &rng, kNoStretch, buf.data());
                } else {
                    int32_t fmt = 0, w = 0, h = 0;
                    st = QvfGetRawImage(kCn, 1, 1, 0, &fmt, &w, &h, &rng, buf.data(),
                                        static_cast<uint32_t>(buf.size()));
                    if (w != static_cast<int32_t>(kW) || h != static_cast<int32_t>(kH)) ++wrong;
                }
                if (st < 0) {
                    ++failed;
                    continue;
                }
                for (int i = 0; i < 2; ++i)
                    if (Bytes(buf.data() + i * kW * kH, kW * kH) != Bitmap8(first + i)) ++wrong;
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
    const ImgReqQueue& q = CP[kCn].ImgReq;
    EXPECT_EQ(q.imgReqMutexQFirst, q.imgReqMutexQLast);
}

// Catches the raw export handing packed data out packed, unpacked in the
// wrong order, or reporting the transfer's format instead of the request's.
TEST_F(ImageTransfer, RawExportUnpacksToSixteenBits) {
    struct Case {
        const char* name;
        uint32_t options;
        int32_t fmt;
    };
    for (const Case& c : {Case{"P10", 0x100, 266}, Case{"P12L", 0x400, 524}}) {
        std::vector<uint16_t> buf(size_t{kW} * kH * 3);
        int32_t fmt = 0, w = 0, h = 0;
        const ImageRange rng{10, 3};
        ASSERT_EQ(QvfGetRawImage(kCn, 1, 0, c.options, &fmt, &w, &h, &rng, buf.data(),
                                 static_cast<uint32_t>(buf.size() * 2)),
                  0)
            << c.name;
        EXPECT_EQ(fmt, c.fmt) << c.name;
        EXPECT_EQ(w, static_cast<int32_t>(kW));
        EXPECT_EQ(h, static_cast<int32_t>(kH));
        for (uint32_t i = 0; i < 3; ++i)
            for (uint32_t k = 0; k < kH; ++k)
                for (uint32_t col = 0; col < kW; ++col) {
                    const uint32_t v = Pattern(10 + static_cast<int32_t>(i), kH - 1 - k, col);
                    const uint16_t want = c.fmt == 266 ? static_cast<uint16_t>(v & 0x3FF) : qv::P12LLevel(v & 0xFFF);
                    ASSERT_EQ(buf[(i * kH + k) * kW + col], want) << c.name << " " << i << " " << k << "," << col;
                }
    }
    // Too small for the unpacked images: refused before any byte is written.
    std::vector<uint16_t> small(size_t{kW} * kH);
    int32_t fmt = 0, w = 0, h = 0;
    const ImageRange two{0, 2};
    EXPECT_EQ(QvfGetRawImage(kCn, 1, 0, 0x100, &fmt, &w, &h, &two, small.data(),
                             static_cast<uint32_t>(small.size() * 2)),
              -308);
}

}  // namespace
