// The command channel against an emulated camera on loopback: framing,
// error replies, time-outs, the lost-camera rule and the data receive.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "diag/registry_store.h"
#include "core/library_state.h"
#include "core/status_messages.h"
#include "platform/clock.h"
#include "platform/socket.h"
#include "core/camera_record.h"
#include "qvcon/diag.h"
#include "qvcon/frame.h"
#include "transport/command_channel.h"
#include "transport/emu_fixture.h"
#include "transport/socket_io.h"
#include "transport/cmd_timeouts.h"

namespace {

constexpr uint32_t kCn = 1;

class CommandChannel : public emu::EmuTest {
protected:
    void SetUp() override {
        EmuTest::SetUp();
        cam_ = &StartCamera("127.0.0.2");
        Attach(kCn, *cam_);
    }
    // One normal exchange; the reply replaces the command in buf_.
    ErrCode Exchange(const std::string& command) {
        std::memset(buf_, 0, sizeof buf_);
        std::strcpy(buf_, command.c_str());
        return WriteCmdGR(kCn, buf_);
    }
    std::string Reply() const { return buf_; }
    // The camera's answer to "get info.hwver", whatever key it names.
    bool IsHwverReply() const {
        const std::string r = Reply();
        return r.size() < 100 && r.find(" : 16001\r\n") != std::string::npos;
    }

    qvcam::Camera* cam_ = nullptr;
    char buf_[kCmdBufferSize];
};

// How a response is recognised as complete decides whether the caller sees
// the whole reply, a cut one, or one that belongs to the next command.
struct FramingCase {
    const char* name;
    std::string raw;        // bytes the camera sends for "get probe"
    size_t splitBytes;      // 0: one write
    ErrCode expected;
    std::string expectedReply;
};

TEST_F(CommandChannel, FramingTable) {
    const FramingCase cases[] = {
        // A backslash before CR LF continues the reply: cut there, a two-line
        // reply would end after its first line.
        {"continuation", "probe : one\\\r\ntwo\r\n", 14, 0, "probe : one\\\r\ntwo\r\n"},
        // CR LF alone is a complete (not empty) reply.
        {"lone crlf", "\r\n", 0, 0, "\r\n"},
        // A reply written in many small pieces arrives whole.
        {"split", "probe : " + std::string(300, 'x') + "\r\n", 7, 0, "probe : " + std::string(300, 'x') + "\r\n"},
        // A lone LF does not end a reply of the normal exchange.
        {"embedded lf", "probe : a\nb\r\n", 0, 0, "probe : a\nb\r\n"},
    };
    for (const FramingCase& c : cases) {
        SCOPED_TRACE(c.name);
        cam_->SetRawReply("get probe", c.raw);
        cam_->SetSplitReplies(c.splitBytes, c.splitBytes ? 20 : 0);
        EXPECT_EQ(Exchange("get probe"), c.expected);
        EXPECT_EQ(Reply(), c.expectedReply);
        cam_->SetSplitReplies(0, 0);
        // The channel is clean afterwards.
        EXPECT_EQ(Exchange("get info.hwver"), 0);
        EXPECT_TRUE(IsHwverReply()) << Reply();
    }
}

// An over-long reply is cut to the buffer size - 10 plus blank CR LF and is
// no error; its rest must not be taken as the reply to the next command.
TEST_F(CommandChannel, OverlongReplyIsCutAndDrained) {
    const std::string big = "big : " + std::string(25000, 'y') + "\r\n";
    cam_->SetRawReply("get big", big);
    EXPECT_EQ(Exchange("get big"), 0);
    const std::string r = Reply();
    ASSERT_EQ(r.size(), kCmdBufferSize - 10 + 3);
    EXPECT_EQ(r.substr(0, kCmdBufferSize - 10), big.substr(0, kCmdBufferSize - 10));
    EXPECT_EQ(r.substr(kCmdBufferSize - 10), " \r\n");
    EXPECT_EQ(Exchange("get info.hwver"), 0);
    EXPECT_TRUE(IsHwverReply()) << Reply().substr(0, 40);
}

// A camera that goes on sending after a cut reply cannot hold the command
// mutex for ever: the drain ends within the command time-out (at least the
// second it waits for quiet). A camera still sending then is lost: its rest
// would otherwise be taken for the replies of the next commands.
TEST_F(CommandChannel, DrainOfOverlongReplyIsBounded) {
    CP[kCn].BaseCmdTimeOut = 200;
    // Four writes of 20,000 bytes, 300 ms apart: never quiet for a second
    // before the drain's bound.
    cam_->SetRawReply("get flood", "flood : " + std::string(80000, 'f') + "\r\n");
    cam_->SetSplitReplies(20000, 300);
    EXPECT_EQ(Exchange("get flood"), qv::kCmdTimeout);
    EXPECT_EQ(CP[kCn].Offline, 1u);
    EXPECT_FALSE(SocketIsSet(CP[kCn].ComSock));
}

// Bytes left from earlier traffic are flushed before the request instead of
// being read as its reply.
TEST_F(CommandChannel, StaleBytesAreFlushed) {
    ASSERT_EQ(Exchange("get info.hwver"), 0);   // the first connection is served: it took no stale bytes
    cam_->SetStaleBytes("stale : 1\r\n");
    plat::CloseSocket(CP[kCn].ComSock);
    CP[kCn].ComSock = emu::ConnectTo(*cam_);
    ASSERT_NE(CP[kCn].ComSock, plat::kInvalidSocket);
    ASSERT_EQ(plat::WaitReadable(CP[kCn].ComSock, 3000), 1) << "the camera sent no stale bytes";
    EXPECT_EQ(Exchange("get info.hwver"), 0);
    EXPECT_TRUE(IsHwverReply()) << Reply();
}

// A percent sign in a command is sent as it stands, not taken as a format.
TEST_F(CommandChannel, PercentSentUnchanged) {
    cam_->ClearRequests();
    Exchange("get a%sb%d");
    const auto log = cam_->Requests();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "get a%sb%d");
}

