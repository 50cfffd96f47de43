// Auxiliary data of a cine's images by code: what each code gives an image,
// the layout in the caller's buffer (also for a range that reaches outside
// the cine), locally made data, and the current range-data words.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "acquire/aux_data.h"
#include "acquire/recording_fixture.h"
#include "camera/data_channel.h"
#include "core/block_layout.h"
#include "core/camera_record.h"
#include "core/status_codes.h"
#include "params/cine_params.h"
#include "qvcon/acquire.h"
#include "transport/time_records.h"

namespace {

using rectest::FwScript;

constexpr uint32_t kCn = 2;

class AuxData : public rectest::RecordingTest {
protected:
    // A network camera whose cine 1 holds `images` images, with its data
    // connection; *cine1 gets the parameters the library reads for it.
    qvcam::Camera& NetWithCine(uint32_t model, uint32_t images, AcquiParams* cine1, uint32_t firmware = 700) {
        qvcam::Config c;
        c.address = "127.0.0.2";
        c.model = model;
        c.firmware = firmware;
        c.storedImages = images;
        cams_.push_back(std::make_unique<qvcam::Camera>(c));
        EXPECT_TRUE(cams_.back()->Start());
        qvcam::Camera& cam = *cams_.back();
        Net(kCn, cam, model);
        EXPECT_EQ(CreateCameraSockets(kCn), 0);
        std::memset(cine1, 0, sizeof *cine1);
        EXPECT_GE(cvQvGetCineParams(kCn, 1, cine1, nullptr), 0);
        cam.ClearRequests();
        return cam;
    }
    static size_t TimeRequests(const qvcam::Camera& cam) {
        size_t n = 0;
        for (const std::string& l : cam.Requests()) n += l.rfind("time ", 0) == 0 ? 1 : 0;
        return n;
    }
    static void SetupRange(uint32_t cn, uint32_t type, uint32_t bytes) {
        SetAt<uint32_t>(CP[cn].pSetup, kSetupRangeType, type);
        SetAt<uint32_t>(CP[cn].pSetup, kSetupRangeSize, bytes);
    }
};

struct InfoCase {
    const char* what;
    uint32_t kind;          // record kind
    uint32_t code;
    uint32_t rangeType, rangeBytes, firmware;
    const char* tsformat;   // network cameras: "cam.tsformat"
    uint32_t wantBytes, wantType;
};

TEST_F(AuxData, InfoByCodeAndKind) {
    const InfoCase cases[] = {
        {"time and exposure", kKindSimulated, 1001, 0, 0, 700, nullptr, 12, 1001},
        {"time, bit 31 ignored", kKindSimulated, 0x800003EA, 0, 0, 700, nullptr, 8, 1002},
        {"exposure", kKindFireWire, 1003, 0, 0, 700, nullptr, 4, 1003},
        {"simulated range data", kKindSimulated, 1004, 3, 0, 700, nullptr, 16, 3},
        {"simulated, no range data", kKindSimulated, 1004, 0, 0, 700, nullptr, 0, 0},
        {"FireWire range data", kKindFireWire, 1004, 3, 16, 700, nullptr, 0, 0},
        {"FireWire audio", kKindFireWire, 1009, 0, 0, 700, nullptr, 0, 0},
        {"recorder range data", kKindEthernet, 1004, 2, 24, 700, "0", 24, 2},
        {"camera range data", kKindEthernet, 1004, 1, 0, 700, "2", 16, 1},
        {"camera range data, format without words", kKindEthernet, 1004, 1, 0, 700, "1", 0, 1},
        {"camera range data, firmware before 485", kKindEthernet, 1004, 1, 0, 484, "2", 0, 1},
        {"other code", kKindSimulated, 1005, 0, 0, 700, nullptr, 0, 0},
    };
    FwScript fw;
    for (const InfoCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.kind == kKindEthernet) {
            qvcam::Camera& cam = StartCam(2 + static_cast<int>(cams_.size()), 16001, 21001, c.firmware);
            Net(kCn, cam, 16001);
            cam.SetVar("cam.tsformat", c.tsformat);
        } else if (c.kind == kKindFireWire) {
            FireWire(kCn, fw);
        } else {
            Sim(kCn, 7001, 1);
        }
        SetupRange(kCn, c.rangeType, c.rangeBytes);
        uint32_t bytes = 99, type = 99;
        EXPECT_EQ(QvGetAuxDataInfo(kCn, c.code, 1, &bytes, &type), 0);
        EXPECT_EQ(bytes, c.wantBytes);
        EXPECT_EQ(type, c.wantType);
        EXPECT_EQ(QvGetAuxDataInfo(kCn, c.code, 1, nullptr, nullptr), 0);
        if (c.kind == kKindEthernet) CloseCameraSockets(kCn);
    }
    EXPECT_EQ(QvGetAuxDataInfo(kMaxCameras, 1001, 1, nullptr, nullptr), qv::kBadCameraNumber);
}

