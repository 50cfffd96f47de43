// A cine's parameters on FireWire cameras (the register blocks against a
// scripted camera) and across a J4 system (which units receive which rate
// and post-trigger frames), and the checks of the versioned calls.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "QvInt.h"
#include "acquire/recording_fixture.h"
#include "params/capabilities.h"
#include "params/cine_firewire.h"
#include "params/cine_params.h"
#include "params/cine_wire.h"
#include "params/limits.h"

namespace {

using rectest::FwScript;

class CineParamsTest : public rectest::RecordingTest {
protected:
    // A FireWire head of the model's capabilities with 8 GB of memory.
    void FireWireCamera(uint32_t cn, FwScript& fw) {
        FireWire(cn, fw);
        QvfFillCapabilities(5, 0, &CP[cn].Caps);
        CP[cn].Caps.maxcines = rectest::kCines;
        CP[cn].FBMSize = 8192;
    }
    // The parameter block at offset: rate 1000, exposure 500 µs, EDR 100 µs,
    // delay 20 µs, 50 post-trigger frames, 1024 x 512, the option word, auto
    // exposure on.
    static void Block(FwScript& fw, uint32_t at, uint32_t options) {
        const uint32_t words[10] = {1000, 500, 100, 20, 50, 1024, 512, options, 1, 0};
        for (uint32_t i = 0; i < 10; ++i) fw.words[at + 4 * i] = words[i];
    }
    // Third word 7, level 40, rectangle (10, 20, 110, 220).
    static void AutoExpBlock(FwScript& fw) {
        fw.words[0x70] = 7 | (40 << 8);
        fw.words[0x74] = 10 | (20 << 16);
        fw.words[0x78] = 110 | (220u << 16);
    }
    static void ExpectBlock(const AcquiParams& ap, uint32_t sync) {
        EXPECT_EQ(ap.FrameRate, 1000u);
        EXPECT_EQ(ap.FrameRateExact, 1000.0);
        EXPECT_EQ(ap.Exposure, 500000u);
        EXPECT_EQ(ap.EDRExposure, 100000u);
        EXPECT_EQ(ap.FrameDelay, 20000u);
        EXPECT_EQ(ap.PTFrames, 50u);
        EXPECT_EQ(ap.Width, 1024u);
        EXPECT_EQ(ap.Height, 512u);
        EXPECT_EQ(ap.SyncImaging, sync);
        EXPECT_EQ(ap.AutoExposure & 1, 1u);
        EXPECT_EQ(ap.AutoExpParam, 7u);
        EXPECT_EQ(ap.AutoExpLevel, 40u);
        EXPECT_EQ(ap.AutoExpRect[0], 10u);
        EXPECT_EQ(ap.AutoExpRect[1], 20u);
        EXPECT_EQ(ap.AutoExpRect[2], 110u);
        EXPECT_EQ(ap.AutoExpRect[3], 220u);
    }
};

// Catches a register read at the wrong place or in the wrong unit, the sync
// bits decoded wrongly, and the live counts not taken from their register.
TEST_F(CineParamsTest, FireWireLiveBlocks) {
    FwScript fw;
    FireWireCamera(1, fw);
    Block(fw, 0x110, 1u << 5);
    AutoExpBlock(fw);
    fw.words[0xDC] = 300;
    AcquiParams ap;
    std::memset(&ap, 0, sizeof ap);
    // A FireWire camera keeps no decimation: the Setup's 0 is repaired (129).
    EXPECT_GE(ReadParams(1, 0, &ap), 0);
    EXPECT_EQ(fw.log, (std::vector<std::string>{"r 0x110", "r 0xdc", "r 0x70"}));
    ExpectBlock(ap, 2);
    EXPECT_EQ(ap.ImCount, 300u);
    EXPECT_EQ(ap.RecordedCount, 300u);
    EXPECT_EQ(ap.FirstIm, 50 - 300);
    EXPECT_EQ(ap.Recorded, 0u);
}

// Catches the recorded cine's counts taken from the wrong registers, a ring
// count not read again when the cine's own count is 0, and the camera's
// local trigger time left unshifted.
TEST_F(CineParamsTest, FireWireRecordedBlocks) {
    for (const uint32_t cineImages : {0u, 250u}) {
        SCOPED_TRACE(cineImages);
        FwScript fw;
        FireWireCamera(1, fw);
        CP[1].AnyCineStored = 1;
        Block(fw, 0x138, 1u << 1);
        AutoExpBlock(fw);
        fw.words[0x108] = cineImages;
        fw.words[0xD8] = 400;
        fw.words[0x10C] = static_cast<uint32_t>(-150);
        fw.words[0x7C] = 0x40000000;   // a quarter second
        fw.words[0x80] = 1700000000;
        AcquiParams ap;
        std::memset(&ap, 0, sizeof ap);
        EXPECT_GE(ReadParams(1, 1, &ap), 0);
        std::vector<std::string> expected = {"r 0x138", "r 0x70", "r 0x108", "r 0xd8", "r 0x10c", "r 0x7c"};
        if (cineImages == 0) expected.push_back("r 0xd8");
        EXPECT_EQ(fw.log, expected);
        ExpectBlock(ap, 1);
        EXPECT_EQ(ap.Recorded, 1u);
        EXPECT_EQ(ap.ImCount, cineImages ? cineImages : 400u);
        EXPECT_EQ(ap.RecordedCount, 400u);
        EXPECT_EQ(ap.FirstIm, cineImages ? -150 : 50 - 400);
        EXPECT_EQ(ap.TrigTime.fractions, 0x40000000u);
        EXPECT_EQ(ap.TrigTime.seconds, 1700000000u + static_cast<uint32_t>(QvfGetTimeZoneDiffLT(1700000000u)));
    }
}

struct SyncRow {
    uint32_t sync, before, after;
};

// Catches the sync bits set wrongly in the option word (its other bits must
// stay), a block in the wrong unit or order, the auto-exposure bytes in the
// wrong places, and a recorded cine's write that sends nothing.
TEST_F(CineParamsTest, FireWireWriteBlocks) {
    const SyncRow rows[] = {
        {0, 0x123, 0x101},   // bits 1 and 5 cleared
        {1, 0x121, 0x103},
        {2, 0x103, 0x121},
    };
    for (const SyncRow& row : rows) {
        SCOPED_TRACE(row.sync);
        FwScript fw;
        FireWireCamera(1, fw);
        fw.words[0x12C] = row.before;
        AcquiParams ap;
        std::memset(&ap, 0, sizeof ap);
        ap.FrameRateExact = 999.6;
        ap.Exposure = 500999;
        ap.EDRExposure = 100000;
        ap.FrameDelay = 20000;
        ap.PTFrames = 50;
        ap.Width = 1024;
        ap.Height = 512;
        ap.SyncImaging = row.sync;
        ap.AutoExposure = 3;
        ap.AutoExpParam = 7;
        ap.AutoExpLevel = 40;
        const uint32_t rect[4] = {10, 20, 110, 220};
        std::memcpy(ap.AutoExpRect, rect, sizeof rect);
        EXPECT_GE(WriteParams(1, 0, &ap), 0);
        const std::string opt = std::to_string(row.after);
        EXPECT_EQ(std::vector<std::string>(fw.log.begin(), fw.log.begin() + 4),
                  (std::vector<std::string>{"r 0x12c", "w 0x110=1000,500,100,20,50,1024,512," + opt + ",1,0",
                                            "w 0x12c=" + opt,
                                            "w 0x70=" + std::to_string(7 | (40 << 8)) + "," +
                                                std::to_string(10 | (20 << 16)) + "," +
                                                std::to_string(110 | (220u << 16))}));
        // Then the read-back of the live settings.
        EXPECT_EQ(std::vector<std::string>(fw.log.begin() + 4, fw.log.end()),
                  (std::vector<std::string>{"r 0x110", "r 0xdc", "r 0x70"}));
        EXPECT_EQ(ap.Recorded, 0u);
    }
    FwScript fw;
    FireWireCamera(1, fw);
    AcquiParams ap;
    std::memset(&ap, 0, sizeof ap);
    EXPECT_EQ(WriteParams(1, 1, &ap), qv::kFwSingleCineWrite);
    EXPECT_EQ(fw.log.size(), 4u + 3u) << "the blocks are written all the same";
}

// Catches the trigger register not taken when it holds a time, and a cine
// without a recording given one.
TEST_F(CineParamsTest, FireWireTriggerTime) {
    FwScript fw;
    FireWireCamera(1, fw);
    Time64 t{1, 1};
    fw.words[0x44] = 0;   // nothing stored
    EXPECT_EQ(GetFWTriggerTime(1, &t), qv::kCineNotRecorded);
    EXPECT_EQ(t.seconds, 0u);
    CP[1].AnyCineStored = 1;
    fw.words[0x7C] = 5;
    fw.words[0x80] = 77;
    EXPECT_EQ(GetFWTriggerTime(1, &t), 0);
    EXPECT_EQ(t.fractions, 5u);
    EXPECT_EQ(t.seconds, 77u);
    EXPECT_EQ(GetFWTriggerTime(1, nullptr), qv::kNullPointer);
    // No time in the register: the time stamps of the cine's images decide.
    fw.words[0x7C] = fw.words[0x80] = 0;
    EXPECT_GE(GetFWTriggerTime(1, &t), 0);

    // Four images at 1000 frames/s, their stamps in the newer firmware's
    // table from ring entry 1: image i holds entry (1 + i) mod 4, entry k
    // second 500 + k. The trigger is image 4 - PTFrames; when that lies
    // before image 0, image 0's stamp less a frame period per image.
    CP[1].FirmwareVersion = 1000;
    Block(fw, 0x138, 0);
    fw.words[0x108] = fw.words[0xD8] = 4;
    fw.words[0x3C] = 1;
    for (uint32_t k = 0; k < 4; ++k) {
        fw.words[0x1178 + 8 * k] = 0x1000 * (k + 1);
        fw.words[0x1178 + 8 * k + 4] = 500 + k;
    }
    const struct {
        uint32_t ptFrames;
        double trigger;   // seconds
    } rows[] = {{2, 503 + 0x4000 / 4294967296.0}, {6, 501 + 0x2000 / 4294967296.0 - 2 * 0.001}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.ptFrames);
        fw.words[0x138 + 16] = row.ptFrames;
        fw.words[0x10C] = static_cast<uint32_t>(static_cast<int32_t>(row.ptFrames) - 4);   // the cine's first image
        t = Time64{1, 1};
        EXPECT_EQ(GetFWTriggerTime(1, &t), 0);
        EXPECT_NEAR(t.seconds + t.fractions / 4294967296.0, row.trigger, 1e-9);
    }
}

