// The camera pool against emulated cameras on loopback: both data-channel
// modes with their exact command order, the set-ups that must leave nothing
// open, the order of the pool, placeholders of listed cameras, rebuild
// requests, and the pool-update passes that revive lost cameras and add new
// ones.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "camera/camera_dictionary.h"
#include "camera/data_channel.h"
#include "pool/pool_fixture.h"
#include "transport/camera_vars.h"
#include "pool/record_lifecycle.h"
#include "transport/cmd_timeouts.h"

namespace {

using pooltest::Ip;
using pooltest::PassUntil;
using pooltest::PoolTest;
using pooltest::RecordIp;
using pooltest::RunPass;

std::string StartdataFor(uint16_t port) { return "startdata {port: " + std::to_string(port) + "}"; }
std::string AttachFor(uint16_t port) { return "attach {port: " + std::to_string(port) + "}"; }

std::vector<std::string> FirstRequests(const qvcam::Camera& cam, size_t n) {
    std::vector<std::string> all = cam.Requests();
    if (all.size() > n) all.resize(n);
    return all;
}

// ---- the data channel, on a record of its own ----

class DataChannel : public PoolTest {
protected:
    static constexpr uint32_t kCn = 5;

    void SetUp() override {
        PoolTest::SetUp();
        ASSERT_GE(Register(), 0);
    }
    void TearDown() override {
        RemoveCamera(kCn);
        QvfSetRegistryVal("ComTOCoeff", "1");
        ResetTimeOutCoefficientsForTest();
        PoolTest::TearDown();
    }