// Audio: a simulated camera's bytes an image from its frame rate; a Qv16
// camera with audio four bytes a sample of the cine's packet size, type 24.
TEST_F(AuxData, AudioInfo) {
    Sim(kCn, 7001, 1);
    SetAt<double>(CP[kCn].pSetup, kSetupFrameRate, 1000.0);
    uint32_t bytes = 0, type = 9;
    EXPECT_EQ(QvGetAuxDataInfo(kCn, 1009, 1, &bytes, &type), 0);
    EXPECT_EQ(bytes, 288u);
    EXPECT_EQ(type, 0u);
    SetAt<double>(CP[kCn].pSetup, kSetupFrameRate, 7.0);
    EXPECT_EQ(QvGetAuxDataInfo(kCn, 1009, 1, &bytes, &type), 0);
    EXPECT_EQ(bytes, 41143u) << "rounded up";

    qvcam::Camera& cam = StartCam(2, 16001);
    Net(kCn, cam, 16001);
    std::strcpy(CP[kCn].Features, "audio");
    cam.SetVar("c1.audiopktsize", "6");
    cam.SetVar("fc1.audiopktsize", "5");
    EXPECT_EQ(QvGetAuxDataInfo(kCn, 1009, 1, &bytes, &type), 0);
    EXPECT_EQ(bytes, 24u);
    EXPECT_EQ(type, 24u);
    EXPECT_EQ(QvGetAuxDataInfo(kCn, 1009, 1002, &bytes, &type), 0);
    EXPECT_EQ(bytes, 20u);
    CP[kCn].Features[0] = 0;
    EXPECT_EQ(QvGetAuxDataInfo(kCn, 1009, 1, &bytes, &type), 0);
    EXPECT_EQ(bytes, 0u);
    EXPECT_EQ(type, 0u);
}

// Code 1002 fills count x 8 bytes of times and nothing else; the times are
// the camera's records.
TEST_F(AuxData, TimesOnlyFillTheirBytes) {
    AcquiParams cine1;
    qvcam::Camera& cam = NetWithCine(16001, 40, &cine1);
    ImageRange r{cine1.FirstIm + 2, 4};
    std::vector<uint8_t> buffer(4 * 8 + 16, 0xA5);
    EXPECT_EQ(QvGetAuxData(kCn, 1002, 1, &r, buffer.data()), 0);
    EXPECT_EQ(TimeRequests(cam), 1u);
    for (size_t i = 32; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xA5) << "byte " << i;
    Time64 first{};
    std::memcpy(&first, buffer.data(), 8);
    EXPECT_NE(first.seconds, 0u);
    EXPECT_EQ(r.Cnt, 4u);
}

