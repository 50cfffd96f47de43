// The versioned structures: for every client version of the size tables
// (and one between rows) each of the fourteen calls reads and writes exactly
// the bytes that version knows, with the neighbours of the caller's
// structure poisoned; sets copy back what the library used (not the image
// parameters'); older structures keep the camera's values of what they
// lack; the older integer image parameters and a client without a version.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define QV_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_TEST_ASAN 1
#endif
#endif
#ifdef QV_TEST_ASAN
#include <sanitizer/asan_interface.h>
#endif

#include "core/block_layout.h"
#include "core/caller_version.h"
#include "core/camera_record.h"
#include "params/image_params.h"
#include "params/param_wrappers.h"
#include "params/sim_cine_record.h"
#include "qvcon/params.h"
#include "transport/emu_fixture.h"

namespace {

constexpr uint32_t kCn = 1;

// A caller's structure of exactly `size` bytes between two guard zones that
// nothing may read or write (poisoned under AddressSanitizer).
class CallerBuffer {
public:
    static constexpr size_t kGuard = 64;
    static constexpr uint8_t kGuardByte = 0xA5;
    CallerBuffer(size_t size, uint8_t fill) : size_(size), block_(kGuard + size + kGuard, kGuardByte) {
        std::memset(data(), fill, size);
        Poison(true);
    }
    ~CallerBuffer() { Poison(false); }
    uint8_t* data() { return block_.data() + kGuard; }
    size_t size() const { return size_; }
    bool NeighboursUntouched() {
        Poison(false);
        bool ok = true;
        for (size_t i = 0; i < kGuard; ++i) ok = ok && block_[i] == kGuardByte && block_[kGuard + size_ + i] == kGuardByte;
        Poison(true);
        return ok;
    }

private:
    void Poison(bool on) {
#ifdef QV_TEST_ASAN
        if (on) {
            ASAN_POISON_MEMORY_REGION(block_.data(), kGuard);
            ASAN_POISON_MEMORY_REGION(data() + size_, kGuard);
        } else {
            ASAN_UNPOISON_MEMORY_REGION(block_.data(), block_.size());
        }
#else
        (void)on;
#endif
    }
    size_t size_;
    std::vector<uint8_t> block_;
};

struct SizeRow {
    uint32_t version, size;
};
// The sizes each version knows, as the interface's history gives them.
const std::vector<SizeRow> kApSizes = {{551, 40},   {578, 116},  {607, 280},  {614, 284},  {624, 288},  {649, 304},
                                       {658, 308},  {661, 312},  {664, 4664}, {701, 4728}, {751, 4736}, {800, 4736}};
const std::vector<SizeRow> kIpSizes = {{551, 36}, {578, 32}, {587, 64}, {649, 64}, {800, 64}};
const std::vector<SizeRow> kCoSizes = {{578, 44},  {590, 60},  {605, 408}, {614, 420}, {617, 424}, {638, 436},
                                       {641, 440}, {644, 444}, {648, 448}, {654, 452}, {702, 460}, {800, 460}};
const std::vector<SizeRow> kFpSizes = {{578, 64}, {605, 68}, {607, 76}, {631, 80}, {800, 80}};

// Every row's version and one between it and the next.
std::vector<SizeRow> VersionsOf(const std::vector<SizeRow>& rows) {
    std::vector<SizeRow> out;
    for (size_t i = 0; i < rows.size(); ++i) {
        out.push_back(rows[i]);
        if (i + 1 < rows.size() && rows[i + 1].version > rows[i].version + 1) out.push_back({rows[i].version + 1, rows[i].size});
    }
    return out;
}

enum class Way { Out, InAndBack, In };

struct Call {
    const char* name;
    Way way;
    std::function<ErrCode(void*)> run;
};

class ParamWrappers : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = CallerVersion;
        CallerVersion = 800;
        ResetCallerSizeVersionForTest();
        blocks_ = std::make_unique<AcquiParams[]>(kMaxCines);
        std::memset(blocks_.get(), 0, sizeof(AcquiParams) * kMaxCines);
        for (uint32_t c = 0; c < kMaxCines; ++c) {
            AcquiParams& b = blocks_[c];
            b.Width = 1280;
            b.Height = 800;
            b.FrameRate = 1000;
            b.FrameRateExact = 1000.0;
            b.Exposure = 990000;
            b.PTFrames = 100;
            b.ImCount = 1000 + c;
            b.Decimation = 3;
            b.BitDepth = 12;
            std::snprintf(b.Description, sizeof b.Description, "comment of cine %u", c);
        }
        CameraRecord& r = simcine::SimulatedCineRecord(kCn, blocks_.get());
        r.Options = DefaultCameraOptions;
        r.Options.RAMBitDepth = 12;
        std::memset(&setup_, 0, sizeof setup_);
        std::memset(&hardAdj_, 0, sizeof hardAdj_);
        r.pSetup = &setup_;
        r.pHardAdj = &hardAdj_;
        RecountCameras();
    }
    void TearDown() override {
        emu::ResetRecord(kCn);
        RecountCameras();
        CallerVersion = saved_;
        ResetCallerSizeVersionForTest();
    }

    static std::vector<Call> ApCalls() {
        return {
            {"QvGetCineParams", Way::Out, [](void* p) { return QvGetCineParams(kCn, 1, static_cast<AcquiParams*>(p), nullptr); }},
            {"QvGetAcquisitionParameters", Way::Out,
             [](void* p) { return QvGetAcquisitionParameters(kCn, static_cast<AcquiParams*>(p), nullptr); }},
            {"QvGetCineParameters", Way::Out,
             [](void* p) { return QvGetCineParameters(kCn, static_cast<AcquiParams*>(p), nullptr); }},
            {"QvSetCineParams", Way::InAndBack, [](void* p) { return QvSetCineParams(kCn, 2, static_cast<AcquiParams*>(p)); }},
            {"QvSetSingleCineParams", Way::InAndBack,
             [](void* p) { return QvSetSingleCineParams(kCn, static_cast<AcquiParams*>(p)); }},
            {"QvSetAcquisitionParameters", Way::InAndBack,
             [](void* p) { return QvSetAcquisitionParameters(kCn, static_cast<AcquiParams*>(p)); }},
        };
    }
    static std::vector<Call> IpCalls() {
        return {
            {"QvGetImageParameters", Way::Out, [](void* p) { return QvGetImageParameters(kCn, static_cast<ImParams*>(p)); }},
            {"QvGetCineImageParameters", Way::Out,
             [](void* p) { return QvGetCineImageParameters(kCn, 1, static_cast<ImParams*>(p)); }},
            {"QvSetImageParameters", Way::In, [](void* p) { return QvSetImageParameters(kCn, static_cast<ImParams*>(p)); }},
            {"QvSetCineImageParameters", Way::In,
             [](void* p) { return QvSetCineImageParameters(kCn, 1, static_cast<ImParams*>(p)); }},
        };
    }
    static std::vector<Call> CoCalls() {
        return {
            {"QvGetCameraOptions", Way::InAndBack, [](void* p) { return QvGetCameraOptions(kCn, static_cast<CameraOptions*>(p)); }},
            {"QvSetCameraOptions", Way::InAndBack, [](void* p) { return QvSetCameraOptions(kCn, static_cast<CameraOptions*>(p)); }},
        };
    }
    static std::vector<Call> FpCalls() {
        return {
            {"QvfGetFactoryParameters", Way::Out,
             [](void* p) { return QvfGetFactoryParameters(kCn, static_cast<FactoryParams*>(p)); }},
            {"QvfSetFactoryParameters", Way::InAndBack,
             [](void* p) { return QvfSetFactoryParameters(kCn, static_cast<FactoryParams*>(p)); }},
        };
    }

    // Each call at each version: nothing outside the caller's bytes is
    // touched; a call that gives values back writes the bytes a current
    // client gets first (from the same values in), one that only takes them
    // leaves them as they were.
    void CheckSizes(const std::vector<SizeRow>& table, const std::vector<Call>& calls, size_t current,
                    const std::function<void(uint8_t*, size_t)>& fill) {
        for (const Call& call : calls) {
            for (const SizeRow& row : VersionsOf(table)) {
                SCOPED_TRACE(testing::Message() << call.name << " at " << row.version);
                SetUp();
                CallerVersion = 800;
                std::vector<uint8_t> full(current, 0);
                fill(full.data(), current);
                call.run(full.data());
                SetUp();
                CallerVersion = row.version;
                CallerBuffer b(row.size, 0);
                fill(b.data(), row.size);
                std::vector<uint8_t> in(b.data(), b.data() + row.size);
                call.run(b.data());
                EXPECT_TRUE(b.NeighboursUntouched());
                if (call.way == Way::In)
                    EXPECT_EQ(0, std::memcmp(b.data(), in.data(), row.size));
                else
                    EXPECT_EQ(0, std::memcmp(b.data(), full.data(), row.size));
            }
        }
    }
    static void Pattern(uint8_t* p, size_t n) { std::memset(p, 0x11, n); }
    // Sane parameters in: the values of the cine's block, exact rate whole.
    void ApValues(uint8_t* p, size_t n) {
        auto v = std::make_unique<AcquiParams>(blocks_[0]);
        std::memcpy(p, v.get(), n);
    }

    std::unique_ptr<AcquiParams[]> blocks_;
    ::Setup setup_;
    ::HardAdj hardAdj_;
    uint32_t saved_ = 0;
};

