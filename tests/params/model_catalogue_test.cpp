// The model catalogue: supported lists, family predicates, feature lists and
// the per-model tables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "params/models.h"
#include "params_fixture.h"

using params_test::FirstOverlap;
using params_test::RecordTest;

namespace {

constexpr uint32_t S1F4 = 0x400001F4, S1F6 = 0x400001F6, S1FE = 0x400001FE, S1FF = 0x400001FF;
constexpr uint32_t S208 = 0x40000208, S209 = 0x40000209, SBB9 = 0x40000BB9;

const std::vector<uint32_t> kBase = {
    4,     42,    43,    5,     51,    52,    7,     72,    73,    802,   81,    82,    83,    831,  84,    9,     91,
    10,    120,   122,   7001,  7002,  7003,  7004,  7302,  125,   126,   127,   130,   7011,  7012, 7013,  7014,  7312,
    7501,  7502,  135,   131,   133,   132,   650,   660,   8001,  8011,  8013,  8002,  8012,  8021, 8031,  8032,  16001,
    25001, 16002, 16003, 30001, 100002, 12001, 12002, 13001, 4001, 39,    3001,  2001,  2501,  2011, 2201};
const std::vector<uint32_t> kMaker = {6, 62, 31, 32, 13};
const std::vector<uint32_t> kFull = {95, 1030, 101, 7301, 7311, 2301, 40001, S1FF, S1FE, S208, S209, S1F4, S1F6, SBB9};

std::vector<uint32_t> Concat(std::initializer_list<const std::vector<uint32_t>*> parts) {
    std::vector<uint32_t> out;
    for (const auto* p : parts) out.insert(out.end(), p->begin(), p->end());
    return out;
}

class Catalogue : public RecordTest {};

// The lists clients see are in a fixed order and grow only for the maker's
// application and the full list (or the debug option): a reordered or
// misplaced code changes which models a client offers.
TEST_F(Catalogue, SupportedListsInOrderPerMode) {
    struct Case {
        uint32_t maker, debug, mode;
        std::vector<uint32_t> expected;
    };
    const Case cases[] = {
        {0, 0, kSupportedClientList, kBase},
        {1, 0, kSupportedClientList, Concat({&kBase, &kMaker})},
        {0, 0, kSupportedFullList, Concat({&kBase, &kFull})},
        {0, 1, kSupportedClientList, Concat({&kBase, &kFull})},
        {1, 1, kSupportedFullList, Concat({&kBase, &kMaker, &kFull})},
    };
    for (const Case& c : cases) {
        IsMakerApp = c.maker;
        DebugOption = c.debug;
        SupportedCameraList list;
        std::memset(&list, 0xEE, sizeof list);
        const uint32_t n = FillSupportedCameras(c.mode, &list);
        ASSERT_EQ(n, list.count);
        EXPECT_EQ(std::vector<uint32_t>(list.codes, list.codes + list.count), c.expected)
            << "maker " << c.maker << " debug " << c.debug << " mode " << c.mode;
    }
    IsMakerApp = 0;
    DebugOption = 0;
    SupportedCameraList client;
    EXPECT_EQ(QvGetSupportedCameras(&client), 0);
    EXPECT_EQ(std::vector<uint32_t>(client.codes, client.codes + client.count), kBase);
    EXPECT_EQ(QvGetSupportedCameras(nullptr), -200);
    // Known (full list) and supported (client list) differ for hidden models.
    EXPECT_TRUE(QvfIsKnownCamera(SBB9));
    EXPECT_FALSE(IsSupportedCamera(SBB9));
    EXPECT_FALSE(QvfIsKnownCamera(13));   // only the maker's application lists it
    EXPECT_FALSE(QvfIsKnownCamera(0));
}

// One probe code per row of the family and per-model tables, with what those
// tables answer. A slip in any table shows as a wrong cell here.
TEST_F(Catalogue, PredicateMatrixOverProbeCodes) {
    struct Probe {
        uint32_t code;
        bool fireWire, j4Slice, eth2, qv16, vamo, calibrates, sel8003;
        uint32_t crosstalk;
        const char* formats;
        uint32_t pels, eiMono, eiColour, memMB_m1;
        int32_t stampExp;   // at firmware 600
        uint32_t videoSystems;
    };
    const char* kAll = "8 8R P16 P16R P10 P12L";
    const char* k16 = "8 8R 16 16R P16 P16R";
    const char* kP10 = "8 8R P16 P16R P10";
    const Probe probes[] = {
        {0, 0, 0, 1, 0, 0, 1, 0, 64, kAll, 45454, 0, 0, 0, -8, 18},
        {4, 1, 0, 0, 0, 0, 0, 0, 64, "8R", 62500, 0, 0, 256, -6, 2},
        {7, 0, 0, 0, 0, 0, 0, 0, 64, "8R P12R5", 45454, 4800, 1200, 2048, -6, 2},
        {8, 0, 0, 1, 1, 0, 1, 0, 64, kAll, 45454, 0, 0, 2048, -8, 18},
        {13, 0, 0, 0, 0, 0, 0, 0, 64, "8R", 45454, 0, 0, 1, -6, 2},
        {31, 0, 1, 0, 0, 0, 0, 0, 64, "8R", 45454, 0, 0, 1, -6, 2},
        {39, 0, 0, 1, 0, 0, 1, 0, 64, "8R", 80000, 0, 0, 2048, -6, 18},
        {62, 0, 0, 0, 0, 0, 0, 0, 64, "8R", 45454, 4800, 1200, 1024, -6, 2},
        {120, 0, 0, 1, 0, 0, 1, 0, 32, k16, 50000, 6400, 2000, 2048, -8, 18},
        {310, 0, 0, 1, 1, 0, 0, 0, 64, "8R", 45454, 0, 0, 1, -6, 2},
        {802, 0, 0, 0, 0, 1, 1, 0, 32, kP10, 181818, 640, 400, 768, -6, 2},
        {2001, 0, 0, 1, 1, 0, 1, 1, 32, kP10, 178571, 640, 400, 768, -8, 8},
        {4001, 0, 0, 1, 1, 0, 1, 0, 32, kAll, 148148, 800, 200, 2048, -8, 12},
        {16001, 0, 0, 1, 1, 0, 1, 0, 32, kAll, 35714, 25000, 5000, 4096, -8, 18},
        {S1F4, 0, 0, 0, 1, 0, 1, 0, 64, kAll, 148148, 5000, 640, 0, -8, 18},
        {SBB9, 0, 0, 0, 1, 0, 1, 0, 64, kAll, 148148, 0, 0, 0, -8, 18},
        {99999, 0, 0, 1, 1, 0, 1, 0, 64, kAll, 45454, 0, 0, 0, -8, 18},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE("code " + std::to_string(p.code));
        EXPECT_EQ(QvfIsFirewireCamera(p.code), p.fireWire);
        EXPECT_EQ(QvfIsJ4SliceVer(p.code), p.j4Slice);
        EXPECT_EQ(QvfIsEth2Camera(p.code), p.eth2);
        EXPECT_EQ(QvfIsQv16Camera(p.code), p.qv16);
        EXPECT_EQ(QvfIsVamo(p.code), p.vamo);
        EXPECT_EQ(QvfCameraDoesCalibration(p.code), p.calibrates);
        EXPECT_EQ(SupportsSelector8003(p.code), p.sel8003);
        EXPECT_EQ(QvfGetCompCTCoef(p.code), p.crosstalk);
        EXPECT_EQ(QvfAlgo(3, p.code), (p.crosstalk << 8) | 3);
        char formats[256];
        QvfFillImgFormats(p.code, formats);
        EXPECT_STREQ(formats, p.formats);
        int32_t x = 0, y = 0;
        QvfSensorPelsPerMeter(p.code, &x, &y);
        EXPECT_EQ(x, static_cast<int32_t>(p.pels));
        EXPECT_EQ(y, static_cast<int32_t>(p.pels));
        EXPECT_EQ(DefaultBaseEI(p.code, false), p.eiMono);
        EXPECT_EQ(DefaultBaseEI(p.code, true), p.eiColour);
        EXPECT_EQ(GetCamMemSize(p.code, 1), p.memMB_m1);
        EXPECT_EQ(QvfTimeResolutionCF(0, p.code, 600), p.stampExp);
        VideoSystemList v;
        EXPECT_EQ(FillVideoSystemsForVer(p.code, &v), 0);
        EXPECT_EQ(v.count, p.videoSystems);
    }
}

// Feature lists: include lists answer for their codes, exclude lists for all
// others, and unknown selectors never answer yes.
TEST_F(Catalogue, FeatureListsOverProbeCodes) {
    const uint32_t selectors[] = {8193, 8194, 8195, 8196, 8202, 8204, 8209, 8211, 9002, 8197};
    struct Probe {
        uint32_t code;
        bool answers[10];
    };
    const Probe probes[] = {
        {0, {0, 0, 0, 1, 1, 1, 0, 0, 0, 0}},      {4, {0, 0, 0, 1, 1, 1, 0, 0, 0, 0}},
        {5, {0, 0, 0, 1, 1, 1, 0, 0, 0, 0}},      {39, {1, 0, 1, 1, 0, 1, 0, 0, 0, 0}},
        {120, {1, 0, 1, 1, 1, 1, 0, 0, 0, 0}},    {135, {1, 1, 1, 0, 1, 1, 0, 0, 0, 0}},
        {802, {0, 0, 0, 0, 1, 0, 0, 0, 0, 0}},    {2001, {0, 0, 0, 1, 1, 0, 1, 0, 0, 0}},
        {3001, {1, 0, 1, 1, 0, 1, 0, 0, 0, 0}},   {4001, {1, 0, 0, 0, 1, 0, 0, 0, 0, 0}},
        {8012, {0, 0, 0, 1, 1, 1, 1, 0, 1, 0}},   {16001, {1, 0, 0, 1, 1, 1, 0, 1, 0, 0}},
        {S1F4, {1, 0, 0, 1, 1, 0, 0, 0, 1, 0}},   {SBB9, {1, 0, 0, 1, 0, 0, 0, 0, 1, 0}},
        {99999, {0, 0, 0, 1, 1, 1, 0, 0, 0, 0}},
    };
    for (const Probe& p : probes)
        for (size_t i = 0; i < std::size(selectors); i++)
            EXPECT_EQ(QvfCheckSupportsCamVer(p.code, selectors[i]), p.answers[i])
                << "code " << p.code << " selector " << selectors[i];
}

// Each feature list holds its documented number of codes, none twice: a
// dropped or doubled code in transcription shows here.
TEST_F(Catalogue, FeatureListsHoldTheirCodesOnce) {
    const std::pair<uint32_t, size_t> sizes[] = {{8193, 30}, {8194, 1},  {8195, 28}, {8196, 5}, {8202, 3},
                                                 {8204, 16}, {8209, 29}, {8211, 8},  {9002, 15}};
    ASSERT_EQ(kFeatureTable.size(), std::size(sizes));
    for (size_t i = 0; i < kFeatureTable.size(); i++) {
        const FeatureRow& row = kFeatureTable[i];
        EXPECT_EQ(row.selector, sizes[i].first);
        size_t codes = 0;
        for (const CodeRange& r : row.rule.codes) codes += r.hi - r.lo + 1;
        EXPECT_EQ(codes, sizes[i].second) << "selector " << row.selector;
        struct One {
            CodeSet codes;
        };
        const One only[] = {{row.rule.codes}};
        EXPECT_EQ(FirstOverlap(std::span<const One>(only)), "") << "selector " << row.selector;
    }
}

// No code lands in two rows of a table whose rows exclude each other.
TEST_F(Catalogue, TableRowsDoNotOverlap) {
    EXPECT_EQ(FirstOverlap(kFamilyTable.rows), "") << "families";
    EXPECT_EQ(FirstOverlap(kCrosstalkTable.rows), "") << "crosstalk";
    EXPECT_EQ(FirstOverlap(kImageFormatTable.rows), "") << "image formats";
    EXPECT_EQ(FirstOverlap(kPelsPerMeterTable.rows), "") << "pixel density";
    EXPECT_EQ(FirstOverlap(kBaseEITable.rows), "") << "base EI";
    EXPECT_EQ(FirstOverlap(kMemSizeTable.rows), "") << "memory size";
    EXPECT_EQ(FirstOverlap(kAnalogTable.rows), "") << "analog defaults";
    EXPECT_EQ(FirstOverlap(kVideoSystemTable.rows), "") << "video systems";
}

// The family table and the predicates are two transcriptions of one
// grouping: every catalogue code must answer the predicates its family says.
TEST_F(Catalogue, FamiliesAgreeWithPredicates) {
    const std::vector<uint32_t> codes = CatalogueCodes();
    for (uint32_t code : codes) {
        const CameraFamily f = CameraFamilyOf(code);
        SCOPED_TRACE("code " + std::to_string(code));
        EXPECT_NE(f, CameraFamily::Unknown);
        EXPECT_EQ(QvfIsFirewireCamera(code), f == CameraFamily::FireWire);
        EXPECT_EQ(QvfIsJ4SliceVer(code), f == CameraFamily::J4Slice);
        EXPECT_EQ(QvfIsQv16Camera(code),
                  f == CameraFamily::Qv16 || f == CameraFamily::Streamer || f == CameraFamily::J4Virtual);
        EXPECT_EQ(QvfIsEth2Camera(code), f == CameraFamily::Eth2 || f == CameraFamily::Qv16 ||
                                             f == CameraFamily::MultiHeadHost || f == CameraFamily::J4Virtual);
    }
    EXPECT_EQ(CameraFamilyOf(0), CameraFamily::NoCamera);
    EXPECT_EQ(CameraFamilyOf(16004), CameraFamily::Unknown);
}

// Names: every supported code and the J4 virtual camera have one, unknown
// codes get the fallbacks, and no name is longer than the documented buffer
// (a longer one would overrun a client's buffer).
TEST_F(Catalogue, NamesAndTheirBound) {
    const std::vector<uint32_t> codes = CatalogueCodes();
    EXPECT_EQ(codes.size(), 86u);
    uint32_t withFirmwareNames = 0;
    for (uint32_t code : codes) {
        char model[QV_MODEL_NAME_SIZE + 8];
        char qvfw[QV_QVFW_NAME_SIZE + 8];
        std::memset(model, '#', sizeof model);
        std::memset(qvfw, '#', sizeof qvfw);
        ASSERT_EQ(QvGetCameraModel(code, model), 0);
        ASSERT_EQ(QvGetCameraQvfwName(code, qvfw), 0);
        EXPECT_STRNE(model, "Unknown") << code;
        for (size_t i = QV_MODEL_NAME_SIZE; i < sizeof model; i++) ASSERT_EQ(model[i], '#') << code;
        for (size_t i = QV_QVFW_NAME_SIZE; i < sizeof qvfw; i++) ASSERT_EQ(qvfw[i], '#') << code;
        if (std::strcmp(qvfw, "unknown") != 0) withFirmwareNames++;
    }
    EXPECT_EQ(withFirmwareNames, 46u);
    char text[QV_QVFW_NAME_SIZE];
    EXPECT_EQ(QvGetCameraModel(16004, text), 0);
    EXPECT_STREQ(text, "Unknown");
    EXPECT_EQ(QvGetCameraQvfwName(4, text), 0);
    EXPECT_STREQ(text, "unknown");
    EXPECT_EQ(QvGetCameraModel(16001, nullptr), -200);
    EXPECT_EQ(QvGetCameraQvfwName(16001, nullptr), -200);
}

// The documented corner cases of the small tables.
TEST_F(Catalogue, EdgeRows) {
    struct Stamp {
        uint32_t flag, code, firmware;
        int32_t exponent;
    };
    for (const Stamp& s : {Stamp{0, 8001, 499, -6}, Stamp{0, 8001, 500, -8}, Stamp{1, 4, 600, -8},
                           Stamp{0, 4, 0, -8}, Stamp{0, 3001, 700, -6}})
        EXPECT_EQ(QvfTimeResolutionCF(s.flag, s.code, s.firmware), s.exponent)
            << s.flag << "/" << s.code << "/" << s.firmware;
    EXPECT_EQ(QvfTimeResolution(nullptr), -8);
    ::Setup setup{};
    SetAt<uint32_t>(&setup, 792, 8001);
    SetAt<uint32_t>(&setup, 796, 499);
    EXPECT_EQ(QvfTimeResolution(&setup), -6);

    EXPECT_EQ(GetCamMemSize(101, 2), 8192u);
    EXPECT_EQ(GetCamMemSize(31, 3), 3u);
    // A memory code no camera could have saturates instead of shifting out.
    EXPECT_EQ(GetCamMemSize(16001, 40), 0xFFFFFFFFu);

    EXPECT_FALSE(QvfCheckSupportsCamVer(16001, 8197));
    EXPECT_TRUE(QvfCheckSupportsCamVer(5, 8196));
}

// The camera-information record: base EI by the Setup's CFA, and the
// crosstalk matrix built from the coefficient.
TEST_F(Catalogue, CameraInfoRecords) {
    ::Setup setup{};
    SetAt<uint32_t>(&setup, 792, 7);   // coefficient 64: k = 0.25
    SetAt<uint32_t>(&setup, 808, 0);
    uint32_t ei = 0;
    EXPECT_EQ(QvfGetCameraInfo(&setup, 1, &ei), 0);
    EXPECT_EQ(ei, 4800u);
    SetAt<uint32_t>(&setup, 808, 3);
    EXPECT_EQ(QvfGetCameraInfo(&setup, 1, &ei), 0);
    EXPECT_EQ(ei, 1200u);

    struct {
        float m[9];
        char text[21];
        char guard[3];
    } info;
    std::memset(&info, '#', sizeof info);
    EXPECT_EQ(QvfGetCameraInfo(&setup, 2, &info), 0);
    const float expected[9] = {2, -1, 0, -0.5f, 2, -0.5f, 0, -1, 2};
    for (int i = 0; i < 9; i++) EXPECT_FLOAT_EQ(info.m[i], expected[i]) << i;
    EXPECT_STREQ(info.text, "crosstalk correction");
    EXPECT_EQ(info.guard[0], '#');

    uint32_t untouched = 77;
    EXPECT_EQ(QvfGetCameraInfo(&setup, 3, &untouched), 136);
    EXPECT_EQ(untouched, 77u);
    EXPECT_EQ(QvfGetCameraInfo(nullptr, 1, &ei), -200);
}

// Analog defaults: the four-head model sets its per-head words and leaves the
// single-head words; every model gets the readout timing words.
TEST_F(Catalogue, AnalogDefaults) {
    HardAdj ha;
    std::memset(&ha, 0xAB, sizeof ha);
    QvfAnalogDefaults(51, &ha);
    const uint32_t singleHead51[] = {0, 0, 2300, 2300, 2300, 2300, 0, 5800, 4400, 5300, 4700};
    for (int i = 0; i < kAnalogWordCount; i++) EXPECT_EQ(ha.word[kAnalogWords[i]], singleHead51[i]) << i;
    EXPECT_EQ(ha.word[152], 0xABABABABu);   // not an analog word
    const uint32_t timing[] = {0, 0, 5, 2, 0};
    for (int i = 0; i < 5; i++) EXPECT_EQ(ha.word[230 + i], timing[i]);

    std::memset(&ha, 0xAB, sizeof ha);
    QvfAnalogDefaults(62, &ha);
    EXPECT_EQ(ha.word[145], 0xABABABABu);   // single-head vpix untouched
    for (uint32_t h = 0; h < 4; h++) {
        EXPECT_EQ(ha.word[178 + 12 * h], 3000u);
        EXPECT_EQ(ha.word[180 + 12 * h], 500u);
        EXPECT_EQ(ha.word[181 + 12 * h], 500u);
        EXPECT_EQ(ha.word[186 + 12 * h], 4100u);
        EXPECT_EQ(ha.word[189 + 12 * h], 3300u);
    }
    EXPECT_EQ(ha.word[232], 5u);

    QvfAnalogDefaults(16001, &ha);
    EXPECT_EQ(ha.word[145], 3000u);
    EXPECT_EQ(ha.word[151], 2000u);
    QvfAnalogDefaults(16001, nullptr);   // no block: nothing happens
}

// Answers that need the camera record.
TEST_F(Catalogue, RecordBasedAnswers) {
    // Head model of a multi-head host decides the pixel alignment.
    CameraRecord& host = Camera(39);
    host.HeadCamVer = 62;
    EXPECT_FALSE(QvfIsCameraPixelLeftAligned(0));
    host.HeadCamVer = 0;
    EXPECT_TRUE(QvfIsCameraPixelLeftAligned(0));
    // Other cameras answer with their own head: 42 sends plain 16-bit pixels.
    Camera(42);
    EXPECT_EQ(HeadCamVerOf(0), 42u);
    EXPECT_FALSE(QvfIsCameraPixelLeftAligned(0));
    EXPECT_FALSE(QvfIsCameraPixelLeftAligned(63));

    // Magazine: firmware 461 on, not for models that never hold one.
    Camera(16001, 460);
    EXPECT_FALSE(QvfMagazineCamera(0));
    Camera(16001, 461);
    EXPECT_TRUE(QvfMagazineCamera(0));
    Camera(2001, 900);
    EXPECT_FALSE(QvfMagazineCamera(0));

    Camera(2201);
    EXPECT_TRUE(IsAuxModeExtraModel(0));
    Camera(2011);
    EXPECT_FALSE(IsAuxModeExtraModel(0));
}

// Usable transfer formats: from the image formats, through the library
// option, and the fixed answers for flash cines.
TEST_F(Catalogue, PackedTransferMask) {
    CameraRecord& r = Camera(2001);
    std::strcpy(r.ImgFormats, "8 8R P16 P16R P10 P12L");
    for (auto [allowed, mask] : {std::pair{6u, 7u}, {4u, 5u}, {2u, 3u}}) {
        PackedFormatsAllowed = allowed;
        EXPECT_EQ(QvfSupportsPackedTransfer(0, 1), mask) << "allowed " << allowed;
    }
    PackedFormatsAllowed = 6;
    std::strcpy(r.ImgFormats, "8R");
    EXPECT_EQ(QvfSupportsPackedTransfer(0, 1), 1u);
    std::strcpy(r.ImgFormats, "16 16R P10");
    EXPECT_EQ(QvfSupportsPackedTransfer(0, 1), 2u);
    // Flash cines: 3 without a magazine; 2, or 1 for a streamer, with one.
    CallerVersion = 700;
    EXPECT_EQ(QvfSupportsPackedTransfer(0, 101), 3u);
    EXPECT_EQ(QvfSupportsPackedTransfer(0, 100), 2u);
    Camera(16001);
    EXPECT_EQ(QvfSupportsPackedTransfer(0, 101), 2u);
    Camera(S1F4, 700, kKindStreamer);
    EXPECT_EQ(QvfSupportsPackedTransfer(0, 101), 1u);
    CallerVersion = 800;
    std::strcpy(CP[0].ImgFormats, "8");
    EXPECT_EQ(QvfSupportsPackedTransfer(0, 101), 1u);   // below 1001: not a flash cine now
    EXPECT_EQ(QvfSupportsPackedTransfer(63, 1), 0u);
}

// Flash-save format codes: packed 10-bit with a magazine, else the sign says
// whether the camera calibrates itself and the size its pixel alignment.
TEST_F(Catalogue, DefaultFlashFormatCodes) {
    struct Case {
        uint32_t code, bpp;
        int32_t expected;
    };
    const Case cases[] = {
        {7, 8, -8},   {7, 12, -16},      // no own calibration, plain 16-bit pixels
        {10, 12, -272},                  // no own calibration, MSB-justified pixels
        {2001, 8, 8}, {2001, 12, 272},   // own calibration
        {16001, 8, 266},                 // magazine: packed 10-bit
    };
    for (const Case& c : cases) {
        Camera(c.code);
        EXPECT_EQ(QvfGetDefaultFlashFormatCodeForBpp(0, c.bpp), c.expected) << c.code << "/" << c.bpp;
    }
}

}  // namespace
