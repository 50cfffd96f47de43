// The setup as the camera holds it: the stored identity of recorded cines
// against the emulated camera's request log, the partitions' shares, the
// bit-depth snap.
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "settings/setup_conversions.h"
#include "settings/setup_from_camera.h"
#include "stg_fixture.h"

namespace {

using Requests = std::vector<std::string>;

constexpr uint32_t kCn = 2;

// The requests that read a cine's stored identity, in order.
Requests IdentityReads(const qvcam::Camera& cam) {
    Requests out;
    for (const std::string& r : cam.Requests())
        if (r.find(".info.") != std::string::npos || r.find("cam.mode") != std::string::npos ||
            r.find(".bin") != std::string::npos || r == "get mag.id" || r == "get info.snsserial")
            out.push_back(r);
    return out;
}

class SetupFromCamera : public stgtest::StgTest {
protected:
    // A network camera of the model and firmware as record kCn, with a setup
    // block of its own.
    qvcam::Camera& Camera(uint32_t model, uint32_t firmware, const char* address = "127.0.0.2") {
        qvcam::Config c;
        c.address = address;
        c.model = model;
        c.firmware = firmware;
        c.serial = 21001;
        cams_.push_back(std::make_unique<qvcam::Camera>(c));
        if (!cams_.back()->Start()) ADD_FAILURE() << "emulated camera did not start";
        Attach(kCn, *cams_.back());
        CameraRecord& r = CP[kCn];
        r.FirmwareVersion = firmware;
        r.pSetup = &setup_;
        r.pHardAdj = &DefaultHardAdj;
        r.CineParams = DefaultCineParams;
        r.PartitionCnt = 1;
        std::memset(&setup_, 0, sizeof setup_);
        cams_.back()->ClearRequests();
        return *cams_.back();
    }
    void TearDown() override {
        CP[kCn].pSetup = nullptr;
        StgTest::TearDown();
    }

    AcquiParams Recorded() {
        AcquiParams ap{};
        ap.Recorded = 1;
        ap.Width = 640;
        ap.Height = 480;
        ap.FrameRateExact = 500.0;
        return ap;
    }

    ::Setup setup_{};
    ::Setup out_{};
};

// Firmware 551 and later reads the identity a recorded RAM cine was recorded
// with; 550 does not; a cine that holds no recording is never asked.
TEST_F(SetupFromCamera, StoredIdentityOfARecordedCine) {
    struct Row {
        uint32_t firmware;
        bool recorded;
        Requests reads;
    };
    const Row rows[] = {
        {551, true, {"get c1.info.hwver", "get c1.info.serial", "get c1.info.swver", "get c1.cam.mode"}},
        {550, true, {}},
        {700, false, {}},
    };
    const char* addresses[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4"};
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.firmware);
        qvcam::Camera& cam = Camera(7, row.firmware, addresses[i]);
        cam.SetVar("c1.info.hwver", "9");
        cam.SetVar("c1.info.serial", "4242");
        cam.SetVar("c1.info.swver", "640");
        cam.SetVar("c1.cam.mode", "3");
        AcquiParams ap = Recorded();
        ap.Recorded = row.recorded ? 1 : 0;
        EXPECT_GE(QvfSetupFromCineParamsCP(kCn, 1, &out_, &ap), 0);
        EXPECT_EQ(IdentityReads(cam), row.reads);
        const bool read = !row.reads.empty();
        EXPECT_EQ(GetAt<uint32_t>(&out_, kSetupCamVer), read ? 9u : 7u);
        EXPECT_EQ(GetAt<uint32_t>(&out_, kSetupSerial), read ? 4242u : 21001u);
        EXPECT_EQ(GetAt<uint32_t>(&out_, kSetupFirmware), read ? 640u : row.firmware);
        EXPECT_EQ(GetAt<uint32_t>(&out_, kSetupSensorMode), read ? 3u : 0u);
        EXPECT_EQ(GetAt<int32_t>(&out_, kSetupSerialCopy), 21001) << "the camera's own serial";
        EXPECT_EQ(GetAt<uint16_t>(&out_, kSetupImWidth), 640u);
        EXPECT_EQ(GetAt<double>(&out_, kSetupFrameRate), 500.0);
        CloseCameraSockets(kCn);
    }
}