TEST_F(ParamWrappers, AcquiParamsSizes) {
    CheckSizes(kApSizes, ApCalls(), sizeof(AcquiParams), [this](uint8_t* p, size_t n) { ApValues(p, n); });
}
TEST_F(ParamWrappers, ImParamsSizes) { CheckSizes(kIpSizes, IpCalls(), sizeof(ImParams), Pattern); }
TEST_F(ParamWrappers, CameraOptionsSizes) { CheckSizes(kCoSizes, CoCalls(), sizeof(CameraOptions), Pattern); }
TEST_F(ParamWrappers, FactoryParamsSizes) { CheckSizes(kFpSizes, FpCalls(), sizeof(FactoryParams), Pattern); }

// A client of 578 passes its 116 bytes: the current form takes Decimation 1
// and the whole rate as its exact one and keeps the cine's comment; the same
// 116 bytes go back. A client of 649 knows the gains but not the comment. A
// client of 751 with an exact rate of 1000.6 sees 1001 frames/s.
TEST_F(ParamWrappers, OlderAcquiParamsKeepWhatTheyLack) {
    auto cur = std::make_unique<AcquiParams>();
    CallerVersion = 578;
    CallerBuffer b(116, 0);
    auto* ap = reinterpret_cast<AcquiParams*>(b.data());
    ap->Width = 640;
    ap->FrameRate = 2000;
    AcquiParamsIn(kCn, 2, ap, cur.get());
    EXPECT_EQ(cur->Width, 640u);
    EXPECT_EQ(cur->Decimation, 1u);
    EXPECT_EQ(cur->FrameRateExact, 2000.0);
    EXPECT_STREQ(cur->Description, "comment of cine 2");
    EXPECT_EQ(cur->BitDepth, 12u);
    cur->Width = 512;   // as the library corrected it
    AcquiParamsOut(ap, cur.get());
    EXPECT_TRUE(b.NeighboursUntouched());
    EXPECT_EQ(ap->Width, 512u);
    EXPECT_EQ(ap->FrameRate, 2000u);

    CallerVersion = 649;
    CallerBuffer c(304, 0);
    auto* ap649 = reinterpret_cast<AcquiParams*>(c.data());
    ap649->FrameRate = 500;
    ap649->Decimation = 4;
    AcquiParamsIn(kCn, 3, ap649, cur.get());
    EXPECT_STREQ(cur->Description, "comment of cine 3");
    EXPECT_EQ(cur->Decimation, 4u);
    EXPECT_EQ(cur->FrameRateExact, 500.0);
    // The default and live cines start from entry 0.
    AcquiParamsIn(kCn, -2, ap649, cur.get());
    EXPECT_STREQ(cur->Description, "comment of cine 0");

    CallerVersion = 751;
    auto exact = std::make_unique<AcquiParams>(blocks_[1]);
    exact->FrameRate = 7;
    exact->FrameRateExact = 1000.6;
    AcquiParamsIn(kCn, 1, exact.get(), cur.get());
    EXPECT_EQ(cur->FrameRateExact, 1000.6);
    AcquiParamsOut(exact.get(), cur.get());
    EXPECT_EQ(exact->FrameRate, 1001u);

    // Through a set, what the library used comes back: the whole rate of the
    // exact one.
    CP[kCn].CamVer = 7;
    QvfFillCapabilities(CP[kCn].CamVer, CP[kCn].FirmwareVersion, &CP[kCn].Caps);
    exact->FrameRate = 7;
    exact->FrameRateExact = 100.6;
    EXPECT_GE(QvSetCineParams(kCn, 1, exact.get()), 0);
    EXPECT_EQ(exact->FrameRate, static_cast<uint32_t>(exact->FrameRateExact + 0.5));
}

