// The calibration read of a new streamer camera: the prompt and its times,
// the reading mode, and what reaches the record's maps in each outcome. The
// wait runs on the test's clock, so no test waits out a reading time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/camera_record.h"
#include "core/status_codes.h"
#include "params/streamer_calibration.h"
#include "platform/dialog.h"
#include "transport/streamer_bridge.h"
#include "transport/streamer_fixture.h"

namespace {

using streamer_test::LinesStarting;
using streamer_test::StreamerFixture;
using streamer_test::WaitFor;

constexpr uint32_t kCn = 5;
constexpr uint32_t kSerial = 7301;
// Streamer maps cover the full 4096 x 2304 sensor.
constexpr uint32_t kWidth = 4096, kHeight = 2304;
constexpr size_t kMapBytes = size_t{kWidth} * kHeight * 2;
constexpr uint16_t kPoison = 0xA5A5;

struct Box {
    std::string caption, text;
};

class StreamerCalibration : public StreamerFixture {
protected:
    void SetUp() override {
        StreamerFixture::SetUp();
        PointSearchAt(true, &full_);
        ASSERT_EQ(LoadStreamerDll(), qv::kOk);
        plat::SetDialogScript([this](const std::string& caption, const std::string& text, int def) {
            boxes_.push_back({caption, text});
            return answers_.empty() ? def : Next();
        });
        SetStreamerCalClockForTest([this](const char* text, uint32_t total, uint32_t step) {
            progress_ = text;
            steps_.push_back({total, step});
            return stepMs_;
        });
    }
    void TearDown() override {
        StreamerFixture::TearDown();
        CameraRecord& r = CP[kCn];
        std::free(r.pPixOffOrig);
        std::free(r.pPixGainOrig);
        std::memset(&r, 0, sizeof r);
    }

    int Next() {
        const int a = answers_.front();
        answers_.erase(answers_.begin());
        return a;
    }

    // A streamer record whose maps hold the poison word.
    void MakeCamera(uint32_t camVer, uint32_t sensorMode = 0, const char* name = "Strand1") {
        CameraRecord& r = CP[kCn];
        r.CameraKind = kKindStreamer;
        r.CamVer = camVer;
        r.Serial = kSerial;
        r.SensorMode = sensorMode;
        std::strncpy(r.Name, name, sizeof r.Name);
        r.Caps.xmax = kWidth;
        r.Caps.ymax = kHeight;
        r.pPixOffOrig = std::malloc(kMapBytes);
        r.pPixGainOrig = static_cast<uint16_t*>(std::malloc(kMapBytes));
        r.PixOffOrigBytes = r.PixGainOrigBytes = kMapBytes;
        std::fill_n(static_cast<uint16_t*>(r.pPixOffOrig), kMapBytes / 2, kPoison);
        std::fill_n(r.pPixGainOrig, kMapBytes / 2, kPoison);
        full_.AddCamera(kSerial, camVer, name, sensorMode);
    }
    bool MapsUntouched() const {
        const CameraRecord& r = CP[kCn];
        for (size_t i = 0; i < kMapBytes / 2; ++i)
            if (static_cast<const uint16_t*>(r.pPixOffOrig)[i] != kPoison || r.pPixGainOrig[i] != kPoison) return false;
        return true;
    }
    bool MapsAreTheStandIns(uint32_t mode) const {
        const CameraRecord& r = CP[kCn];
        for (uint32_t i = 0; i < kMapBytes / 2; ++i) {
            if (static_cast<const uint16_t*>(r.pPixOffOrig)[i] != QvStreamerStandInOffset(kSerial, mode, i)) return false;
            if (r.pPixGainOrig[i] != QvStreamerStandInGain(kSerial, mode, i)) return false;
        }
        return true;
    }
    std::vector<std::string> CalCalls() const { return LinesStarting(full_.Log(), "QvStreamerGetCalSettings(7301, "); }

