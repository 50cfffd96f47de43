// Streamer cameras from registration on: found through the streamer
// library, added, read and written through its command function, imaged
// through its image function, re-read after a sensor-mode change and
// revived by a pool-update pass after they went away.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "core/camera_record.h"
#include "core/library_state.h"
#include "core/status_codes.h"
#include "platform/dialog.h"
#include "params/selectors.h"
#include "pool/camera_pool.h"
#include "frame/pool_update_thread.h"
#include "qvcon/acquire.h"
#include "qvcon/calibration.h"
#include "qvcon/params.h"
#include "qvcon/frame.h"
#include "qvcon/pool.h"
#include "transport/emu_data_fixture.h"
#include "transport/streamer_fixture.h"

namespace {

using streamer_test::LinesStarting;
using streamer_test::StreamerFixture;

constexpr uint32_t kSerialA = 500001, kSerialB = 500002;

class StreamerEndToEnd : public StreamerFixture {
protected:
    void SetUp() override {
        StreamerFixture::SetUp();
        PointSearchAt(true, &full_);
        plat::SetDialogScript([this](const std::string& caption, const std::string& text, int def) {
            boxes_.push_back(caption + ": " + text);
            return def;
        });
        full_.AddCamera(kSerialA, 0x400001FF, "StreamA");
        full_.AddCamera(kSerialB, 0x400001F4, "StreamB", 2);   // bright field: the record files it as 29
    }
    void TearDown() override {
        while (registerClientCnt > 0) QvUnregisterClient(nullptr);
        StreamerFixture::TearDown();
    }
    ErrCode Register() {
        const std::string repo = streamer_test::TestRoot() + "/streamer_repo";
        return QvRegisterClientEx(nullptr, repo.c_str(), 0, 800);
    }
    uint32_t CnOf(uint32_t serial) const {
        for (uint32_t cn = 0; cn < kMaxCameras; ++cn)
            if (CP[cn].CameraKind == kKindStreamer && CP[cn].Serial == serial) return cn;
        return kMaxCameras;
    }
    std::vector<std::string> boxes_;
};

// Maps of a record equal the stand-in's for a serial and reading mode.
bool MapsOf(uint32_t cn, uint32_t serial, uint32_t mode) {
    const CameraRecord& r = CP[cn];
    if (!r.pPixOffOrig || !r.pPixGainOrig) return false;
    const size_t words = r.PixGainOrigBytes / 2;
    for (uint32_t i = 0; i < words; ++i)
        if (static_cast<const uint16_t*>(r.pPixOffOrig)[i] != QvStreamerStandInOffset(serial, mode, i) ||
            r.pPixGainOrig[i] != QvStreamerStandInGain(serial, mode, i))
            return false;
    return words > 0;
}

// Both cameras come from the streamer library's discovery and are added
// through its command function; each new camera is asked for and read in
// its reading mode (bright field: 5) except the ones whose calibration the
// streamer library already holds and the version that is never asked.
TEST_F(StreamerEndToEnd, CamerasAreFoundAddedAndTheirCalibrationRead) {
    constexpr uint32_t kKnown = 500003, kNeverAsked = 500004;
    full_.AddCamera(kKnown, 0x400001FF, "StreamC");
    full_.SetHaveCal(kKnown, 0);
    full_.AddCamera(kNeverAsked, 0x40000BB9, "StreamD");
    ASSERT_GE(Register(), 0);
    const std::vector<std::string> log = full_.Log();
    EXPECT_EQ(LinesStarting(log, "QvStreamerDiscoverCameras(").size(), 1u);
    for (uint32_t serial : {kSerialA, kSerialB, kKnown, kNeverAsked}) {
        const uint32_t cn = CnOf(serial);
        ASSERT_LT(cn, kMaxCameras) << serial;
        EXPECT_EQ(CP[cn].Offline, 0u) << serial;
        const std::string asked = "QvStreamerCommand(" + std::to_string(serial) + ", \"get info.hwver\") = 0";
        EXPECT_EQ(LinesStarting(log, asked).size(), 1u) << serial;
    }
    EXPECT_EQ(CP[CnOf(kSerialA)].CamVer, 0x400001FFu);
    EXPECT_STREQ(CP[CnOf(kSerialB)].Name, "StreamB");
    EXPECT_EQ(CP[CnOf(kSerialB)].SensorMode, 29u);

    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_NE(boxes_[0].find("StreamA streamer camera (serial: 500001)"), std::string::npos);
    EXPECT_NE(boxes_[1].find("StreamB streamer camera (serial: 500002)"), std::string::npos);
    EXPECT_EQ(LinesStarting(log, "QvStreamerGetCalSettings(500001, 1, ").size(), 1u);
    EXPECT_EQ(LinesStarting(log, "QvStreamerGetCalSettings(500002, 5, ").size(), 1u);
    EXPECT_TRUE(LinesStarting(log, "QvStreamerGetCalSettings(500003").empty());
    EXPECT_TRUE(LinesStarting(log, "QvStreamerGetCalSettings(500004").empty());
    EXPECT_TRUE(MapsOf(CnOf(kSerialA), kSerialA, 1));
    EXPECT_TRUE(MapsOf(CnOf(kSerialB), kSerialB, 5));
}

// Selectors travel as commands through the streamer library, both ways.
TEST_F(StreamerEndToEnd, SelectorsAreReadAndWrittenThroughTheStreamerLibrary) {
    ASSERT_GE(Register(), 0);
    const uint32_t cn = CnOf(kSerialA);
    ASSERT_LT(cn, kMaxCameras);
    full_.SetVar(kSerialA, "cam.tsetsns", "27");
    full_.ClearLog();
    uint32_t v = 0;
    EXPECT_EQ(QvGet(cn, 1031, &v), 0);
    EXPECT_EQ(v, 27u);
    EXPECT_EQ(LinesStarting(full_.Log(), "QvStreamerCommand(500001, \"get cam.tsetsns\") = 0").size(), 1u);
    v = 41;
    EXPECT_EQ(QvSet(cn, 1031, &v), 0);
    EXPECT_EQ(full_.GetVar(kSerialA, "cam.tsetsns"), "41");
    EXPECT_EQ(v, 41u);
    EXPECT_EQ(full_.GetVar(kSerialB, "cam.tsetsns"), "30") << "the other camera is not written";
}

// The live image comes through the streamer library's image function, as
// the camera's pattern pixel for pixel (rows bottom-up in the caller's
// buffer).
TEST_F(StreamerEndToEnd, LiveImageIsTheCamerasPattern) {
    ASSERT_GE(Register(), 0);
    const uint32_t cn = CnOf(kSerialA);
    ASSERT_LT(cn, kMaxCameras);
    constexpr uint32_t kW = 4096, kH = 2304;
    std::vector<uint8_t> buf(size_t{kW} * kH, 0);
    int32_t cine = -1;
    full_.ClearLog();
    ASSERT_EQ(QvGetImage(cn, &cine, nullptr, QV_IMG_RAW | QV_IMG_NO_STRETCH, buf.data()), 0);
    EXPECT_EQ(LinesStarting(full_.Log(), "QvStreamerGetImage(500001, ").size(), 1u);
    size_t wrong = 0;
    for (uint32_t k = 0; k < kH; ++k)
        for (uint32_t c = 0; c < kW; ++c)
            wrong += buf[size_t{k} * kW + c] != static_cast<uint8_t>(emu::Pattern(0, kH - 1 - k, c));
    EXPECT_EQ(wrong, 0u);
}

// A new sensor mode asks for the calibration again and reads it in the
// new mode's reading mode (mode 1, filed as 16: reading mode 3).
TEST_F(StreamerEndToEnd, SensorModeChangeReadsTheCalibrationAgain) {
    SetSensorModeClock({[](uint32_t) {}, nullptr});
    ASSERT_GE(Register(), 0);
    const uint32_t cn = CnOf(kSerialB);
    ASSERT_LT(cn, kMaxCameras);
    boxes_.clear();
    full_.ClearLog();
    uint32_t mode = 1;
    EXPECT_GE(QvSet(cn, 1088, &mode), 0);
    EXPECT_EQ(full_.GetVar(kSerialB, "cam.mode"), "1");
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_NE(boxes_[0].find("StreamB streamer camera (serial: 500002)"), std::string::npos);
    EXPECT_EQ(LinesStarting(full_.Log(), "QvStreamerGetCalSettings(500002, 3, ").size(), 1u);
    EXPECT_TRUE(MapsOf(cn, kSerialB, 3));
}

// A black reference of a streamer camera is the streamer library's to make:
// its answer comes back, and success says the camera made it itself.
TEST_F(StreamerEndToEnd, BlackReferenceIsMadeByTheStreamerLibrary) {
    ASSERT_GE(Register(), 0);
    const uint32_t cn = CnOf(kSerialA);
    ASSERT_LT(cn, kMaxCameras);
    full_.ClearLog();
    EXPECT_EQ(QvBlackReference(cn, 0), qv::kDoneInCamera);
    EXPECT_EQ(full_.Log(), std::vector<std::string>{"QvStreamerGetCSR(0x0007A121, 0x00000010) = 0"});
    full_.SetResult("QvStreamerGetCSR", -5);
    EXPECT_EQ(QvBlackReference(cn, 0), -5);
}

// Passes of the pool-update thread that have ended: its sleep after each
// pass counts them instead of sleeping.
std::atomic<uint32_t> gPassesEnded{0};
void CountPass(uint32_t) { gPassesEnded.fetch_add(1); }

// Runs the pool-update thread for `passes` whole passes of its own, then
// stops it; what the passes wrote is visible after the stop's handshake.
void RunPoolPasses(uint32_t passes) {
    SetEnumHooksForTest(CountPass, nullptr);
    const uint32_t target = gPassesEnded.load() + passes;
    ASSERT_EQ(QvConfigPoolUpdate(1500), 0);   // one short sleep after each pass
    EXPECT_TRUE(streamer_test::WaitFor([target] { return gPassesEnded.load() >= target; }));
    ASSERT_EQ(QvConfigPoolUpdate(0), 0);
    SetEnumHooksForTest(nullptr, nullptr);
}

// A camera that stops answering is marked offline; a pass of the pool-update
// thread leaves it so while the streamer library does not find it, and
// revives it in its own record once it is back.
TEST_F(StreamerEndToEnd, CameraThatWentAwayIsRevivedByAPoolUpdatePass) {
    ASSERT_GE(Register(), 0);
    const uint32_t cn = CnOf(kSerialA);
    ASSERT_LT(cn, kMaxCameras);
    full_.SetPresent(kSerialA, false);
    uint32_t v = 0;
    EXPECT_LT(QvGet(cn, 1031, &v), 0);
    EXPECT_EQ(CP[cn].Offline, 1u);
    RunPoolPasses(1);
    EXPECT_EQ(CP[cn].Offline, 1u) << "not discovered: stays offline";
    full_.SetPresent(kSerialA, true);
    RunPoolPasses(1);
    EXPECT_EQ(CP[cn].Offline, 0u);
    EXPECT_EQ(CP[cn].Revived, 1u);
    EXPECT_EQ(CnOf(kSerialA), cn) << "revived in its own record, not added again";
    EXPECT_EQ(QvGet(cn, 1031, &v), 0);
    EXPECT_EQ(v, 30u);
}

}  // namespace
