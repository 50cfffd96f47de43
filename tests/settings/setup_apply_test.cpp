// Pushing a setup to the camera: the partition weights, the live cine's
// image processing, the codes of a push, the restore and its serial guard.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "QvFile.h"
#include "settings/improc_block.h"
#include "settings/setup_apply.h"
#include "settings/setup_conversions.h"
#include "stg_fixture.h"

namespace {

constexpr uint32_t kCn = 5;

bool AnyRequestStartsWith(const qvcam::Camera& cam, const std::vector<std::string>& prefixes) {
    for (const std::string& r : cam.Requests())
        for (const std::string& p : prefixes)
            if (r.rfind(p, 0) == 0) return true;
    return false;
}

struct WeightCase {
    std::vector<float> weights;
    std::vector<float> percent;
    std::vector<int32_t> hundredths;
};

// Negative weights count as 0, the rest become percent of their sum, and
// hundredths of a percent for the partition call; all-zero weights stay 0.
TEST(SetupWeights, NormalizeAndConvert) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const WeightCase cases[] = {
        {{-5, 0, 15}, {0, 0, 100}, {0, 0, 10000}},
        {{0, 0}, {0, 0}, {0, 0}},
        {{1, 1, 1}, {33.333332f, 33.333332f, 33.333332f}, {3333, 3333, 3333}},
        {{nan, 30, 10}, {0, 75, 25}, {0, 7500, 2500}},
    };
    for (const WeightCase& c : cases) {
        ::Setup s{};
        SetAt<uint32_t>(&s, kSetupPartitionCnt, static_cast<uint32_t>(c.weights.size()));
        for (size_t i = 0; i < c.weights.size(); ++i) SetAt<float>(&s, kSetupPartitionShares + 4 * i, c.weights[i]);
        std::vector<int32_t> out(c.weights.size(), -1);
        EXPECT_EQ(QvfNormalizeAndConvertWeights(&s, out.data()), static_cast<int32_t>(c.weights.size()));
        for (size_t i = 0; i < c.weights.size(); ++i) {
            EXPECT_FLOAT_EQ(GetAt<float>(&s, kSetupPartitionShares + 4 * i), c.percent[i]) << i;
            EXPECT_EQ(out[i], c.hundredths[i]) << i;
        }
    }
    // A count of 70 normalises the first 64 only.
    ::Setup s{};
    SetAt<uint32_t>(&s, kSetupPartitionCnt, 70);
    for (size_t i = 0; i < 64; ++i) SetAt<float>(&s, kSetupPartitionShares + 4 * i, 2.0f);
    std::memset(s.bytes + kSetupHeadSerials, 0x5A, 16);
    std::vector<int32_t> out(70, -1);
    EXPECT_EQ(QvfNormalizeAndConvertWeights(&s, out.data()), 64);
    EXPECT_EQ(out[63], 156);      // 100 / 64 = 1.5625 %
    EXPECT_EQ(out[64], -1);
    EXPECT_EQ(s.bytes[kSetupHeadSerials], 0x5A) << "nothing past the 64 weights";
    EXPECT_EQ(QvfNormalizeAndConvertWeights(nullptr, nullptr), qv::kNullPointer);
}

// An option the camera does not support (136) or refuses (-260) does not
// fail a push; any other warning says the setup was not all applied.
TEST(SetupPush, ResultOfTheWorstStep) {
    const std::pair<ErrCode, ErrCode> rows[] = {
        {0, 0}, {136, 0}, {-260, 0}, {5, 139}, {100, 139}, {114, 139}, {-285, -285}, {-292, -292},
    };
    for (auto [worst, result] : rows) EXPECT_EQ(SetupPushResult(worst), result) << worst;
}

class SetupApply : public stgtest::StgTest {
protected:
    void TearDown() override {
        for (QvCineHandle h : handles_) QvfDestroyCine(h);
        StgTest::TearDown();
    }
    // The record gets a live cine of its own.
    QvCineHandle LiveCine(uint32_t cn) {
        QvCineHandle h = nullptr;
        EXPECT_EQ(QvfNewCineLive(&h, cn, 0), 0);
        CP[cn].hLiveCine = h;
        handles_.push_back(h);
        return h;
    }
    // The handle is the test's to destroy, not the record's.
    void DropLiveCine(uint32_t cn) { CP[cn].hLiveCine = nullptr; }

    std::vector<QvCineHandle> handles_;
};

