// A cine's parameters to and from an emulated camera: the one set command
// of each generation and firmware (a golden table), each row read back to
// the fields it wrote, the requests of a read of each kind of cine, and the
// flags of "irig.flags".
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cine_wire_fixture.h"
#include "params/cine_blocks.h"
#include "params/cine_params.h"
#include "params/cine_wire.h"

namespace {

using cinetest::CineWireTest;

const std::string kNoProfile =
    ",profile:{p0cnt:0,p0rate:0,p0exp:0,p1cnt:0,p1rate:0,p1exp:0,p2cnt:0,p2rate:0,p2exp:0,p3cnt:0,p3rate:0,p3exp:0}}}";

struct WriteRow {
    const char* what;
    uint32_t model, firmware;
    int32_t cine;
    std::function<void(qvcam::Camera&, CameraRecord&, AcquiParams&)> prepare;
    std::string command;                  // the "set *" line
    std::vector<std::string> singles;     // the single variables set after it
    // What the read-back gives where it differs from what was written.
    std::function<void(AcquiParams&)> readBack;
};

class CineWire : public CineWireTest {};

// Catches a field sent in the wrong place or form, a text of the wrong
// generation or firmware, a wrong ramp or profile, the padded width or a
// multi-head rectangle computed wrongly, and a write that does not read
// back to what it wrote.
TEST_F(CineWire, GoldenSetCommandsReadBack) {
    const auto none = [](qvcam::Camera&, CameraRecord&, AcquiParams&) {};
    const auto same = [](AcquiParams&) {};
    // A Qv16 camera takes no auto-exposure rectangle: it comes back empty.
    const auto noRect = [](AcquiParams& ap) {
        ap.AutoExpRect[2] = ap.AutoExpRect[0];
        ap.AutoExpRect[3] = ap.AutoExpRect[1];
    };
    using Prepare = decltype(WriteRow::prepare);
    // An older camera's row: the image size, no frame step, then what the
    // row itself changes.
    const auto older = [](uint32_t w, uint32_t h, Prepare more = nullptr) {
        return [w, h, more](qvcam::Camera& cam, CameraRecord& r, AcquiParams& ap) {
            ap.Width = w;
            ap.Height = h;
            r.Caps.xinc_cam = 0;
            if (more) more(cam, r, ap);
        };
    };
    // A 1280 x 1024 sensor stored in frames of 128 columns.
    const auto framed = [](CameraRecord& r) {
        r.Caps.xinc_cam = 128;
        r.Caps.xmax = 1280;
        r.Caps.ymax = 1024;
    };
    const std::vector<WriteRow> rows = {
        {"Qv16 with a ramp: the empty ramp and a profile of nothing", 16001, 700, -2, none,
         "set *:{defc:{res:1280x800,rate:1000.000000,ptframes:100,exp:500000,shoff:0,edrexp:0,aexpmode:0,"
         "aexpcomp:0.0000,decimation:1, ramp: \"\"" + kNoProfile,
         {"set cam.aexpnolock:0", "set cam.syncimg:0", "set cam.frdelay:0"}, noRect},
        {"Qv16 ramp of two steps, auto exposure on and locked", 16001, 700, -2,
         [](qvcam::Camera&, CameraRecord&, AcquiParams& ap) {
             ap.PTFrames = 500;
             ap.AutoExposure = 3;
             ap.AutoExpLevel = 76;
             ap.FRPSteps = 2;
             ap.FRPImgNr[0] = 100;
             ap.FRPRate[0] = 2000;
             ap.FRPImgNr[1] = 499;
             ap.FRPRate[1] = 2000;
             ap.FRPTable4[0] = ap.FRPTable4[1] = 1;
         },
         "set *:{defc:{res:1280x800,rate:1000.000000,ptframes:500,exp:500000,shoff:0,edrexp:0,aexpmode:1,"
         "aexpcomp:1.0000,decimation:1, ramp: \"r 100 1000 r 399 2000 r 0 2000\"" + kNoProfile,
         {"set cam.aexpnolock:1", "set cam.syncimg:0", "set cam.frdelay:0"},
         // Kept as the camera gives it: "enabled, mode 0" comes back as mode 1 (word 5), locked.
         [&](AcquiParams& ap) {
             noRect(ap);
             ap.AutoExposure = 7;
         }},
        {"Qv16 without ramp or lock variable", 16001, 700, -2,
         [](qvcam::Camera& cam, CameraRecord& r, AcquiParams&) {
             cam.SetVar("info.features", "\"aexp edr\"");
             cam.RemoveVar("cam.aexpnolock");
             std::strcpy(r.Features, "aexp edr");
         },
         "set *:{defc:{res:1280x800,rate:1000.000000,ptframes:100,exp:500000,shoff:0,edrexp:0,aexpmode:0,"
         "aexpcomp:0.0000,decimation:1}}",
         {"set cam.syncimg:0", "set cam.frdelay:0"}, noRect},
        {"older at 251: no lock mode, decimation or shutter-off", 7, 251, 1, older(800, 600),
         "set *:{c1:{res:800x600,rate:1000.000000,ptframes:100,exp:500000,edrexp:0,autoexp:{enable:0,axlevel:38,"
         "head:0,rect:{x:0,y:0,w:64,h:32}}," + kNoProfile,
         {"set cam.syncimg:0", "set cam.frdelay:0"}, same},
        {"older at 252: lock mode and decimation", 7, 252, 1,
         older(800, 600,
               [](qvcam::Camera&, CameraRecord&, AcquiParams& ap) {
                   ap.Decimation = 3;
                   ap.AutoExposure = 3;
               }),
         "set *:{c1:{res:800x600,rate:1000.000000,ptframes:100,exp:500000,edrexp:0,autoexp:{enable:1,axlevel:38,"
         "head:0,rect:{x:0,y:0,w:64,h:32},lockmode:1},decimation:3" + kNoProfile,
         {"set cam.syncimg:0", "set cam.frdelay:0"}, same},
        {"older at 503: a profile of two steps", 7, 503, 1,
         older(800, 600,
               [](qvcam::Camera&, CameraRecord&, AcquiParams& ap) {
                   ap.PTFrames = 500;
                   ap.FRPSteps = 2;
                   ap.FRPImgNr[0] = 100;
                   ap.FRPRate[0] = 2000;
                   ap.FRPExp[0] = 400000;
                   ap.FRPImgNr[1] = 300;
                   ap.FRPRate[1] = 1500;
                   ap.FRPExp[1] = 300000;
               }),
         "set *:{c1:{res:800x600,rate:1000.000000,ptframes:500,exp:500000,edrexp:0,autoexp:{enable:0,axlevel:38,"
         "head:0,rect:{x:0,y:0,w:64,h:32},lockmode:0},decimation:1,profile:{p0cnt:100,p0rate:2000,p0exp:400000,"
         "p1cnt:200,p1rate:1500,p1exp:300000,p2cnt:0,p2rate:0,p2exp:0,p3cnt:0,p3rate:0,p3exp:0}}}",
         {"set cam.syncimg:0", "set cam.frdelay:0"},
         [](AcquiParams& ap) { ap.FRPImgNr[2] = ap.FRPImgNr[3] = 300; }},
        {"older at 504: shutter-off and sync", 7, 504, 1,
         older(800, 600,
               [](qvcam::Camera&, CameraRecord&, AcquiParams& ap) {
                   ap.ShutterOff = 1;
                   ap.SyncImaging = 1;
               }),
         "set *:{c1:{res:800x600,rate:1000.000000,ptframes:100,exp:500000,shoff:1,edrexp:0,autoexp:{enable:0,"
         "axlevel:38,head:0,rect:{x:0,y:0,w:64,h:32},lockmode:0},decimation:1" + kNoProfile,
         {"set cam.syncimg:1", "set cam.frdelay:0"}, same},
        // 1008 is sent as the 1024 the camera stores, its 16-pixel units in
        // the head value; the rectangle moves right by the 8 of padding on
        // each side and back on the read.
        {"a padded single-head width", 7, 504, 1,
         older(1008, 600,
               [&](qvcam::Camera& cam, CameraRecord& r, AcquiParams&) {
                   framed(r);
                   cam.SetVar("info.xmax", "1280");
               }),
         "set *:{c1:{res:1024x600,rate:1000.000000,ptframes:100,exp:500000,shoff:0,edrexp:0,autoexp:{enable:0,"
         "axlevel:38,head:63,rect:{x:8,y:0,w:64,h:32},lockmode:0},decimation:1" + kNoProfile,
         {"set cam.syncimg:0", "set cam.frdelay:0"}, same},
        {"a width that is no multiple of 16", 7, 504, 1,
         older(1000, 600,
               [&](qvcam::Camera&, CameraRecord& r, AcquiParams& ap) {
                   ap.AutoExpRect[0] = 100;
                   ap.AutoExpRect[2] = 164;
                   framed(r);
               }),
         "set *:{c1:{res:1024x600,rate:1000.000000,ptframes:100,exp:500000,shoff:0,edrexp:0,autoexp:{enable:0,"
         "axlevel:38,head:62,rect:{x:112,y:0,w:64,h:32},lockmode:0},decimation:1" + kNoProfile,
         {"set cam.syncimg:0", "set cam.frdelay:0"},
         // 62 x 16 = 992, and the rectangle moves back by the 16 of that padding.
         [](AcquiParams& ap) {
             ap.Width = 992;
             ap.AutoExpRect[0] = 96;
             ap.AutoExpRect[2] = 160;
         }},
        // One head's image and the rectangle within the head it lies on (3:
        // right and lower half); the read adds the head's offset back.
        {"a four-head camera", 62, 504, 1,
         [](qvcam::Camera&, CameraRecord& r, AcquiParams& ap) {
             ap.Width = 1024;
             ap.Height = 512;
             ap.AutoExpRect[0] = 600;
             ap.AutoExpRect[1] = 300;
             ap.AutoExpRect[2] = 664;
             ap.AutoExpRect[3] = 332;
             r.Caps.xinc_cam = 0;
             r.Caps.xmax = 1024;
             r.Caps.ymax = 512;
             r.Caps.xinc = r.Caps.yinc = 16;
         },
         "set *:{c1:{res:512x256,rate:1000.000000,ptframes:100,exp:500000,shoff:0,edrexp:0,autoexp:{enable:0,"
         "axlevel:38,head:3,rect:{x:88,y:44,w:64,h:32},lockmode:0},decimation:1" + kNoProfile,
         {"set cam.syncimg:0", "set cam.frdelay:0"}, same},
    };
    int host = 10;
    for (const WriteRow& row : rows) {
        SCOPED_TRACE(row.what);
        qvcam::Camera& cam = Start(row.model, row.firmware, host++);
        CameraRecord& r = Connect(0, cam);
        AcquiParams ap = Params(1280, 800);
        row.prepare(cam, r, ap);
        cam.ClearRequests();
        const AcquiParams written = ap;
        EXPECT_GE(WriteParams(0, row.cine, &ap), 0);
        EXPECT_EQ(Sent(cam, {"set *"}), std::vector<std::string>{row.command});
        EXPECT_EQ(Sent(cam, {"set cam."}), row.singles);
        for (const std::string& line : cam.Requests()) EXPECT_EQ(line.find("name"), std::string::npos) << line;

        AcquiParams expected = written;
        row.readBack(expected);
        EXPECT_EQ(ap.Width, expected.Width);
        EXPECT_EQ(ap.Height, expected.Height);
        EXPECT_DOUBLE_EQ(ap.FrameRateExact, expected.FrameRateExact);
        EXPECT_EQ(ap.PTFrames, expected.PTFrames);
        EXPECT_EQ(ap.Exposure, expected.Exposure);
        EXPECT_EQ(ap.EDRExposure, expected.EDRExposure);
        EXPECT_EQ(ap.SyncImaging, expected.SyncImaging);
        EXPECT_EQ(ap.AutoExposure, expected.AutoExposure);
        EXPECT_EQ(ap.AutoExpLevel, expected.AutoExpLevel);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(ap.AutoExpRect[i], expected.AutoExpRect[i]) << "edge " << i;
        EXPECT_EQ(ap.Decimation, expected.Decimation);
        EXPECT_EQ(ap.ShutterOff, expected.ShutterOff);
        EXPECT_EQ(ap.FRPSteps, expected.FRPSteps);
        for (uint32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(ap.FRPImgNr[i], expected.FRPImgNr[i]) << "step " << i;
            EXPECT_EQ(ap.FRPRate[i], expected.FRPRate[i]) << "step " << i;
        }
        EXPECT_EQ(std::memcmp(&CP[0].CineParams[std::max(row.cine, 0)], &ap, sizeof ap), 0)
            << "the record keeps what was read back";
        cam.Stop();
    }
}

// Catches a read that asks for the wrong groups, joins them outside the
// default cine's group, or leaves the record's entries unread.
TEST_F(CineWire, ReadTranscripts) {
    // The requests of the read itself; the cine selectors it uses for the
    // comment and the live white balance are theirs.
    const auto mine = [](const qvcam::Camera& cam) {
        const std::vector<std::string> exact = {"get cam", "get info", "get video.adj", "get defc.frcount",
                                                "get cam.syncimg", "get cam.frdelay"};
        std::vector<std::string> out;
        for (const std::string& line : cam.Requests())
            if (line.ends_with(".*") || std::find(exact.begin(), exact.end(), line) != exact.end() ||
                line.find(".state") != std::string::npos)
                out.push_back(line);
        return out;
    };
    {
        SCOPED_TRACE("Qv16 default cine: its camera, identity and colour groups joined");
        qvcam::Camera& cam = Start(16001, 700, 20);
        Connect(0, cam);
        cam.SetVar("cam.syncimg", "1");
        cam.SetVar("info.cfa", "5");
        AcquiParams ap;
        std::memset(&ap, 0, sizeof ap);
        EXPECT_GE(ReadParams(0, -2, &ap), 0);
        EXPECT_EQ(mine(cam), (std::vector<std::string>{"get defc.*", "get cam", "get info", "get video.adj",
                                                             "get defc.frcount", "get cam.syncimg", "get cam.frdelay"}));
        EXPECT_EQ(ap.SyncImaging, 1u) << "the camera group's value";
        EXPECT_EQ(ap.Width, 1280u);
        EXPECT_EQ(ap.RecordedCount, 1000u);
        cam.Stop();
    }
    {
        SCOPED_TRACE("older model: a stored and an unstored cine");
        qvcam::Camera& cam = Start(7, 700, 21);
        CameraRecord& r = Connect(0, cam);
        cam.SetVar("c1.state", "{STR TRG DEF }");
        cam.SetVar("c1.frcount", "500");
        cam.SetVar("c1.firstfr", "-400");
        cam.SetVar("c1.lastfr", "99");
        cam.SetVar("c1.meta.name", "\"take 1\"");
        AcquiParams ap;
        std::memset(&ap, 0, sizeof ap);
        EXPECT_GE(ReadParams(0, 1, &ap), 0);
        EXPECT_EQ(mine(cam), (std::vector<std::string>{"get c1.*"}));
        EXPECT_EQ(ap.Recorded, 1u);
        EXPECT_EQ(ap.FirstIm, -400);
        EXPECT_EQ(ap.ImCount, 500u);
        EXPECT_STREQ(ap.Name, "take 1");
        cam.ClearRequests();
        // One partition and no DEF: the camera is told the cine carries it.
        std::memset(&ap, 0, sizeof ap);
        EXPECT_GE(ReadParams(0, 0, &ap), 0);
        EXPECT_EQ(mine(cam), (std::vector<std::string>{"get c0.*", "get defc.frcount", "get c0.state",
                                                             "set c0.state {  DEF }", "get cam.syncimg",
                                                             "get cam.frdelay"}));
        EXPECT_EQ(ap.Recorded, 0u);
        EXPECT_EQ(r.CineParams[0].Recorded, 0u);
        cam.Stop();
    }
    {
        SCOPED_TRACE("flash cine 1001 of a camera with a file system: the record's live settings, nothing asked");
        qvcam::Camera& cam = Start(2001, 700, 22);
        CameraRecord& r = Connect(0, cam);
        r.FlashCineCount = 1;
        r.CineParams[0].Width = 77;
        AcquiParams ap;
        std::memset(&ap, 0, sizeof ap);
        EXPECT_EQ(ReadParams(0, 1001, &ap), 0);
        EXPECT_TRUE(cam.Requests().empty());
        EXPECT_EQ(ap.Width, 77u);
        cam.Stop();
    }
}

// Catches a join that runs past the reply buffer: a camera group too long to
// fit is left out, and 107 says so.
TEST_F(CineWire, JoinedGroupsStayInsideTheReplyBuffer) {
    qvcam::Camera& cam = Start(16001, 700, 23);
    Connect(0, cam);
    cam.SetVar("info.bulk", "\"" + std::string(12000, 'b') + "\"");
    cam.SetVar("video.adj.bulk", "\"" + std::string(9000, 'b') + "\"");
    AcquiParams ap;
    std::memset(&ap, 0, sizeof ap);
    EXPECT_EQ(ReadParams(0, -2, &ap), qv::kListTooShort);
    EXPECT_EQ(ap.Width, 1280u) << "the default cine's own group still counts";
}

// Catches a flag read from part of a token, a missing token giving 1, and a
// null output written.
TEST_F(CineWire, IrigFlags) {
    qvcam::Camera& cam = Start(16001, 700, 24);
    Connect(0, cam);
    const struct {
        const char* text;
        uint32_t lock, event, range;
    } rows[] = {
        {"LCK EVT RNG", 1, 1, 1}, {"EVT", 0, 1, 0}, {"{ LCK, RNG }", 1, 0, 1}, {"LCKX XEVT", 0, 0, 0}, {"\"\"", 0, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        cam.SetVar("irig.flags", row.text);
        uint32_t lock = 9, event = 9, range = 9;
        EXPECT_EQ(ReadIRIGFlags(0, &lock, &event, &range), 0);
        EXPECT_EQ(lock, row.lock);
        EXPECT_EQ(event, row.event);
        EXPECT_EQ(range, row.range);
    }
    EXPECT_EQ(ReadIRIGFlags(0, nullptr, nullptr, nullptr), 0);
    cam.SetErrorReply("get irig.flags", "ERR: name");
    uint32_t lock = 9;
    EXPECT_LT(ReadIRIGFlags(0, &lock, nullptr, nullptr), 0);
    EXPECT_EQ(lock, 0u);
}

}  // namespace

namespace {

// Catches a client whose structure ends before the comment erasing the
// camera's comment: a caller of version 649 sends the comment the camera had.
TEST_F(CineWireTest, AnOlderCallerLeavesTheCommentAsItWas) {
    qvcam::Camera& cam = Start(7, 700, 25);
    Connect(0, cam);
    cam.SetVar("meta.comment", "\"keep this\"");
    auto read = std::make_unique<AcquiParams>();
    EXPECT_GE(cvQvGetCineParams(0, -2, read.get(), nullptr), 0);
    EXPECT_STREQ(read->Description, "keep this");

    CallerVersion = 649;   // 304 bytes: no name, no comment
    std::vector<uint8_t> client(304, 0);
    std::memcpy(client.data(), read.get(), client.size());
    auto* ap = reinterpret_cast<AcquiParams*>(client.data());
    ap->Exposure = 400000;
    cam.ClearRequests();
    EXPECT_GE(QvSetCineParams(0, -2, ap), 0);
    EXPECT_EQ(cam.GetVar("meta.comment").value_or(""), "\"keep this\"");
    EXPECT_EQ(cam.GetVar("defc.exp").value_or(""), "400000");
}

}  // namespace