// A command that would not fit the request is refused, not sent cut.
TEST_F(CommandChannel, OverlongCommandRefusedUnsent) {
    cam_->ClearRequests();
    EXPECT_EQ(Exchange("set x:" + std::string(1100, 'z')), qv::kImproperArg);
    EXPECT_TRUE(cam_->Requests().empty());
}

struct ResultCase {
    const char* reply;
    ErrCode expected;
    bool storesText;   // becomes the camera's error text
};

// Each error reply maps to its own code, most specific prefix first; a wrong
// order would turn "ERR: name" or "ERR: not clean" into the catch-all -260.
TEST_F(CommandChannel, CommandResultTable) {
    const ResultCase cases[] = {
        {"probe : 5", 0, false},
        {"ERR: not clean, parameters changed", qv::kCmdNotClean, false},
        {"ERR: storvex is busy now", qv::kCmdBusy, false},
        {"ERR: name", qv::kCmdUnknown, false},
        {"ERR: unknown command probe", qv::kCmdUnknown, false},
        {"ERR: out of range", qv::kCmdErrReply, true},
        {"ERRATIC", qv::kCmdErrReply, true},   // three letters are enough
    };
    for (const ResultCase& c : cases) {
        SCOPED_TRACE(c.reply);
        CP[kCn].CamErrText[0] = 0;
        cam_->SetRawReply("get probe", std::string(c.reply) + "\r\n");
        EXPECT_EQ(Exchange("get probe"), c.expected);
        EXPECT_EQ(CP[kCn].Offline, 0u) << "an answering camera is not lost";
        if (c.storesText) {
            EXPECT_EQ(std::string(CP[kCn].CamErrText), std::string(c.reply) + "\r\n");
            EXPECT_EQ(std::string(LastCamErrText), std::string(c.reply) + "\r\n");
        } else {
            EXPECT_STREQ(CP[kCn].CamErrText, "");
        }
    }
}

