// Camera options: what simulated cameras answer, the FireWire display and
// option registers, and the memory bit depth reaching the cines, the Setup
// and the J4 units.
#include <gtest/gtest.h>

#include "acquire/recording_fixture.h"
#include "core/status_codes.h"
#include "params/camera_options.h"
#include "params/factory_params.h"

namespace {

using rectest::FwScript;

// Each test prepares a simulated or script-backed FireWire camera, calls the get or set function,
// and checks the returned structure, the register words or the CP records. Register words persist
// within a test, so a later step starts from what an earlier set wrote.
class CameraOptionsTest : public rectest::RecordingTest {};

// One simulated camera per row: camVer and cn are the inputs, the other three are the expected
// answers. In the two sliced rows sliceNr equals cn modulo 4: record 6 gives 2, record 3 gives 3.
struct SimRow {
    uint32_t camVer, cn, sourceCamVer, sliceCnt, sliceNr;
};

TEST_F(CameraOptionsTest, SimulatedCamerasReportTheirJ4Identity) {
    const SimRow rows[] = {
        {7001, 1, 10, 0, 0},
        {31, 6, 10, 4, 2},
        {32, 3, 73, 4, 3},
        {39, 2, 660, 0, 0},
    };
    for (const SimRow& row : rows) {
        SCOPED_TRACE(::testing::Message() << "camVer " << row.camVer);
        Sim(row.cn, row.camVer, 1);
        CameraOptions o{};
        // Success on a simulated camera is reported as kSimulated, not as 0.
        ASSERT_EQ(cvQvGetCameraOptions(row.cn, &o), qv::kSimulated);
        EXPECT_EQ(o.SourceCamVer, row.sourceCamVer);
        EXPECT_EQ(o.SliceCnt, row.sliceCnt);
        EXPECT_EQ(o.SliceNr, row.sliceNr);
    }
}

TEST_F(CameraOptionsTest, NullStructureAndBadCameraNumber) {
    Sim(1, 7001, 1);
    CameraOptions o{};
    EXPECT_EQ(cvQvGetCameraOptions(1, nullptr), qv::kNullPointer);
    EXPECT_EQ(cvQvSetCameraOptions(1, nullptr), qv::kNullPointer);
    // kMaxCameras is the first number past the valid ones, so this checks the exact edge of the
    // range.
    EXPECT_EQ(cvQvGetCameraOptions(kMaxCameras, &o), qv::kBadCameraNumber);
    EXPECT_EQ(cvQvSetCameraOptions(kMaxCameras, &o), qv::kBadCameraNumber);
}

TEST_F(CameraOptionsTest, FireWireDisplayAndIrigRegisters) {
    FwScript script;
    FireWire(1, script);
    // Bit 31 is read as OSD and bit 0 as video system 1, so this word turns both on.
    script.words[0x9C] = 0x80000001u;
    script.words[0x12C] = 0x10u;
    CameraOptions o{};
    ASSERT_GE(cvQvGetCameraOptions(1, &o), 0);
    EXPECT_EQ(o.OSD, 1u);
    EXPECT_EQ(o.VideoSys, 1u);
    EXPECT_EQ(o.ModIRIG, 1u);
    EXPECT_EQ(o.RAMBitDepth, 8u);

    // Clearing IRIG modulation keeps the option word's other bits.
    script.words[0x12C] = 0x32u;
    o.OSD = 0;
    o.VideoSys = 1;
    o.ModIRIG = 0;
    ASSERT_GE(cvQvSetCameraOptions(1, &o), 0);
    EXPECT_EQ(script.words[0x9C], 0x1u);
    // Only bit 0x10 carries ModIRIG: 0x32 without it is 0x22, and setting it again below gives
    // back 0x32.
    EXPECT_EQ(script.words[0x12C], 0x22u);

    o.OSD = 1;
    o.VideoSys = 2;   // only system 1 has a bit
    o.ModIRIG = 1;
    ASSERT_GE(cvQvSetCameraOptions(1, &o), 0);
    // Bit 0, left set by the previous write, must be cleared when the system is not 1.
    EXPECT_EQ(script.words[0x9C], 0x80000000u);
    EXPECT_EQ(script.words[0x12C], 0x32u);
}

TEST_F(CameraOptionsTest, FireWireFailedDisplayReadIsTheStatus) {
    FwScript script;
    FireWire(1, script);
    script.failing.insert(0x9C);
    CameraOptions o{};
    // A marker value: finding 0 afterwards proves that the structure was filled although the read
    // failed.
    o.OSD = 7;
    EXPECT_LT(cvQvGetCameraOptions(1, &o), 0);
    EXPECT_EQ(o.OSD, 0u);   // the record's copy
}

TEST_F(CameraOptionsTest, MemoryBitDepthReachesCinesSetupAndJ4Units) {
    Sim(1, 7001, 1);
    Sim(2, 7001, 1);
    Sim(3, 7001, 1);
    Sim(4, 7001, 1);
    LinkJ4(1, {2, 3}, 4);
    SetRecorded(1, 1, 1);
    // Differs from the 10 requested below, so an overwritten recorded cine would show.
    CP[1].CineParams[1].BitDepth = 8;
    uint32_t adc = 0;
    QvGetResolutions(1, nullptr, nullptr, nullptr, &adc);
    // Unrecorded cines get the requested depth limited by the ADC depth: an ADC of 8 bits gives 8,
    // one of 12 gives 10. An ADC depth of 0 sets no limit.
    const uint32_t expected = adc ? std::min(10u, adc) : 10u;

    CameraOptions o = CP[1].Options;
    o.RAMBitDepth = 10;
    ASSERT_EQ(cvQvSetCameraOptions(1, &o), qv::kSimulated);
    EXPECT_EQ(CP[1].CineParams[0].BitDepth, expected);
    EXPECT_EQ(CP[1].CineParams[2].BitDepth, expected);
    EXPECT_EQ(CP[1].CineParams[1].BitDepth, 8u);   // recorded: keeps its depth
    // The Setup word takes the requested 10, without the ADC limit applied to the cines.
    EXPECT_EQ(GetAt<uint32_t>(CP[1].pSetup, kSetupMemBpp), 10u);
    for (uint32_t cn : {2u, 3u, 4u}) {
        EXPECT_EQ(CP[cn].Options.RAMBitDepth, 10u) << cn;
        EXPECT_EQ(CP[cn].CalibCacheKey[0], 1u) << cn;
    }

    o.RAMBitDepth = 16;   // the Setup word holds at most 14
    ASSERT_EQ(cvQvSetCameraOptions(1, &o), qv::kSimulated);
    EXPECT_EQ(GetAt<uint32_t>(CP[1].pSetup, kSetupMemBpp), 14u);
}

TEST_F(CameraOptionsTest, J4LinksOutsideThePoolAreIgnored) {
    Sim(1, 7001, 1);
    // A count of 2 makes both unit slots count, so each bad number has to be rejected on its own
    // before it can index CP.
    CP[1].MemExtCnt = 2;
    CP[1].UnitCN[0] = 200;
    CP[1].UnitCN[1] = kMaxCameras;
    CP[1].VirtualCN = -1;
    CameraOptions o = CP[1].Options;
    o.RAMBitDepth = 12;
    EXPECT_EQ(cvQvSetCameraOptions(1, &o), qv::kSimulated);
    EXPECT_EQ(CP[1].Options.RAMBitDepth, 12u);
}

}  // namespace