// A flash cine asks under "fc%d." with the number less the first flash cine,
// and its magazine; a failed mode read gives a flash cine mode 0.
TEST_F(SetupFromCamera, StoredIdentityOfAFlashCine) {
    qvcam::Camera& cam = Camera(7, 700);
    cam.SetVar("fc2.info.hwver", "7");
    cam.SetVar("mag.id", "\"77\"");
    cam.RemoveVar("fc2.cam.mode");
    SetAt<uint32_t>(&setup_, kSetupSensorMode, 9);
    AcquiParams ap = Recorded();
    QvfSetupFromCineParamsCP(kCn, FirstFlashCine() + 2, &out_, &ap);
    const Requests expected = {"get fc2.info.hwver", "get fc2.info.serial", "get fc2.info.swver", "get fc2.cam.mode",
                               "get mag.id"};
    EXPECT_EQ(IdentityReads(cam), expected);
    EXPECT_EQ(GetAt<int32_t>(&out_, kSetupMagazineId), 77);
    EXPECT_EQ(GetAt<uint32_t>(&out_, kSetupSensorMode), 0u);

    cam.SetVar("mag.id", "\"0\"");
    QvfSetupFromCineParamsCP(kCn, FirstFlashCine(), &out_, &ap);
    EXPECT_EQ(GetAt<int32_t>(&out_, kSetupMagazineId), -1) << "magazine 0 is none";
}

// The binning models read "c%d.bin": 2 is a binned, monochrome cine, another
// value unbinned; the 2501 reads its sensor serial; the modes-times-16
// models scale the mode.
struct GateCase {
    uint32_t model;
    const char* var;
    const char* value;
    const char* lastRead;
    size_t at;
    uint32_t expected;
};
const GateCase kGates[] = {
    {12001, "c1.bin", "2", "get c1.bin", kSetupSensorMode, 2},
    {12001, "c1.bin", "2", "get c1.bin", kSetupCfa, 0},
    {12001, "c1.bin", "1", "get c1.bin", kSetupSensorMode, 0},
    {12001, "c1.bin", "1", "get c1.bin", kSetupCfa, 3},
    {2501, "info.snsserial", "987654", "get info.snsserial", kSetupHeadSerials, 987654},
    {4001, "c1.cam.mode", "2", "get c1.cam.mode", kSetupSensorMode, 32},
    {7, "c1.cam.mode", "2", "get c1.cam.mode", kSetupSensorMode, 2},
};

TEST_F(SetupFromCamera, ModelGatesOfTheStoredIdentity) {
    int address = 2;
    for (const GateCase& g : kGates) {
        SCOPED_TRACE(std::to_string(g.model) + " " + g.var + " " + g.value);
        qvcam::Camera& cam = Camera(g.model, 700, ("127.0.0." + std::to_string(address++)).c_str());
        cam.SetVar(g.var, g.value);
        SetAt<uint32_t>(&setup_, kSetupCfa, 3);
        AcquiParams ap = Recorded();
        ap.CFA = 3;
        QvfSetupFromCineParamsCP(kCn, 1, &out_, &ap);
        EXPECT_EQ(IdentityReads(cam).back(), g.lastRead);
        EXPECT_EQ(GetAt<uint32_t>(&out_, g.at), g.expected);
        CloseCameraSockets(kCn);
    }
}

// A recorded cine clears the 32 at byte 908; one without a recording keeps it.
TEST_F(SetupFromCamera, RecordedCineResets908) {
    Camera(7, 500);
    SetAt<uint32_t>(&setup_, kSetupImProc908, 32);
    AcquiParams ap = Recorded();
    QvfSetupFromCineParamsCP(kCn, 1, &out_, &ap);
    EXPECT_EQ(GetAt<uint32_t>(&out_, kSetupImProc908), 0u);
    ap.Recorded = 0;
    QvfSetupFromCineParamsCP(kCn, 1, &out_, &ap);
    EXPECT_EQ(GetAt<uint32_t>(&out_, kSetupImProc908), 32u);
}

// Without a setup of its own the record changes nothing; bad numbers are refused.
TEST_F(SetupFromCamera, RecordWithoutSetupAndBadArguments) {
    Camera(7, 700);
    CP[kCn].pSetup = nullptr;
    std::memset(&out_, 0x66, sizeof out_);
    AcquiParams ap = Recorded();
    EXPECT_EQ(QvfSetupFromCineParamsCP(kCn, 1, &out_, &ap), qv::kOk);
    EXPECT_EQ(out_.bytes[100], 0x66);
    EXPECT_EQ(QvfSetupFromCineParamsCP(kMaxCameras, 1, &out_, &ap), qv::kBadCameraNumber);
    EXPECT_EQ(QvfSetupFromCineParams(kMaxCameras, 1, &out_), qv::kBadCameraNumber);
    EXPECT_EQ(QvfSetupFromParamsCam(kMaxCameras, &out_, &ap), qv::kBadCameraNumber);
    EXPECT_EQ(QvfSetupFromParamsCam(0, nullptr, &ap), qv::kNullPointer);
}

class SetupSnap : public stgtest::StgTest {};