    // Record kCn becomes a network camera not yet connected to cam.
    void Prepare(qvcam::Camera& cam, uint16_t commandPort = 0) {
        CameraRecord& r = CP[kCn];
        r.CameraKind = kKindEthernet;
        r.Offline = 0;
        r.OfflinePlaceholder = 0;
        r.ComSock = plat::kInvalidSocket;
        r.DataSock = plat::kInvalidSocket;
        r.CamIpAddr = plat::MakeAddress(Ip(cam.config().address.c_str()), commandPort ? commandPort : cam.CommandPort());
        cam.ClearRequests();
    }
};

// Catches a startdata set-up in the wrong order (the version must be known
// before the camera is told to connect) or a data socket that is not the
// camera's: the first image bytes of the pattern arrive on it.
TEST_F(DataChannel, StartdataModeAsksInOrderAndTakesTheCamerasConnection) {
    qvcam::Camera& cam = StartCamera("127.0.0.2", 21001);
    Prepare(cam);
    ASSERT_EQ(CreateCameraSockets(kCn), 0);
    const CameraRecord& r = CP[kCn];
    EXPECT_EQ(FirstRequests(cam, 3),
              (std::vector<std::string>{"get info.features", "get info.hwver", StartdataFor(r.PortD)}));
    EXPECT_NE(r.PortD, 0);
    ASSERT_TRUE(SocketIsSet(r.DataSock));
    EXPECT_EQ(ntohs(r.CamIpAddr.sin_port), cam.CommandPort());
    EXPECT_EQ(r.BaseCmdTimeOut, kNewCameraCmdTimeOutMs);

    char reply[kCmdBufferSize] = "img {cine:0, start:0, cnt:1, fmt:8}";
    ASSERT_EQ(WriteCmdGR(kCn, reply), 0);
    uint8_t pixels[16] = {};
    ASSERT_EQ(DataRecvl(kCn, pixels, sizeof pixels, 2000), static_cast<int64_t>(sizeof pixels));
    for (uint8_t c = 0; c < sizeof pixels; ++c) EXPECT_EQ(pixels[c], c);   // image 0, top row: v = c
}

// Catches an attach set-up in the wrong order, a data port that is not the
// data socket's own, and a record that loses the command port the camera
// announced (forcing 7115 would break any camera on another port).
TEST_F(DataChannel, AttachModeAnnouncesItsOwnPortAndKeepsTheCommandPort) {
    qvcam::Camera& cam = StartCamera("127.0.0.2", 21001);
    cam.SetVar("info.features", "\"attach modes ports 2\"");
    PointDiscovery(cam.AttachPort());
    Prepare(cam);
    ASSERT_EQ(CreateCameraSockets(kCn), 0);
    const CameraRecord& r = CP[kCn];
    sockaddr_in local{};
    ASSERT_TRUE(plat::LocalAddress(r.DataSock, &local));
    EXPECT_EQ(r.PortD, ntohs(local.sin_port));
    EXPECT_EQ(FirstRequests(cam, 3),
              (std::vector<std::string>{"get info.features", AttachFor(r.PortD), "get info.hwver"}));
    EXPECT_EQ(ntohs(r.CamIpAddr.sin_port), cam.CommandPort());
    EXPECT_STREQ(r.Features, "attach modes ports 2");

    char reply[kCmdBufferSize] = "img {cine:0, start:0, cnt:1, fmt:8}";
    ASSERT_EQ(WriteCmdGR(kCn, reply), 0);
    uint8_t pixels[8] = {};
    ASSERT_EQ(DataRecvl(kCn, pixels, sizeof pixels, 2000), static_cast<int64_t>(sizeof pixels));
    EXPECT_EQ(pixels[7], 7);
}

struct RefusedCase {
    const char* what;
    std::function<void(qvcam::Camera&, PoolTest&)> arrange;
    bool closedCommandPort;   // connect to a port nobody listens on
    ErrCode expected;         // 0: any negative code
};

// Catches a set-up that reports success for a camera it cannot use, or that
// leaves a socket open or the record half in use after a failure.
TEST_F(DataChannel, FailedSetUpsLeaveNothingOpen) {
    const RefusedCase cases[] = {
        {"unknown camera version", [](qvcam::Camera& c, PoolTest&) { c.SetVar("info.hwver", "99999"); }, false,
         qv::kUnknownCameraVersion},
        {"version unreadable", [](qvcam::Camera& c, PoolTest&) { c.SetErrorReply("get info.hwver", "ERR: broken"); },
         false, 0},
        {"startdata refused", [](qvcam::Camera& c, PoolTest&) { c.SetErrorReply("startdata", "ERR: busy"); }, false,
         0},
        // The lost connection marks the camera lost on the way: a camera that
        // was never in the pool must still not stay behind as a lost one.
        {"connection lost while the version is read",
         [](qvcam::Camera& c, PoolTest&) { c.SetCloseMidReply("get info.hwver"); }, false, 0},
        {"command port refuses", [](qvcam::Camera&, PoolTest&) {}, true, -plat::kWsaeConnRefused},
    };
    qvcam::Camera& cam = StartCamera("127.0.0.2", 21001);
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.what);
        cam.ClearFaults();
        cam.SetVar("info.hwver", "16001");
        c.arrange(cam, *this);
        Prepare(cam, c.closedCommandPort ? 9 : 0);
        const ErrCode rc = CreateCameraSockets(kCn);
        if (c.expected)
            EXPECT_EQ(rc, c.expected);
        else
            EXPECT_LT(rc, 0);
        EXPECT_EQ(CP[kCn].CameraKind, kKindSimulated);   // free again
        EXPECT_EQ(CP[kCn].Offline, 0u);
        EXPECT_FALSE(SocketIsSet(CP[kCn].ComSock));
        EXPECT_FALSE(SocketIsSet(CP[kCn].DataSock));
    }

    // A lost camera being revived stays the network camera it was.
    Prepare(cam, 9);
    CP[kCn].Offline = 1;
    EXPECT_EQ(CreateCameraSockets(kCn), -plat::kWsaeConnRefused);
    EXPECT_EQ(CP[kCn].CameraKind, kKindEthernet);
    EXPECT_EQ(CP[kCn].Offline, 1u);
}