// A range that starts before the cine: entry i of each array is image
// first + i, the entries outside the cine cleared, for the times and the
// exposures alike.
TEST_F(AuxData, RangeStartingBeforeTheCineKeepsEachArraysIndex) {
    AcquiParams cine1;
    NetWithCine(16001, 40, &cine1);
    const int32_t early = cine1.FirstIm - 3;
    ImageRange r{early, 6};
    std::vector<uint8_t> buffer(6 * 12, 0xA5);
    EXPECT_EQ(QvGetAuxData(kCn, 1001, 1, &r, buffer.data()), 0);

    // The same images asked for inside the cine.
    ImageRange inside{cine1.FirstIm, 3};
    std::vector<uint8_t> want(3 * 12);
    EXPECT_EQ(QvGetAuxData(kCn, 1001, 1, &inside, want.data()), 0);
    const auto* times = reinterpret_cast<const Time64*>(buffer.data());
    const auto* exps = reinterpret_cast<const uint32_t*>(buffer.data() + 6 * 8);
    const auto* wantTimes = reinterpret_cast<const Time64*>(want.data());
    const auto* wantExps = reinterpret_cast<const uint32_t*>(want.data() + 3 * 8);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(times[i].seconds, 0u) << i;
        EXPECT_EQ(times[i].fractions, 0u) << i;
        EXPECT_EQ(exps[i], 0u) << i;
        EXPECT_EQ(times[3 + i].seconds, wantTimes[i].seconds) << i;
        EXPECT_EQ(times[3 + i].fractions, wantTimes[i].fractions) << i;
        EXPECT_EQ(exps[3 + i], wantExps[i]) << i;
    }
}

// Bit 31 asks for locally made data even from a connected camera: no
// request, status 100, times from the trigger at the frame rate.
TEST_F(AuxData, LocalDataOnAConnectedCamera) {
    AcquiParams cine1;
    qvcam::Camera& cam = NetWithCine(16001, 40, &cine1);
    ImageRange r{cine1.FirstIm, 3};
    std::vector<uint8_t> buffer(3 * 12);
    EXPECT_EQ(QvGetAuxData(kCn, 0x800003E9u, 1, &r, buffer.data()), qv::kSimulated);
    EXPECT_EQ(TimeRequests(cam), 0u);
    const auto* times = reinterpret_cast<const Time64*>(buffer.data());
    for (int k = 0; k < 3; ++k) {
        Time64 want = cine1.TrigTime;
        if (cine1.FrameRateExact > 0) QvfAddSecondsToTime64(&want, (cine1.FirstIm + k) / cine1.FrameRateExact);
        EXPECT_EQ(times[k].seconds, want.seconds) << k;
        EXPECT_EQ(times[k].fractions, want.fractions | 3u) << k;
    }
}

// A range outside the cine asks nothing and leaves the arrays cleared.
TEST_F(AuxData, RangeOutsideTheCine) {
    AcquiParams cine1;
    qvcam::Camera& cam = NetWithCine(16001, 40, &cine1);
    ImageRange r{cine1.FirstIm + 1000, 2};
    std::vector<uint8_t> buffer(2 * 8, 0xA5);
    EXPECT_EQ(QvGetAuxData(kCn, 1002, 1, &r, buffer.data()), 0);
    EXPECT_EQ(TimeRequests(cam), 0u);
    for (uint8_t b : buffer) EXPECT_EQ(b, 0);
    EXPECT_EQ(QvGetAuxData(kCn, 1002, 1, &r, nullptr), qv::kNullPointer);
    EXPECT_EQ(QvGetAuxData(kCn, 1002, 1, nullptr, buffer.data()), qv::kNullPointer);
}

// FireWire cameras record no range data: -282 and nothing written.
TEST_F(AuxData, FireWireHasNoRangeData) {
    FwScript fw;
    FireWire(kCn, fw);
    CineRegisters(fw);
    SetRecorded(kCn, 1, 1);
    ImageRange r{28, 2};
    std::vector<uint8_t> buffer(2 * 16, 0xA5);
    EXPECT_EQ(QvGetAuxData(kCn, 1004, 1, &r, buffer.data()), qv::kNoRangeData);
    for (uint8_t b : buffer) EXPECT_EQ(b, 0) << "cleared, never filled";
}