namespace {

// The FireWire factory registers, read and written through the same script.
TEST_F(CameraOptionsTest, FireWireFactoryRegisters) {
    FwScript script;
    FireWire(1, script);   // a head of version 5: OUI serials on the wire
    // The serial sits on top of a fixed 0x58000: 0x584D2 less that is 0x4D2, or 1234. Writing 99
    // below must put the prefix back.
    script.words[0x84] = 0x584D2;
    script.words[0xCC] = 2;
    script.words[0xD0] = 3;
    script.words[0x88] = 4;
    script.words[0x94] = 1024;
    script.words[0x8C] = 2;
    script.words[0x6C] = 5000000;   // µs: past the u32 range in ns, capped
    FactoryParams f{};
    ASSERT_GE(cvQvfGetFactoryParameters(1, &f), 0);
    EXPECT_EQ(f.Serial, 1234u);
    EXPECT_EQ(f.CFA, 2u);
    EXPECT_EQ(f.MemCode, 3u);
    EXPECT_EQ(f.FactoryWord3, 4u);
    EXPECT_EQ(f.IsochPayload, 1024u);
    EXPECT_EQ(f.IsochSpeed, 2u);
    // The block size comes from the global FireWireBlockSize, not from a register, and a set
    // changes that global.
    EXPECT_EQ(f.AsyncBlockSize, FireWireBlockSize);
    // 5000000 µs would be 5000000000 ns, above the 4294967295 a u32 holds.
    EXPECT_EQ(f.MinExposure, UINT32_MAX);

    f.Serial = 99;
    f.MinExposure = 7000;
    f.AsyncBlockSize = 128;
    ASSERT_GE(cvQvfSetFactoryParameters(1, &f), 0);
    EXPECT_EQ(script.words[0x84], 0x58000u + 99);
    // The field is in ns and the register in µs, so 7000 is written as 7.
    EXPECT_EQ(script.words[0x6C], 7u);
    EXPECT_EQ(FireWireBlockSize, 128u);
    EXPECT_EQ(CP[1].Serial, 99u);

    f.AsyncBlockSize = 0;   // no transfer could run with it
    // The zero size is skipped without failing the call, and the earlier 128 stays.
    ASSERT_GE(cvQvfSetFactoryParameters(1, &f), 0);
    EXPECT_EQ(FireWireBlockSize, 128u);
}

TEST_F(CameraOptionsTest, FireWireSerialReadFailure) {
    FwScript script;
    FireWire(1, script);
    // A failed serial read has its own status, which must come back instead of a general transfer
    // error.
    script.failing.insert(0x84);
    FactoryParams f{};
    EXPECT_EQ(cvQvfGetFactoryParameters(1, &f), qv::kCannotReadSerial);
}

}  // namespace