// Catches a startdata accept that takes whoever connects first, or waits
// without bound: a connection from another address is turned away, the wait
// ends with the command time-out, and the listening socket is gone after.
TEST_F(DataChannel, StartdataAcceptsOnlyTheCameraAndOnlyWithinTheCommandTimeOut) {
    QvfSetRegistryVal("ComTOCoeff", "0.1");   // 600 ms command time-out
    ResetTimeOutCoefficientsForTest();
    qvcam::Camera& cam = StartCamera("127.0.0.2", 21001);
    cam.SetRawReply("startdata", "Ok!\r\n");   // answers, but never connects
    Prepare(cam);

    std::atomic<bool> rogueConnected{false}, rogueDropped{false};
    std::atomic<uint16_t> listenPort{0};
    std::thread rogue([&] {
        const uint64_t until = plat::GetTickCount64() + 3000;
        while (plat::GetTickCount64() < until && listenPort == 0) {
            for (const std::string& line : cam.Requests())
                if (line.rfind("startdata {port: ", 0) == 0) listenPort = static_cast<uint16_t>(std::stoi(line.substr(17)));
            if (listenPort == 0) plat::Sleep(5);
        }
        if (listenPort == 0) return;
        plat::Socket s = plat::TcpSocket();
        plat::Bind(s, plat::MakeAddress(Ip("127.0.0.5"), 0));
        rogueConnected = plat::ConnectTimeout(s, plat::MakeAddress(Ip("127.0.0.1"), listenPort), 1000);
        // The library closes it at once: the rogue reads the end of the stream.
        char byte = 0;
        rogueDropped = rogueConnected && plat::WaitReadable(s, 2000) == 1 && plat::Recv(s, &byte, 1) == 0;
        plat::CloseSocket(s);
    });
    const ErrCode rc = CreateCameraSockets(kCn);
    rogue.join();

    EXPECT_EQ(rc, -plat::kWsaeTimedOut);
    ASSERT_NE(listenPort.load(), 0);
    EXPECT_TRUE(rogueConnected.load());   // it reached the listener ...
    EXPECT_TRUE(rogueDropped.load());     // ... and was turned away
    EXPECT_FALSE(SocketIsSet(CP[kCn].DataSock));
    EXPECT_FALSE(SocketIsSet(CP[kCn].ComSock));
    plat::Socket late = plat::TcpSocket();
    EXPECT_FALSE(plat::ConnectTimeout(late, plat::MakeAddress(Ip("127.0.0.1"), listenPort), 500));
    plat::CloseSocket(late);
}

// ---- pool builds ----

// Catches a build that leaves CN 0 empty or counts the stand-in camera: with
// nothing found, record 0 is the default simulated camera, no camera is
// counted, and CN 0 still answers.
TEST_F(PoolTest, NoCameraFoundLeavesTheDefaultSimulatedCameraAtCN0) {
    ASSERT_GE(Register(), 0);
    EXPECT_EQ(CameraCount, 0u);
    EXPECT_EQ(CP[0].CameraKind, kKindSimulated);
    EXPECT_STREQ(CP[0].Name, "Sim_0");
    EXPECT_EQ(CheckCN(0), 0);
    EXPECT_EQ(CheckCN(1), qv::kBadCameraNumber);
    EXPECT_EQ(PoolValid, 1u);
    EXPECT_EQ(NotifyCnt.load(), 1u);
    EXPECT_EQ(QvfGetCameraDicCount(), 0u);   // a camera without an address is not remembered
}