    std::vector<Box> boxes_;
    std::vector<int> answers_;
    std::string progress_;
    std::vector<std::pair<uint32_t, uint32_t>> steps_;
    uint32_t stepMs_ = 60000;   // a generous bound: the stand-in answers long before
};

std::string Question(const char* amount) {
    return std::string("A new Strand1 streamer camera (serial: 7301) has been detected and is being prepared for use "
                       "on this computer.\nThis can take up to approximately ") +
           amount + "\n\nWould you like to read the settings from camera?";
}
std::string ProgressText(const char* amount) {
    return std::string("Reading settings from the Strand1\nstreamer camera (serial: 7301)\nThis can take up to "
                       "approximately ") +
           amount;
}

struct TimeCase {
    uint32_t camVer;
    uint32_t seconds;
    const char* amount;   // as the texts give it
};

// The expected time decides the texts (seconds below a minute, whole minutes
// from one on) and the length of the wait.
TEST_F(StreamerCalibration, PromptNamesTheExpectedTimeOfTheVersion) {
    const TimeCase cases[] = {
        {0x400001FF, 30, "30 seconds."},   {0x400001FE, 60, "1 minute(s)."},  {0x40000208, 240, "4 minute(s)."},
        {0x40000209, 60, "1 minute(s)."},  {0x400001F4, 480, "8 minute(s)."}, {0x400001F6, 480, "8 minute(s)."},
        {0x40000100, 20, "20 seconds."},   {0x400001FD, 20, "20 seconds."},
    };
    for (const TimeCase& c : cases) {
        SCOPED_TRACE(c.camVer);
        EXPECT_EQ(StreamerCalSeconds(c.camVer), c.seconds);
        MakeCamera(c.camVer);
        boxes_.clear();
        steps_.clear();
        EXPECT_EQ(PrepareNewStreamerCamera(kCn), 1u);
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(boxes_[0].caption, "Warning");
        EXPECT_EQ(boxes_[0].text, Question(c.amount));
        EXPECT_EQ(progress_, ProgressText(c.amount));
        ASSERT_FALSE(steps_.empty());
        EXPECT_EQ(steps_[0], std::make_pair(c.seconds, 0u));
        CameraRecord& r = CP[kCn];
        std::free(r.pPixOffOrig);
        std::free(r.pPixGainOrig);
        r.pPixOffOrig = r.pPixGainOrig = nullptr;
        full_.Reset();
    }
}

// The one version that is never prompted, a camera number out of range and
// records whose maps cannot take the sensor are never read.
TEST_F(StreamerCalibration, CamerasThatCannotBeReadAreNotAsked) {
    MakeCamera(0x40000BB9);
    EXPECT_EQ(PrepareNewStreamerCamera(kCn), 0u);
    EXPECT_EQ(PrepareNewStreamerCamera(kMaxCameras), 0u);
    EXPECT_EQ(PrepareNewStreamerCamera(0xFFFFFFFFu), 0u);
    CP[kCn].CamVer = 0x400001FF;
    CP[kCn].PixGainOrigBytes = kMapBytes - 2;   // one pixel short of the sensor
    EXPECT_EQ(PrepareNewStreamerCamera(kCn), 0u);
    CP[kCn].PixGainOrigBytes = kMapBytes;
    std::free(CP[kCn].pPixOffOrig);
    CP[kCn].pPixOffOrig = nullptr;                 // no offset map at all
    EXPECT_EQ(PrepareNewStreamerCamera(kCn), 0u);
    EXPECT_TRUE(boxes_.empty());
    EXPECT_TRUE(CalCalls().empty());
}

struct ModeCase {
    uint32_t camVer, sensorMode, mode;
};

// Only the two versions with sensor modes read mode-specific maps.
TEST_F(StreamerCalibration, ReadingModeFollowsTheSensorMode) {
    const ModeCase cases[] = {
        {0x400001F4, 29, 5}, {0x400001F4, 16, 3}, {0x400001F4, 0, 1},  {0x400001F6, 29, 5},
        {0x400001F6, 16, 3}, {0x400001FF, 29, 1}, {0x40000208, 16, 1},
    };
    for (const ModeCase& c : cases) EXPECT_EQ(StreamerCalMode(c.camVer, c.sensorMode), c.mode) << c.camVer;
    MakeCamera(0x400001F4, 29);
    EXPECT_EQ(PrepareNewStreamerCamera(kCn), 1u);
    EXPECT_EQ(CalCalls().front().substr(0, 36), "QvStreamerGetCalSettings(7301, 5, 0x");
    EXPECT_TRUE(MapsAreTheStandIns(5));
}

// A reading that ends in time with success fills the record's maps with what
// the streamer library read, sized to the full sensor.
TEST_F(StreamerCalibration, ReadingInTimeFillsTheMaps) {
    MakeCamera(0x400001FF);
    full_.SetCalRead(false, 0, 20);
    EXPECT_EQ(PrepareNewStreamerCamera(kCn), 1u);
    EXPECT_TRUE(MapsAreTheStandIns(1));
    const std::vector<std::string> calls = CalCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(calls[0].find(", " + std::to_string(kMapBytes) + ")"), std::string::npos) << calls[0];
    EXPECT_EQ(LinesStarting(full_.Log(), "QvStreamerGetCalSettings(7301) = 0").size(), 1u);
    EXPECT_EQ(boxes_.size(), 1u) << "the prompt only";
}

// Answering No reads nothing.
TEST_F(StreamerCalibration, AnsweringNoLeavesTheMaps) {
    MakeCamera(0x400001FF);
    answers_ = {plat::kIdNo};
    EXPECT_EQ(PrepareNewStreamerCamera(kCn), 0u);
    EXPECT_TRUE(MapsUntouched());
    EXPECT_TRUE(CalCalls().empty());
    EXPECT_TRUE(steps_.empty());
}

struct FailureCase {
    int32_t result;
    const char* message;   // null: none
};

// A failed reading may have written half its maps: none of it reaches the
// record, and the known failures say which half failed.
TEST_F(StreamerCalibration, FailedReadingsLeaveTheMapsAndSaySo) {
    const FailureCase cases[] = {
        {-221, "Problems reading Offsets and Gains from Strand1 streamer camera"},
        {-223, "Problems reading Offsets from Strand1 streamer camera"},
        {-224, "Problems reading Gains from Strand1 streamer camera"},
        {-5, nullptr},
        {3, nullptr},
    };
    MakeCamera(0x400001FF);
    for (const FailureCase& c : cases) {
        boxes_.clear();
        full_.SetCalRead(false, c.result, 0);
        EXPECT_EQ(PrepareNewStreamerCamera(kCn), 0u) << c.result;
        EXPECT_TRUE(MapsUntouched()) << c.result;
        ASSERT_EQ(boxes_.size(), c.message ? 2u : 1u) << c.result;
        if (c.message) {
            EXPECT_EQ(boxes_[1].caption, "Warning");
            EXPECT_EQ(boxes_[1].text, c.message);
        }
    }
}

// Without the streamer library the reading answers -2028: the camera is
// asked, nothing is read.
TEST_F(StreamerCalibration, WithoutTheLibraryNothingIsRead) {
    MakeCamera(0x400001FF);
    ResetStreamerBridgeForTest();
    EXPECT_EQ(PrepareNewStreamerCamera(kCn), 0u);
    EXPECT_TRUE(MapsUntouched());
    EXPECT_TRUE(CalCalls().empty());
}

// A reading that never ends: 240 s announced as 4 minutes, 270 waits, the
// message, and the record's maps untouched also after the worker, released
// at last, has written its own maps and ended.
TEST_F(StreamerCalibration, OverrunningReadingIsGivenUpAndNeverWritesTheRecord) {
    MakeCamera(0x40000208);
    full_.SetCalRead(true, 0, 0);
    stepMs_ = 0;
    EXPECT_EQ(PrepareNewStreamerCamera(kCn), 0u);
    EXPECT_EQ(boxes_[0].text, Question("4 minute(s)."));
    ASSERT_EQ(steps_.size(), 270u);
    for (uint32_t i = 0; i < steps_.size(); ++i) EXPECT_EQ(steps_[i], std::make_pair(240u, i));
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_EQ(boxes_[1].text, "Problems reading the settings from Strand1 streamer camera");
    EXPECT_TRUE(MapsUntouched());

    full_.ReleaseCal();
    EXPECT_TRUE(WaitFor([this] { return full_.CalReadsEnded() == 1; }));
    EXPECT_TRUE(WaitFor([] { return StreamerCalWorkersRunning() == 0; }));
    EXPECT_TRUE(MapsUntouched());
}

}  // namespace