// A depth the camera does not list becomes its last listed one; the levels
// and the clip level follow (64 and 4,064 at 12 bits).
TEST_F(SetupSnap, DepthNotListedBecomesTheLastListed) {
    SimRecord(kCn, 16001, 8, 4);
    CP[kCn].Caps.mdepths = (1u << 8) | (1u << 10) | (1u << 12);
    CP[kCn].pHardAdj->word[kHaUse16Bit] = 1;
    ::Setup s{};
    struct Row {
        uint32_t depth, snapped, black, white, clip;
    };
    const Row rows[] = {{11, 12, 64, 4064, 4095}, {10, 10, 16, 1016, 0x5A5A}, {40, 12, 64, 4064, 4095}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.depth);
        SetAt<uint32_t>(&s, kSetupMemBpp, row.depth);
        SetAt<uint32_t>(&s, kSetupClipLevel, 0x5A5A);
        EXPECT_EQ(SnapSetupBitDepth(kCn, &s), qv::kOk);
        EXPECT_EQ(GetAt<uint32_t>(&s, kSetupMemBpp), row.snapped);
        EXPECT_EQ(GetAt<uint32_t>(&s, kSetupBlackLevel), row.black);
        EXPECT_EQ(GetAt<uint32_t>(&s, kSetupWhiteLevel), row.white);
        EXPECT_EQ(GetAt<uint32_t>(&s, kSetupClipLevel), row.clip) << "a listed depth keeps its clip level";
    }
}

// The record's options, range data, versions and colour flag; the call
// answers the colour flag.
TEST_F(SetupSnap, SetupFromParamsCamTakesTheCamerasWords) {
    SimRecord(kCn, 7, 8, 4);
    CameraRecord& r = CP[kCn];
    r.Options.RisingEdge = 1;
    r.Options.FilterTime = 25;
    r.Options.LongReady = 1;
    r.FirmwareVersion = 688;
    SetAt<uint32_t>(r.pSetup, kSetupRangeType, 2);
    SetAt<uint32_t>(r.pSetup, kSetupRangeSize, 48);
    AcquiParams ap{};
    ap.CFA = 3;
    ::Setup s{};
    EXPECT_EQ(QvfSetupFromParamsCam(kCn, &s, &ap), 1);
    EXPECT_EQ(GetAt<uint32_t>(&s, kSetupCamVer), 7u);
    EXPECT_EQ(GetAt<uint32_t>(&s, kSetupFirmware), 688u);
    EXPECT_EQ(GetAt<uint32_t>(&s, kSetupTrigPol), 1u);
    EXPECT_EQ(GetAt<uint32_t>(&s, kSetupTrigFilter), 25u);
    EXPECT_EQ(GetAt<uint32_t>(&s, kSetupLongReady), 1u);
    EXPECT_EQ(GetAt<uint32_t>(&s, kSetupRangeType), 2u);
    EXPECT_EQ(GetAt<uint32_t>(&s, kSetupRangeSize), 16u);   // a simulated camera's range data: four words an image
    ap.CFA = 0;
    EXPECT_EQ(QvfSetupFromParamsCamNotRec(kCn, &s, &ap), 0);
    EXPECT_EQ(GetAt<uint32_t>(&s, kSetupColour), 0u);
}

// The setup of a camera with several partitions is that of its first active
// cine, with the shares of the sizes it reports; one whose sizes add up to 0
// gets even shares rather than shares of 0.
TEST_F(SetupSnap, CurrentSetupOfASimulatedCamera) {
    SimRecord(kCn, 7, 8, 4);
    CameraRecord& r = CP[kCn];
    SetAt<uint32_t>(r.pSetup, kSetupPartitionCnt, 2);
    SetAt<float>(r.pSetup, kSetupPartitionShares, 0.0f);
    SetAt<float>(r.pSetup, kSetupPartitionShares + 4, 0.0f);
    r.PartitionCnt = 2;
    ::Setup s{};
    EXPECT_GE(CurrentCameraSetup(kCn, &s), 0);
    EXPECT_EQ(GetAt<uint32_t>(&s, kSetupPartitionCnt), 2u);
    EXPECT_EQ(GetAt<float>(&s, kSetupPartitionShares), 50.0f);
    EXPECT_EQ(GetAt<float>(&s, kSetupPartitionShares + 4), 50.0f);
    SetAt<float>(r.pSetup, kSetupPartitionShares, 75.0f);
    SetAt<float>(r.pSetup, kSetupPartitionShares + 4, 25.0f);
    EXPECT_GE(CurrentCameraSetup(kCn, &s), 0);
    EXPECT_NEAR(GetAt<float>(&s, kSetupPartitionShares), 75.0f, 0.01);
}

}  // namespace