// The whole-frames rate of exact rates, halves up; nothing below 0.
TEST_F(ParamWrappers, WholeFrameRates) {
    struct Case {
        double exact;
        uint32_t whole;
    };
    constexpr Case kCases[] = {{1000.5, 1001}, {1000.49, 1000}, {0.4, 0}, {-3.0, 0}, {NAN, 0}, {1e12, 0xFFFFFFFFu}};
    for (const Case& c : kCases) EXPECT_EQ(WholeFrameRate(c.exact), c.whole) << c.exact;
}

// A set while cine 1 holds a recording leaves cine 1 alone; the preview
// cine takes the values (an older model: the cines keep parameters of their
// own).
TEST_F(ParamWrappers, SingleCineSetSparesAStoredCine) {
    CameraRecord& r = CP[kCn];
    r.CamVer = 7;
    QvfFillCapabilities(r.CamVer, r.FirmwareVersion, &r.Caps);
    blocks_[1].Recorded = 1;
    std::snprintf(blocks_[1].Name, sizeof blocks_[1].Name, "recorded");
    auto ap = std::make_unique<AcquiParams>(blocks_[0]);
    std::snprintf(ap->Name, sizeof ap->Name, "new settings");
    EXPECT_GE(QvSetSingleCineParams(kCn, ap.get()), 0);
    EXPECT_STREQ(blocks_[1].Name, "recorded");
    EXPECT_STREQ(blocks_[0].Name, "new settings");
    EXPECT_STREQ(ap->Name, "new settings");
    blocks_[1].Recorded = 0;
    EXPECT_GE(QvSetSingleCineParams(kCn, ap.get()), 0);
    EXPECT_STREQ(blocks_[1].Name, "new settings");
}

