// A camera that misbehaves on the command channel, against the emulated
// camera's wire faults: it stops reading, never stops sending, puts a NUL
// before its reply; and clients whose variable names would change the command
// sent. Each case ends within a bound and leaves the camera in a state the
// next exchange can rely on.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/camera_record.h"
#include "core/status_messages.h"
#include "core/sync_wrappers.h"
#include "qvcon/frame.h"
#include "qvcon/params.h"
#include "transport/camera_vars.h"
#include "transport/command_channel.h"
#include "transport/emu_fixture.h"
#include "transport/socket_io.h"

namespace {

constexpr uint32_t kCn = 1;
// Far beyond any bound of the library: a call still running then hangs.
constexpr auto kHangBound = std::chrono::seconds(120);

class MisbehavingCamera : public emu::EmuTest {
protected:
    void SetUp() override {
        EmuTest::SetUp();
        cam_ = &StartCamera("127.0.0.7");
        Attach(kCn, *cam_);
        cam_->ClearRequests();
    }

    // One normal exchange with an explicit time-out; the reply replaces the
    // command in buf_.
    ErrCode Exchange(const std::string& command, uint32_t timeoutMs) {
        std::memset(buf_, 0, sizeof buf_);
        std::strcpy(buf_, command.c_str());
        return WriteCmdGRTimeOut(kCn, buf_, timeoutMs);
    }

    bool Lost() const { return CP[kCn].Offline == 1 && !SocketIsSet(CP[kCn].ComSock); }

