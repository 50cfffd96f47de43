// Factory parameters: the serial forms, the conversion to and from the
// record's blocks, and what a simulated camera answers.
#include <gtest/gtest.h>

#include <cstring>

#include "core/block_layout.h"
#include "core/status_codes.h"
#include "params/factory_params.h"
#include "params_fixture.h"
#include "transport/firewire_registers.h"

namespace {

struct SerialRow {
    uint32_t serial, camVer, oui, factory;  // oui: FactoryToOui(serial); factory: OuiToFactory(serial)
};

// The FireWire heads (4-6) carry 0x58000 + serial; every other model one form.
constexpr SerialRow kSerialRows[] = {
    {1234, 5, 0x584D2, 1234},      // below the OUI range: no wrap back
    {0x584D2, 5, 0x584D2 + 0x58000, 1234},
    {0, 5, 0, 0},
    {1234, 4, 0x584D2, 1234},
    {1234, 6, 0x584D2, 1234},
    {1234, 7001, 1234, 1234},
    {0x584D2, 7, 0x584D2, 0x584D2},
};

TEST(FactorySerial, FactoryAndOuiForms) {
    for (const SerialRow& row : kSerialRows) {
        SCOPED_TRACE(::testing::Message() << "serial " << row.serial << " camVer " << row.camVer);
        EXPECT_EQ(QvfFactoryToOuiSerial(row.serial, row.camVer), row.oui);
        EXPECT_EQ(QvfOuiToFactorySerial(row.serial, row.camVer), row.factory);
    }
}

class FactoryBlocks : public params_test::RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        std::memset(&setup_, 0, sizeof setup_);
    }
    ::Setup setup_;
};

TEST_F(FactoryBlocks, RoundTripThroughTheBlocks) {
    SetAt<uint32_t>(&setup_, kSetupCamVer, 5);
    FactoryParams in{};
    in.Serial = 1234;
    in.CFA = 0x50000005;
    in.MemCode = 7;
    in.FactoryWord7 = 0x77;
    in.IsochSpeed = 2;
    in.Use16Bit = 1;
    in.MinExposure = 1500;
    for (int h = 0; h < 4; ++h) in.HeadSerial[h] = 100 + h;
    HardAdjFromFactoryParams(&in, &setup_, &hardAdj_);

    EXPECT_EQ(GetAt<uint32_t>(&setup_, kSetupSerial), 0x584D2u);  // OUI form for a FireWire head
    EXPECT_EQ(GetAt<uint32_t>(&setup_, kSetupCfa), 0x50000005u);
    EXPECT_EQ(GetAt<uint32_t>(&setup_, kSetupHeadSerials + 12), 103u);
    EXPECT_EQ(hardAdj_.word[kHaMemCode], 7u);
    EXPECT_EQ(hardAdj_.word[140], 0x77u);
    EXPECT_EQ(hardAdj_.word[kHaMinExposure], 1500u);

    FactoryParams out{};
    out.FactoryWord7 = 9;   // left as they were
    out.IPAddr = 0x0A000001;
    out.SensorCode = 33;
    FactoryParamsFromHardAdj(&out, &setup_, &hardAdj_);
    EXPECT_EQ(out.Serial, 1234u);
    EXPECT_EQ(out.CFA, 0x50000005u);
    EXPECT_EQ(out.MemCode, 7u);
    EXPECT_EQ(out.FactoryWord3, 1u);
    EXPECT_EQ(out.IsochSpeed, 2u);
    EXPECT_EQ(out.IsochPayload, 2016u);
    EXPECT_EQ(out.AsyncBlockSize, FireWireBlockSize);
    EXPECT_EQ(out.Use16Bit, 1u);
    EXPECT_EQ(out.Netmask, 0x0000FFFFu);
    EXPECT_EQ(out.Broadcast, 0xFFFF0000u);
    EXPECT_EQ(out.Gateway, 0u);
    EXPECT_EQ(out.HeadSerial[2], 102u);
    EXPECT_EQ(out.MinExposure, 1500u);
    EXPECT_EQ(out.FactoryWord7, 9u);
    EXPECT_EQ(out.IPAddr, 0x0A000001u);
    EXPECT_EQ(out.SensorCode, 33u);
}

TEST_F(FactoryBlocks, OtherModelsKeepTheSerialAsIs) {
    SetAt<uint32_t>(&setup_, kSetupCamVer, 7001);
    FactoryParams in{};
    in.Serial = 1234;
    HardAdjFromFactoryParams(&in, &setup_, &hardAdj_);
    EXPECT_EQ(GetAt<uint32_t>(&setup_, kSetupSerial), 1234u);
}

TEST_F(FactoryBlocks, SimulatedCameraAnswersFromItsRecord) {
    CameraRecord& r = Camera(7001, 700, kKindSimulated);
    r.pSetup = &setup_;
    r.Serial = 4321;
    SetAt<uint32_t>(&setup_, kSetupHeadSerials + 4, 55);
    hardAdj_.word[kHaMinExposure] = 1000;
    FactoryParams f{};
    EXPECT_EQ(cvQvfGetFactoryParameters(0, &f), qv::kSimulated);
    EXPECT_EQ(f.Serial, 4321u);
    EXPECT_EQ(f.IsochPayload, 2016u);
    EXPECT_EQ(f.MinExposure, 1000u);
    EXPECT_EQ(f.IPAddrInUse, 0u);
    EXPECT_EQ(r.HeadSerial[1], 55u);
}

TEST_F(FactoryBlocks, NullStructureAndBadCameraNumber) {
    CameraRecord& r = Camera(7001, 700, kKindSimulated);
    r.pSetup = &setup_;
    FactoryParams f{};
    EXPECT_EQ(cvQvfGetFactoryParameters(0, nullptr), qv::kNullPointer);
    EXPECT_EQ(cvQvfGetFactoryParameters(kMaxCameras, &f), qv::kBadCameraNumber);
    EXPECT_EQ(cvQvfSetFactoryParameters(0, nullptr), qv::kNullPointer);
    EXPECT_EQ(cvQvfSetFactoryParameters(kMaxCameras, &f), qv::kBadCameraNumber);
}

}  // namespace
