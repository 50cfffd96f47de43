// A cine's parameters read out of reply texts: keys and the values they
// carry, nested and unknown groups, quoted texts, the conversions of rates,
// compensations and trigger fractions, the frame-rate profile in both
// forms, what follows from the whole reply, and replies no camera should
// send.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cine_wire_fixture.h"
#include "params/cine_fields.h"
#include "qvcon/settings.h"

namespace {

using cinetest::CineWireTest;

class CineFields : public CineWireTest {
protected:
    // Flash cine 0 (1001): a stored cine, so the reply alone fills it and
    // nothing more is asked of the camera.
    static constexpr int32_t kFlash = 1001;

    AcquiParams Read(uint32_t cn, int32_t cine, const std::string& reply, ErrCode* status = nullptr) {
        AcquiParams ap;
        std::memset(&ap, 0, sizeof ap);
        const ErrCode st = ReadAPFields(cn, cine, reply, &ap);
        if (status) *status = st;
        return ap;
    }
};

struct FieldRow {
    const char* what;
    std::string reply;
    std::function<bool(const AcquiParams&)> holds;
};

// Catches a key read into the wrong field, an unknown key or group taking a
// known one with it, a value read from the wrong token, and a conversion off.
TEST_F(CineFields, RepliesOfAQv16Camera) {
    qvcam::Camera& cam = Start(16001, 700);
    Connect(0, cam);
    const std::vector<FieldRow> rows = {
        {"sizes, rates and times",
         "fc0 : { res : 1024 x 512, rate : 999.6, exp : 2000, edrexp : 700, frdelay : 30, ptframes : 90, shoff : 1, "
         "decimation : 4 }",
         [](const AcquiParams& a) {
             return a.Width == 1024 && a.Height == 512 && a.FrameRate == 1000 && a.FrameRateExact == 999.6 &&
                    a.Exposure == 2000 && a.EDRExposure == 700 && a.FrameDelay == 30 && a.PTFrames == 90 &&
                    a.ShutterOff == 1 && a.Decimation == 4 && a.Recorded == 1;
         }},
        {"unknown keys and their values skipped",
         "fc0 : { foo : 7, bar : \"x y\", exp : 2000, len : 0x10, baz : { q : 1 }, edrexp : 5 }",
         [](const AcquiParams& a) { return a.Exposure == 2000 && a.EDRExposure == 5; }},
        {"a nested group inside a known one",
         "fc0 : { cam : { syncimg : 2, deep : { syncimg : 1, x : { } }, membpp : 10, aexpnolock : 1 }, exp : 100 }",
         [](const AcquiParams& a) {
             return a.SyncImaging == 1 && a.BitDepth == 10 && (a.AutoExposure & 2) && a.Exposure == 100;
         }},
        {"an empty name and an escaped comment",
         "fc0 : { meta : { name : \"\", comment : \"one\\ntwo, { three }\" }, exp : 9 }",
         [](const AcquiParams& a) {
             return a.Name[0] == 0 && std::strcmp(a.Description, "one\r\ntwo, { three }") == 0 && a.Exposure == 9;
         }},
        {"a stored cine keeps its name", "fc0 : { meta : { name : \"take 4\" } }",
         [](const AcquiParams& a) { return std::strcmp(a.Name, "take 4") == 0; }},
        {"compensation -10 is level 0", "fc0 : { aexpmode : 0, aexpcomp : -10.0000 }",
         [](const AcquiParams& a) { return a.AutoExpLevel == 0 && a.AutoExposure == 0; }},
        {"compensation 0 is level 38, mode 2 the word 9", "fc0 : { aexpmode : 2, aexpcomp : 0.0000 }",
         [](const AcquiParams& a) { return a.AutoExpLevel == 38 && a.AutoExposure == 9; }},
        {"half a second", "fc0 : { trigtime : { secs : 1700000000, frac : 500000 } }",
         [](const AcquiParams& a) { return a.TrigTime.seconds == 1700000000u && a.TrigTime.fractions == 0x80000003u; }},
        {"a fraction past a second counts as the last microsecond", "fc0 : { trigtime : { frac : 5000000 } }",
         [](const AcquiParams& a) { return a.TrigTime.fractions == (4294963001u | 3u); }},
        {"the stored cine's white balance, colour filter and gain",
         "fc0 : { adj : { red : 900, wbred : 1.5, green : 1000, wbblue : 0.5, gain : 2048 }, info : { cfa : 4 } }",
         [](const AcquiParams& a) {
             return a.RedGain == 1536 && a.GreenGain == 1000 && a.BlueGain == 512 && a.Gain == 2048 && a.CFA == 4;
         }},
        {"counts of a stored cine", "fc0 : { ptframes : 90, frcount : 100, firstfr : -10, lastfr : 59 }",
         [](const AcquiParams& a) { return a.RecordedCount == 100 && a.FirstIm == -10 && a.ImCount == 70; }},
        {"a last frame before the first image leaves no image", "fc0 : { frcount : 100, firstfr : 50, lastfr : 10 }",
         [](const AcquiParams& a) { return a.ImCount == 0; }},
        {"without a first frame the cine ends at the trigger", "fc0 : { ptframes : 90, frcount : 100 }",
         [](const AcquiParams& a) { return a.FirstIm == -10 && a.ImCount == 100; }},
        // With the memory depth below 8 the format decides: the model's
        // highest depth (bit 12 of 16001's) for packed 10-bit, 14 for 272.
        {"format 8", "fc0 : { format : 8, cam : { membpp : 12 } }",
         [](const AcquiParams& a) { return a.BitDepth == 8; }},
        {"format 16 at 12 bits", "fc0 : { format : 16, cam : { membpp : 12 } }",
         [](const AcquiParams& a) { return a.BitDepth == 12; }},
        {"format 266 without a depth",
         "fc0 : { format : 266, cam : { membpp : 0 }, info : { hwver : 16001, swver : 700 } }",
         [](const AcquiParams& a) { return a.BitDepth == 12; }},
        {"format -272 without a depth", "fc0 : { format : -272, cam : { membpp : 0 } }",
         [](const AcquiParams& a) { return a.BitDepth == 14; }},
        {"format 5 without a depth", "fc0 : { format : 5, cam : { membpp : 0 } }",
         [](const AcquiParams& a) { return a.BitDepth == 8; }},
        // 4776: the cine's own rate first, so the steps begin at the second pair.
        {"a ramp of two pairs", "fc0 : { rate : 1000, ptframes : 500, ramp : \"r 100 1000 r 50 2000\" }",
         [](const AcquiParams& a) {
             return a.FRPSteps == 2 && a.FRPImgNr[0] == 100 && a.FRPRate[0] == 2000 && a.FRPImgNr[1] == 499 &&
                    a.FRPRate[1] == 2000 && a.FRPTable4[0] == 1 && a.FRPTable4[1] == 1 && a.FRPTable4[2] == 0 &&
                    a.FRPRate[2] == 0;
         }},
        {"a ramp starting at another rate", "fc0 : { rate : 500, ptframes : 100, ramp : \"F 20 1000\" }",
         [](const AcquiParams& a) {
             return a.FRPSteps == 2 && a.FRPImgNr[0] == 0 && a.FRPRate[0] == 1000 && a.FRPImgNr[1] == 99 &&
                    a.FRPRate[1] == 1000;
         }},
        {"an empty ramp clears the profile", "fc0 : { ramp : \"\" }",
         [](const AcquiParams& a) { return a.FRPSteps == 0 && a.FRPRate[0] == 0 && a.FRPTable4[0] == 0; }},
    };
    for (const FieldRow& row : rows) {
        SCOPED_TRACE(row.what);
        ErrCode status = 0;
        const AcquiParams ap = Read(0, kFlash, row.reply, &status);
        EXPECT_GE(status, 0);
        EXPECT_TRUE(row.holds(ap));
    }
    EXPECT_TRUE(cam.Requests().empty()) << "a stored cine asks the camera nothing more";
}

// Catches an older model's auto-exposure group read into the wrong bits,
// the rectangle not made from x, y, w and h, the four-step profile summed
// wrongly, and a reply without the group inventing a rectangle.
TEST_F(CineFields, RepliesOfAnOlderCamera) {
    qvcam::Camera& cam = Start(7, 503);
    Connect(0, cam);
    const std::vector<FieldRow> rows = {
        {"the auto-exposure group",
         "fc0 : { autoexp : { enable : 1, lockmode : 1, axlevel : 40, x : 8, y : 4, w : 64, h : 32, head : 0 } }",
         [](const AcquiParams& a) {
             return a.AutoExposure == 3 && a.AutoExpLevel == 40 && a.AutoExpRect[0] == 8 && a.AutoExpRect[1] == 4 &&
                    a.AutoExpRect[2] == 72 && a.AutoExpRect[3] == 36;
         }},
        {"no group: a rectangle of nothing", "fc0 : { exp : 100 }",
         [](const AcquiParams& a) {
             return a.AutoExpRect[2] == a.AutoExpRect[0] && a.AutoExpRect[3] == a.AutoExpRect[1];
         }},
        {"the profile's counts add up",
         "fc0 : { ptframes : 500, profile : { atrig : 0, p0cnt : 100, p0rate : 2000, p0exp : 400, p1cnt : 200, "
         "p1rate : 1500, p1exp : 300, p2cnt : 0, p3cnt : 0 } }",
         [](const AcquiParams& a) {
             return a.FRPSteps == 2 && a.FRPImgNr[0] == 100 && a.FRPRate[0] == 2000 && a.FRPExp[0] == 400 &&
                    a.FRPImgNr[1] == 300 && a.FRPRate[1] == 1500 && a.FRPExp[1] == 300 && a.FRPImgNr[2] == 300 &&
                    a.FRPTable4[0] == 0;
         }},
        {"a later step with images makes all before it steps",
         "fc0 : { profile : { p0cnt : 0, p1cnt : 0, p2cnt : 0, p3cnt : 7 } }",
         [](const AcquiParams& a) { return a.FRPSteps == 4 && a.FRPImgNr[3] == 7; }},
    };
    for (const FieldRow& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_TRUE(row.holds(Read(0, kFlash, row.reply)));
    }
}

// Catches a live cine taking a stored cine's name or white balance from the
// reply (its white balance is the camera's current one) and the image count
// of the live cine read from anywhere but the default cine.
TEST_F(CineFields, ALiveCineTakesTheCamerasCurrentValues) {
    qvcam::Camera& cam = Start(16001, 700);
    Connect(0, cam);
    cam.SetVar("defc.frcount", "4321");
    const AcquiParams ap = Read(0, 1, "c1 : { meta : { name : \"old\" }, adj : { wbred : 3.0 }, lastfr : 5 }");
    EXPECT_EQ(ap.Recorded, 0u);
    EXPECT_STREQ(ap.Name, "");
    EXPECT_NE(ap.RedGain, 3072u);
    EXPECT_EQ(ap.RecordedCount, 4321u);
    EXPECT_EQ(ap.ImCount, 4321u) << "a live cine has no last frame";
    const std::vector<std::string> asked = cam.Requests();
    EXPECT_FALSE(asked.empty());
    EXPECT_EQ(asked[0], "get defc.frcount");

    // STR anywhere in the reply makes the cine a stored one.
    const AcquiParams stored = Read(0, 1, "c1 : { meta : { name : \"take\" }, state : { STR TRG }, frcount : 7 }");
    EXPECT_EQ(stored.Recorded, 1u);
    EXPECT_STREQ(stored.Name, "take");
    EXPECT_EQ(stored.RecordedCount, 7u);
}

// Catches the J4 trigger slice written for a cine outside the record's
// slice table.
TEST_F(CineFields, TriggerSliceOfAVisibleCineOnly) {
    qvcam::Camera& cam = Start(16001, 700);
    Connect(0, cam);
    Read(0, kFlash, "fc0 : { j4trigpos : 3 }");
    for (uint32_t i = 0; i < kMaxCines; ++i) EXPECT_EQ(CP[0].TriggerSlice[i], 0) << i;
    Read(0, 2, "c2 : { state : { STR }, j4trigpos : 3 }");
    EXPECT_EQ(CP[0].TriggerSlice[2], 3);
}

// Replies no camera should send: each is read to its end without reading
// past it (AddressSanitizer watches), and what it says stays in range.
TEST_F(CineFields, HostileReplies) {
    qvcam::Camera& cam = Start(16001, 700);
    Connect(0, cam);
    std::string ramp = "fc0 : { ramp : \"";
    for (int i = 0; i < 10000; ++i) ramp += "r 1 2 ";
    ramp += "\" }";
    const std::string replies[] = {
        "fc0 : { cam : { syncimg : 1, meta : { name : \"x",
        "fc0 : { { { { {",
        "} } } fc0 : } exp : 5 {",
        ramp,
        "fc0 : { exp : 99999999999999999999, rate : 1e999, ptframes : -99999999999999, res : 99999999999 x -9, "
        "frcount : 999999999999, firstfr : -99999999999, lastfr : 99999999999, trigtime : { frac : -5 }, "
        "aexpcomp : 1e300, aexpmode : 2147483647, format : -2147483648 }",
        "fc0 : { ramp : \"r r r F 99999999999 -99999999999 f\" }",
        "fc0 : { meta : { comment : \"" + std::string(20000, 'c') + "\" } }",
        "",
        "fc0",
    };
    for (const std::string& reply : replies) {
        SCOPED_TRACE(reply.substr(0, 60));
        const AcquiParams ap = Read(0, kFlash, reply);
        EXPECT_LE(ap.FRPSteps, 16u);
        EXPECT_LT(std::strlen(ap.Description), sizeof ap.Description);
        EXPECT_LT(std::strlen(ap.Name), sizeof ap.Name);
    }
    const AcquiParams many = Read(0, kFlash, ramp);
    EXPECT_LE(many.FRPSteps, 16u);
    const AcquiParams huge = Read(0, kFlash, replies[4]);
    EXPECT_EQ(huge.Exposure, 0x7FFFFFFFu);
    EXPECT_EQ(huge.TrigTime.fractions, 3u) << "a negative fraction counts as 0";
    EXPECT_EQ(huge.AutoExpLevel, 0xFFFFFFFFu);
}

// A reply with no tokens after the cine key leaves the structure as the
// Setup makes it.
TEST_F(CineFields, NothingAfterTheKeyLeavesTheSetupsValues) {
    qvcam::Camera& cam = Start(16001, 700);
    CameraRecord& r = Connect(0, cam);
    AcquiParams fromSetup;
    std::memset(&fromSetup, 0, sizeof fromSetup);
    QvfParamsFromSetup(&fromSetup, r.pSetup);
    const AcquiParams ap = Read(0, kFlash, "fc0 : { }");
    EXPECT_EQ(ap.Width, fromSetup.Width);
    EXPECT_EQ(ap.Exposure, fromSetup.Exposure);
    EXPECT_EQ(ap.PTFrames, fromSetup.PTFrames);
}

}  // namespace