    qvcam::Camera* cam_ = nullptr;
    char buf_[kCmdBufferSize];
};

// A camera that stopped reading fills its socket; a blocking send would then
// hold the caller and the camera's command mutex for as long as the camera
// likes. The send ends within its budget (here the 6 s floor), and the camera
// is lost so that the next exchange starts on a fresh connection.
TEST_F(MisbehavingCamera, SendToACameraThatStoppedReadingEndsAndLosesIt) {
    // A small send buffer on our side: the camera's socket is full after a few
    // hundred kilobytes instead of megabytes.
    const int small = 4096;
    ASSERT_EQ(setsockopt(CP[kCn].ComSock, SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
    cam_->SetStopReading(true);

    const std::string command = "get big." + std::string(600000, 'x');   // budget max(6,000 ms, 600,000 / 100)
    auto call = std::async(std::launch::async, [&] {
        char response[256];
        return QvSendC(kCn, command.c_str(), response, sizeof response);
    });
    const bool ended = call.wait_for(kHangBound) == std::future_status::ready;
    cam_->SetStopReading(false);   // lets a send that hung finish, so the test can end
    EXPECT_TRUE(ended) << "the send did not end within its budget";
    EXPECT_EQ(call.get(), qv::kCmdTimeout);
    EXPECT_TRUE(Lost());
    // The command mutex is free again.
    ASSERT_EQ(QvfAcquireMutex(CP[kCn].hCmdMutex, 0), 0);
    QvfReleaseMutex(CP[kCn].hCmdMutex);
}

// Names and values go into one request line. A CR or LF in them would send a
// command of the client's making after ours, a NUL would cut the line, and a
// backslash at the end of a name or of the line makes the camera wait for a
// continuation until the exchange times out and the camera is lost. Each is
// refused with 114 where the request is built, and nothing is sent.
TEST_F(MisbehavingCamera, NamesAndValuesThatWouldChangeTheCommandAreRefusedUnsent) {
    struct Case {
        const char* what;
        std::function<ErrCode()> call;
    };
    int32_t i = 5;
    double d = 2.5;
    char text[QV_SEL_TEXT_SIZE];
    char description[kDescriptionSize];
    const Case cases[] = {
        {"QvGetI, CR LF and a second command", [&] { return QvGetI(kCn, "cam.mode\r\nset cam.mode:0", &i); }},
        {"QvGetS, LF", [&] { return QvGetS(kCn, "info.name\nreboot", text); }},
        {"QvGetD, CR", [&] { return QvGetD(kCn, "cam.rate\r", &d); }},
        {"QvSetI, trailing backslash", [&] { return QvSetI(kCn, "cam.mode\\", &i); }},
        {"QvSetS, trailing backslash", [&] { return QvSetS(kCn, "info.name\\", "x"); }},
        {"QvSetD, LF", [&] { return QvSetD(kCn, "cam.rate\nreboot", &d); }},
        {"value with CR LF", [&] { return WriteText(kCn, "1\r\nreboot", "cam.mode"); }},
        {"value ending the line in a backslash", [&] { return WriteText(kCn, "1\\", "cam.mode"); }},
        {"description read, CR LF", [&] { return ReadDescriptionString(kCn, description, "meta.comment\r\nx"); }},
        {"description write, LF", [&] { return WriteDescriptionString(kCn, "text", "meta.comment\n"); }},
        {"bare-socket reader, CR LF", [&] { return ReadIntSock(CP[kCn].ComSock, &i, "info.hwver\r\nreboot"); }},
        {"QvSendC keeps its own rule", [&] { return QvSendC(kCn, "get info.hwver\r\nreboot", text, sizeof text); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), qv::kImproperArg);
        EXPECT_TRUE(cam_->Requests().empty()) << cam_->Requests().front();
        cam_->ClearRequests();
    }
    EXPECT_EQ(CP[kCn].Offline, 0u);

    // A NUL inside a name given with its length; backslashes and other
    // characters inside a name or value are the camera's business.
    EXPECT_EQ(CheckVarName(std::string_view("cam\0mode", 8)), qv::kImproperArg);
    EXPECT_EQ(CheckVarValue(std::string_view("1\0", 2), false), qv::kImproperArg);
    EXPECT_EQ(CheckVarName("c1.res"), 0);
    EXPECT_EQ(CheckVarName("a\\b"), 0);
    EXPECT_EQ(CheckVarValue("\"C:\\\"", true), 0);
    EXPECT_EQ(CheckVarValue("ends\\", false), 0);   // a value inside the line may end in one
    ASSERT_EQ(QvGetI(kCn, "info.hwver", &i), 0);
    EXPECT_EQ(i, 16001);
}

// A camera that never stops sending: a reply without end is cut and its rest
// drained only for a bounded time, and bytes that keep coming before a
// request cannot be flushed. Either way nothing the camera says can be
// trusted any more: the exchange returns -285 and the camera is lost, where
// it once "succeeded" and the next reads took the camera's noise as replies.
TEST_F(MisbehavingCamera, CameraThatNeverStopsSendingIsLost) {
    // A reply without end: "flood : ~~~~...".
    cam_->SetRawReply("get flood", "flood : ");
    cam_->SetEndlessReply("get flood");
    EXPECT_EQ(Exchange("get flood", 500), qv::kCmdTimeout);
    EXPECT_TRUE(Lost());

    // A good reply, then noise without end: the next request finds its socket
    // never quiet.
    cam_->ClearFaults();
    CP[kCn].Offline = 0;
    CP[kCn].ComSock = emu::ConnectTo(*cam_);
    ASSERT_TRUE(SocketIsSet(CP[kCn].ComSock));
    cam_->SetEndlessReply("get info.hwver");
    ASSERT_EQ(Exchange("get info.hwver", 2000), 0);
    EXPECT_NE(std::string(buf_).find(" : 16001\r\n"), std::string::npos) << std::string(buf_).substr(0, 40);
    ASSERT_EQ(plat::WaitReadable(CP[kCn].ComSock, 10000), 1) << "the camera sent no noise";
    EXPECT_EQ(Exchange("get info.serial", 500), qv::kCmdTimeout);
    EXPECT_TRUE(Lost());
}

// A reply that starts with a NUL byte is a reply, not an empty one: it once
// gave -259 and took an answering camera out of the pool. The NUL reads as a
// blank, in the normal and in the long exchange.
TEST_F(MisbehavingCamera, ReplyStartingWithANulKeepsTheCamera) {
    cam_->SetNulFirstByte("get info.hwver");
    int32_t v = 0;
    EXPECT_EQ(ReadInt(kCn, &v, "info.hwver"), 0);
    EXPECT_EQ(v, 16001);
    char reply[100] = {};
    EXPECT_EQ(QvSendC(kCn, "get info.hwver", reply, sizeof reply), 0);
    EXPECT_EQ(reply[0], ' ');
    EXPECT_NE(std::string(reply).find(" : 16001\r\n"), std::string::npos) << reply;
    EXPECT_EQ(CP[kCn].Offline, 0u);
    EXPECT_TRUE(SocketIsSet(CP[kCn].ComSock));
}

// Two cameras answer error replies at the same time: each camera's error text
// comes from its own exchange. The long exchange once copied the library-wide
// last text, which the other camera's exchange could overwrite in between.
TEST_F(MisbehavingCamera, EachCameraKeepsItsOwnErrorText) {
    constexpr uint32_t kOther = 2;
    qvcam::Camera& other = StartCamera("127.0.0.8", 21002);
    Attach(kOther, other);
    cam_->SetErrorReply("get bad", "ERR: camera one refuses");
    other.SetErrorReply("get bad", "ERR: camera two refuses");

    constexpr int kRounds = 3000;   // enough to meet the other camera inside an exchange
    std::atomic<bool> go{false};
    auto run = [&](uint32_t cn, std::string_view own) {
        while (!go.load()) std::this_thread::yield();
        int wrong = 0;
        for (int n = 0; n < kRounds; ++n) {
            char response[64];
            if (QvSendC(cn, "get bad", response, sizeof response) != qv::kCmdErrReply) ++wrong;
            if (std::string_view(CP[cn].CamErrText).substr(0, own.size()) != own) ++wrong;
        }
        return wrong;
    };
    auto one = std::async(std::launch::async, run, kCn, "ERR: camera one");
    auto two = std::async(std::launch::async, run, kOther, "ERR: camera two");
    auto texts = std::async(std::launch::async, [&] {
        while (!go.load()) std::this_thread::yield();
        char text[256];
        for (int n = 0; n < kRounds; ++n) QvGetErrorMessage(qv::kCmdErrReply, text);
    });
    go.store(true);
    EXPECT_EQ(one.get(), 0);
    EXPECT_EQ(two.get(), 0);
    texts.get();
    char text[256];
    ASSERT_EQ(QvGetErrorMessage(qv::kCmdErrReply, text), 0);
    EXPECT_EQ(std::string(text).rfind("Error message from camera: ERR: camera ", 0), 0u) << text;
}

}  // namespace
