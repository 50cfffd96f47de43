// The camera clock (reading, setting, the zone kept in step with the host)
// and the time stamps of cine 1, on emulated network cameras, simulated
// records and a scripted FireWire camera.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "QvInt.h"
#include "acquire/camera_clock.h"
#include "acquire/recording_fixture.h"
#include "acquire/sim_cine_memory.h"
#include "camera/data_channel.h"
#include "core/block_layout.h"
#include "core/camera_record.h"
#include "core/status_codes.h"
#include "params/cine_params.h"
#include "qvcon/acquire.h"
#include "transport/time_records.h"

namespace {

using rectest::FwScript;

constexpr uint32_t kCn = 2;
constexpr uint32_t kNow = 1700000000;
constexpr uint32_t kOlder = 802;   // a model before the Qv16 generation

class CameraClock : public rectest::RecordingTest {
protected:
    qvcam::Camera& NetCam(uint32_t model, int host = 2, uint32_t firmware = 700) {
        qvcam::Camera& cam = StartCam(host, model, 21001, firmware);
        Net(kCn, cam, model);
        cam.SetVar("irig.sec", std::to_string(kNow));
        cam.ClearRequests();
        return cam;
    }
    static std::vector<std::string> Sets(const qvcam::Camera& cam) {
        std::vector<std::string> out;
        for (const std::string& l : cam.Requests())
            if (l.rfind("set ", 0) == 0 || l.rfind("setrtc", 0) == 0) out.push_back(l);
        return out;
    }
};

// Fraction bit 0: not locked to the time code; bit 1: no event.
TEST_F(CameraClock, FlagsFromTheTimeCodeTokens) {
    struct Case {
        const char* flags;
        uint32_t fraction;
    } cases[] = {{"LCK EVT", 0}, {"\"\"", 3}, {"LCK", 2}, {"EVT RNG", 1}};
    qvcam::Camera& cam = NetCam(16001);
    for (const Case& c : cases) {
        cam.SetVar("irig.flags", c.flags);
        Time64 t{};
        EXPECT_EQ(QvGetCameraTime(kCn, &t), 0) << c.flags;
        EXPECT_EQ(t.seconds, kNow) << c.flags;
        EXPECT_EQ(t.fractions, c.fraction) << c.flags;
    }
}

// A clock inside its first day was never set: "no valid time".
TEST_F(CameraClock, ClockBelowOneDayIsNoTime) {
    qvcam::Camera& cam = NetCam(16001);
    cam.SetVar("irig.sec", "50000");
    cam.SetVar("irig.flags", "LCK EVT");
    Time64 t{1, 1};
    EXPECT_EQ(QvGetCameraTime(kCn, &t), 0);
    EXPECT_EQ(t.fractions, 3u);
    EXPECT_EQ(t.seconds, 0u);
}

// A lost camera and a simulated one answer with the host's clock and 100,
// without a request.
TEST_F(CameraClock, LostAndSimulatedCamerasGiveTheHostTime) {
    qvcam::Camera& cam = NetCam(16001);
    CP[kCn].Offline = 1;
    Time64 t{};
    const uint32_t before = static_cast<uint32_t>(std::time(nullptr));
    EXPECT_EQ(QvGetCameraTime(kCn, &t), qv::kSimulated);
    EXPECT_EQ(t.fractions, 3u);
    EXPECT_GE(t.seconds, before);
    EXPECT_LE(t.seconds, static_cast<uint32_t>(std::time(nullptr)));
    EXPECT_TRUE(cam.Requests().empty());
    CP[kCn].Offline = 0;

    Sim(3, 7001, 1);
    EXPECT_EQ(QvGetCameraTime(3, &t), qv::kSimulated);
    EXPECT_GE(t.seconds, before);
    EXPECT_EQ(QvSetCameraTime(3, kNow), qv::kSimulated);
    EXPECT_EQ(QvGetCameraTime(3, nullptr), qv::kNullPointer);
    EXPECT_EQ(QvGetCameraTime(kMaxCameras, &t), qv::kBadCameraNumber);
}

struct SetCase {
    uint32_t model;
    const char* flags;
    ErrCode status;
    std::vector<std::string> clockSets;
};

// The Qv16 generation takes "setrtc"; older models the seconds less one, then
// the seconds. A clock locked to the time code gives 108 and is written all
// the same.
TEST_F(CameraClock, SettingTheClockByGeneration) {
    const std::string s = std::to_string(kNow), s1 = std::to_string(kNow - 1);
    const SetCase cases[] = {
        {16001, "\"\"", 0, {"setrtc " + s}},
        {16001, "LCK", qv::kCannotSetTime, {"setrtc " + s}},
        {kOlder, "\"\"", 0, {"set hw.rtctime.secs:" + s1, "set hw.rtctime.secs:" + s}},
        {kOlder, "LCK EVT", qv::kCannotSetTime, {"set hw.rtctime.secs:" + s1, "set hw.rtctime.secs:" + s}},
    };
    int host = 2;
    for (const SetCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.model) + " " + c.flags);
        qvcam::Camera& cam = NetCam(c.model, host++);
        cam.SetVar("irig.flags", c.flags);
        // The zone as the host has it, so that only the clock is written.
        const int32_t zone = QvfGetTimeZoneDiffUT(kNow);
        cam.SetVar(c.model == 16001 ? "cam.timezone" : "hw.rtctime.tz", std::to_string(zone));
        cam.SetVar("irig.sec", std::to_string(kNow));
        cam.ClearRequests();
        EXPECT_EQ(QvSetCameraTime(kCn, kNow), c.status);
        EXPECT_EQ(Sets(cam), c.clockSets);
        if (c.model == kOlder) {
            EXPECT_EQ(cam.GetVar("hw.rtctime.secs").value_or(""), s);
        }
    }
}