// Catches a pool that keeps discovery's or connection order instead of the
// serial order, or does not remember the cameras it connected.
TEST_F(PoolTest, CamerasComeInDecreasingSerialOrder) {
    StartCamera("127.0.0.2", 100);
    StartCamera("127.0.0.3", 300, 7001, 7);
    StartCamera("127.0.0.4", 200);
    ASSERT_GE(Register(), 0);
    ASSERT_EQ(CameraCount, 3u);
    const uint32_t serials[] = {300, 200, 100};
    const char* addresses[] = {"127.0.0.3", "127.0.0.4", "127.0.0.2"};
    for (uint32_t cn = 0; cn < 3; ++cn) {
        SCOPED_TRACE(cn);
        EXPECT_EQ(CP[cn].Serial, serials[cn]);
        EXPECT_EQ(RecordIp(cn), Ip(addresses[cn]));
        EXPECT_EQ(CP[cn].CameraKind, kKindEthernet);
        EXPECT_EQ(CP[cn].Offline, 0u);
        EXPECT_TRUE(SocketIsSet(CP[cn].ComSock));
        EXPECT_TRUE(SocketIsSet(CP[cn].DataSock));
        CameraIDInfo info{};
        info.address = htonl(Ip(addresses[cn]));
        EXPECT_EQ(QvFillIDInfo(&info), 0);
        EXPECT_EQ(info.serial, serials[cn]);
    }
    EXPECT_EQ(CP[0].CamVer, 7001u);
}

// Catches a rebuild that leaves a gap below the camera count: a simulated
// camera kept from before (serial 10 or more) must stay reachable when the
// network camera ahead of it is gone.
TEST_F(PoolTest, RebuildLeavesNoGapBeforeAKeptSimulatedCamera) {
    qvcam::Camera& gone = StartCamera("127.0.0.2", 100);
    ASSERT_GE(Register(), 0);
    ASSERT_EQ(CameraCount, 1u);
    ASSERT_GE(QvAddSimulatedCamera(7001, 11), 0);
    ASSERT_EQ(CameraCount, 2u);
    ASSERT_EQ(CP[1].Serial, 11u);

    gone.SetDiscoverySilent(true);
    QvCreateCameraPool(0);
    ASSERT_EQ(CameraCount, 1u);
    EXPECT_EQ(CP[0].Serial, 11u);
    EXPECT_EQ(CP[0].SlotInUse, 1u);
    EXPECT_EQ(CheckCN(0), 0);
}

struct VisibleCase {
    const char* what;
    uint32_t callerVersion;   // 769 and above: the new enumeration mode
    std::vector<uint32_t> serials;
    std::vector<bool> placeholders;
};

// Catches listed cameras that vanish instead of showing as offline
// placeholders with their remembered identity (or a serial of their own),
// and a pool that re-sorts the list's order; the old mode connects only to
// listed cameras that answered.
TEST_F(PoolTest, VisibleListGivesItsOrderAndPlaceholders) {
    const VisibleCase cases[] = {
        {"new mode", 800, {4444, 300, 20}, {true, false, true}},
        {"old mode", 700, {300}, {false}},
    };
    StartCamera("127.0.0.3", 300);
    ASSERT_EQ(QvfSetRegistryDic(DictionaryValueName(Ip("127.0.0.2")).c_str(), "4444,3,16,7001,Model,Lab"), 0);
    const uint32_t listed[] = {Ip("127.0.0.2"), Ip("127.0.0.3"), Ip("127.0.0.4")};
    ASSERT_EQ(QvfSetRegistryVal(kVisibleCamerasValue, FormatCameraList(3, listed).c_str()), 0);
    for (const VisibleCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_GE(Register(c.callerVersion), 0);
        ASSERT_EQ(CameraCount, c.serials.size());
        for (uint32_t cn = 0; cn < CameraCount; ++cn) {
            SCOPED_TRACE(cn);
            const CameraRecord& r = CP[cn];
            EXPECT_EQ(r.Serial, c.serials[cn]);
            EXPECT_EQ(r.CameraKind, kKindEthernet);
            EXPECT_EQ(r.Offline, c.placeholders[cn] ? 1u : 0u);
            EXPECT_EQ(r.OfflinePlaceholder, c.placeholders[cn] ? 1u : 0u);
            if (c.placeholders[cn]) {
                EXPECT_FALSE(SocketIsSet(r.ComSock));
                EXPECT_EQ(ntohs(r.CamIpAddr.sin_port), 7115);
            }
        }
        if (c.callerVersion >= 769) {
            EXPECT_EQ(CP[0].CamVer, 7001u);
            EXPECT_STREQ(CP[0].Name, "Lab");
            EXPECT_EQ(CP[2].CamVer, kPlaceholderCamVer);
            EXPECT_EQ(CP[2].Caps.maxcines, kPlaceholderMaxCines);
            EXPECT_EQ(RecordIp(2), Ip("127.0.0.4"));
            // A client is told at once that the placeholder cannot be reached.
            int32_t v = 0;
            EXPECT_EQ(ReadInt(0, &v, "info.hwver"), qv::kCmdTimeout);
        }
        QvUnregisterClient(nullptr);
    }
}

