// Sensor modes (selector 1088) against an emulated camera that restarts on a
// mode change. The waits run on the test's clock; the clock's pause also
// plays the pool-update thread's part and reconnects the camera once it
// answers again (unless the test keeps it lost).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "params/selectors.h"
#include "selectors_fixture.h"
#include "transport/command_channel.h"
#include "params/sensor_mode.h"

namespace {

using seltest::Requests;

struct FakeClock {
    qvcam::Camera* cam = nullptr;
    uint32_t cn = 1;
    bool revive = true;          // reconnect a lost camera at the next pause
    uint64_t seconds = 1000;
    uint64_t secondsPerRead = 0; // added at each call of the seconds clock
    std::vector<uint32_t> pauses;
};
FakeClock* gClock = nullptr;

void FakePause(uint32_t ms) {
    gClock->pauses.push_back(ms);
    CameraRecord& r = CP[gClock->cn];
    if (!gClock->revive || !r.Offline || gClock->cam->Restarting()) return;
    plat::Socket s = emu::ConnectTo(*gClock->cam);
    if (s == plat::kInvalidSocket) return;
    CloseCameraSockets(gClock->cn);
    r.ComSock = s;
    r.Offline = 0;
}

uint64_t FakeSeconds() {
    const uint64_t now = gClock->seconds;
    gClock->seconds += gClock->secondsPerRead;
    return now;
}

bool IsLostCode(ErrCode st) { return st == qv::kCmdTimeout || st == qv::kCmdEmpty; }

class SensorModeChange : public seltest::SelectorTest {
protected:
    void SetUp() override {
        SelectorTest::SetUp();
        gClock = &clock_;
        SetSensorModeClock({FakePause, FakeSeconds});
    }
    void TearDown() override {
        SelectorTest::TearDown();
        gClock = nullptr;
    }

    // A camera that restarts at once (no silence) after "iload".
    CameraRecord& Restarting(uint32_t model, const char* features) {
        qvcam::Config c;
        c.address = "127.0.0.42";
        c.serial = 21002;
        c.model = model;
        c.restartMs = 0;
        cams_.push_back(std::make_unique<qvcam::Camera>(c));
        EXPECT_TRUE(cams_.back()->Start());
        cam_ = cams_.back().get();
        clock_.cam = cam_;
        Attach(kCn, *cam_);
        CameraRecord& r = CP[kCn];
        Shape(r, model, 700, features);
        cam_->ClearRequests();
        return r;
    }

    bool Sent(const std::string& request) const {
        const auto log = cam_->Requests();
        return std::find(log.begin(), log.end(), request) != log.end();
    }
    size_t Count(uint32_t ms) const { return std::count(clock_.pauses.begin(), clock_.pauses.end(), ms); }

    FakeClock clock_;
};

// The camera restarts in the new mode and answers again: the mode is kept,
// the camera is connected again, and the lost-camera code of the restart
// joins the result (the Part keeps it even when the camera comes back).
TEST_F(SensorModeChange, CameraComesBackInTheNewMode) {
    CameraRecord& r = Restarting(16001, "modes");
    const ErrCode st = ChangeSensorMode(kCn, 1);
    EXPECT_TRUE(IsLostCode(st)) << st;
    EXPECT_EQ(r.Offline, 0u);
    EXPECT_EQ(r.SensorMode, 1u);
    const auto log = cam_->Requests();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], "get info.modes");
    EXPECT_EQ(log[1], "iload {ref: 1, mode: 1}");
    EXPECT_TRUE(Sent("get cam.mode"));
    // One failed poll, one that finds the mode, one final check.
    EXPECT_EQ(clock_.pauses, (std::vector<uint32_t>{1000, 1000, 1000}));
}

// The camera comes back in another mode: every poll of the wait runs
// (35 + 20 on a camera whose restart took no time), then the final check,
// and the caches are refreshed all the same.
TEST_F(SensorModeChange, CameraAnswersAnotherMode) {
    CameraRecord& r = Restarting(16001, "modes");
    cam_->SetRawReply("get cam.mode", "mode : 0\r\n");
    const ErrCode st = ChangeSensorMode(kCn, 1);
    EXPECT_TRUE(IsLostCode(st)) << st;
    EXPECT_EQ(r.Offline, 0u);
    EXPECT_EQ(Count(1000), 55u + 1u);
}