// Every item the live cine takes equals its Setup field: the floats and
// words, the tone curve and matrix records, the text.
TEST_F(SetupApply, LiveCineItemsAreTheSetupFields) {
    SimRecord(kCn);
    QvCineHandle live = LiveCine(kCn);
    auto s = std::make_unique<::Setup>();
    for (size_t i = 0; i < sizeof(::Setup); ++i) s->bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    SetAt<uint32_t>(s.get(), kSetupToneCount, 3);
    std::strcpy(reinterpret_cast<char*>(s->bytes + kSetupToneName), "curve");
    std::strcpy(reinterpret_cast<char*>(s->bytes + kSetupMatrixName), "matrix");
    std::strcpy(reinterpret_cast<char*>(s->bytes + kSetupImText8320), "a text");
    EXPECT_EQ(SetLiveCineImgProcParFromSetup(kCn, s.get()), qv::kOk);
    const std::pair<uint32_t, size_t> fields[] = {
        {200, kSetupWbGains},     {202, kSetupOffset},       {203, kSetupGain},        {204, kSetupGamma},
        {205, kSetupSaturation},  {206, kSetupHue},          {212, kSetupRedPedestal}, {213, kSetupGreenPedestal},
        {214, kSetupBluePedestal}, {215, kSetupImProc6888},  {216, kSetupImProc6892},  {217, kSetupImProc6896},
        {218, kSetupImProc6868},  {223, kSetupImProc6028},   {224, kSetupImProc6032},  {225, kSetupImProc6036},
        {226, kSetupImProc6052},  {228, kSetupImProc6828},   {232, kSetupImProc7240},  {233, kSetupImProc7244},
        {234, kSetupImProc7248},  {235, kSetupImProc7288},   {236, kSetupImProc7292},  {244, kSetupImProc10120},
        {246, kSetupImProc10124},
    };
    for (auto [code, at] : fields) {
        uint8_t got[32] = {};                  // item 200 holds the eight white-balance gains
        const size_t bytes = code == 200 ? sizeof got : sizeof(uint32_t);
        ASSERT_EQ(QvGetCineInfo(live, code, got), 0) << code;
        EXPECT_EQ(0, std::memcmp(got, s->bytes + at, bytes)) << "item " << code;
    }
    ToneCurveRec curve{};
    QvGetCineInfo(live, 227, &curve);
    EXPECT_EQ(curve.count, 3u);
    EXPECT_STREQ(curve.name, "curve");
    EXPECT_EQ(0, std::memcmp(curve.points, s->bytes + kSetupTonePoints, sizeof curve.points));
    ColorMatrixRec matrix{};
    QvGetCineInfo(live, 229, &matrix);
    EXPECT_STREQ(matrix.name, "matrix");
    EXPECT_EQ(0, std::memcmp(matrix.m, s->bytes + kSetupMatrix, sizeof matrix.m));
    char text[256] = {};
    QvGetCineInfo(live, 237, text);
    EXPECT_STREQ(text, "a text");
    DropLiveCine(kCn);
}

// A simulated camera answers 100 to each step: the push says 139; the cines
// without a recording take the setup's parameters; the Setup's bit depth
// reads 0 and the memory depth goes to the options.
TEST_F(SetupApply, PushToASimulatedCamera) {
    // An older model (a Qv16 camera's cines take their parameters from the default)
    // whose sensor holds the setup's image, a width of its step.
    SimRecord(kCn, 7, 640, 480);
    auto s = std::make_unique<::Setup>(*CP[kCn].pSetup);
    SetAt<uint16_t>(s.get(), kSetupImWidth, 256);
    SetAt<uint32_t>(s.get(), kSetupPartitionCnt, 1);
    SetAt<float>(s.get(), kSetupPartitionShares, 100.0f);
    SetAt<uint32_t>(s.get(), kSetupMemBpp, 12);
    SetAt<uint32_t>(CP[kCn].pSetup, kSetupMemBpp, 12);
    EXPECT_EQ(QvSetCameraParams(kCn, s.get()), qv::kSetupNotAllApplied);
    EXPECT_EQ(CP[kCn].CineParams[0].Width, 256u);
    EXPECT_EQ(CP[kCn].CineParams[1].Width, 256u);
    EXPECT_EQ(GetAt<uint32_t>(CP[kCn].pSetup, kSetupMemBpp), 0u);
    EXPECT_EQ(QvSetCameraParams(kMaxCameras, s.get()), qv::kBadCameraNumber);
    EXPECT_EQ(QvSetCameraParams(kCn, nullptr), qv::kNullPointer);
}

