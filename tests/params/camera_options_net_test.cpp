// Camera options of network cameras against the emulated camera: which
// variables a read asks by generation and firmware, the video command of
// each firmware band, the save range, the test-image bit and the memory
// depth, read back and written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/caller_version.h"
#include "core/status_codes.h"
#include "params/camera_options.h"
#include "params/cine_wire_fixture.h"

namespace {

class NetOptions : public cinetest::CineWireTest {};

// Catches a gate taken at the wrong firmware or generation: each variable
// is asked exactly where the camera knows it.
TEST_F(NetOptions, ReadAsksWhatTheFirmwareKnows) {
    struct Row {
        uint32_t model, firmware;
        bool display, osdUt, rtoen, loops, j4, j4cver, membpp, zoom, tone, osddis, runstop, panOffset;
    };
    const Row rows[] = {
        {7, 240, true, false, false, false, false, false, false, false, false, false, false, false},
        {7, 300, true, true, true, false, true, false, false, false, false, false, false, false},
        {7, 400, true, true, true, false, true, true, true, true, true, false, false, false},
        {7, 500, true, true, true, true, true, true, true, true, true, true, true, false},
        {7, 700, true, true, true, true, true, true, true, true, true, true, true, true},
        {16001, 700, false, true, true, true, false, false, true, true, false, true, true, true},
    };
    int host = 2;
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "model " << row.model << " fw " << row.firmware);
        qvcam::Camera& cam = Start(row.model, row.firmware, host++);
        Connect(1, cam);
        CameraOptions o{};
        std::vector<std::string> sent = During(cam, [&] { ASSERT_GE(cvQvGetCameraOptions(1, &o), 0); });
        EXPECT_EQ(sent.front(), "get video.system");
        EXPECT_EQ(Has(sent, "get video.detail"), row.display);
        EXPECT_EQ(Has(sent, "get video.stat_color"), row.display);
        EXPECT_EQ(Has(sent, "get auto.file"), row.display);
        EXPECT_EQ(Has(sent, "get video.osd_ut"), row.osdUt);
        EXPECT_EQ(Has(sent, "get cam.rtoen"), row.rtoen);
        EXPECT_EQ(Has(sent, "get auto.loops"), row.loops);
        EXPECT_EQ(Has(sent, "get hw.j4cserial"), row.j4);
        EXPECT_EQ(Has(sent, "get hw.j4cver"), row.j4cver);
        EXPECT_EQ(Has(sent, "get cam.membpp"), row.membpp);
        EXPECT_EQ(Has(sent, "get video.uzoom"), row.zoom);
        EXPECT_EQ(Has(sent, "get video.adj.tone"), row.tone);
        EXPECT_EQ(Has(sent, "get video.osddis"), row.osddis);
        EXPECT_EQ(Has(sent, "get mag.runstop"), row.runstop);
        EXPECT_EQ(Has(sent, "get video.paox"), row.panOffset);
        EXPECT_EQ(Has(sent, row.model == 16001 ? "get cam.longready" : "get hw.longready"), true);
        if (!row.j4cver) {
            EXPECT_EQ(o.SourceCamVer, 9u);
        }
        if (!row.osdUt) {
            EXPECT_EQ(o.UTDisplay, 0u) << "a camera keeping local time shows no UT";
        }
        if (!row.zoom) {
            EXPECT_EQ(o.Tone + o.Zoom + o.PanX + o.PanY, 0u);
        }
        if (!row.membpp) {
            EXPECT_EQ(o.RAMBitDepth, 12u) << "model 7 before firmware 331";
        }
    }
}

