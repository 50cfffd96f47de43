// Recording: the record calls and triggers on Ethernet cameras and J4
// systems (transcripts across every camera of a system), the preview
// settings cine 1 takes, the emulated camera's own state after them, the
// simulated state machine step by step, FireWire registers, and the counts
// of stored cines.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "acquire/cine_status.h"
#include "acquire/partitions.h"
#include "acquire/recording.h"
#include "acquire/recording_fixture.h"
#include "acquire/video_playback.h"

namespace {

using rectest::FwScript;
using rectest::kCines;
using rectest::Named;
using rectest::StartsWith;

// What arms, triggers and deletes.
bool RecordRequest(const std::string& line) {
    return StartsWith(line, "rec") || StartsWith(line, "rtorec") || StartsWith(line, "trig") ||
           StartsWith(line, "rtotrig") || StartsWith(line, "del ");
}

class Recording : public rectest::RecordingTest {
protected:
    // A J4 system on emulated cameras: source camera 1 (its kind as given),
    // slices 2 and 3 on Ethernet, and the system camera 4.
    void StartJ4(uint32_t masterKind, uint32_t partitions) {
        m_ = &StartCam(2, 7, 100);
        u1_ = &StartCam(3, 7, 101);
        u2_ = &StartCam(4, 7, 102);
        Net(1, *m_, 9);
        CP[1].CameraKind = masterKind;
        Net(2, *u1_, 31, partitions);
        Net(3, *u2_, 32, partitions);
        Sim(4, kJ4VirtualCamVer, partitions);
        LinkJ4(1, {2, 3}, 4);
    }
    std::vector<Named> All() const { return {{"M", m_}, {"U1", u1_}, {"U2", u2_}}; }
    qvcam::Camera *m_ = nullptr, *u1_ = nullptr, *u2_ = nullptr;
};

struct J4Case {
    const char* what;
    uint32_t masterKind;
    uint32_t partitions;
    std::function<ErrCode()> call;
    std::vector<std::string> transcript;
};

// Catches a J4 fan-out out of order (the source camera is armed before any
// unit is touched and released after all of them), a unit left out, a
// source camera of another kind told to arm, or a deletion not repeated.
TEST_F(Recording, J4SystemsAreArmedThroughTheirSourceCamera) {
    const J4Case cases[] = {
        {"record, one partition", kKindEthernet, 1, [] { return QvRecordCine(2); },
         {"M: rtorec {cine: 0}", "U1: del {cine: 1}", "U2: del {cine: 1}", "U1: rec {cine: 1}", "U2: del {cine: 1}",
          "U1: del {cine: 1}", "U2: rec {cine: 1}", "M: rtorec {cine: 1}"}},
        {"record, streamer source", kKindStreamer, 1, [] { return QvRecordCine(2); },
         {"U1: del {cine: 1}", "U2: del {cine: 1}", "U1: rec {cine: 1}", "U2: del {cine: 1}", "U1: del {cine: 1}",
          "U2: rec {cine: 1}"}},
        {"record, no partition", kKindEthernet, 0, [] { return QvRecordCine(2); },
         {"M: rtorec {cine: 0}", "U1: rec {cine: 1}", "U2: rec {cine: 1}", "M: rtorec {cine: 1}"}},
        {"record without deleting", kKindEthernet, 1, [] { return QvRecordCineNoDel(2); },
         {"M: rtorec {cine: 0}", "U1: rec", "U2: rec", "M: rtorec {cine: 1}"}},
        {"record cine 2", kKindEthernet, 2, [] { return QvRecordSpecificCine(2, 2); },
         {"M: rtorec {cine: 0}", "U1: del {cine: 2}", "U2: del {cine: 2}", "U1: rec {cine: 2}", "U2: rec {cine: 2}",
          "M: rtorec {cine: 2}"}},
        {"trigger", kKindEthernet, 1, [] { return QvSendSoftwareTrigger(2); },
         {"U1: trig", "U2: trig", "M: rtotrig"}},
        {"trigger, streamer source", kKindStreamer, 1, [] { return QvSendSoftwareTrigger(2); },
         {"U1: trig", "U2: trig"}},
        {"from the system camera", kKindEthernet, 1, [] { return QvSendSoftwareTrigger(4); },
         {"U1: trig", "U2: trig", "M: rtotrig"}},
    };
    for (const J4Case& k : cases) {
        SCOPED_TRACE(k.what);
        StartJ4(k.masterKind, k.partitions);
        k.call();
        EXPECT_EQ(Transcript(All(), RecordRequest), k.transcript);
        for (uint32_t cn : {1u, 2u, 3u}) CloseCameraSockets(cn);
        for (auto& c : cams_) c->Stop();
        cams_.clear();
    }
}

// Catches a camera outside a J4 system that arms a source camera, deletes
// cines it does not have, or records without deleting while it is
// recording already; and a specific cine past the caller's cines that still
// reaches the camera.
TEST_F(Recording, SingleCameraTranscripts) {
    qvcam::Camera& cam = StartCam(2, 7);
    Net(1, cam, 7, 1);
    std::vector<uint32_t> w = {1, 1};
    ASSERT_EQ(QvSetPartitions(1, 2, w.data()), 0);
    const std::vector<Named> one = {{"C", &cam}};
    Clear(one);
    EXPECT_EQ(QvRecordCine(1), 0);
    EXPECT_EQ(Transcript(one, RecordRequest),
              (std::vector<std::string>{"C: del {cine: 1}", "C: del {cine: 2}", "C: rec {cine: 1}"}));

    Clear(one);
    EXPECT_EQ(QvRecordCineNoDel(1), 0);   // cine 1 is armed: nothing is sent but the status read
    EXPECT_EQ(cam.Requests(), (std::vector<std::string>{"cstats"}));

    Clear(one);
    EXPECT_EQ(QvRecordSpecificCine(1, kCines), -293);
    EXPECT_TRUE(cam.Requests().empty());
    EXPECT_EQ(QvRecordCine(63), -292);
}

// Catches a one-partition camera that records cine 1 with old settings, or
// a Qv16 camera whose deleting record copies them (the camera does that):
// cine 1 takes cine 0's parameters on older cameras; on Qv16 cameras only
// the record call that deletes nothing gives them.
TEST_F(Recording, OnePartitionRecordsWithThePreviewSettings) {
    struct Case {
        uint32_t model;
        bool noDelete;
        bool copied;
    };
    const Case cases[] = {{7, false, true}, {16001, false, false}, {16001, true, true}, {7, true, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.model << (k.noDelete ? " no delete" : ""));
        qvcam::Camera& cam = StartCam(2 + static_cast<int>(cams_.size()), k.model);
        Net(1, cam, k.model, 1);
        SetAt<uint32_t>(&CP[1].CineParams[0], kApExposure, 1234);
        SetAt<uint32_t>(&CP[1].CineParams[1], kApExposure, 99);
        if (k.noDelete)
            QvRecordCineNoDel(1);
        else
            QvRecordCine(1);
        EXPECT_EQ(GetAt<uint32_t>(&CP[1].CineParams[1], kApExposure), k.copied ? 1234u : 99u);
        CloseCameraSockets(1);
    }
}

// Catches a library and an emulated camera that disagree on the cine
// states: a record call arms cine 1, the trigger stores it, arms cine 2 and
// stamps cine 1 with this moment, and both counts see the stored cine.
TEST_F(Recording, RecordAndTriggerOnTheEmulatedCamera) {
    qvcam::Camera& cam = StartCam(2, 7);
    cam.SetVar("info.cinemem", "4000");
    Net(1, cam, 7, 1);
    std::vector<uint32_t> w = {1, 1, 1};
    ASSERT_EQ(QvSetPartitions(1, 3, w.data()), 0);
    ASSERT_EQ(QvRecordCine(1), 0);
    std::vector<CineStatus> s(kCines);
    EXPECT_EQ(QvGetCineStatus(1, s.data()), 0);
    EXPECT_EQ(s[1].Active, 1u);
    uint32_t has = 9;
    EXPECT_EQ(QvHasCine(1, &has), 0);
    EXPECT_EQ(has, 0u);

    const uint32_t before = static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
    EXPECT_EQ(QvSendSoftwareTrigger(1), 0);
    const AcquiParams& one = CP[1].CineParams[1];
    EXPECT_GE(GetAt<uint32_t>(&one, kApTrigSeconds), before);
    EXPECT_LE(GetAt<uint32_t>(&one, kApTrigSeconds), before + 60);
    EXPECT_EQ(GetAt<uint32_t>(&one, kApTrigFraction) & 3u, 3u);
    EXPECT_EQ(GetAt<uint32_t>(&CP[1].CineParams[2], kApTrigSeconds), 0u);

    EXPECT_EQ(QvGetCineStatus(1, s.data()), 0);
    EXPECT_EQ(s[1].Stored, 1u);
    EXPECT_EQ(s[1].Triggered, 1u);
    EXPECT_EQ(s[2].Active, 1u);
    EXPECT_EQ(QvHasCine(1, &has), 0);
    EXPECT_EQ(has, 1u);
    uint32_t ram = 0, nvm = 9;
    EXPECT_EQ(QvGetCineCount(1, &ram, &nvm), 0);
    EXPECT_EQ(ram, 1u);
    EXPECT_EQ(nvm, 0u);
    // Recording cine 1 again deletes it first.
    EXPECT_EQ(QvRecordSpecificCine(1, 1), 0);
    EXPECT_EQ(QvGetCineStatus(1, s.data()), 0);
    EXPECT_EQ(s[1].Stored, 0u);
    EXPECT_EQ(s[1].Active, 1u);
    // Nothing armed on the camera's last report: no stamp anywhere.
    CP[1].CineParams[1] = AcquiParams{};
    std::memset(CP[1].CineStatusCache, 0, sizeof CP[1].CineStatusCache);
    EXPECT_EQ(QvSendSoftwareTrigger(1), 0);
    EXPECT_EQ(GetAt<uint32_t>(&CP[1].CineParams[1], kApTrigSeconds), 0u);
}

// ---- the simulated state machine ----

struct SimStep {
    const char* what;
    std::function<ErrCode(uint32_t cn)> step;
    ErrCode status;
    uint32_t active;               // ActiveCineSim after the step
    std::vector<uint32_t> recorded;   // Recorded of cines 1..N
};

void RunSteps(uint32_t cn, const std::vector<SimStep>& steps) {
    for (const SimStep& s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(s.step(cn), s.status);
        EXPECT_EQ(CP[cn].ActiveCineSim, s.active);
        std::vector<uint32_t> recorded;
        for (uint32_t c = 1; c <= s.recorded.size(); ++c)
            recorded.push_back(GetAt<uint32_t>(&CP[cn].CineParams[c], kApRecorded));
        EXPECT_EQ(recorded, s.recorded);
    }
}

ErrCode Trigger(uint32_t cn) { return QvSendSoftwareTrigger(cn); }
ErrCode Record(uint32_t cn) { return QvRecordCine(cn); }
ErrCode NoDel(uint32_t cn) { return QvRecordCineNoDel(cn); }
std::function<ErrCode(uint32_t)> Specific(int32_t cine) {
    return [cine](uint32_t cn) { return QvRecordSpecificCine(cn, cine); };
}
std::function<ErrCode(uint32_t)> Delete(int32_t cine) { return [cine](uint32_t cn) { return QvDeleteCine(cn, cine); }; }
std::function<ErrCode(uint32_t)> Partition(uint32_t n) {
    return [n](uint32_t cn) {
        std::vector<uint32_t> w(n, 1);
        return QvSetPartitions(cn, n, w.data());
    };
}

// Catches a simulated camera that arms the wrong partition: a Qv16 camera
// searches on after the triggered cine and wraps, an older one takes the
// lowest free cine; with every partition recorded nothing is armed and the
// next trigger changes nothing.
TEST_F(Recording, SimulatedQv16StateMachine) {
    Sim(1, 16001, 4);
    RunSteps(1, {
                    {"record", Record, 100, 1, {0, 0, 0, 0}},
                    {"cine 2 recorded", Specific(2), 100, 2, {0, 0, 0, 0}},
                    {"trigger 2", Trigger, 100, 3, {0, 1, 0, 0}},
                    {"trigger 3", Trigger, 100, 4, {0, 1, 1, 0}},
                    {"arm 1", Specific(1), 100, 1, {0, 1, 1, 0}},
                    {"trigger 1: on after it", Trigger, 100, 4, {1, 1, 1, 0}},
                    {"trigger 4", Trigger, 100, 0, {1, 1, 1, 1}},
                    {"nothing armed", Trigger, 0, 0, {1, 1, 1, 1}},
                    {"delete 3", Delete(3), 100, 0, {1, 1, 0, 1}},
                    {"no delete: the free one", NoDel, 100, 3, {1, 1, 0, 1}},
                    {"record deletes all", Record, 100, 1, {0, 0, 0, 0}},
                    {"repartition", Partition(2), 100, 0, {0, 0}},
                });
}

TEST_F(Recording, SimulatedOlderStateMachine) {
    Sim(1, 7, 3);
    RunSteps(1, {
                    {"arm 2", Specific(2), 100, 2, {0, 0, 0}},
                    {"trigger 2: the lowest free", Trigger, 100, 1, {0, 1, 0}},
                    {"trigger 1", Trigger, 100, 3, {1, 1, 0}},
                    {"trigger 3", Trigger, 100, 0, {1, 1, 1}},
                    {"delete 2", Delete(2), 100, 0, {1, 0, 1}},
                    {"no delete starts at 1", NoDel, 100, 2, {1, 0, 1}},
                });
}

// Catches the preview cine 0 armed by a record call that deletes nothing:
// on an older camera the search starts at cine 1 (not at the cleared 0), on
// a Qv16 camera at the armed cine, wrapping from the last to 1; a camera
// without a free partition keeps its armed cine.
TEST_F(Recording, SimulatedNoDeleteNeverArmsThePreview) {
    struct Case {
        uint32_t camVer;
        uint32_t armed;
        std::vector<uint32_t> recorded;   // cines 1..3
        uint32_t after;
    };
    const Case cases[] = {
        {7, 2, {0, 0, 0}, 1},     {7, 0, {1, 0, 0}, 2},      {7, 3, {1, 1, 1}, 0},
        {16001, 2, {0, 0, 0}, 2}, {16001, 3, {1, 1, 0}, 3}, {16001, 2, {0, 1, 1}, 1},
        {16001, 0, {1, 0, 0}, 2}, {16001, 3, {1, 1, 1}, 3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.camVer << " armed " << k.armed);
        Sim(1, k.camVer, 3);
        CP[1].ActiveCineSim = k.armed;
        for (uint32_t c = 1; c <= 3; ++c) SetRecorded(1, c, k.recorded[c - 1]);
        EXPECT_EQ(QvRecordCineNoDel(1), 100);
        EXPECT_EQ(CP[1].ActiveCineSim, k.after);
    }
}

// Catches a simulated trigger whose playback range is not the cine's, and a
// J4 system whose other units are not stamped and re-armed with it.
TEST_F(Recording, SimulatedTriggerSetsPlaybackAndTheSystem) {
    Sim(1, 9, 1);
    Sim(2, 31, 2);
    Sim(3, 31, 2);
    Sim(4, kJ4VirtualCamVer, 2);
    LinkJ4(1, {2, 3}, 4);
    SetAt<int32_t>(&CP[2].CineParams[1], kApFirstIm, -40);
    SetAt<uint32_t>(&CP[2].CineParams[1], kApImCount, 100);
    EXPECT_EQ(QvRecordCine(2), 100);
    EXPECT_EQ(CP[3].ActiveCineSim, 1u);
    CP[4].ActiveCineSim = 1;
    EXPECT_EQ(QvSendSoftwareTrigger(2), 100);
    const uint32_t* play = CP[2].SimPlayState;
    EXPECT_EQ(static_cast<int32_t>(play[kPlayRangeFirst]), -40);
    EXPECT_EQ(static_cast<int32_t>(play[kPlayRangeLast]), 59);
    EXPECT_EQ(play[kPlayStep], 1u);
    EXPECT_EQ(static_cast<int32_t>(play[kPlayCurrent]), -40);
    EXPECT_EQ(play[kPlayCount], 100u);
    EXPECT_EQ(CP[2].ActiveCineSim, 2u);
    for (uint32_t cn : {3u, 4u}) {
        SCOPED_TRACE(cn);
        EXPECT_EQ(Recorded(cn, 1), 1u);
        EXPECT_EQ(GetAt<uint32_t>(&CP[cn].CineParams[1], kApTrigSeconds),
                  GetAt<uint32_t>(&CP[2].CineParams[1], kApTrigSeconds));
    }
    EXPECT_EQ(CP[3].ActiveCineSim, 2u);
    // The system camera's preview is never marked recorded.
    CP[4].ActiveCineSim = 0;
    EXPECT_EQ(QvSendSoftwareTrigger(2), 100);
    EXPECT_EQ(Recorded(4, 0), 0u);
}

// ---- FireWire ----

// Catches record and trigger registers swapped, a specific cine that does
// not read cine 1 back, or a stream switch that does not wait for the
// camera to be idle (at most 21 reads) or settle on the way back.
TEST_F(Recording, FireWireRegisters) {
    FwScript fw;
    FireWire(1, fw);
    EXPECT_EQ(QvRecordCine(1), 0);
    EXPECT_EQ(fw.log, (std::vector<std::string>{"w 0x2c=1"}));
    fw.log.clear();
    EXPECT_EQ(QvRecordCineNoDel(1), 0);
    EXPECT_EQ(fw.log, (std::vector<std::string>{"w 0x2c=1"}));
    fw.log.clear();
    EXPECT_EQ(QvSendSoftwareTrigger(1), 0);
    EXPECT_EQ(fw.log, (std::vector<std::string>{"w 0x30=1"}));
    fw.log.clear();
    CineRegisters(fw);
    EXPECT_EQ(QvRecordSpecificCine(1, 5), 0);   // the number is not the camera's
    std::vector<std::string> specific = {"w 0x2c=1"};
    for (const std::string& r : LiveCineReads()) specific.push_back(r);   // cine 1, no cine stored yet
    specific.push_back("r 0x44");
    EXPECT_EQ(fw.log, specific);

    fw.log.clear();
    fw.sequence[kFwRegBusy] = {1, 1, 0};
    EXPECT_EQ(QvStreamToVideo(1), 0);
    EXPECT_EQ(fw.log, (std::vector<std::string>{"r 0x18", "r 0x18", "r 0x18", "w 0x54=1"}));
    fw.log.clear();
    fw.sequence[kFwRegBusy] = {1};
    EXPECT_EQ(QvStreamToVideo(1), 0);
    EXPECT_EQ(std::count(fw.log.begin(), fw.log.end(), "r 0x18"), 21);
    EXPECT_EQ(fw.log.back(), "w 0x54=1");
    fw.log.clear();
    fw.pauses.clear();
    EXPECT_EQ(QvStreamTo1394(1), 0);
    EXPECT_EQ(fw.log, (std::vector<std::string>{"w 0x54=0"}));
    EXPECT_EQ(fw.pauses, (std::vector<uint32_t>{500}));

    fw.failing.insert(kFwRegTrigger);
    EXPECT_EQ(QvSendSoftwareTrigger(1), qv::kAsyncWrite);
    // Counting: a FireWire camera keeps no NVM cines.
    uint32_t ram = 9, nvm = 9;
    fw.words[kFwRegCineStatus] = 1;
    EXPECT_EQ(QvGetCineCount(1, &ram, &nvm), 0);
    EXPECT_EQ(ram, 1u);
    EXPECT_EQ(nvm, 0u);
}

// Catches stream calls that touch a camera without the switch.
TEST_F(Recording, StreamSwitchOnOtherKinds) {
    Sim(1, 16001, 1);
    EXPECT_EQ(QvStreamToVideo(1), 100);
    EXPECT_EQ(QvStreamTo1394(1), 100);
    qvcam::Camera& cam = StartCam(2, 7);
    Net(2, cam, 7);
    EXPECT_EQ(QvStreamToVideo(2), 0);
    EXPECT_EQ(QvStreamTo1394(2), 0);
    EXPECT_TRUE(cam.Requests().empty());
}

// Catches counts that take cines past the partitions, a null pointer
// written through, or a simulated count not marked simulated.
TEST_F(Recording, CountsOfStoredCines) {
    Sim(1, 16001, 2);
    SetRecorded(1, 1, 1);
    SetRecorded(1, 2, 1);
    SetRecorded(1, 3, 1);   // past the partitions
    uint32_t ram = 0, nvm = 9, has = 0;
    EXPECT_EQ(QvGetCineCount(1, &ram, nullptr), 100);
    EXPECT_EQ(ram, 2u);
    EXPECT_EQ(QvGetCineCount(1, nullptr, &nvm), 100);
    EXPECT_EQ(nvm, 0u);
    EXPECT_EQ(QvGetCineCount(1, nullptr, nullptr), -200);
    EXPECT_EQ(QvHasCine(1, &has), 100);
    EXPECT_EQ(has, 1u);
    EXPECT_EQ(QvHasCine(1, nullptr), -200);
    EXPECT_EQ(QvHasCine(63, &has), -292);
    SetRecorded(1, 1, 0);
    SetRecorded(1, 2, 0);
    EXPECT_EQ(QvHasCine(1, &has), 100);
    EXPECT_EQ(has, 0u);
}

}  // namespace