// The zone is written only when the camera's differs from the host's, in the
// variable of the camera's generation; a local-time camera is left alone.
TEST_F(CameraClock, ZoneWrittenOnlyWhenItDiffers) {
    struct Case {
        uint32_t model;
        const char* var;
        int32_t offBy;
        bool written;
    } cases[] = {{16001, "cam.timezone", 0, false},
                 {16001, "cam.timezone", 3600, true},
                 {kOlder, "hw.rtctime.tz", -1800, true},
                 {kOlder, "hw.rtctime.tz", 0, false}};
    const int32_t zone = QvfGetTimeZoneDiffUT(kNow);
    int host = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.var) + " off by " + std::to_string(c.offBy));
        qvcam::Camera& cam = NetCam(c.model, host++);
        cam.SetVar(c.var, std::to_string(zone + c.offBy));
        cam.ClearRequests();
        EXPECT_GE(SetIPCameraTimeZone(kCn), 0);
        EXPECT_EQ(Sets(cam).size(), c.written ? 1u : 0u);
        EXPECT_EQ(cam.GetVar(c.var).value_or(""), std::to_string(zone));
    }
    qvcam::Camera& local = NetCam(kOlder, host++, 200);   // firmware 200 keeps local time
    CP[kCn].FirmwareVersion = 200;
    local.SetVar("hw.rtctime.tz", std::to_string(zone + 60));
    EXPECT_EQ(SetIPCameraTimeZone(kCn), 0);
    EXPECT_TRUE(Sets(local).empty());
}

// FireWire clock: a Time64 register and its base; past the base the
// hundredths counter wrapped by 42,949,672 whole seconds; local time turned
// to UTC. Setting writes seconds less the library's zone, 108 when locked.
TEST_F(CameraClock, FireWireClockWrapAndSet) {
    FwScript fw;
    FireWire(kCn, fw);
    const uint32_t base = 1000000000;
    fw.words[0x24] = 2;                 // locked, no event
    fw.words[0x28] = base - 10;         // below the base: wrapped
    fw.words[0xEC] = base;
    Time64 t{};
    EXPECT_EQ(QvGetCameraTime(kCn, &t), 0);
    const uint32_t wrapped = base - 10 + 42949672u;
    EXPECT_EQ(t.seconds, wrapped + static_cast<uint32_t>(QvfGetTimeZoneDiffLT(wrapped)));
    EXPECT_EQ(t.fractions, 2u);

    fw.log.clear();
    EXPECT_EQ(QvSetCameraTime(kCn, kNow), qv::kCannotSetTime);
    const std::string write = "w 0x58=" + std::to_string(kNow - static_cast<uint32_t>(TimeZoneDiff));
    EXPECT_NE(std::find(fw.log.begin(), fw.log.end(), write), fw.log.end());
    fw.words[0x24] = 1;                 // not locked
    EXPECT_EQ(QvSetCameraTime(kCn, kNow), 0);
}

// ---- time stamps of cine 1 ------------------------------------------------------

// Exposures in units of 2^-32 s: one second or more saturates instead of
// wrapping.
TEST(CineExposureUnits, SaturateAtOneSecond) {
    const struct {
        uint32_t ns, want;
    } cases[] = {{0, 0}, {500000, 2147484u}, {999999999, 4294967292u}, {1000000000, 0xFFFFFFFFu}, {0xFFFFFFFFu, 0xFFFFFFFFu}};
    for (const auto& c : cases) EXPECT_EQ(ExposureUnits(c.ns), c.want) << c.ns;
}