// Options from an older client: the record's memory depth (never 0), not
// the zero the short structure would give; factory parameters: the copy
// back is the client's bytes only.
TEST_F(ParamWrappers, OlderOptionsAndFactoryParams) {
    CallerVersion = 605;
    CallerBuffer b(408, 0);
    auto* o = reinterpret_cast<CameraOptions*>(b.data());
    o->OSD = 1;
    EXPECT_EQ(QvSetCameraOptions(kCn, o), 100);
    EXPECT_TRUE(b.NeighboursUntouched());
    EXPECT_EQ(CP[kCn].Options.RAMBitDepth, 12u);
    EXPECT_EQ(CP[kCn].Options.OSD, 1u);
    CP[kCn].Options.RAMBitDepth = 0;
    EXPECT_EQ(QvSetCameraOptions(kCn, o), 100);
    EXPECT_EQ(CP[kCn].Options.RAMBitDepth, 8u);

    CallerVersion = 578;
    CallerBuffer f(64, 0);
    auto* fp = reinterpret_cast<FactoryParams*>(f.data());
    fp->Serial = 4321;
    QvfSetFactoryParameters(kCn, fp);
    EXPECT_TRUE(f.NeighboursUntouched());
    EXPECT_EQ(fp->Serial, 4321u);
}