// With a recording in the camera's memory no push partitions it again.
TEST_F(SetupApply, StoredCineIsNeverRepartitioned) {
    qvcam::Camera& cam = OlderCamera(0);
    SetAt<uint32_t>(CP[0].pSetup, kSetupPartitionCnt, 4);
    for (int i = 0; i < 4; ++i) SetAt<float>(CP[0].pSetup, kSetupPartitionShares + 4 * i, 25.0f);
    cam.ClearRequests();
    auto s = std::make_unique<::Setup>(*CP[0].pSetup);
    QvSetCameraParams(0, s.get());
    EXPECT_FALSE(AnyRequestStartsWith(cam, {"partition", "alloc"}));
    cam.ClearRequests();
    QvRestoreCameraStatus(0);
    EXPECT_FALSE(AnyRequestStartsWith(cam, {"partition", "alloc"}));
}

// Without a recording the push partitions by the setup's weights; an error
// reply of the camera counts as done.
TEST_F(SetupApply, ErrorReplyOfTheCameraCountsAsDone) {
    qvcam::Camera& cam = OlderCamera(0, "127.0.0.2", 0);
    SetAt<uint32_t>(CP[0].pSetup, kSetupPartitionCnt, 2);
    SetAt<float>(CP[0].pSetup, kSetupPartitionShares, 50.0f);
    SetAt<float>(CP[0].pSetup, kSetupPartitionShares + 4, 50.0f);
    cam.SetErrorReply("partition", "ERR: refused");
    cam.SetErrorReply("alloc", "ERR: refused");
    cam.ClearRequests();
    auto s = std::make_unique<::Setup>(*CP[0].pSetup);
    EXPECT_EQ(QvSetCameraParams(0, s.get()), qv::kOk);
    EXPECT_TRUE(AnyRequestStartsWith(cam, {"partition", "alloc"})) << "the camera was asked to partition";
}

// The record's setup of another camera: nothing is sent and -230 comes back.
TEST_F(SetupApply, RestoreOfAnotherCamerasSetupSendsNothing) {
    qvcam::Camera& cam = OlderCamera(0, "127.0.0.2", 0);
    SetAt<uint32_t>(CP[0].pSetup, kSetupSerial, 4242);
    cam.ClearRequests();
    EXPECT_EQ(QvRestoreCameraStatus(0), qv::kStgDifferentSerials);
    for (const std::string& r : cam.Requests()) EXPECT_EQ(r.rfind("get ", 0), 0u) << "sent: " << r;
    EXPECT_EQ(QvRestoreCameraStatus(kMaxCameras), qv::kBadCameraNumber);
}

// A restore of the camera's own setup pushes it and leaves the bit depth 0.
TEST_F(SetupApply, RestoreOfTheCamerasOwnSetup) {
    OlderCamera(0, "127.0.0.2", 0);
    SetAt<uint32_t>(CP[0].pSetup, kSetupSerial, 21001);
    SetAt<uint32_t>(CP[0].pSetup, kSetupPartitionCnt, 1);
    SetAt<float>(CP[0].pSetup, kSetupPartitionShares, 100.0f);
    SetAt<uint32_t>(CP[0].pSetup, kSetupMemBpp, 12);
    EXPECT_GE(QvRestoreCameraStatus(0), 0);
    EXPECT_EQ(GetAt<uint32_t>(CP[0].pSetup, kSetupMemBpp), 0u);
}

// The restore's factory block: the serial, colour code and head serials of
// the setup, the memory code, speed, 16-bit flag and minimum exposure of the
// HardAdj, and the fixed FireWire words; the camera's record takes them.
TEST_F(SetupApply, RestoreSendsTheFactoryBlockOfTheBlocks) {
    OlderCamera(0, "127.0.0.2", 0);
    CameraRecord& r = CP[0];
    SetAt<uint32_t>(r.pSetup, kSetupSerial, 21001);
    SetAt<uint32_t>(r.pSetup, kSetupCfa, 3);
    for (uint32_t h = 0; h < 4; ++h) SetAt<uint32_t>(r.pSetup, kSetupHeadSerials + 4 * h, 11 + h);
    SetAt<uint32_t>(r.pSetup, kSetupPartitionCnt, 1);
    SetAt<float>(r.pSetup, kSetupPartitionShares, 100.0f);
    r.pHardAdj->word[kHaMinExposure] = 777;
    r.pHardAdj->word[kHaIsochSpeed] = 2;
    EXPECT_GE(QvRestoreCameraStatus(0), 0);
    EXPECT_EQ(r.CfaCode, 3u);
    EXPECT_EQ(r.MinExposure, 777u);
    EXPECT_EQ(r.IsochState[0], 2u);
    EXPECT_EQ(r.IsochState[1], 1024u) << "the FireWire payload of a restore";
    for (uint32_t h = 0; h < 4; ++h) EXPECT_EQ(r.HeadSerial[h], 11 + h);
    EXPECT_EQ(r.Serial, 21001u);
}

}  // namespace