// Local image times: trigger + (offset + k) / rate with both flags; a rate of
// 0 or below (or not a number) gives every image the trigger time.
TEST(CineExposureUnits, LocalTimesAndRatesWithoutTime) {
    const Time64 trigger{0x40000000u, kNow};
    Time64 t[3];
    LocalImageTimes(trigger, -2, 3, 4.0, t);
    EXPECT_EQ(t[0].seconds, kNow - 1);   // 0.25 s less half a second
    EXPECT_EQ(t[0].fractions, 0xC0000003u);
    EXPECT_EQ(t[1].seconds, kNow);
    EXPECT_EQ(t[1].fractions, 3u);
    EXPECT_EQ(t[2].seconds, kNow);
    EXPECT_EQ(t[2].fractions, 0x40000003u);
    for (double rate : {0.0, -5.0, std::nan("")}) {
        LocalImageTimes(trigger, 7, 3, rate, t);
        for (const Time64& x : t) {
            EXPECT_EQ(x.seconds, kNow) << rate;
            EXPECT_EQ(x.fractions, 0x40000003u) << rate;
        }
    }
}

// Simulated cine 1: times from its trigger time at its frame rate, both flag
// bits set, the exposure of its parameters; a rate of 0 gives every image
// the trigger time.
TEST_F(CameraClock, SimulatedCineTimesFromTheTrigger) {
    struct Case {
        double rate;
        uint32_t exposureNs;
    } cases[] = {{1000.0, 500000}, {0.0, 1000000}, {250.0, 1500000}};
    Sim(kCn, 7001, 1);
    simcine::GiveMemory(kCn);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        AcquiParams& p = CP[kCn].CineParams[1];
        SetRecorded(kCn, 1, 1);
        p.ImCount = 4;
        p.PTFrames = 10;
        p.FirstIm = 6;
        p.Exposure = c.exposureNs;
        p.FrameRateExact = c.rate;
        p.FrameRate = static_cast<uint32_t>(c.rate);
        p.TrigTime = Time64{0, kNow};
        AcquiParams seen{};
        ASSERT_GE(cvQvGetCineParams(kCn, 1, &seen, nullptr), 0);
        ASSERT_GE(seen.ImCount, 2u);
        ASSERT_LE(seen.ImCount, 100000u);
        std::vector<Time64> t(seen.ImCount + 1, Time64{9, 9});
        std::vector<uint32_t> e(seen.ImCount + 1, 9);
        EXPECT_EQ(QvGetCineTime(kCn, t.data(), e.data()), qv::kSimulated);
        for (uint32_t k = 0; k < seen.ImCount; ++k) {
            Time64 want = seen.TrigTime;
            if (seen.FrameRateExact > 0)
                QvfAddSecondsToTime64(&want, (static_cast<double>(seen.PTFrames) - seen.ImCount + k) / seen.FrameRateExact);
            EXPECT_EQ(t[k].seconds, want.seconds) << k;
            EXPECT_EQ(t[k].fractions, want.fractions | 3u) << k;
            EXPECT_EQ(e[k], ExposureUnits(seen.Exposure)) << k;
        }
        EXPECT_EQ(t[seen.ImCount].seconds, 9u) << "no more than the image count";
        Time64 trig{};
        EXPECT_EQ(QvGetTriggerTime(kCn, &trig), qv::kSimulated);
        EXPECT_EQ(trig.seconds, seen.TrigTime.seconds);
    }
    EXPECT_EQ(QvGetCineTime(kCn, nullptr, nullptr), qv::kNullPointer);
    SetRecorded(kCn, 1, 0);
    Time64 t{};
    EXPECT_EQ(QvGetTriggerTime(kCn, &t), qv::kCineNotRecorded);
    EXPECT_EQ(QvGetCineTime(kCn, &t, nullptr), qv::kCineNotRecorded);
}

// A network camera's cine 1: one "time" request for the whole cine as its
// parameters report it.
TEST_F(CameraClock, NetworkCineTimesAskForTheWholeCine) {
    qvcam::Config c;
    c.address = "127.0.0.2";
    c.storedImages = 40;
    cams_.push_back(std::make_unique<qvcam::Camera>(c));
    ASSERT_TRUE(cams_.back()->Start());
    qvcam::Camera& cam = *cams_.back();
    Net(kCn, cam, 16001);
    ASSERT_EQ(CreateCameraSockets(kCn), 0);
    AcquiParams seen{};
    ASSERT_GE(cvQvGetCineParams(kCn, 1, &seen, nullptr), 0);
    ASSERT_GT(seen.ImCount, 0u);
    cam.ClearRequests();
    std::vector<Time64> t(seen.ImCount);
    EXPECT_EQ(QvGetCineTime(kCn, t.data(), nullptr), 0);
    std::vector<std::string> asked;
    for (const std::string& l : cam.Requests())
        if (l.rfind("time ", 0) == 0) asked.push_back(l);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "time {cine:1, start:" + std::to_string(seen.FirstIm) +
                            ", cnt:" + std::to_string(seen.ImCount) + "}");
    EXPECT_NE(t.back().seconds, 0u);
}

}  // namespace
