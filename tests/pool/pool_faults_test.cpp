// The pool against cameras that misbehave from outside: another camera at a
// lost camera's address, cameras that answer discovery but no command,
// revivals that fail half way, placeholders whose serial another camera has,
// records that a simulated camera takes over, changes of the pool from a
// client while a build holds it, and a camera clock that cannot be read.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "camera/camera_dictionary.h"
#include "core/pool_lock.h"
#include "frame/pool_update_thread.h"
#include "platform/dialog.h"
#include "pool/pool_fixture.h"
#include "pool/record_lifecycle.h"
#include "pool/simulated_cameras.h"
#include "transport/camera_vars.h"
#include "transport/cmd_timeouts.h"

namespace {

using pooltest::Ip;
using pooltest::OpenDescriptors;
using pooltest::PassUntil;
using pooltest::PoolTest;
using pooltest::RecordIp;
using pooltest::RunPass;
using pooltest::WaitUntil;

CameraIDInfo Remembered(const char* address) {
    CameraIDInfo info{};
    info.address = htonl(Ip(address));
    QvFillIDInfo(&info);
    return info;
}

class PoolFaults : public PoolTest {
protected:
    void TearDown() override {
        QvConfigPoolUpdate(0);
        PoolTest::TearDown();
        QvfSetRegistryVal("ComTOCoeff", "1");
        ResetTimeOutCoefficientsForTest();
        SetPoolLockWaitForTest(0);
        plat::SetDialogScript({});
    }

    // Commands wait coefficient x 6 s on a newly connected camera: short
    // enough for a test, long against the emulator's answers.
    void ShortenCommandTimeOuts(const char* coefficient) {
        QvfSetRegistryVal("ComTOCoeff", coefficient);
        ResetTimeOutCoefficientsForTest();
    }