// A J4 system of simulated units: source 1 with slices 2 and 3, memory unit
// 4 and the system camera 5, each of two partitions; slice 2's cine 2
// holds a recording.
class J4FanOut : public CineParamsTest {
protected:
    void SetUp() override {
        CineParamsTest::SetUp();
        const uint32_t versions[] = {0, 10, 31, 31, 13, 310};
        for (uint32_t cn = 1; cn <= 5; ++cn) {
            Sim(cn, versions[cn], 2);
            SetAt<uint32_t>(CP[cn].pSetup, kSetupPartitionCnt, 2);
            QvfFillCapabilities(10, 0, &CP[cn].Caps);
            CP[cn].Caps.maxcines = rectest::kCines;
        }
        LinkJ4(1, {2, 3, 4}, 5);
        CP[1].SliceCnt = CP[5].SliceCnt = 2;   // the memory unit is no slice
        CP[2].CineParams[0].PTFrames = 77;     // the first slice's live post-trigger frames
        CP[5].CineParams[0].PTFrames = 33;
        SetRecorded(2, 2, 1);
        CP[2].CineParams[2].FrameRateExact = 12345;
        const Capabilities& c = CP[1].Caps;
        uint32_t lo = 0, hi = 0;
        QvGetFrameRateRange(1, PackResolution(c.xmax, c.ymax), &lo, &hi);
        rate_ = std::min<double>(hi, 4000);
        ASSERT_GE(rate_ / 2, lo);
        std::memset(&ap_, 0, sizeof ap_);
        ap_.Width = c.xmax;
        ap_.Height = c.ymax;
        ap_.FrameRateExact = rate_;
        ap_.Exposure = 10000;
        ap_.PTFrames = 100;
        ap_.Decimation = 1;
    }
    double Rate(uint32_t cn, uint32_t cine) const { return CP[cn].CineParams[cine].FrameRateExact; }
    uint32_t Post(uint32_t cn, uint32_t cine) const { return CP[cn].CineParams[cine].PTFrames; }

