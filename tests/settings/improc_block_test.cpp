// The image-processing fields of a Setup: neutral values by code, the older
// integer twins, the ImParams kinds and the camera forms of the cine image
// selectors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/block_layout.h"
#include "core/camera_record.h"
#include "settings/improc_block.h"

namespace {

constexpr uint32_t kOlderCn = 5;   // a camera taking integers in 1/1024
constexpr uint32_t kQv16Cn = 6;    // a camera taking floats

class ImProcTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_[0] = CP[kOlderCn].CamVer;
        saved_[1] = CP[kQv16Cn].CamVer;
        CP[kOlderCn].CamVer = 7;
        CP[kQv16Cn].CamVer = 16001;
        std::memset(&setup_, 0x5A, sizeof setup_);
    }
    void TearDown() override {
        CP[kOlderCn].CamVer = saved_[0];
        CP[kQv16Cn].CamVer = saved_[1];
    }
    float F(size_t at) const { return GetAt<float>(&setup_, at); }
    int32_t I(size_t at) const { return GetAt<int32_t>(&setup_, at); }

    ::Setup setup_;
    uint32_t saved_[2];
};

// The twins older readers of the Setup use, and the ImParams integers:
// halves go away from zero, the contrast twin divides by 0.9 below unity
// gain and by 9 above it.
TEST_F(ImProcTest, TwinsAndImParamsOfTheDocumentedValues) {
    struct Row {
        float offset, gain;
        int32_t imOffset, brightness, contrast;
    };
    const Row rows[] = {
        {0.5f, 0.5f, 512, 500, -56},     // (0.5 - 1) x 100 / 0.9 = -55.6
        {-0.5f, 2.0f, -512, -500, 11},   // (2 - 1) x 100 / 9 = 11.1
        {0.0f, 1.0f, 0, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.offset);
        SetAt<float>(&setup_, kSetupOffset, r.offset);
        SetAt<float>(&setup_, kSetupGain, r.gain);
        ASSERT_EQ(QvfUpdateOldImProc(&setup_, 0), qv::kOk);
        EXPECT_EQ(I(kSetupOldBrightness), r.brightness);
        EXPECT_EQ(I(kSetupOldContrast), r.contrast);
        ImParams ip{};
        ASSERT_EQ(QvfImParamsFromSetup(&ip, &setup_), qv::kOk);
        EXPECT_EQ(GetAt<int32_t>(&ip, 4 * 8), r.imOffset);
    }
}

// Every ImParams kind one way and back: kind, Setup value, ImParams word and
// integer, and the value the Setup holds after the way back.
TEST_F(ImProcTest, ImParamsKindsBothWays) {
    struct Row {
        size_t at;
        float value;
        uint32_t word;
        int32_t integer;
        float back;
    };
    const Row rows[] = {
        {kSetupOffset, -0.30f, 8, -307, -307 / 1024.0f},    // -307.2 away from zero
        {kSetupGain, 1.5f, 9, 1536, 1.5f},                  // trunc(1536 + 0.5)
        {kSetupGain, -0.3f, 9, -306, -306 / 1024.0f},       // trunc(-307.2 + 0.5): towards zero
        {kSetupSaturation, 0.75f, 11, 768, 0.75f},
        {kSetupHue, -10.5f, 15, -11, -11.0f},
        {kSetupRedPedestal, 0.001f, 12, 1, 1 / 1024.0f},
        {kSetupGreenPedestal, -0.0005f, 13, -1, -1 / 1024.0f},   // -0.512 away from zero
        {kSetupBluePedestal, 2.0f, 14, 2048, 2.0f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.at);
        SetAt<float>(&setup_, r.at, r.value);
        ImParams ip;
        std::memset(&ip, 0, sizeof ip);
        ASSERT_EQ(QvfImParamsFromSetup(&ip, &setup_), qv::kOk);
        EXPECT_EQ(GetAt<int32_t>(&ip, 4 * r.word), r.integer);
        SetAt<float>(&setup_, r.at, 99.0f);
        ASSERT_EQ(QvfSetupFromImParams(&setup_, &ip), qv::kOk);
        EXPECT_EQ(F(r.at), r.back);
    }
    // White balance and gamma travel as their bits.
    SetAt<float>(&setup_, kSetupWbGains, 1.25f);
    SetAt<float>(&setup_, kSetupWbGains + 4, 0.8f);
    SetAt<float>(&setup_, kSetupGamma, 2.2f);
    ImParams ip{};
    QvfImParamsFromSetup(&ip, &setup_);
    EXPECT_EQ(GetAt<float>(&ip, 0), 1.25f);
    EXPECT_EQ(GetAt<float>(&ip, 4), 0.8f);
    EXPECT_EQ(GetAt<float>(&ip, 40), 2.2f);
}