// The stored error text goes to the client once.
TEST_F(CommandChannel, CameraErrorTextHandedOutOnce) {
    cam_->SetErrorReply("set probe", "ERR: value rejected");
    EXPECT_EQ(Exchange("set probe:1"), qv::kCmdErrReply);
    char text[256] = "x";
    ASSERT_EQ(QvGetCameraErrMsg(kCn, text), 0);
    EXPECT_EQ(std::string(text).rfind("ERR: value rejected", 0), 0u) << text;
    ASSERT_EQ(QvGetCameraErrMsg(kCn, text), 0);
    EXPECT_STREQ(text, "");
}

// A silent camera must not hang the caller: -285, the camera is marked lost
// and its sockets are closed. Afterwards only the pool-update thread may
// talk to it.
TEST_F(CommandChannel, SilentCameraIsLostAndOnlyPoolThreadTalks) {
    CP[kCn].BaseCmdTimeOut = 300;
    cam_->SetSilent(true);
    EXPECT_EQ(Exchange("get info.hwver"), qv::kCmdTimeout);
    EXPECT_EQ(CP[kCn].Offline, 1u);
    EXPECT_FALSE(SocketIsSet(CP[kCn].ComSock));
    EXPECT_FALSE(SocketIsSet(CP[kCn].DataSock));

    // The pool update reconnects without clearing the mark yet.
    cam_->SetSilent(false);
    CP[kCn].ComSock = emu::ConnectTo(*cam_);
    ASSERT_TRUE(SocketIsSet(CP[kCn].ComSock));
    cam_->ClearRequests();
    EnumThreadID.store(plat::GetCurrentThreadId() + 1);   // someone else is the pool thread
    EXPECT_EQ(Exchange("get info.hwver"), qv::kCmdTimeout);
    char longReply[100];
    EXPECT_EQ(WriteLongCmd(kCn, "get info.hwver\r\n", longReply, sizeof longReply), qv::kCmdTimeout);
    EXPECT_STREQ(longReply, "");
    EXPECT_TRUE(cam_->Requests().empty()) << "a client thread reached a lost camera";

    EnumThreadID.store(plat::GetCurrentThreadId());
    EXPECT_EQ(Exchange("get info.hwver"), 0);
    ASSERT_EQ(cam_->Requests().size(), 1u);
    EXPECT_EQ(cam_->Requests()[0], "get info.hwver");
}

// A connection closed in the middle of a reply is a lost camera, not a hang
// and not a success with half a reply.
TEST_F(CommandChannel, ConnectionClosedMidReply) {
    cam_->SetCloseMidReply("get info.hwver");
    EXPECT_EQ(Exchange("get info.hwver"), qv::kCmdTimeout);
    EXPECT_EQ(CP[kCn].Offline, 1u);
    EXPECT_FALSE(SocketIsSet(CP[kCn].ComSock));
}

// The long exchange sends the caller's text as it is and can return more
// than the normal buffer holds.
TEST_F(CommandChannel, LongExchange) {
    const std::string big = "big : " + std::string(30000, 'q') + "\r\n";
    cam_->SetRawReply("get big", big);
    std::vector<char> resp(40000, 'Z');
    EXPECT_EQ(WriteLongCmd(kCn, "get big\r\n", resp.data(), static_cast<uint32_t>(resp.size())), 0);
    EXPECT_EQ(std::string(resp.data()), big);

    // A small caller buffer gets the reply cut to its size - 1.
    cam_->SetRawReply("get small", "abcdefghij\r\n");
    char small[8];
    EXPECT_EQ(WriteLongCmd(kCn, "get small\r\n", small, sizeof small), 0);
    EXPECT_STREQ(small, "abcdefg");

    cam_->SetErrorReply("get bad", "ERR: broken");
    CP[kCn].CamErrText[0] = 0;
    EXPECT_EQ(WriteLongCmd(kCn, "get bad\r\n", resp.data(), 100), qv::kCmdErrReply);
    EXPECT_EQ(std::string(CP[kCn].CamErrText).rfind("ERR: broken", 0), 0u);
}