    double rate_ = 0;
    AcquiParams ap_;
};

// Catches a unit left out, a slice given the whole rate, the system camera
// given a slice's share, a stored cine overwritten, or the post-trigger
// frames taken from the wrong camera.
TEST_F(J4FanOut, ASourceWritesEverySliceAndTheSystemCamera) {
    AcquiParams ap = ap_;
    EXPECT_GE(cvQvSetCineParams(1, 0, &ap), 0);
    EXPECT_DOUBLE_EQ(Rate(1, 0), rate_);
    EXPECT_EQ(Post(1, 0), 100u);
    for (uint32_t unit : {2u, 3u, 4u})
        for (uint32_t cine : {0u, 1u, 2u}) {
            if (unit == 2 && cine == 2) continue;
            SCOPED_TRACE(testing::Message() << "unit " << unit << " cine " << cine);
            EXPECT_DOUBLE_EQ(Rate(unit, cine), rate_ / 2);
            EXPECT_EQ(Post(unit, cine), 77u);
        }
    EXPECT_DOUBLE_EQ(Rate(2, 2), 12345.0) << "the stored cine keeps its parameters";
    EXPECT_DOUBLE_EQ(Rate(5, 0), rate_);
    EXPECT_EQ(Post(5, 0), 33u);
}

// Catches the system camera's write not split into the slices' shares.
TEST_F(J4FanOut, TheSystemCameraSplitsItsRateAndFrames) {
    AcquiParams ap = ap_;
    EXPECT_GE(cvQvSetCineParams(5, 0, &ap), 0);
    for (uint32_t unit : {2u, 3u, 4u}) {
        SCOPED_TRACE(unit);
        EXPECT_DOUBLE_EQ(Rate(unit, 0), rate_ / 2);
        EXPECT_EQ(Post(unit, 0), 50u);
    }
}