// The golden video command of every firmware band.
TEST_F(NetOptions, VideoCommandByBand) {
    const std::string base =
        "set *:{video:{system:3,detail:1,color:1,opaque_bg:0,left_margin:4,top_margin:5,bottom_margin:6,"
        "image_x:7,image_y:8,bg_color:ff0000,wtr_color:1,trg_color:2,cst_color:3,pre_color:4,id_color:5,"
        "acq_color:6,stat_color:abc";
    struct Row {
        uint32_t model, firmware;
        std::string command;
    };
    const Row rows[] = {
        {7, 240, base + "}}"},
        {7, 300, base + ",osd_ut:1}}"},
        {7, 400, base + ",osd_ut:1,uzoom:2,pax:3,pay:4}}"},
        {7, 500, base + ",osd_ut:1,uzoom:2,pax:3,pay:4,osddis:1}}"},
        {7, 700, base + ",osd_ut:1,uzoom:2,pax:3,pay:4,paox:9,paoy:10,osddis:1}}"},
        {16001, 700, "set *:{video:{system:3,osd_ut:1,uzoom:2,pax:3,pay:4,paox:9,paoy:10,osddis:1}}"},
    };
    int host = 10;
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "model " << row.model << " fw " << row.firmware);
        qvcam::Camera& cam = Start(row.model, row.firmware, host++);
        CameraRecord& r = Connect(1, cam);
        CameraOptions o = r.Options;
        o.VideoSys = 1;
        o.TestImage = 1;
        o.OSD = 1;
        o.Color = 1;
        o.Left = 4, o.Top = 5, o.Bottom = 6, o.ImageX = 7, o.ImageY = 8;
        const uint32_t colours[8] = {0xff0000, 1, 2, 3, 4, 5, 6, 0xabc};
        std::copy(colours, colours + 8, o.OSDColors);
        o.UTDisplay = 1, o.Zoom = 2, o.PanX = 3, o.PanY = 4, o.PanOffsetX = 9, o.PanOffsetY = 10, o.OSDOff = 1;
        o.RAMBitDepth = 12;
        const std::vector<std::string> sent = During(cam, [&] { cvQvSetCameraOptions(1, &o); });
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.front(), row.command);
    }
}

// Catches the test-image bit left in the video system, a save range counted
// off by one or negative, and a memory depth taken from a value the memory
// cannot hold.
TEST_F(NetOptions, VideoSystemSaveRangeAndMemoryDepth) {
    qvcam::Camera& cam = Start(7, 700, 30);
    CameraRecord& r = Connect(1, cam);
    cam.SetVar("video.system", "3");
    cam.SetVar("auto.firstframe", "10");
    cam.SetVar("auto.lastframe", "5");
    cam.SetVar("cam.membpp", "10");
    CameraOptions o{};
    ASSERT_GE(cvQvGetCameraOptions(1, &o), 0);
    EXPECT_EQ(o.VideoSys, 1u);
    EXPECT_EQ(o.TestImage, 1u);
    EXPECT_EQ(o.SaveRngFirst, 10u);
    EXPECT_EQ(o.SaveRngCount, 0u);
    EXPECT_EQ(o.RAMBitDepth, 10u);
    for (const char* bad : {"0", "99"}) {
        cam.SetVar("cam.membpp", bad);
        CameraOptions again = o;
        r.Options = o;
        ASSERT_GE(cvQvGetCameraOptions(1, &again), 0);
        EXPECT_EQ(again.RAMBitDepth, 10u) << "cam.membpp " << bad;
    }

    o.SaveRngCount = 20;
    o.RAMBitDepth = 11;
    const std::vector<std::string> sent = During(cam, [&] { cvQvSetCameraOptions(1, &o); });
    EXPECT_TRUE(Has(sent, "set auto.firstframe:10"));
    EXPECT_TRUE(Has(sent, "set auto.lastframe:29"));
    EXPECT_TRUE(Has(sent, "acqmode 11"));
    EXPECT_EQ(cam.GetVar("cam.membpp").value_or(""), "11");
    o.SaveRngCount = 0;
    const std::vector<std::string> empty = During(cam, [&] { cvQvSetCameraOptions(1, &o); });
    EXPECT_TRUE(Has(empty, "set auto.lastframe:9")) << "a count of 0 writes first - 1";

    // The model that forces its depth.
    r.CamVer = 1030;
    r.FirmwareVersion = 331;
    cam.SetVar("cam.membpp", "10");
    ASSERT_GE(cvQvGetCameraOptions(1, &o), 0);
    EXPECT_EQ(o.RAMBitDepth, 12u);
}