// Conversions into integers saturate: a huge or NaN value from a file never
// turns into an undefined integer.
TEST_F(ImProcTest, FloatToIntegerSaturates) {
    SetAt<float>(&setup_, kSetupOffset, 3.0e30f);
    SetAt<float>(&setup_, kSetupGain, -3.0e30f);
    SetAt<float>(&setup_, kSetupHue, std::numeric_limits<float>::quiet_NaN());
    ImParams ip{};
    QvfImParamsFromSetup(&ip, &setup_);
    EXPECT_EQ(GetAt<int32_t>(&ip, 32), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(GetAt<int32_t>(&ip, 36), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(GetAt<int32_t>(&ip, 60), 0);
    QvfUpdateOldImProc(&setup_, 0);
    EXPECT_EQ(I(kSetupOldBrightness), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(I(kSetupOldHue), 0);
}

// One twin at a time for 5101-5105; any other selector refreshes all five.
TEST_F(ImProcTest, OneTwinBySelector) {
    SetAt<float>(&setup_, kSetupHue, 10.5f);
    SetAt<float>(&setup_, kSetupSaturation, 1.5f);
    QvfUpdateOldImProc(&setup_, 5105);
    EXPECT_EQ(I(kSetupOldHue), 11);
    EXPECT_EQ(I(kSetupOldSaturation), 0x5A5A5A5A) << "only the hue twin";
    QvfUpdateOldImProc(&setup_, 5104);
    EXPECT_EQ(I(kSetupOldSaturation), 50);
}

// The neutral value of every code, written out from the documented table:
// code, Setup offset, f32 count (0: a zeroed region of `bytes`), value.
struct NeutralCase {
    uint32_t code;
    size_t at;
    uint32_t floats;
    float value;
    size_t bytes;
};
const NeutralCase kNeutral[] = {
    {23, 884, 0, 0, 4},       {200, 852, 8, 1.0f, 0},   {201, 888, 2, 1.0f, 0},   {202, 6008, 1, 0.0f, 0},
    {203, 6012, 1, 1.0f, 0},  {204, 6024, 1, 1.0f, 0},  {205, 6016, 1, 1.0f, 0},  {206, 6020, 1, 0.0f, 0},
    {207, 756, 0, 0, 4},      {208, 760, 0, 0, 4},      {209, 908, 0, 0, 4},      {212, 6040, 1, 0.0f, 0},
    {213, 6044, 1, 0.0f, 0},  {214, 6048, 1, 0.0f, 0},  {215, 6888, 1, 0.0f, 0},  {216, 6892, 1, 0.0f, 0},
    {217, 6896, 1, 0.0f, 0},  {218, 6868, 1, 0.0f, 0},  {219, 6872, 0, 0, 16},    {221, 6900, 1, 1.0f, 0},
    {223, 6028, 1, 0.0f, 0},  {224, 6032, 1, 0.0f, 0},  {225, 6036, 1, 0.0f, 0},  {226, 6052, 1, 1.0f, 0},
    {228, 6828, 0, 0, 4},     {232, 7240, 1, 1.0f, 0},  {233, 7244, 1, 1.0f, 0},  {234, 7248, 1, 1.0f, 0},
    {235, 7288, 1, 7000.0f, 0}, {236, 7292, 1, 0.0f, 0}, {237, 8320, 0, 0, 1024}, {238, 7296, 0, 0, 1024},
    {244, 10120, 1, 1.0f, 0}, {246, 10124, 1, 0.0f, 0},
};

// The twins every reset refreshes afterwards.
bool IsTwinByte(size_t i) {
    return (i >= 812 && i < 824) || (i >= 747 && i < 751) || (i >= 5728 && i < 5732);
}

// A reset by code writes that field's neutral value and nothing else but the
// twins; a wrong place or value in the table shows as a row here.
TEST_F(ImProcTest, NeutralResetOfEachCode) {
    for (const NeutralCase& c : kNeutral) {
        SCOPED_TRACE(c.code);
        std::memset(&setup_, 0x5A, sizeof setup_);
        ASSERT_EQ(QvfNeutralImProc(&setup_, c.code), qv::kOk);
        const size_t bytes = c.floats ? 4 * c.floats : c.bytes;
        for (uint32_t k = 0; k < c.floats; ++k) EXPECT_EQ(F(c.at + 4 * k), c.value) << "float " << k;
        for (size_t i = 0; c.floats == 0 && i < bytes; ++i) ASSERT_EQ(setup_.bytes[c.at + i], 0) << c.at + i;
        for (size_t i = 0; i < sizeof setup_; ++i)
            if ((i < c.at || i >= c.at + bytes) && !IsTwinByte(i)) { ASSERT_EQ(setup_.bytes[i], 0x5A) << "byte " << i; }
    }
}

// Code 210 clears its words and then sets the one at 944; the tone curve and
// the matrices reset to no points and the identity, keeping their names.
TEST_F(ImProcTest, NeutralResetOfTheCompositeCodes) {
    QvfNeutralImProc(&setup_, 210);
    EXPECT_EQ(I(912), 0);
    for (size_t i = 920; i < 1028; i += 4) EXPECT_EQ(I(i), i == 944 ? 1 : 0) << i;
    EXPECT_EQ(I(1028), 0x5A5A5A5A);

    std::strcpy(reinterpret_cast<char*>(setup_.bytes + kSetupToneName), "lin");
    std::strcpy(reinterpret_cast<char*>(setup_.bytes + kSetupMatrixName), "studio");
    QvfNeutralImProc(&setup_, 227);
    QvfNeutralImProc(&setup_, 229);
    QvfNeutralImProc(&setup_, 231);
    EXPECT_EQ(I(kSetupToneCount), 0);
    for (int k = 0; k < 64; ++k) EXPECT_EQ(F(kSetupTonePoints + 4 * k), 0.0f);
    EXPECT_STREQ(reinterpret_cast<const char*>(setup_.bytes + kSetupToneName), "lin");
    EXPECT_STREQ(reinterpret_cast<const char*>(setup_.bytes + kSetupMatrixName), "studio");
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(F(kSetupMatrix + 4 * k), k % 4 == 0 ? 1.0f : 0.0f);
        EXPECT_EQ(F(kSetupMatrix2 + 4 * k), k % 4 == 0 ? 1.0f : 0.0f);
    }
}

// Codes that name no field, and selectors outside the codes, reset nothing.
TEST_F(ImProcTest, CodesWithoutAFieldResetNothing) {
    for (uint32_t code : {211u, 220u, 222u, 230u, 239u, 243u, 245u, 22u, 247u, 5101u}) {
        SCOPED_TRACE(code);
        std::memset(&setup_, 0x5A, sizeof setup_);
        QvfNeutralImProc(&setup_, code);
        for (size_t i = 0; i < sizeof setup_; ++i)
            if (!IsTwinByte(i)) { ASSERT_EQ(setup_.bytes[i], 0x5A) << i; }
    }
}

// 500 resets every field of the table but the two texts.
TEST_F(ImProcTest, ResetOfEveryFieldKeepsTheTexts) {
    QvfNeutralImProc(&setup_, kImProcAllFields);
    for (const NeutralCase& c : kNeutral) {
        SCOPED_TRACE(c.code);
        const bool text = c.code == 237 || c.code == 238;
        if (c.floats) { EXPECT_EQ(F(c.at), c.value); }
        if (!c.floats) { EXPECT_EQ(setup_.bytes[c.at], text ? 0x5A : 0); }
    }
    EXPECT_EQ(I(kSetupOldBrightness), 0);
    EXPECT_EQ(I(kSetupOldContrast), 0);
    EXPECT_EQ(I(kSetupOldGamma), 100);
}

// No byte of the Setup belongs to two codes, and every piece lies inside the
// block: a mistyped offset in the table shows here without an example row.
TEST(ImProcTable, CodesNeverShareAByte) {
    std::vector<ImProcCoverage> pieces(ImProcNeutralPiecesForTest(nullptr, 0));
    ImProcNeutralPiecesForTest(pieces.data(), pieces.size());
    std::vector<uint32_t> owner(sizeof(::Setup), 0);
    for (const ImProcCoverage& p : pieces) {
        ASSERT_LE(p.at + p.bytes, sizeof(::Setup)) << p.code;
        for (size_t i = p.at; i < p.at + p.bytes; ++i) {
            EXPECT_TRUE(owner[i] == 0 || owner[i] == p.code) << "byte " << i << ": " << owner[i] << " and " << p.code;
            owner[i] = p.code;
        }
    }
}

// Exactly bytes 6008-6867 go across; the twins of both blocks follow.
TEST_F(ImProcTest, CopyTakesExactlyTheFloatRange) {
    ::Setup source;
    for (size_t i = 0; i < sizeof source; ++i) source.bytes[i] = static_cast<uint8_t>(i * 7);
    SetAt<float>(&source, kSetupOffset, 0.25f);
    SetAt<float>(&source, kSetupGain, 1.0f);
    SetAt<float>(&source, kSetupGamma, 1.0f);
    SetAt<float>(&source, kSetupSaturation, 1.0f);
    SetAt<float>(&source, kSetupHue, 3.0f);
    const ::Setup before = source;
    ASSERT_EQ(QvfCopyImProc(&setup_, &source), qv::kOk);
    for (size_t i = 0; i < sizeof setup_; ++i) {
        if (i >= 6008 && i < 6868) {
            ASSERT_EQ(setup_.bytes[i], before.bytes[i]) << i;
        } else if (!IsTwinByte(i)) {
            ASSERT_EQ(setup_.bytes[i], 0x5A) << i;
        }
    }
    EXPECT_EQ(I(kSetupOldBrightness), 250);
    EXPECT_EQ(I(kSetupOldHue), 3);
    EXPECT_EQ(GetAt<int32_t>(&source, kSetupOldBrightness), 250) << "the source's twins follow too";
}

// The twins back into floats, then the later fields neutral.
TEST_F(ImProcTest, FloatsFromTheTwins) {
    SetAt<int32_t>(&setup_, kSetupOldBrightness, -250);
    SetAt<int32_t>(&setup_, kSetupOldContrast, 0);
    SetAt<int32_t>(&setup_, kSetupOldHue, -7);
    SetAt<int32_t>(&setup_, kSetupOldSaturation, 50);
    SetAt<int32_t>(&setup_, kSetupOldGamma, 220);
    ASSERT_EQ(QvfUpdateNewImProc(&setup_), qv::kOk);
    EXPECT_EQ(F(kSetupOffset), -0.25f);
    EXPECT_EQ(F(kSetupGain), 1.0f);
    EXPECT_EQ(F(kSetupHue), -7.0f);
    EXPECT_EQ(F(kSetupSaturation), 1.5f);
    EXPECT_NEAR(F(kSetupGamma), 2.2f, 1e-6);
    EXPECT_EQ(F(kSetupImProc6028), 0.0f);
    EXPECT_EQ(F(kSetupClipDivisor), 1.0f);
    EXPECT_EQ(F(kSetupImProc7288), 7000.0f);
    EXPECT_EQ(GetAt<uint32_t>(&setup_, kSetupWbGains), 0x5A5A5A5Au) << "white balance is not among them";
}

// ---- camera forms -----------------------------------------------------------

// Hue goes to an older camera rounded, to a Qv16 camera as its float; the
// scaled fields in 1/1024; 5149 carries three.
TEST_F(ImProcTest, CameraFormsByGeneration) {
    const float hue[] = {10.5f, -10.5f};
    const int32_t older[] = {11, -11};
    for (int k = 0; k < 2; ++k) {
        int32_t cam = 0;
        CamValueFromSetupImField(kOlderCn, &cam, &hue[k], 5105);
        EXPECT_EQ(cam, older[k]);
        float camF = 0;
        CamValueFromSetupImField(kQv16Cn, &camF, &hue[k], 5105);
        EXPECT_EQ(camF, hue[k]);
    }
    const float gammas[3] = {1.0f, 0.5f, -0.25f};
    int32_t three[3] = {};
    CamValueFromSetupImField(kOlderCn, three, gammas, 5149);
    EXPECT_EQ(three[0], 1024);
    EXPECT_EQ(three[1], 512);
    EXPECT_EQ(three[2], -256);
    float back[3] = {};
    SetupImFieldFromCamValue(kOlderCn, back, three, 5149);
    EXPECT_EQ(back[2], -0.25f);
    const int32_t camGain = 1536;
    float gain = 0;
    SetupImFieldFromCamValue(kOlderCn, &gain, &camGain, 5002);
    EXPECT_EQ(gain, 1.5f) << "5001-5003 come from the camera in 1/1024";
    float gainF = 2.5f, fromQv16 = 0;
    SetupImFieldFromCamValue(kQv16Cn, &fromQv16, &gainF, 5102);
    EXPECT_EQ(fromQv16, 2.5f);
}

// Selectors outside the table (5115 among them) convert nothing.
TEST_F(ImProcTest, SelectorsWithoutAConversion) {
    for (uint32_t sel : {5115u, 5004u, 5150u, 5000u, 5117u}) {
        SCOPED_TRACE(sel);
        uint8_t cam[16], field[16];
        std::memset(cam, 0x33, sizeof cam);
        std::memset(field, 0x44, sizeof field);
        CamValueFromSetupImField(kOlderCn, cam, field, sel);
        SetupImFieldFromCamValue(kOlderCn, field, cam, sel);
        for (uint8_t b : cam) EXPECT_EQ(b, 0x33);
        for (uint8_t b : field) EXPECT_EQ(b, 0x44);
    }
    int32_t cam = 77;
    const float from = 1.0f;
    CamValueFromSetupImField(kOlderCn, &cam, &from, 5001);
    EXPECT_EQ(cam, 77) << "5001-5003 never go to a camera";
}

TEST(ColorMatrix, TextForms) {
    struct Row {
        const char* text;
        const char* name;
        float m[9];
    };
    const Row rows[] = {
        {"0.1 0.2 0.3 0.4 0.5 0.6", "", {0.7f, 0.1f, 0.2f, 0.3f, 0.3f, 0.4f, 0.5f, 0.6f, -0.1f}},
        {"studio 1 2 3 4 5 6 7 8 9", "studio", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"  warm 2 0.5", "warm", {2, 0.5f, 0, 0, 1, 0, 0, 0, 1}},   // two numbers over the identity
        {"", "", {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        {"name-only", "name-only", {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        {"-1 -2", "", {-1, -2, 0, 0, 1, 0, 0, 0, 1}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        ColorMatrixRec m;
        std::memset(&m, 0x77, sizeof m);
        ParseColorMatrix(&m, r.text);
        EXPECT_STREQ(m.name, r.name);
        for (int k = 0; k < 9; ++k) EXPECT_NEAR(m.m[k], r.m[k], 1e-6) << k;
    }
}

// A camera text of 4,095 characters whose name takes 4,000: the name keeps
// 255 characters and the numbers after it still count; a text without its
// end is read up to 4,095 characters only.
TEST_F(ImProcTest, LongCameraTextsStayInsideTheRecords) {
    std::string text(4000, 'n');
    text += " 1 2 3 4 5 6 7 8 9";
    text.resize(4095, ' ');
    ColorMatrixRec m;
    SetupImFieldFromCamValue(kOlderCn, &m, text.c_str(), 5114);
    EXPECT_EQ(std::strlen(m.name), 255u);
    EXPECT_EQ(m.m[8], 9.0f);

    ToneCurveRec curve;
    SetupImFieldFromCamValue(kOlderCn, &curve, text.c_str(), 5113);
    EXPECT_EQ(std::strlen(curve.name), 255u);
    EXPECT_EQ(curve.count, 4u);

    std::vector<char> unended(kImProcTextBytes, '7');
    SetupImFieldFromCamValue(kOlderCn, &m, unended.data(), 5008);
    EXPECT_EQ(m.name[0], 0);
}

// The tone-curve text: the name, then at most 32 points whatever the
// count says; a camera's text parses back.
TEST_F(ImProcTest, ToneCurveTexts) {
    ToneCurveRec curve{};
    std::strcpy(curve.name, "lin");
    curve.count = 1000;
    for (int k = 0; k < 64; ++k) curve.points[k] = static_cast<float>(k) / 4;
    char text[kImProcTextBytes];
    CamValueFromSetupImField(kOlderCn, text, &curve, 5113);
    EXPECT_EQ(std::string(text).substr(0, 12), "lin 0 0.25 0");
    int numbers = 0;
    for (const char* p = text; *p; ++p)
        if (*p == ' ') ++numbers;
    EXPECT_EQ(numbers, 64);

    ToneCurveRec parsed;
    SetupImFieldFromCamValue(kOlderCn, &parsed, "lin 0 0 1 1", 5113);
    EXPECT_STREQ(parsed.name, "lin");
    EXPECT_EQ(parsed.count, 2u);
    SetupImFieldFromCamValue(kOlderCn, &parsed, "0 0 1", 5113);
    EXPECT_EQ(parsed.count, 1u);
}

TEST_F(ImProcTest, MatrixTextToTheCamera) {
    ColorMatrixRec m{};
    for (int k = 0; k < 9; ++k) m.m[k] = k % 4 == 0 ? 1.0f : 0.0f;
    char text[kImProcTextBytes];
    CamValueFromSetupImField(kOlderCn, text, &m, 5116);
    EXPECT_STREQ(text, "1.000000 0.000000 0.000000 0.000000 1.000000 0.000000 0.000000 0.000000 1.000000 ");
    std::memset(m.name, 'x', sizeof m.name);   // no end inside the record
    CamValueFromSetupImField(kOlderCn, text, &m, 5008);
    EXPECT_EQ(std::string(text).find(' '), 255u);
}

TEST(ImProcExports, MissingBlocks) {
    ::Setup s{};
    ImParams ip{};
    EXPECT_EQ(QvfImParamsFromSetup(nullptr, &s), qv::kNullPointer);
    EXPECT_EQ(QvfImParamsFromSetup(&ip, nullptr), qv::kNullPointer);
    EXPECT_EQ(QvfSetupFromImParams(nullptr, &ip), qv::kNullPointer);
    EXPECT_EQ(QvfNeutralImProc(nullptr, 500), qv::kNullPointer);
    EXPECT_EQ(QvfCopyImProc(&s, nullptr), qv::kNullPointer);
    EXPECT_EQ(QvfUpdateOldImProc(nullptr, 0), qv::kNullPointer);
    EXPECT_EQ(QvfUpdateNewImProc(nullptr), qv::kNullPointer);
}

}  // namespace
