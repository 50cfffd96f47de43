// Video output: the frequency of each video system, the playback speed
// arithmetic, the playback transcripts of network cameras (ranges, flash
// cines, the pause and its freeze), the simulated playback words and the
// obsolete calls.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "acquire/recording.h"
#include "acquire/recording_fixture.h"
#include "acquire/video_playback.h"

namespace {

using rectest::StartsWith;

// Catches a code in the wrong row of the table, or a default that is not
// NTSC's 59.94 Hz.
TEST(VideoFrequency, EachVideoSystem) {
    const std::pair<uint32_t, uint32_t> rows[] = {
        {1, 50000},  {5, 50000},  {69, 50000}, {4, 60000},  {68, 60000}, {20, 30000}, {52, 30000}, {21, 25000},
        {53, 25000}, {28, 29970}, {60, 29970}, {36, 24000}, {84, 24000}, {44, 23976}, {92, 23976}, {0, 59940},
        {2, 59940},  {70, 59940}, {0xFFFFFFFFu, 59940},
    };
    const uint32_t kept = CP[1].Options.field[1];
    for (const auto& [code, mHz] : rows) {
        SCOPED_TRACE(code);
        EXPECT_EQ(VideoSystemFrequency(code), mHz);
        CP[1].Options.field[1] = code;   // "video.system", the options' second word
        EXPECT_EQ(QvfVideoFrequency(1), mHz);
    }
    CP[1].Options.field[1] = kept;
    EXPECT_EQ(QvfVideoFrequency(63), 59940u);
}

struct SpeedCase {
    int32_t speed;
    uint32_t frequency;
    int32_t step;
    uint32_t divisor;
    int32_t real;
};

// Catches a divisor that rounds instead of truncating, a lost direction, or
// a step that overflows for the largest speeds.
TEST(VideoFrequency, PlaybackSpeedArithmetic) {
    const SpeedCase cases[] = {
        {12000, 60000, 1, 5, 12000},
        {120000, 60000, 2, 1, 120000},
        {7000, 59940, 1, 9, 6660},
        {-7000, 59940, -1, 9, -6660},
        {-120000, 60000, -2, 1, -120000},
        {0, 60000, 0, 1, 0},
        {60000, 60000, 1, 1, 60000},
        {89999, 60000, 1, 1, 60000},
        {90000, 60000, 2, 1, 120000},
        {1, 60000, 1, 60000, 1},
        {INT32_MAX, 60000, 35791, 1, 2147460000},
        {INT32_MIN, 60000, -35791, 1, -2147460000},
    };
    const uint32_t kept = CP[1].Options.field[1];
    for (const SpeedCase& k : cases) {
        SCOPED_TRACE(testing::Message() << k.speed << " at " << k.frequency);
        const PlaySpeed s = SplitPlaySpeed(k.speed, k.frequency);
        EXPECT_EQ(s.step, k.step);
        EXPECT_EQ(s.divisor, k.divisor);
        CP[1].Options.field[1] = k.frequency == 60000 ? 4 : 0;
        EXPECT_EQ(QvfRealVideoPlayFrequency(1, k.speed), k.real);
    }
    CP[1].Options.field[1] = kept;
}

class VideoPlay : public rectest::RecordingTest {};

bool PlayRequest(const std::string& line) {
    return StartsWith(line, "vplay") || StartsWith(line, "set video.play") || StartsWith(line, "get video.play");
}

struct PlayCase {
    const char* what;
    uint32_t model;
    int32_t cine;
    bool ranged;
    ImageRange range;
    int32_t speed;
    std::vector<std::string> sent;
};

// Catches playback commands in another order or form, a live-video request
// that goes on to play, a flash cine sent with its flash number, or a last
// image that wraps past 2^31 - 1.
TEST_F(VideoPlay, NetworkCameraTranscripts) {
    const PlayCase cases[] = {
        {"a range of cine 1", 7, 1, true, {10, 20}, 12000,
         {"set video.play.live:0", "set video.play.speed:5", "set video.play.step:1",
          "vplay {cine:1,firstframe:10,lastframe:29}"}},
        {"Qv16: no live switch", 16001, 1, true, {10, 20}, 120000,
         {"set video.play.speed:1", "set video.play.step:2", "vplay {cine:1,firstframe:10,lastframe:29}"}},
        {"backwards", 7, 1, true, {-5, 10}, -60000,
         {"set video.play.live:0", "set video.play.speed:1", "set video.play.step:-1",
          "vplay {cine:1,firstframe:-5,lastframe:4}"}},
        {"live video", 7, 0, true, {0, 1}, 12000, {"set video.play.live:1"}},
        {"speed only", 7, 1, false, {}, 120000, {"set video.play.speed:1", "set video.play.step:2"}},
        {"flash cine", 7, 1003, true, {0, 5}, 60000,
         {"set video.play.live:0", "set video.play.speed:1", "set video.play.step:1",
          "vplay {cine:2,firstframe:0,lastframe:4,from:mag}"}},
        {"past 2^31 - 1", 7, 1, true, {2147483640, 100}, 60000,
         {"set video.play.live:0", "set video.play.speed:1", "set video.play.step:1",
          "vplay {cine:1,firstframe:2147483640,lastframe:2147483647}"}},
        {"pause without a range", 7, 1, false, {}, 0,
         {"get video.play.cine", "get video.play.live", "get video.play.fn", "get video.play.mag",
          "vplay {cine:1,firstframe:-2147483648,lastframe:-2147483648}"}},
        {"pause on another image", 7, 1, true, {7, 0}, 0,
         {"set video.play.live:0", "get video.play.cine", "get video.play.live", "get video.play.fn",
          "get video.play.mag", "vplay {cine:1,firstframe:7,lastframe:7}"}},
    };
    for (const PlayCase& k : cases) {
        SCOPED_TRACE(k.what);
        qvcam::Camera& cam = StartCam(2 + static_cast<int>(cams_.size()), k.model);
        Net(1, cam, k.model, 1);
        QvVideoPlay(1, k.cine, k.ranged ? &k.range : nullptr, k.speed);
        std::vector<std::string> sent;
        for (const std::string& line : cam.Requests())
            if (PlayRequest(line)) sent.push_back(line);
        EXPECT_EQ(sent, k.sent);
        CloseCameraSockets(1);
    }
}

// Catches a pause that restarts the image the camera already shows: on the
// cine it plays, at that image and with no images asked, only the step
// stops; a flash cine is matched by its number less the flash base.
TEST_F(VideoPlay, PauseOnTheShownImageFreezesIt) {
    qvcam::Camera& cam = StartCam(2, 7);
    Net(1, cam, 7, 1);
    struct Case {
        int32_t cine;
        const char* playing;
        const char* mag;
        bool frozen;
    };
    const Case cases[] = {{1, "1", "0", true}, {2, "1", "0", false}, {1003, "2", "1", true}, {1003, "2", "0", false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.cine);
        cam.SetVar("video.play.live", "0");
        cam.SetVar("video.play.cine", k.playing);
        cam.SetVar("video.play.mag", k.mag);
        cam.SetVar("video.play.fn", "50");
        cam.ClearRequests();
        const ImageRange at{50, 0};
        QvVideoPlay(1, k.cine, &at, 0);
        const std::vector<std::string> sent = cam.Requests();
        ASSERT_FALSE(sent.empty());
        if (k.frozen)
            EXPECT_EQ(sent.back(), "set video.play.step:0");
        else
            EXPECT_EQ(sent.back().rfind("vplay", 0), 0u) << sent.back();
    }
    // A Qv16 camera is not switched from live video first: while it plays
    // live, a pause shows the image.
    qvcam::Camera& qv16 = StartCam(3, 16001);
    Net(2, qv16, 16001, 1);
    qv16.SetVar("video.play.live", "1");
    qv16.SetVar("video.play.cine", "1");
    qv16.SetVar("video.play.fn", "50");
    const ImageRange at{50, 0};
    QvVideoPlay(2, 1, &at, 0);
    EXPECT_EQ(qv16.Requests().back(), "vplay {cine:1,firstframe:50,lastframe:50}");
}

// Catches a frame number read from the wrong variable, or an emulated camera
// that does not show the image asked.
TEST_F(VideoPlay, NetworkFrameNumberIsTheCamerasImage) {
    qvcam::Camera& cam = StartCam(2, 7);
    Net(1, cam, 7, 1);
    cam.SetVar("c1.state", "{STR TRG }");
    cam.SetVar("c1.firstfr", "-100");
    cam.SetVar("c1.lastfr", "99");
    const ImageRange range{-20, 10};
    EXPECT_EQ(QvVideoPlay(1, 1, &range, 60000), 0);
    uint32_t frame = 0;
    EXPECT_EQ(QvGetVideoFrNr(1, &frame), 0);
    EXPECT_EQ(static_cast<int32_t>(frame), -20);
    EXPECT_EQ(QvGetVideoFrNr(1, nullptr), -200);
    EXPECT_EQ(QvGetVideoFrNr(63, &frame), -292);
}

// Catches simulated playback that does not keep its words, starts a
// backward range at its first image, or runs out of the cine's range.
TEST_F(VideoPlay, SimulatedPlaybackWords) {
    Sim(1, 16001, 1);
    SetAt<int32_t>(&CP[1].CineParams[1], kApFirstIm, 10);
    SetAt<uint32_t>(&CP[1].CineParams[1], kApImCount, 5);   // images 10..14
    CP[1].ActiveCineSim = 1;
    ASSERT_EQ(QvSendSoftwareTrigger(1), 100);
    const uint32_t* play = CP[1].SimPlayState;

    const ImageRange range{11, 3};
    EXPECT_EQ(QvVideoPlay(1, 1, &range, 120000), 100);
    EXPECT_EQ(play[kPlayCine], 1u);
    EXPECT_EQ(play[kPlayStep], 2u);
    EXPECT_EQ(play[kPlayDivisor], 1u);
    EXPECT_EQ(play[kPlayFirst], 11u);
    EXPECT_EQ(play[kPlayCount], 3u);
    EXPECT_EQ(play[kPlayCurrent], 11u);
    uint32_t frame = 0;
    const uint32_t forward[] = {13, 14, 14};   // clamped to the cine's last image
    for (uint32_t want : forward) {
        EXPECT_EQ(QvGetVideoFrNr(1, &frame), 100);
        EXPECT_EQ(frame, want);
    }
    EXPECT_EQ(QvVideoPlay(1, 1, &range, -20000), 100);
    EXPECT_EQ(static_cast<int32_t>(play[kPlayStep]), -1);
    EXPECT_EQ(play[kPlayDivisor], 3u);
    EXPECT_EQ(play[kPlayCurrent], 13u);   // backwards from the range's last image
    const uint32_t backward[] = {12, 11, 10, 10};   // and not below the first
    for (uint32_t want : backward) {
        EXPECT_EQ(QvGetVideoFrNr(1, &frame), 100);
        EXPECT_EQ(frame, want);
    }
    // Without a range only the speed changes.
    EXPECT_EQ(QvVideoPlay(1, 1, nullptr, 0), 100);
    EXPECT_EQ(play[kPlayStep], 0u);
    EXPECT_EQ(play[kPlayCurrent], 10u);
}

// Catches an obsolete call that does something or fails.
TEST(ObsoleteVideoCalls, AlwaysZero) {
    ImageRange r{1, 2};
    EXPECT_EQ(QvGetVideoRange(99, &r), 0);
    EXPECT_EQ(QvGetVideoRange(0, nullptr), 0);
    EXPECT_EQ(QvSetVideoRange(99, nullptr), 0);
    EXPECT_EQ(r.First, 1);
    EXPECT_EQ(r.Cnt, 2u);
    EXPECT_EQ(QvfRestoreOldResetLineGains(99), 0);
    EXPECT_EQ(QvfUpdateResetLineGains(0), 0);
    EXPECT_EQ(QvfWithResetLineCorrection(1000), 0);
}

}  // namespace