// A caller's file name of 260 characters without a terminator, or a camera
// that sends a longer one, never leaves the field unterminated.
TEST_F(NetOptions, FileNameStaysInItsField) {
    qvcam::Camera& cam = Start(7, 700, 31);
    Connect(1, cam);
    cam.SetVar("auto.file", "\"" + std::string(250, 'f') + "\"");
    CameraOptions o{};
    ASSERT_GE(cvQvGetCameraOptions(1, &o), 0);
    EXPECT_EQ(std::string(o.FileName, strnlen(o.FileName, sizeof o.FileName)), std::string(250, 'f'));
    // A reply too long for the field is not taken in part.
    cam.SetVar("auto.file", "\"" + std::string(400, 'f') + "\"");
    ASSERT_GE(cvQvGetCameraOptions(1, &o), 0);
    EXPECT_LT(strnlen(o.FileName, sizeof o.FileName), sizeof o.FileName);
    std::memset(o.FileName, 'g', sizeof o.FileName);
    const std::vector<std::string> sent = During(cam, [&] { cvQvSetCameraOptions(1, &o); });
    EXPECT_TRUE(Has(sent, "set auto.file:\"" + std::string(259, 'g') + "\""));
}

// The memory depth written to a camera with J4 units reaches each unit's
// camera as "acqmode", and the units' and the virtual camera's records.
TEST_F(NetOptions, MemoryDepthReachesTheUnitsCameras) {
    qvcam::Camera& cam = Start(7, 700, 60);
    CameraRecord& r = Connect(1, cam);
    qvcam::Camera& u1 = Start(7, 700, 61);
    qvcam::Camera& u2 = Start(7, 700, 62);
    Connect(2, u1);
    Connect(3, u2);
    r.MemExtCnt = 2;
    r.UnitCN[0] = 2;
    r.UnitCN[1] = 3;
    r.VirtualCN = 4;
    CameraOptions o = r.Options;
    o.RAMBitDepth = 10;
    u1.ClearRequests();
    u2.ClearRequests();
    cvQvSetCameraOptions(1, &o);
    for (qvcam::Camera* u : {&u1, &u2}) {
        EXPECT_TRUE(Has(u->Requests(), "acqmode 10"));
        EXPECT_EQ(u->GetVar("cam.membpp").value_or(""), "10");
    }
    EXPECT_EQ(CP[2].Options.RAMBitDepth, 10u);
    EXPECT_EQ(CP[3].Options.RAMBitDepth, 10u);
    EXPECT_EQ(CP[4].Options.RAMBitDepth, 10u);
    r.VirtualCN = -1;
}

// A client of version 605 knows the first 408 bytes: its fields reach the
// camera, the memory depth and the later fields stay as the record has them.
TEST_F(NetOptions, OlderClientSetsItsOwnFields) {
    qvcam::Camera& cam = Start(7, 700, 63);
    CameraRecord& r = Connect(1, cam);
    r.Options.RAMBitDepth = 12;
    r.Options.PanOffsetX = 7;
    const uint32_t saved = CallerVersion;
    CallerVersion = 605;
    std::vector<uint8_t> client(408, 0);
    CameraOptions mine{};
    mine.RisingEdge = 1;
    mine.SaveRngFirst = 3;
    mine.SaveRngCount = 4;
    std::memcpy(client.data(), &mine, client.size());
    const std::vector<std::string> sent =
        During(cam, [&] { QvSetCameraOptions(1, reinterpret_cast<CameraOptions*>(client.data())); });
    CallerVersion = saved;
    EXPECT_TRUE(Has(sent, "set cam.trigpol:1"));
    EXPECT_TRUE(Has(sent, "set auto.lastframe:6"));
    EXPECT_EQ(r.Options.RAMBitDepth, 12u);
    EXPECT_EQ(r.Options.PanOffsetX, 7u);
}

}  // namespace