// Catches a slice's write reaching only that slice: every unit of its system
// takes the cine's parameters.
TEST_F(J4FanOut, ASliceWritesTheWholeSystem) {
    AcquiParams ap = ap_;
    ap.FrameRateExact = rate_ / 2;
    EXPECT_GE(cvQvSetCineParams(3, 1, &ap), 0);
    for (uint32_t unit : {2u, 3u, 4u}) EXPECT_DOUBLE_EQ(Rate(unit, 1), rate_ / 2) << unit;
    EXPECT_DOUBLE_EQ(Rate(1, 1), 0.0) << "the source camera is no unit";
}

// Catches J4 links naming no record read or written past the pool: a
// virtual camera of -1 or 63, unit numbers past it, more units than the
// list holds.
TEST_F(J4FanOut, LinksOutsideThePoolAreNone) {
    CP[1].VirtualCN = 63;
    CP[1].UnitCN[1] = 99;
    for (uint32_t i = 3; i < 17; ++i) CP[1].UnitCN[i] = 99;
    CP[1].MemExtCnt = 40;
    AcquiParams ap = ap_;
    EXPECT_GE(cvQvSetCineParams(1, 0, &ap), 0);
    EXPECT_DOUBLE_EQ(Rate(2, 0), rate_ / 2);
    CP[5].SliceCnt = 0;
    AcquiParams v = ap_;
    EXPECT_GE(cvQvSetCineParams(5, 0, &v), 0) << "no slices: nothing to split";
}

// Catches a stored cine's or a flash cine's parameters changed, and numbers
// past the cines the caller sees written at all.
TEST_F(CineParamsTest, StoredAndFlashCinesAreNotWritten) {
    qvcam::Camera& cam = StartCam(2, 7);
    Net(1, cam, 7, 2);
    cam.SetVar("c1.state", "{STR TRG }");
    AcquiParams ap;
    std::memset(&ap, 0, sizeof ap);
    EXPECT_EQ(cvQvSetCineParams(1, 1, &ap), qv::kRecordedCineParams);
    EXPECT_EQ(cvQvSetCineParams(1, 1001, &ap), qv::kRecordedCineParams);
    EXPECT_EQ(cvQvSetCineParams(1, static_cast<int32_t>(rectest::kCines), &ap), qv::kBadCineNumber);
    EXPECT_EQ(cvQvSetCineParams(1, 0, nullptr), qv::kNullPointer);
    for (const std::string& line : cam.Requests()) EXPECT_NE(line.rfind("set", 0), 0u) << line;
}

}  // namespace