// The camera never answers again: after the wait and the reboot wait the
// change gives -259.
TEST_F(SensorModeChange, CameraLostForGood) {
    Restarting(16001, "modes");
    clock_.revive = false;
    EXPECT_EQ(ChangeSensorMode(kCn, 1), -259);
    EXPECT_EQ(Count(1000), 55u + 120u + 1u);
    EXPECT_EQ(CP[kCn].Offline, 1u);
}

// The x16 models keep the mode times 16 and do not wait for a reboot; a
// restart that took 40 s leaves only the 20 extra polls.
TEST_F(SensorModeChange, SixteenTimesModelsAndALongRestart) {
    CameraRecord& r = Restarting(4001, "modes");
    clock_.revive = false;
    clock_.secondsPerRead = 40;
    const ErrCode st = ChangeSensorMode(kCn, 1);
    EXPECT_TRUE(IsLostCode(st)) << st;
    EXPECT_EQ(r.SensorMode, 16u);
    EXPECT_EQ(Count(1000), 20u);
}

// A mode the camera lists as NA (or not at all) is 140 and no "iload" goes
// out; QvSet checks the capability first.
TEST_F(SensorModeChange, ModeNotAvailable) {
    Restarting(16001, "modes");
    EXPECT_EQ(ChangeSensorMode(kCn, 2), 140);   // "Standard Binned NA"
    EXPECT_EQ(ChangeSensorMode(kCn, 7), 140);
    EXPECT_FALSE(Sent("iload {ref: 1, mode: 2}"));
    EXPECT_TRUE(clock_.pauses.empty());
    cam_->ClearRequests();
    CP[kCn].Features[0] = 0;   // no sensor modes
    uint32_t v = 1;
    EXPECT_EQ(QvSet(kCn, 1088, &v), 136);
    EXPECT_TRUE(cam_->Requests().empty());
}

// Binning models change their mode through the default cine: the bin
// factor, one partition and the default cine's resolution for the mode.
TEST_F(SensorModeChange, BinningModels) {
    struct Case {
        uint32_t mode, recordForm;
        const char* defaults;
    };
    const Case cases[] = {
        {1, 2, "set *:{defc:{res: 1024 x 976, rate:100.0, ptframes : 10, exp:9000000, shoff : 0, edrexp : 0}}"},
        {0, 0, "set *:{defc:{res: 2048 x 1952, rate:100.0, ptframes : 10, exp:9000000, shoff : 0, edrexp : 0}}"},
    };
    // The camera reports itself as a binning model, so that the refresh
    // after the change reads the same identity back.
    CameraRecord& r = Restarting(16001, "bin2");
    cam_->SetVar("info.hwver", "13001");
    cam_->SetVar("info.features", "\"bin2\"");
    r.CamVer = 13001;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        cam_->ClearRequests();
        clock_.pauses.clear();
        ChangeSensorMode(kCn, c.mode);
        EXPECT_EQ(r.SensorMode, c.recordForm);
        const auto log = cam_->Requests();
        ASSERT_GE(log.size(), 3u);
        EXPECT_EQ((Requests{log[0], log[1], log[2]}),
                  (Requests{"set defc.bin:" + std::to_string(c.mode + 1), "partition 1", c.defaults}));
        ASSERT_GE(clock_.pauses.size(), 2u);
        EXPECT_EQ(clock_.pauses[0], 500u);
        EXPECT_EQ(clock_.pauses[1], 500u);
    }
    cam_->ClearRequests();
    EXPECT_EQ(ChangeSensorMode(kCn, 2), 140);
    EXPECT_TRUE(cam_->Requests().empty());
}

// Reading the mode: a camera that changed its mode behind the library gets
// its caches refreshed (the identity is read again); one in the mode the
// record knows does not. The x16 record form is the mode times 16.
TEST_F(SensorModeChange, ReadRefreshesWhenTheCameraChangedItsMode) {
    CameraRecord& r = Restarting(4001, "modes");
    cam_->SetVar("cam.mode", "1");
    r.SensorMode = 16;
    uint32_t v = 0;
    EXPECT_EQ(ReadSensorMode(kCn, &v), 0);
    EXPECT_EQ(v, 1u);
    EXPECT_EQ(cam_->Requests(), (Requests{"get cam.mode"}));

    r.SensorMode = 0;
    cam_->ClearRequests();
    ReadSensorMode(kCn, &v);
    EXPECT_EQ(v, 1u);
    EXPECT_TRUE(Sent("get info.hwver")) << seltest::Joined(cam_->Requests());

    r.Features[0] = 0;
    r.SensorMode = 16;
    EXPECT_EQ(ReadSensorMode(kCn, &v), 0);
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(r.SensorMode, 0u);
}

}  // namespace