// The console exchange also ends on LF CR and keeps the buffer terminated.
TEST_F(CommandChannel, ConsoleExchange) {
    cam_->SetRawReply("console", "line\n\r");
    static char buf[kCmdBufferSize];
    std::strcpy(buf, "console\r\n");
    EXPECT_EQ(WriteCmdGetConsole_5(kCn, buf), 0);
    EXPECT_STREQ(buf, "line\n\r");
    EXPECT_EQ(buf[kCmdBufferSize - 1], 0);
}

// Bare-socket readers (discovery): no record, bounded copies; a reply
// without a colon gives an empty value instead of reading past the reply.
TEST_F(CommandChannel, BareSocketReaders) {
    plat::Socket s = emu::ConnectTo(*cam_);
    ASSERT_NE(s, plat::kInvalidSocket);
    int32_t v = -1;
    EXPECT_EQ(ReadIntSock(s, &v, "info.hwver"), 0);
    EXPECT_EQ(v, 16001);

    cam_->SetVar("info.name", "\"FrontCam\"");
    char name[6];
    EXPECT_EQ(ReadStringSock(s, name, sizeof name, "info.name"), 0);
    EXPECT_STREQ(name, "Front");   // cut to the output, terminated

    cam_->SetRawReply("get nocolon", "no colon here\r\n");
    char text[32] = "old";
    EXPECT_EQ(ReadTextSock(s, text, sizeof text, "nocolon"), 0);
    EXPECT_STREQ(text, "");

    v = 7;
    EXPECT_EQ(ReadIntSock(s, &v, "no.such.var"), qv::kCmdUnknown);
    EXPECT_EQ(v, 7) << "a failed read leaves the value";
    plat::CloseSocket(s);
}

// Time-outs follow the registry coefficients; an explicit longer time-out
// stays as it is.
TEST(CommandTimeOuts, Coefficients) {
    ResetTimeOutCoefficientsForTest();
    ASSERT_EQ(QvfSetRegistryVal("ComTOCoeff", "2.5"), 0);
    ASSERT_EQ(QvfSetRegistryVal("DataSpCoeff", ""), 0);
    CameraRecord& r = CP[3];
    r.BaseCmdTimeOut = 3000;
    r.DataSpeed = 100000.0;
    EXPECT_EQ(CommandTimeOut(3), 7500u);
    EXPECT_EQ(AdjustCmdTimeOut(3, 0), 7500u);
    EXPECT_EQ(AdjustCmdTimeOut(3, 20000), 20000u);
    // 1,000 bytes at 100,000 bytes/s is 10 ms, raised to the 1,000 ms floor.
    EXPECT_EQ(DataTimeOut(3, 1000), 1000u);
    EXPECT_EQ(DataTimeOut(3, 1000000), 10000u);
    // A 10-Gigabit camera gets a tenth.
    r.CamIpAddr = plat::MakeAddress(0x7F000009, 7115);
    r.Cam10gIp = 0x7F000009;
    EXPECT_EQ(DataTimeOut(3, 1000000), 1000u);
    r.Cam10gIp = 0;
    // Full frame: 1280 x 800 x 3 bytes is 30,720 ms.
    r.Caps.xmax = 1280;
    r.Caps.ymax = 800;
    EXPECT_EQ(FullFrameTimeOut(3), 30720u);
    r.Caps.xmax = r.Caps.ymax = 1;
    EXPECT_EQ(FullFrameTimeOut(3), 7500u);

    // The values are read once per process.
    QvfSetRegistryVal("ComTOCoeff", "1");
    EXPECT_EQ(CommandTimeOut(3), 7500u);

    // Unusable coefficients count as 1.0; 2 doubles the data time-out and its floor.
    const struct {
        const char* com;
        const char* data;
        uint32_t cmd, data1k;
    } rows[] = {{"", "2", 3000, 2000}, {"abc", "0", 3000, 1000}, {"-4", "1e400", 3000, 1000}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.com);
        QvfSetRegistryVal("ComTOCoeff", row.com);
        QvfSetRegistryVal("DataSpCoeff", row.data);
        ResetTimeOutCoefficientsForTest();
        EXPECT_EQ(CommandTimeOut(3), row.cmd);
        EXPECT_EQ(DataTimeOut(3, 1000), row.data1k);
    }
    std::memset(&r, 0, sizeof r);
    ResetTimeOutCoefficientsForTest();
}