// Catches rebuild requests that rebuild in the new enumeration mode (where
// the pool-update passes keep the pool), or that never rebuild in the old one.
TEST_F(PoolTest, RebuildRequestsFollowTheEnumerationMode) {
    EXPECT_EQ(QvCheckNotification(), 0);   // no pool was ever built
    ASSERT_GE(Register(800), 0);
    const uint32_t builds = NotifyCnt.load();
    EXPECT_EQ(QvNotifyDeviceChange(), 0);
    EXPECT_EQ(QvSearchForAllCameras(0), 0);
    EXPECT_EQ(QvBusReset(), 0);
    EXPECT_EQ(NotifyCnt.load(), builds);
    EXPECT_EQ(QvCheckNotification(), static_cast<ErrCode>(kNotifySameDevices));   // no FireWire devices, as before
    QvUnregisterClient(nullptr);

    ASSERT_GE(Register(700), 0);
    const uint32_t before = NotifyCnt.load();
    QvNotifyDeviceChange();
    QvNotifyDeviceChangeCB(0);
    EXPECT_EQ(NotifyCnt.load(), before + 2);
}

// ---- pool-update passes ----

class PoolUpdate : public PoolTest {
protected:
    // The camera drops its connections and a client's next command finds out.
    void Lose(qvcam::Camera& cam, uint32_t cn) {
        cam.DropConnections();
        int32_t v = 0;
        ASSERT_LT(ReadInt(cn, &v, "info.hwver"), 0);
        ASSERT_EQ(CP[cn].Offline, 1u);
        ASSERT_EQ(ReadInt(cn, &v, "info.hwver"), qv::kCmdTimeout);   // refused without the network
    }
};

// Catches a revival that gives the camera a new number, misses the Revived
// mark, or leaves it unusable: the same record is reconnected (data channel
// set up again) and a client talks to it again.
TEST_F(PoolUpdate, LostCameraIsRevivedAtItsNumber) {
    StartCamera("127.0.0.2", 100);
    qvcam::Camera& lost = StartCamera("127.0.0.3", 50);
    ASSERT_GE(Register(), 0);
    ASSERT_EQ(CameraCount, 2u);
    ASSERT_EQ(CP[1].Serial, 50u);
    Lose(lost, 1);

    lost.ClearRequests();
    EXPECT_GE(PassUntil([&] { return CP[1].Offline == 0; }), 0);
    EXPECT_EQ(CameraCount, 2u);
    EXPECT_EQ(CP[1].Serial, 50u);
    EXPECT_EQ(RecordIp(1), Ip("127.0.0.3"));
    EXPECT_EQ(CP[1].Offline, 0u);
    EXPECT_EQ(CP[1].RevivePending, 0u);
    EXPECT_EQ(CP[1].Revived, 1u);
    EXPECT_EQ(CP[0].Revived, 0u);
    const auto requests = lost.Requests();
    ASSERT_GE(requests.size(), 3u);
    EXPECT_EQ(requests[0], "get info.features");
    EXPECT_EQ(requests[2], StartdataFor(CP[1].PortD));
    int32_t v = 0;
    EXPECT_EQ(ReadInt(1, &v, "info.hwver"), 0);
    EXPECT_EQ(v, 16001);
}