// The older integer image parameters: red, green, blue gains in percent
// become the balance against green in floating point (0, 0, 20 is 1.0 and
// 1.2), the Spare words 1.0; a green of -100 gives unity.
TEST_F(ParamWrappers, LegacyImParams) {
    struct Case {
        int32_t r, g, b;
        float red, blue;
    };
    constexpr Case kCases[] = {{0, 0, 20, 1.0f, 1.2f}, {-50, 0, 100, 0.5f, 2.0f}, {10, -100, 10, 1.0f, 1.0f},
                               {100, 100, 0, 1.0f, 0.5f}};
    for (const Case& c : kCases) {
        const int32_t ints[6] = {0, 0, 0, c.r, c.g, c.b};
        const ImParams p = ImParamsFromLegacy(ints);
        EXPECT_FLOAT_EQ(p.WbRed, c.red) << c.r << " " << c.g << " " << c.b;
        EXPECT_FLOAT_EQ(p.WbBlue, c.blue) << c.r << " " << c.g << " " << c.b;
        for (float s : p.Spare) EXPECT_EQ(s, 1.0f);
        EXPECT_EQ(p.Gain, 0);
    }
    // Through the call of a 552 client: the white balance the cine takes.
    CallerVersion = 552;
    CallerBuffer b(36, 0);
    const int32_t ints[9] = {0, 0, 0, 0, 0, 20, 0, 0, 0};
    std::memcpy(b.data(), ints, sizeof ints);
    EXPECT_EQ(QvSetImageParameters(kCn, reinterpret_cast<ImParams*>(b.data())), 100);
    EXPECT_TRUE(b.NeighboursUntouched());
    EXPECT_FLOAT_EQ(GetAt<float>(&DefaultSetup, kSetupWbGains), 1.0f);
    EXPECT_FLOAT_EQ(GetAt<float>(&DefaultSetup, kSetupWbGains + 4), 1.2f);
    EXPECT_EQ(QvSetImageParameters(kCn, nullptr), -200);
}

// A client that declared no version: six integers within -100..100 are the
// older form (both version copies become 553); one of 150 makes them the
// 64-byte form (the size copy becomes 587, the threshold copy stays 0). The
// first decision stays.
TEST_F(ParamWrappers, UndeclaredVersionSettlesOnce) {
    CallerVersion = 0;
    ResetCallerSizeVersionForTest();
    ImParams p{};
    const int32_t wide[6] = {0, 0, 150, 0, 0, 0};
    std::memcpy(&p, wide, sizeof wide);
    EXPECT_EQ(QvSetImageParameters(kCn, &p), 100);
    EXPECT_EQ(CallerVersion, 0u);
    EXPECT_EQ(CallerSizeVersion(), 587u);
    EXPECT_EQ(QvfCallerSize_IP(), 64u);
    const int32_t narrow[6] = {0, 0, 0, 0, 0, 20};
    std::memcpy(&p, narrow, sizeof narrow);
    EXPECT_EQ(QvSetImageParameters(kCn, &p), 100);
    EXPECT_EQ(CallerSizeVersion(), 587u);

    ResetCallerSizeVersionForTest();
    EXPECT_EQ(QvSetImageParameters(kCn, &p), 100);
    EXPECT_EQ(CallerVersion, 553u);
    EXPECT_EQ(CallerSizeVersion(), 553u);
    EXPECT_EQ(QvfCallerSize_IP(), 36u);
}