// The data receive over a real loopback connection: a full block arrives in
// chunks, a short one reports what came.
class DataReceive : public ::testing::Test {
protected:
    void SetUp() override {
        listener_ = plat::TcpSocket();
        ASSERT_NE(listener_, plat::kInvalidSocket);
        ASSERT_TRUE(plat::Bind(listener_, plat::MakeAddress(0x7F000001, 0)));
        ASSERT_TRUE(plat::Listen(listener_, 1));
        sockaddr_in local{};
        ASSERT_TRUE(plat::LocalAddress(listener_, &local));
        client_ = plat::TcpSocket();
        ASSERT_TRUE(plat::ConnectTimeout(client_, local, 2000));
        sockaddr_in peer{};
        server_ = plat::AcceptTimeout(listener_, &peer, 2000);
        ASSERT_NE(server_, plat::kInvalidSocket);
        emu::ResetRecord(kCn);
        CP[kCn].CameraKind = kKindEthernet;
        CP[kCn].DataSock = client_;
    }
    void TearDown() override {
        CloseCameraSockets(kCn);
        emu::ResetRecord(kCn);
        plat::CloseSocket(server_);
        plat::CloseSocket(listener_);
    }
    // The camera side sends `bytes` of a pattern in pieces, then closes.
    std::thread Send(size_t bytes, size_t piece) {
        return std::thread([=, this] {
            std::vector<char> data(bytes);
            for (size_t i = 0; i < bytes; ++i) data[i] = static_cast<char>(i * 7);
            for (size_t off = 0; off < bytes; off += piece) plat::Send(server_, data.data() + off, std::min(piece, bytes - off));
            plat::Shutdown(server_);
        });
    }
    plat::Socket listener_ = plat::kInvalidSocket, client_ = plat::kInvalidSocket, server_ = plat::kInvalidSocket;
};

TEST_F(DataReceive, FullBlockInChunks) {
    // 300,000 bytes with a 3,000 ms time-out: three chunks of 100,000.
    const size_t n = 300000;
    std::thread t = Send(n, 4096);
    std::vector<char> buf(n, 0);
    EXPECT_EQ(DataRecvl(kCn, buf.data(), n, 3000), static_cast<int64_t>(n));
    t.join();
    size_t bad = 0;
    for (size_t i = 0; i < n; ++i) bad += buf[i] != static_cast<char>(i * 7);
    EXPECT_EQ(bad, 0u) << "chunks put out of place";
    EXPECT_EQ(CP[kCn].DataSpeedIndex, 1u);
    EXPECT_GT(CP[kCn].DataSpeedRing[1], 0.0);
}

TEST_F(DataReceive, ShortBlockReportsWhatCame) {
    // The camera stops after 150,001 of 250,000 bytes.
    std::thread t = Send(150001, 50000);
    std::vector<char> buf(250000, 0);
    EXPECT_EQ(DataRecvl(kCn, buf.data(), buf.size(), 2000), 150001);
    t.join();
    EXPECT_EQ(CP[kCn].DataSpeedIndex, 0u) << "a short block is no speed measurement";
}

// Closing a lost camera's data socket while a receive is blocked on it wakes
// the receive; the descriptor is closed only after the receive let go of it.
TEST_F(DataReceive, CloseWhileReceiving) {
    std::vector<char> buf(1000);
    std::atomic<int64_t> got{-1};
    std::thread reader([&] { got = DataRecvl(kCn, buf.data(), buf.size(), 30000); });
    // Wait until the reader is inside the receive.
    while (std::atomic_ref<uint32_t>(CP[kCn].DataSockUsers).load() == 0) std::this_thread::yield();
    EXPECT_EQ(CloseCameraSockets(kCn), 0);
    reader.join();
    EXPECT_EQ(got.load(), 0);
    EXPECT_FALSE(SocketIsSet(CP[kCn].DataSock));
    EXPECT_FALSE(SocketIsSet(CP[kCn].DataSockClosePending)) << "the last reader closes the socket";
}

}  // namespace
