// Factory parameters and sensor voltages of network cameras against the
// emulated camera: the variables read and written, the multi-head colour
// code, the minimum exposure's units, the memory-code repartition, the
// fields an older caller cannot hold, and the voltage sequences by firmware.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/block_layout.h"
#include "core/status_codes.h"
#include "params/cine_wire_fixture.h"
#include "params/factory_params.h"
#include "params/models.h"

namespace {

class NetFactory : public cinetest::CineWireTest {};

TEST_F(NetFactory, ReadFromTheCameraVariables) {
    qvcam::Camera& cam = Start(7, 700, 40);
    Connect(1, cam);
    cam.SetVar("info.cfa", "3");
    cam.SetVar("info.sensor", "77");
    cam.SetVar("hw.mcode", "5");
    cam.SetVar("eth.ip", "\"10.1.2.3\"");
    cam.SetVar("eth.netmask", "\"255.255.0.0\"");
    struct Row {
        const char* minexp;
        uint32_t ns;
    };
    // 10 or less are microseconds.
    for (const Row& row : {Row{"10", 10000}, Row{"11", 11}, Row{"2500", 2500}}) {
        cam.SetVar("hw.minexp", row.minexp);
        FactoryParams f{};
        ASSERT_GE(cvQvfGetFactoryParameters(1, &f), 0);
        EXPECT_EQ(f.MinExposure, row.ns) << row.minexp;
        EXPECT_EQ(f.CFA, 3u);
        EXPECT_EQ(f.SensorCode, 77u);
        EXPECT_EQ(f.MemCode, 5u);
        EXPECT_EQ(f.Serial, 21001u);
        EXPECT_EQ(f.IPAddr, 0x0A010203u);
        EXPECT_EQ(f.Netmask, 0xFFFF0000u);
    }
}

// Heads with codes 5, 0, 5, 0: code 5 with heads 1 and 3 marked monochrome,
// told back to the camera; written back per head.
TEST_F(NetFactory, MultiHeadColourCode) {
    qvcam::Camera& cam = Start(7, 700, 41);
    CameraRecord& r = Connect(1, cam);
    r.CamVer = 39;
    r.HeadCamVer = 62;
    const char* codes[] = {"5", "0", "5", "0"};
    for (int h = 0; h < 4; ++h) {
        cam.SetVar("hw.h" + std::to_string(h) + ".cfa", codes[h]);
        cam.SetVar("hw.h" + std::to_string(h) + ".serial", std::to_string(900 + h));
    }
    FactoryParams f{};
    const std::vector<std::string> sent = During(cam, [&] { ASSERT_GE(cvQvfGetFactoryParameters(1, &f), 0); });
    EXPECT_EQ(f.CFA, 0x50000005u);
    EXPECT_TRUE(Has(sent, "set info.cfa:1342177285"));
    EXPECT_EQ(f.HeadSerial[0], 900u);
    EXPECT_EQ(f.HeadSerial[3], 903u);
    EXPECT_EQ(r.HeadSerial[2], 902u);

    const std::vector<std::string> set = During(cam, [&] { cvQvfSetFactoryParameters(1, &f); });
    EXPECT_TRUE(Has(set, "set hw.h0.cfa:5"));
    EXPECT_TRUE(Has(set, "set hw.h1.cfa:0"));
    EXPECT_TRUE(Has(set, "set hw.h2.cfa:5"));
    EXPECT_TRUE(Has(set, "set hw.h3.cfa:0"));
    EXPECT_TRUE(Has(set, "set hw.h1.serial:901"));
}

TEST_F(NetFactory, WrittenMinimumExposureUnitsAndMemoryCode) {
    struct Row {
        uint32_t firmware, ns;
        const char* sent;
    };
    const Row rows[] = {{400, 5000, "set hw.minexp:5"}, {400, 20000, "set hw.minexp:20000"}, {300, 20000, "set hw.minexp:20"}};
    int host = 42;
    for (const Row& row : rows) {
        qvcam::Camera& cam = Start(7, row.firmware, host++);
        Connect(1, cam);
        FactoryParams f{};
        ASSERT_GE(cvQvfGetFactoryParameters(1, &f), 0);
        f.MinExposure = row.ns;
        const std::vector<std::string> sent = During(cam, [&] { cvQvfSetFactoryParameters(1, &f); });
        EXPECT_TRUE(Has(sent, row.sent)) << row.firmware << " " << row.ns;
        // The same memory code: no repartition.
        EXPECT_FALSE(HasPrefix(sent, "set hw.mcode"));
        EXPECT_FALSE(HasPrefix(sent, "partition"));
    }
    qvcam::Camera& cam = Start(7, 700, host++);
    CameraRecord& r = Connect(1, cam);
    FactoryParams f{};
    ASSERT_GE(cvQvfGetFactoryParameters(1, &f), 0);
    f.MemCode += 1;
    const std::vector<std::string> sent = During(cam, [&] { cvQvfSetFactoryParameters(1, &f); });
    EXPECT_TRUE(Has(sent, "set hw.mcode:" + std::to_string(f.MemCode)));
    EXPECT_TRUE(HasPrefix(sent, "partition") || HasPrefix(sent, "alloc")) << "one cine after a memory change";
    EXPECT_EQ(r.FBMSize, GetCamMemSize(r.CamVer, f.MemCode));
}

// A caller whose structure ends before the minimum exposure writes none.
TEST_F(NetFactory, FieldsBeyondTheCallersStructureAreNotWritten) {
    qvcam::Camera& cam = Start(7, 700, 50);
    Connect(1, cam);
    FactoryParams f{};
    ASSERT_GE(cvQvfGetFactoryParameters(1, &f), 0);
    f.MinExposure = 3000;
    f.SensorCode = 9;
    const std::vector<std::string> sent = During(cam, [&] { cvQvfSetFactoryParametersKnown(1, &f, 18); });
    EXPECT_FALSE(HasPrefix(sent, "set hw.minexp"));
    EXPECT_FALSE(HasPrefix(sent, "set info.sensor"));
    EXPECT_TRUE(HasPrefix(sent, "set info.serial"));
    EXPECT_EQ(cvQvfGetFactoryParameters(1, nullptr), qv::kNullPointer);
    EXPECT_EQ(cvQvfGetFactoryParameters(kMaxCameras, &f), qv::kBadCameraNumber);
}

TEST_F(NetFactory, VoltageSequences) {
    struct Row {
        uint32_t camVer, firmware;
        bool vpixl, timing;
    };
    const Row rows[] = {{7, 330, false, false}, {7, 331, true, false}, {73, 450, true, false}, {73, 451, true, true}};
    int host = 51;
    HardAdj own{};
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.camVer << " fw " << row.firmware);
        qvcam::Camera& cam = Start(7, row.firmware, host++);
        CameraRecord& r = Connect(1, cam);
        r.CamVer = row.camVer;
        cam.SetVar("hw.vmemh", "1234");
        HardAdj ha{};
        std::vector<std::string> sent = During(cam, [&] { ASSERT_GE(QvfGetFactoryVoltages(1, &ha), 0); });
        EXPECT_EQ(ha.word[153], 1234u);
        EXPECT_EQ(sent.front(), "get hw.vmemh");
        EXPECT_EQ(Has(sent, "get hw.vpixl"), row.vpixl);
        EXPECT_TRUE(Has(sent, "get hw.dcblack"));
        own = HardAdj{};   // the record's own block, not a shared default
        own.word[kHaTimingWords73] = 41;
        r.pHardAdj = &own;
        sent = During(cam, [&] { QvfSetFactoryVoltages(1, &ha); });
        EXPECT_EQ(sent.front(), "set hw.vmemh:1234");
        EXPECT_EQ(Has(sent, "set hw.vpixl:0"), row.vpixl);
        EXPECT_FALSE(HasPrefix(sent, "set hw.dcblack")) << "read only";
        EXPECT_EQ(Has(sent, "set hw.reslong:41"), row.timing);
        // The capability read follows the timing words.
        const auto at = std::find(sent.begin(), sent.end(), "set hw.presmpd:0");
        EXPECT_EQ(at != sent.end() && at + 1 != sent.end() && at[1].rfind("get info.", 0) == 0, row.timing);
        r.pHardAdj = nullptr;
    }
    // A multi-head camera: the per-head words.
    qvcam::Camera& cam = Start(39, 700, host++);
    CameraRecord& r = Connect(1, cam);
    r.CamVer = 39;
    r.HeadCamVer = 62;
    cam.SetVar("hw.h2.vpix", "77");
    HardAdj ha{};
    ASSERT_GE(QvfGetFactoryVoltages(1, &ha), 0);
    EXPECT_EQ(ha.word[178 + 12 * 2], 77u);
    ha.word[189 + 12 * 3] = 12;
    const std::vector<std::string> sent = During(cam, [&] { QvfSetFactoryVoltages(1, &ha); });
    EXPECT_EQ(sent.size(), 28u);
    EXPECT_TRUE(Has(sent, "set hw.h3.vresds:12"));
    EXPECT_TRUE(Has(sent, "set hw.h2.vpix:77"));
}

}  // namespace