// The image parameters as the cine's image processing holds them: the x1024
// fields round halves away from zero (offset, pedestals) or up (gain and
// saturation), the hue to the nearest degree, halves away from zero; the
// Spare words come back 0. A client of 578 gets the 32 bytes of the floats.
TEST_F(ParamWrappers, ImageParametersRoundAsTheyShould) {
    struct Case {
        size_t at;
        float value;
        size_t field;
        int32_t expected;
    };
    const std::vector<Case> cases = {
        {kSetupOffset, -0.5f / 1024, offsetof(ImParams, Offset), -1},
        {kSetupOffset, 1.5f / 1024, offsetof(ImParams, Offset), 2},
        {kSetupGain, -1.5f / 1024, offsetof(ImParams, Gain), -1},
        {kSetupGain, 2.5f / 1024, offsetof(ImParams, Gain), 3},
        {kSetupSaturation, -0.5f / 1024, offsetof(ImParams, Sat), 0},
        {kSetupRedPedestal, -2.5f / 1024, offsetof(ImParams, RPed), -3},
        {kSetupBluePedestal, 0.5f / 1024, offsetof(ImParams, BPed), 1},
        {kSetupHue, -10.5f, offsetof(ImParams, Hue), -11},
        {kSetupHue, 10.49f, offsetof(ImParams, Hue), 10},
    };
    for (const Case& c : cases) {
        SetAt<float>(&DefaultSetup, c.at, c.value);
        ImParams p;
        std::memset(&p, 0x33, sizeof p);
        EXPECT_EQ(QvGetImageParameters(kCn, &p), 100);
        EXPECT_EQ(GetAt<int32_t>(&p, c.field), c.expected) << c.value;
        for (float s : p.Spare) EXPECT_EQ(s, 0.0f);
    }
    SetAt<float>(&DefaultSetup, kSetupWbGains, 1.25f);
    CallerVersion = 578;
    CallerBuffer b(32, 0x77);
    EXPECT_EQ(QvGetImageParameters(kCn, reinterpret_cast<ImParams*>(b.data())), 100);
    EXPECT_TRUE(b.NeighboursUntouched());
    EXPECT_EQ(GetAt<float>(b.data(), 0), 1.25f);
    EXPECT_EQ(GetAt<float>(b.data(), 8), 0.0f);
}

// A client of 578 that sets its white balance leaves the gain, gamma and the
// rest of the cine's image processing as they were, instead of zeroing them.
TEST_F(ParamWrappers, OlderImParamsKeepTheCinesProcessing) {
    SetAt<float>(&DefaultSetup, kSetupGain, 2.0f);
    SetAt<float>(&DefaultSetup, kSetupGamma, 1.8f);
    CallerVersion = 578;
    CallerBuffer b(32, 0);
    const float wb[2] = {1.5f, 0.5f};
    std::memcpy(b.data(), wb, sizeof wb);
    EXPECT_EQ(QvSetCineImageParameters(kCn, 1, reinterpret_cast<ImParams*>(b.data())), 100);
    EXPECT_TRUE(b.NeighboursUntouched());
    EXPECT_FLOAT_EQ(GetAt<float>(&DefaultSetup, kSetupWbGains), 1.5f);
    EXPECT_FLOAT_EQ(GetAt<float>(&DefaultSetup, kSetupGain), 2.0f);
    EXPECT_FLOAT_EQ(GetAt<float>(&DefaultSetup, kSetupGamma), 1.8f);
}

// A camera number past the pool fails before any copy; the image-parameter
// calls refuse a null structure.
TEST_F(ParamWrappers, ChecksComeFirst) {
    ImParams p{};
    EXPECT_EQ(QvGetImageParameters(63, &p), -292);
    EXPECT_EQ(QvSetCineParams(99, 1, nullptr), -292);
    EXPECT_EQ(QvGetImageParameters(kCn, nullptr), -200);
    EXPECT_EQ(QvGetCineImageParameters(kCn, 1, nullptr), -200);
    EXPECT_EQ(QvSetCineImageParameters(kCn, 1, nullptr), -200);
}

}  // namespace