// Catches a pass that hides a failed revival behind a later success, or
// gives the camera up: the pass reports the failure and the camera stays
// lost, to be tried again.
TEST_F(PoolUpdate, FailedRevivalIsReportedAndTheCameraStaysLost) {
    qvcam::Camera& lost = StartCamera("127.0.0.2", 100);
    ASSERT_GE(Register(), 0);
    Lose(lost, 0);
    lost.SetErrorReply("get info.hwver", "ERR: broken");
    lost.ClearRequests();
    EXPECT_LT(PassUntil([&] { return !lost.Requests().empty(); }), 0);
    EXPECT_EQ(CP[0].Offline, 1u);
    EXPECT_EQ(CP[0].Revived, 0u);
    EXPECT_EQ(CP[0].CameraKind, kKindEthernet);
    EXPECT_EQ(CameraCount, 1u);

    lost.ClearErrorReplies();
    EXPECT_GE(PassUntil([] { return CP[0].Offline == 0; }), 0);
    EXPECT_EQ(CP[0].Offline, 0u);
    EXPECT_EQ(CP[0].Revived, 1u);
}

// Catches a pass that ignores a camera switched on later, puts it over an
// existing one, or forgets to remember it.
TEST_F(PoolUpdate, NewCameraIsAddedToTheNextRecord) {
    StartCamera("127.0.0.2", 100);
    ASSERT_GE(Register(), 0);
    ASSERT_EQ(CameraCount, 1u);
    StartCamera("127.0.0.3", 500);
    EXPECT_GE(PassUntil([] { return CameraCount == 2; }), 0);
    ASSERT_EQ(CameraCount, 2u);
    EXPECT_EQ(CP[0].Serial, 100u);
    EXPECT_EQ(CP[1].Serial, 500u);
    EXPECT_EQ(RecordIp(1), Ip("127.0.0.3"));
    EXPECT_EQ(PoolValid, 1u);
    CameraIDInfo info{};
    info.address = htonl(Ip("127.0.0.3"));
    EXPECT_EQ(QvFillIDInfo(&info), 0);
    EXPECT_EQ(info.serial, 500u);

    EXPECT_GE(RunPass(), 0);   // found again (or not): nothing changes
    EXPECT_EQ(CameraCount, 2u);
}

// Catches a placeholder that is never replaced by the camera once it
// answers, or that comes back at another number.
TEST_F(PoolUpdate, PlaceholderBecomesTheCameraWhenItAnswers) {
    qvcam::Camera& late = StartCamera("127.0.0.2", 900);
    late.SetDiscoverySilent(true);
    const uint32_t listed[] = {Ip("127.0.0.2")};
    ASSERT_EQ(QvfSetRegistryVal(kVisibleCamerasValue, FormatCameraList(1, listed).c_str()), 0);
    ASSERT_GE(Register(800), 0);
    ASSERT_EQ(CameraCount, 1u);
    ASSERT_EQ(CP[0].OfflinePlaceholder, 1u);
    EXPECT_EQ(CP[0].Serial, kFirstPlaceholderSerial);

    late.SetDiscoverySilent(false);
    EXPECT_GE(PassUntil([] { return CP[0].OfflinePlaceholder == 0; }), 0);
    EXPECT_EQ(CameraCount, 1u);
    EXPECT_EQ(CP[0].Serial, 900u);
    EXPECT_EQ(CP[0].OfflinePlaceholder, 0u);
    EXPECT_EQ(CP[0].Offline, 0u);
    EXPECT_EQ(CP[0].Revived, 1u);
    EXPECT_EQ(ntohs(CP[0].CamIpAddr.sin_port), late.CommandPort());
    EXPECT_TRUE(SocketIsSet(CP[0].DataSock));
}

}  // namespace