// The current range words: a Qv16 camera sends them last first in one text,
// older models one variable each.
TEST_F(AuxData, CurrentRangeWords) {
    qvcam::Camera& cam = StartCam(2, 16001);
    Net(kCn, cam, 16001);
    SetupRange(kCn, 1, 16);
    SetAt<uint32_t>(CP[kCn].pSetup, kSetupCamVer, 16001);
    cam.SetVar("irig.ranged", "\"1 2 3 4\"");
    uint32_t data[4] = {};
    EXPECT_EQ(QvGetRangeDataCrt(kCn, data), 0);
    EXPECT_EQ(std::vector<uint32_t>(data, data + 4), (std::vector<uint32_t>{4, 3, 2, 1}));

    SetAt<uint32_t>(CP[kCn].pSetup, kSetupCamVer, 802);   // before the Qv16 generation
    for (int i = 0; i < 4; ++i) cam.SetVar("irig.rng" + std::to_string(i), i == 3 ? "ff00" : std::to_string(10 + i));
    EXPECT_EQ(QvGetRangeDataCrt(kCn, data), 0);
    EXPECT_EQ(std::vector<uint32_t>(data, data + 4), (std::vector<uint32_t>{0x10, 0x11, 0x12, 0xFF00}));

    SetupRange(kCn, 1, 0);   // no range data of 16 bytes: left alone
    uint32_t untouched[4] = {7, 7, 7, 7};
    EXPECT_EQ(QvGetRangeDataCrt(kCn, untouched), 0);
    EXPECT_EQ(untouched[0], 7u);
    EXPECT_EQ(QvGetRangeDataCrt(kCn, nullptr), qv::kNullPointer);
}

}  // namespace

namespace {

// Newer FireWire firmware keeps Time64 items in a register table: the read
// starts at the ring's entry for the range, wraps at the recorded count, and
// an item below the clock's base gets the hundredths counter's wrap (its
// flags kept). No exposures there: 0. A cine without images or size is -234
// with nothing written.
TEST_F(AuxData, FireWireTimeTableFromTheRing) {
    FwScript fw;
    FireWire(kCn, fw);
    CP[kCn].FirmwareVersion = 1000;
    constexpr uint32_t kBase = 1000000000;
    fw.words[0x3C] = 1;          // ring position
    fw.words[0xEC] = kBase;      // base seconds (offset 104 of the block at 0x84)
    for (uint32_t j = 0; j < 4; ++j) {
        fw.words[0x1178 + 8 * j] = 4 * j + 1;                          // fraction, flags 1
        fw.words[0x1178 + 8 * j + 4] = j == 0 ? kBase - 5 : kBase + j;  // seconds
    }
    AcquiParams cp{};
    cp.Width = cp.Height = 64;
    cp.RecordedCount = cp.ImCount = 4;
    cp.FirstIm = -2;
    cp.PTFrames = 2;
    const ImageRange range{-2, 4};
    Time64 t[5];
    uint32_t e[4] = {9, 9, 9, 9};
    t[4] = Time64{7, 7};
    EXPECT_EQ(GetFWTime(kCn, &cp, &range, t, e), 0);
    // Entry (ring + first - post-trigger + recorded) mod recorded = 1 first.
    for (uint32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(t[k].seconds, kBase + 1 + k) << k;
        EXPECT_EQ(t[k].fractions, 4 * (1 + k) + 1) << k;
        EXPECT_EQ(e[k], 0u) << k;
    }
    EXPECT_EQ(t[3].seconds, kBase - 5 + 42949672u);
    EXPECT_NEAR(static_cast<double>(t[3].fractions), 0.96 * 4294967296.0, 64.0);
    EXPECT_EQ(t[3].fractions & 3u, 1u) << "the flags survive the wrap";
    EXPECT_EQ(t[4].seconds, 7u) << "nothing past the range";

    for (auto zero : {&AcquiParams::RecordedCount, &AcquiParams::Width}) {
        AcquiParams empty = cp;
        empty.*zero = 0;
        Time64 untouched{5, 5};
        EXPECT_EQ(GetFWTime(kCn, &empty, &range, &untouched, nullptr), qv::kTimeBufferSize);
        EXPECT_EQ(untouched.seconds, 5u);
    }
}

}  // namespace