    // The camera drops its connections and a client's next command finds out.
    void Lose(qvcam::Camera& cam, uint32_t cn) {
        cam.DropConnections();
        int32_t v = 0;
        ASSERT_LT(ReadInt(cn, &v, "info.hwver"), 0);
        ASSERT_EQ(CP[cn].Offline, 1u);
    }
};

// ---- revival of a lost camera ----

struct ImpostorCase {
    const char* what;
    uint32_t model;
    int generation;   // 7: discovery names no serial, the dictionary does
};

// Catches a revival that hands a lost camera's number and record to whatever
// camera answers at its address: the other camera joins as a newcomer, the
// lost one stays lost at its number, and the dictionary remembers the
// camera that is there now.
TEST_F(PoolFaults, AnotherCameraAtALostCamerasAddressIsANewcomer) {
    const ImpostorCase cases[] = {{"serial in the discovery reply", 16001, 16},
                                  {"serial only from the dictionary", 7001, 7}};
    for (const ImpostorCase& c : cases) {
        SCOPED_TRACE(c.what);
        StartCamera("127.0.0.2", 100);
        qvcam::Camera& lost = StartCamera("127.0.0.3", 50, c.model, c.generation);
        ASSERT_GE(Register(), 0);
        ASSERT_EQ(CameraCount, 2u);
        ASSERT_EQ(CP[1].Serial, 50u);
        Lose(lost, 1);
        lost.Stop();
        qvcam::Camera& other = StartCamera("127.0.0.3", 70, c.model, c.generation);

        PassUntil([] { return CameraCount == 3; });
        ASSERT_EQ(CameraCount, 3u);
        EXPECT_EQ(CP[1].Serial, 50u);
        EXPECT_EQ(CP[1].Offline, 1u);
        EXPECT_EQ(CP[1].Revived, 0u);
        EXPECT_FALSE(SocketIsSet(CP[1].ComSock));
        EXPECT_EQ(CP[2].Serial, 70u);
        EXPECT_EQ(RecordIp(2), Ip("127.0.0.3"));
        EXPECT_EQ(CP[2].Offline, 0u);
        EXPECT_EQ(ntohs(CP[2].CamIpAddr.sin_port), other.CommandPort());
        EXPECT_EQ(Remembered("127.0.0.3").serial, 70u);

        // Found again, the newcomer is the camera there: nothing changes.
        other.ClearRequests();
        RunPass();
        EXPECT_EQ(CameraCount, 3u);
        EXPECT_EQ(CP[1].Offline, 1u);
        EXPECT_TRUE(other.Requests().empty());

        QvUnregisterClient(nullptr);
        for (auto& cam : cams_) cam->Stop();
        cams_.clear();
        PointDiscovery();
    }
}

// ---- cameras that answer discovery but no command ----

// Catches a mute camera that costs a time-out at every read of a build (six
// reads of the survey after the set-up: 44 s at the default time-out) and
// turns the build's result into its error: registration asks it once, adds
// the good camera, and returns only the warning that a camera is offline.
// The survey a client asks for and every pass ask it once too.
TEST_F(PoolFaults, MuteCameraIsAskedOncePerBuildPassOrSurvey) {
    ShortenCommandTimeOuts("0.2");
    StartCamera("127.0.0.2", 100);
    qvcam::Camera& mute = StartCamera("127.0.0.3", 200);
    mute.SetDiscoverySilent(true);
    ASSERT_GE(Register(), 0);   // the good camera alone
    QvUnregisterClient(nullptr);

    mute.SetDiscoverySilent(false);
    mute.SetSilent(true);
    mute.ClearRequests();
    EXPECT_EQ(Register(), qv::kCameraOffline);
    EXPECT_EQ(mute.Requests(), (std::vector<std::string>{"get info.features"}));
    ASSERT_EQ(CameraCount, 1u);
    EXPECT_EQ(CP[0].Serial, 100u);
    EXPECT_EQ(CP[0].Offline, 0u);

    mute.ClearRequests();
    uint32_t count = 0;
    std::vector<CameraIDInfo> all(kMaxCameras);
    EXPECT_EQ(QvGetAllIpCameras(&count, all.data()), qv::kCameraOffline);
    EXPECT_EQ(mute.Requests(), (std::vector<std::string>{"get info.serial"}));

    // Each pass that finds it asks it one command.
    mute.ClearRequests();
    size_t asked = 0;
    for (int pass = 0; pass < 20 && asked < 2; ++pass) {
        RunPass();
        const size_t now = mute.Requests().size();
        EXPECT_LE(now - asked, 1u);
        asked = now;
    }
    EXPECT_EQ(asked, 2u);
    EXPECT_EQ(CameraCount, 1u);
}

// Catches a shut-down that waits for a pass to try every mute camera (about
// 35 s with several) and then frees the pool while the pass still runs: the
// last unregistration stops the pass at its next camera, waits for it, and
// leaves no pass and no pool-update thread behind.
TEST_F(PoolFaults, ShutDownStopsAPassAmongMuteCameras) {
    ShortenCommandTimeOuts("0.5");
    StartCamera("127.0.0.2", 100);
    ASSERT_GE(Register(), 0);
    std::vector<qvcam::Camera*> mute;
    for (uint32_t i = 0; i < 4; ++i) {
        const std::string address = "127.0.0." + std::to_string(3 + i);
        qvcam::Camera& cam = StartCamera(address.c_str(), 300 + i);
        cam.SetSilent(true);
        mute.push_back(&cam);
    }
    const auto tried = [&] {
        size_t n = 0;
        for (qvcam::Camera* cam : mute) n += cam->Requests().empty() ? 0 : 1;
        return n;
    };
    ASSERT_EQ(QvConfigPoolUpdate(1000), 0);
    ASSERT_TRUE(WaitUntil([&] { return tried() > 0; }));

    EXPECT_EQ(QvUnregisterClient(nullptr), 0);
    EXPECT_EQ(tried(), 1u);   // the pass ended with the camera it was asking
    EXPECT_EQ(EnumThreadID.load(), 0u);
    EXPECT_TRUE(DrainEnumPasses(0));
    EXPECT_EQ(registerClientCnt, 0u);
}

// ---- revivals that fail ----

struct FailedRevivalCase {
    const char* what;
    bool listed;        // a placeholder of the visible list, else a camera that was lost
    uint32_t model;
    uint32_t firmware;
    const char* failingRead;
};

// Catches a revival that fails after its sockets were opened and leaves them
// open (two more descriptors every pass), or a placeholder that gets another
// made-up serial at every failed try: after many failed passes the process
// holds no more descriptors than before, and the record is what it was.
TEST_F(PoolFaults, FailedRevivalsLeaveNothingOpenAndNothingChanged) {
    // The placeholders come first: no camera at their address is in the
    // dictionary yet, so they show made-up serials.
    const FailedRevivalCase cases[] = {
        {"placeholder whose add is fatal", true, 73, 450, "get hw.reslong"},
        {"placeholder whose add stops at its identity", true, 16001, 700, "get info.swver"},
        {"lost camera whose identity cannot be read", false, 16001, 700, "get info.serial"},
    };
    for (const FailedRevivalCase& c : cases) {
        SCOPED_TRACE(c.what);
        qvcam::Camera& cam = StartCamera("127.0.0.2", 400, c.model);
        cam.SetVar("info.swver", std::to_string(c.firmware));
        if (c.listed) {
            const uint32_t listed[] = {Ip("127.0.0.2")};
            ASSERT_EQ(QvfSetRegistryVal(kVisibleCamerasValue, FormatCameraList(1, listed).c_str()), 0);
            cam.SetDiscoverySilent(true);
            ASSERT_GE(Register(800), 0);
            ASSERT_EQ(CP[0].OfflinePlaceholder, 1u);
            cam.SetDiscoverySilent(false);
        } else {
            ASSERT_GE(Register(), 0);
            ASSERT_EQ(CP[0].Offline, 0u);
            Lose(cam, 0);
        }
        cam.SetErrorReply(c.failingRead, "ERR: broken");
        const uint32_t serial = CP[0].Serial;

        // One failed try, and the emulator's ends of its connections closed.
        cam.ClearRequests();
        PassUntil([&] { return !cam.Requests().empty(); });
        size_t before = OpenDescriptors();
        WaitUntil([&] { return OpenDescriptors() < before; }, 500);
        before = std::min(before, OpenDescriptors());

        for (int pass = 0; pass < 6; ++pass) RunPass();
        EXPECT_TRUE(WaitUntil([&] { return OpenDescriptors() <= before; }, 10000))
            << OpenDescriptors() << " open, " << before << " before";
        EXPECT_EQ(CameraCount, 1u);
        EXPECT_EQ(CP[0].Offline, 1u);
        EXPECT_EQ(CP[0].OfflinePlaceholder, c.listed ? 1u : 0u);
        EXPECT_EQ(CP[0].Serial, serial);
        EXPECT_EQ(CP[0].CameraKind, kKindEthernet);
        EXPECT_FALSE(SocketIsSet(CP[0].ComSock));
        EXPECT_FALSE(SocketIsSet(CP[0].DataSock));

        QvUnregisterClient(nullptr);
        cam.Stop();
        cams_.clear();
        QvfSetRegistryVal(kVisibleCamerasValue, "");
        PointDiscovery();
    }
}

// ---- placeholders ----

// Catches made-up placeholder serials matched as real ones: a camera whose
// serial is the placeholder's shows up at two numbers. A placeholder stands
// for its listed address only, and keeps its serial through passes and
// rebuilds while its camera stays away.
TEST_F(PoolFaults, PlaceholderMatchesByAddressAndKeepsItsSerial) {
    NextPlaceholderSerial = kFirstPlaceholderSerial;
    qvcam::Camera& away = StartCamera("127.0.0.2", 900);
    away.SetDiscoverySilent(true);
    qvcam::Camera& twin = StartCamera("127.0.0.3", kFirstPlaceholderSerial);
    const uint32_t listed[] = {Ip("127.0.0.2"), Ip("127.0.0.3")};
    ASSERT_EQ(QvfSetRegistryVal(kVisibleCamerasValue, FormatCameraList(2, listed).c_str()), 0);
    ASSERT_GE(Register(800), 0);
    ASSERT_EQ(CameraCount, 2u);
    ASSERT_EQ(CP[0].OfflinePlaceholder, 1u);
    ASSERT_EQ(CP[0].Serial, kFirstPlaceholderSerial);
    ASSERT_EQ(CP[1].Serial, kFirstPlaceholderSerial);
    ASSERT_EQ(CP[1].Offline, 0u);

    twin.ClearRequests();
    for (int pass = 0; pass < 3; ++pass) RunPass();
    EXPECT_EQ(CameraCount, 2u);
    EXPECT_EQ(CP[0].OfflinePlaceholder, 1u);
    EXPECT_EQ(RecordIp(0), Ip("127.0.0.2"));
    EXPECT_FALSE(SocketIsSet(CP[0].ComSock));
    EXPECT_TRUE(twin.Requests().empty());   // nobody connected to it again

    ASSERT_GE(QvCreateCameraPool(0), 0);
    ASSERT_EQ(CameraCount, 2u);
    EXPECT_EQ(CP[0].OfflinePlaceholder, 1u);
    EXPECT_EQ(CP[0].Serial, kFirstPlaceholderSerial);
}

// ---- records taken over ----

// Catches a simulated camera that inherits the address of the network camera
// whose record it takes: it would carry that camera's address as its name
// and overwrite its dictionary entry at the next build.
TEST_F(PoolFaults, SimulatedCameraInAFreedNetworkRecordHasNoAddress) {
    StartCamera("127.0.0.2", 100);
    qvcam::Camera& gone = StartCamera("127.0.0.3", 50);
    ASSERT_GE(Register(700), 0);
    ASSERT_EQ(CameraCount, 2u);
    gone.SetDiscoverySilent(true);
    QvCreateCameraPool(0);
    ASSERT_EQ(CameraCount, 1u);

    ASSERT_GE(QvAddSimulatedCamera(7001, 11), 0);
    ASSERT_EQ(CameraCount, 2u);
    EXPECT_EQ(CP[1].Serial, 11u);
    EXPECT_EQ(CP[1].CamIpAddr.sin_addr.s_addr, 0u);
    EXPECT_STREQ(CP[1].Name, "Sim_11");
    EXPECT_EQ(CP[1].Offline, 0u);

    QvCreateCameraPool(0);
    const CameraIDInfo remembered = Remembered("127.0.0.3");
    EXPECT_EQ(remembered.serial, 50u);
    EXPECT_EQ(remembered.hwver, 16001u);
}

// Catches client calls that add simulated cameras while a build or a pass
// holds the pool: they wait for the pool lock, and give up with the mutex
// time-out, changing nothing, when it does not come.
TEST_F(PoolFaults, SimulatedCameraChangesWaitForThePool) {
    ASSERT_GE(Register(800), 0);
    SetPoolLockWaitForTest(50);
    std::mutex m;
    std::condition_variable cv;
    bool held = false, release = false;
    std::thread holder([&] {
        const PoolLockHold pool(plat::kInfinite);
        std::unique_lock<std::mutex> lock(m);
        held = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
    });
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return held; });
    }

    EXPECT_EQ(QvAddSimulatedCamera(7001, 11), qv::kMutexTimeout);
    EXPECT_EQ(QvSetSimulatedCamera(7001, 3), qv::kMutexTimeout);
    // The dialog is answered Add once, then Close.
    auto answered = std::make_shared<int>(0);
    plat::SetDialogScript([answered](const std::string& caption, const std::string&, int) {
        return caption == kSimDlgName && (*answered)++ == 0 ? kSimDlgAdd : kSimDlgClose;
    });
    EXPECT_EQ(QvSimulatedPoolConfig(), 0);
    EXPECT_EQ(CameraCount, 0u);
    EXPECT_EQ(CP[0].CamVer, kDefaultSimCamVer);

    {
        std::lock_guard<std::mutex> lock(m);
        release = true;
    }
    cv.notify_all();
    holder.join();
    EXPECT_GE(QvAddSimulatedCamera(7001, 11), 0);
    EXPECT_EQ(CameraCount, 1u);
}

}  // namespace
