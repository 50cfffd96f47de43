// The image pipeline's calls of the processing library, in order: for each
// (Options, PixFmt, header, camera) the services it calls, with their key
// arguments and the header before and after each, as the call recorder of
// the processing library reports them. The expected lists follow the
// pipeline's steps: alignment, level stretch (black and white by the bits of
// the header as it then stands), conversion to 8 bits, white balance, colour
// by camera version, the legacy block and channel separation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "QvCon.h"
#include "QvInt.h"
#include "QvIntCallRecorder.h"
#include "core/block_layout.h"
#include "core/caller_version.h"
#include "core/camera_record.h"
#include "core/image_formats.h"
#include "imaging/calib_fixture.h"
#include "imaging/image_pipeline.h"
#include "imaging/unpack_cache.h"
#include "qvcon/acquire.h"

namespace {

using calib_test::MapsCamera;
constexpr uint32_t kCn = 11;
constexpr int32_t kW = 32, kH = 8;
constexpr uint32_t kAny = 0xFFFFFFFFu;   // a field the processing library chooses

// The services that act on (header, pixels); the header queries between
// them, and what the decode tables need (gain normalisation), are the
// library's own business.
std::vector<QvIntCall> Operations(const std::vector<QvIntCall>& calls) {
    std::vector<QvIntCall> ops;
    for (const QvIntCall& c : calls)
        if (!c.query && c.hasHeader) ops.push_back(c);
    return ops;
}

// Records every call of this thread while it lives.
class Recorder {
public:
    Recorder() { QvIntSetCallRecorder(&Recorder::Sink, this); }
    ~Recorder() { QvIntSetCallRecorder(nullptr, nullptr); }
    std::vector<QvIntCall> calls;

private:
    static void Sink(void* self, const QvIntCall* call) { static_cast<Recorder*>(self)->calls.push_back(*call); }
};

struct Hdr {
    uint16_t bits;
    uint32_t compression;
    uint32_t levels;   // biClrImportant, kAny where the processing library sets it
    uint32_t size;     // biSizeImage
};

IH HeaderOf(const uint8_t* bytes) {
    IH ih{};
    std::memcpy(&ih, bytes, 40);
    return ih;
}

std::string Describe(const IH& h) {
    return "{bits " + std::to_string(h.biBitCount) + ", compression " + std::to_string(h.biCompression) +
           ", levels " + std::to_string(h.biClrImportant) + ", size " + std::to_string(h.biSizeImage) + "}";
}

void ExpectHeader(const IH& got, const Hdr& want, const std::string& where) {
    EXPECT_EQ(got.biBitCount, want.bits) << where << ": " << Describe(got);
    EXPECT_EQ(got.biCompression, want.compression) << where << ": " << Describe(got);
    if (want.levels != kAny) {
        EXPECT_EQ(got.biClrImportant, want.levels) << where << ": " << Describe(got);
    }
    EXPECT_EQ(got.biSizeImage, want.size) << where << ": " << Describe(got);
    EXPECT_EQ(got.biWidth, kW) << where;
    EXPECT_EQ(got.biHeight, kH) << where;
}

// Header shapes of a 32 x 8 image.
constexpr uint32_t kN = kW * kH;
constexpr Hdr k8{8, qv::kCompressionPlain, 256, kN};
constexpr Hdr k16x12{16, qv::kCompressionPlain, 4096, 2 * kN};
constexpr Hdr k16x8{16, qv::kCompressionPlain, 256, 2 * kN};   // 8 significant bits in 16
constexpr Hdr k8From16{8, qv::kCompressionPlain, kAny, kN};
constexpr Hdr k24{24, qv::kCompressionPlain, kAny, 3 * kN};
constexpr Hdr k48x12{48, qv::kCompressionPlain, 4096, 6 * kN};
constexpr Hdr k16x14{16, qv::kCompressionPlain, 16384, 2 * kN};   // P10 decoded to 14-bit linear data
constexpr Hdr kP10In{16, qv::kCompressionP10, 1024, kN * 10 / 8};
constexpr Hdr kP12LIn{16, qv::kCompressionP12L, 4096, kN * 12 / 8};

struct Op {
    const char* name;
    std::vector<double> args;
    Hdr in, out;
};

// Camera versions: 10 sends left-aligned 16-bit pixels (crosstalk 64); 9
// and 1030 do not (1030's pixels also sit two bits high); 16001 has the
// crosstalk coefficient 32; 6 and 62 are the segment and four-head cameras.
struct Row {
    const char* name;
    uint32_t camVer;
    uint32_t cfa;        // the camera's CFA word
    uint32_t options;
    int32_t pixFmt;
    Hdr header;          // as the pipeline receives it
    std::vector<Op> ops;
    Hdr final;
    uint32_t finalBiSize;
    uint32_t blackFloor = 0, firmware = 0;   // the record's black-level floor word and firmware
    uint32_t callerVersion = 0;              // 0: the test's own
};

constexpr uint32_t kCt64 = 64u << 8, kCt32 = 32u << 8;   // crosstalk coefficient of the algorithm word
constexpr uint32_t kMonoHead1 = 1u << 30;                // CFA bit 31 - 1: head or segment 1 is monochrome
constexpr double kOneF = 1065353216.0;                   // the bits of 1.0f
constexpr uint32_t kLegacyInt = 7;
// White balance of the unpack cache: red 3.0, green 2.0, blue 1.0.
constexpr double kRedOverGreen = 1.5, kBlueOverGreen = 0.5;
const std::vector<double> kLegacyWords = {512, 2048, kOneF, kLegacyInt, 0, 0, 0, kOneF, kOneF};
constexpr uint32_t kOneHead = QV_IMG_ONE_HEAD;
constexpr uint32_t kHead1 = QV_IMG_ONE_HEAD | (1u << QV_IMG_HEAD_SHIFT);

Op Shift(double count, Hdr h) { return {"QvfShiftPixar", {count}, h, h}; }
Op Stretch(double black, double white, Hdr h) { return {"QvAdjustToMaxLevels", {black, white}, h, h}; }
Op To8(Hdr in) { return {"QvProcessImage", {1, 1.0, 1}, in, k8From16}; }
Op Balance(double cfa, Hdr h) { return {"QvWBAdjustUnint", {cfa, kRedOverGreen, kBlueOverGreen}, h, h}; }
Op Interpolate(double cfa, double algorithm, Hdr in, Hdr out) { return {"QvInterpolateColor", {cfa, algorithm}, in, out}; }
Op Separate(double model, double flag) { return {"QvfSeparateChannels", {model, flag}, k24, k24}; }
Op Legacy() { return {"QvImProc", kLegacyWords, k8, k8}; }

// Segments (version 6) and heads (version 62) of a camera whose head or
// segment 1 is monochrome: the CFA word the interpolation gets, or none.
struct HeadRow {
    const char* name;
    uint32_t camVer, options;
    int64_t cfaUsed;   // -1: no interpolation
};
constexpr uint32_t kSegmentCfa = kMonoHead1 | 3;
constexpr HeadRow kHeadRows[] = {
    // Version 6: the segment is cut out; colour only for a colour segment,
    // with the CFA's low byte.
    {"Version6MonoSegment", 6, QV_IMG_COLOR | kHead1, -1},
    {"Version6ColourSegment", 6, QV_IMG_COLOR | kOneHead, 3},
    {"Version6WholeFrame", 6, QV_IMG_COLOR, kSegmentCfa},
    // Version 62: a monochrome head is interpolated with CFA 0.
    {"Version62MonoHead", 62, QV_IMG_COLOR | kHead1, 0},
    {"Version62ColourHead", 62, QV_IMG_COLOR | kOneHead, 3},
    {"Version62AllHeads", 62, QV_IMG_COLOR, kSegmentCfa},
};

std::vector<Row> Rows() {
    const Op stretch8 = Stretch(0, 254, k8);
    const Op stretch12 = Stretch(0, 254 << 4, k16x12);
    const Op align12 = Shift(-4, k16x12);
    std::vector<Row> rows = {
        // Plain 8-bit: the stretch alone, black 0 without the floor word.
        {"Plain8", 10, 0, 0, 8, k8, {stretch8}, k8, 48},
        // The floor word counts from firmware 575: black 4 << (8 - 8).
        {"Plain8BlackFloor575", 10, 0, 0, 8, k8, {Stretch(4, 254, k8)}, k8, 48, 1, 575},
        {"Plain8BlackFloor574", 10, 0, 0, 8, k8, {stretch8}, k8, 48, 1, 574},
        {"Plain8NoStretch", 10, 0, QV_IMG_NO_STRETCH, 8, k8, {}, k8, 48},
        // Left-aligned 12 bits in 16: shift by 12 - 16, levels of 12 bits,
        // then 8 bits through the header copy (biSize 40 after it).
        {"LeftAligned12To8", 10, 0, 0, 16, k16x12, {align12, stretch12, To8(k16x12)}, k8From16, 40},
        {"LeftAligned12Kept16", 10, 0, QV_IMG_16BIT, 16, k16x12, {align12, stretch12}, k16x12, 48},
        {"LeftAligned12BlackFloor", 10, 0, QV_IMG_16BIT, 16, k16x12, {align12, Stretch(4 << 4, 254 << 4, k16x12)},
         k16x12, 48, 1, 600},
        // A cine of 8 bits in 16 (256 levels): shifted by 8 - 16, the levels
        // of 8 bits.
        {"LeftAligned8To8", 10, 0, 0, 16, k16x8, {Shift(-8, k16x8), Stretch(0, 254, k16x8), To8(k16x8)}, k8From16, 40},
        {"LeftAligned8Kept16", 10, 0, QV_IMG_16BIT, 16, k16x8, {Shift(-8, k16x8), Stretch(0, 254, k16x8)}, k16x8, 48},
        // A camera that sends right-aligned pixels is not shifted.
        {"NotLeftAligned16", 9, 0, 0, 16, k16x12, {stretch12, To8(k16x12)}, k8From16, 40},
        // Version 1030: two bits up, whatever the alignment rule says.
        {"Version1030Shift2", 1030, 0, QV_IMG_16BIT | QV_IMG_NO_STRETCH, 16, k16x12, {Shift(2, k16x12)}, k16x12, 48},
        // Raw: no stretch and no white balance; colour still interpolated.
        {"Raw8", 10, 3, QV_IMG_RAW, 8, k8, {}, k8, 48},
        {"RawColour8", 10, 3, QV_IMG_RAW | QV_IMG_COLOR, 8, k8, {Interpolate(3, kCt64, k8, k24)}, k24, 48},
        // Colour: white balance with the cache's gains over green, then the
        // interpolation with the crosstalk coefficient and the algorithm.
        {"Colour8Algorithm2", 10, 3, QV_IMG_COLOR | (2u << 16), 8, k8,
         {stretch8, Balance(3, k8), Interpolate(3, kCt64 | 2, k8, k24)}, k24, 48},
        {"Colour16To8", 10, 4, QV_IMG_COLOR, 16, k16x12,
         {align12, stretch12, To8(k16x12), Balance(4, k8From16), Interpolate(4, kCt64, k8From16, k24)}, k24, 40},
        {"Colour16Kept", 10, 5, QV_IMG_COLOR | QV_IMG_16BIT | QV_IMG_NO_STRETCH, 16, k16x12,
         {align12, Balance(5, k16x12), Interpolate(5, kCt64, k16x12, k48x12)}, k48x12, 48},
        // A monochrome camera asked for colour: no white balance, the
        // interpolation with CFA 0.
        {"MonoAskedForColour", 10, 0, QV_IMG_COLOR, 8, k8, {stretch8, Interpolate(0, kCt64, k8, k24)}, k24, 48},
        {"Crosstalk32Algorithm1", 16001, 6, QV_IMG_COLOR | QV_IMG_NO_STRETCH | (1u << 16), 8, k8,
         {Balance(6, k8), Interpolate(6, kCt32 | 1, k8, k24)}, k24, 48},
        // P10: not shifted, decoded to 14 bits before anything of the
        // library, never stretched (bit 13 set inside), never white-balanced.
        {"P10Kept16", 10, 3, QV_IMG_16BIT, qv::kPixFmtP10, kP10In, {}, k16x14, 48},
        {"P10To8", 10, 0, 0, qv::kPixFmtP10, kP10In, {To8(k16x14)}, k8From16, 40},
        {"P10Colour", 10, 3, QV_IMG_COLOR, qv::kPixFmtP10, kP10In,
         {To8(k16x14), Interpolate(3, kCt64, k8From16, k24)}, k24, 40},
        // P10 asked back packed stays at 16 bits for the repack: converted to
        // 8 bits first it would leave nothing to pack, and the repacked images
        // of a range are laid end to end as P10.
        {"P10RepackedToP10", 10, 0, QV_IMG_P12L, qv::kPixFmtP10, kP10In, {}, kP10In, 48},
        // P12L asked back in P12L comes back as transferred.
        {"P12LAskedBack", 10, 3, QV_IMG_P12L | QV_IMG_COLOR, qv::kPixFmtP12L, kP12LIn, {}, kP12LIn, 48},
        // Channel separation last, with the camera's own version as the
        // model (a multi-head host: its head's model code); flag 0 for one head.
        {"SeparateChannels", 10, 3, QV_IMG_COLOR | QV_IMG_SEPARATE | QV_IMG_NO_STRETCH, 8, k8,
         {Balance(3, k8), Interpolate(3, kCt64, k8, k24), Separate(10, 1)}, k24, 48},
        {"SeparateChannelsOneHead", 10, 3, QV_IMG_COLOR | QV_IMG_SEPARATE | QV_IMG_NO_STRETCH | kOneHead, 8, k8,
         {Balance(3, k8), Interpolate(3, kCt64, k8, k24), Separate(10, 0)}, k24, 48},
        {"SeparateChannelsHeadModel", 39, 0, QV_IMG_COLOR | QV_IMG_SEPARATE | QV_IMG_NO_STRETCH, 8, k8,
         {Interpolate(0, kCt64, k8, k24), Separate(650, 1)}, k24, 48},
        // The legacy block only for callers 551 to 586.
        {"LegacyCaller550", 10, 0, 0, 8, k8, {stretch8}, k8, 48, 0, 0, 550},
        {"LegacyCaller551", 10, 0, 0, 8, k8, {stretch8, Legacy()}, k8, 48, 0, 0, 551},
        {"LegacyCaller586", 10, 0, 0, 8, k8, {stretch8, Legacy()}, k8, 48, 0, 0, 586},
        {"LegacyCaller587", 10, 0, 0, 8, k8, {stretch8}, k8, 48, 0, 0, 587},
    };
    for (const HeadRow& h : kHeadRows) {
        Row row{h.name, h.camVer, kSegmentCfa, h.options, 8, k8, {stretch8, Balance(kSegmentCfa, k8)}, k8, 48};
        if (h.cfaUsed >= 0) {
            row.ops.push_back(Interpolate(static_cast<double>(h.cfaUsed), kCt64, k8, k24));
            row.final = k24;
        }
        rows.push_back(row);
    }
    return rows;
}

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

class PipelineTrace : public ::testing::TestWithParam<Row> {};

// Catches a step run out of order, skipped or run where its option bits or
// transfer format say it must not be, a wrong argument (shift count, black
// and white levels and the bits they follow, white-balance gains, the CFA
// word or its low byte, the algorithm word, the legacy block, the separation
// model and flag), and a header left stale between the steps.
TEST_P(PipelineTrace, CallsInOrderWithTheirArgumentsAndHeaders) {
    const Row& row = GetParam();
    MapsCamera cam(kCn, row.camVer, 2 * kW, 2 * kH);
    CameraRecord& r = CP[kCn];
    r.CfaCode = row.cfa;
    r.BlackLevelFloor = row.blackFloor;
    r.FirmwareVersion = row.firmware;
    for (uint32_t& s : r.HeadSerial) s = 1000;
    r.LegacyImParamsInt = kLegacyInt;
    if (row.camVer == 39) r.HeadCamVer = 650;
    // The setup's offset 0.5 and gain 2.0 become 512 and 2048 in the legacy block.
    ::Setup setup = DefaultSetup;
    const float offset = 0.5f, gain = 2.0f;
    std::memcpy(setup.bytes + 6008, &offset, sizeof offset);
    std::memcpy(setup.bytes + 6012, &gain, sizeof gain);
    r.pSetup = &setup;
    if (row.callerVersion) CallerVersion = row.callerVersion;
    {
        // The cine's white balance as the unpack cache holds it.
        qv::UnpackCacheLock lock(kCn, -1);
        IH probe = calib_test::Header(kW, kH, 8, 256);
        std::vector<uint8_t> none(kN);
        qv::PrepareUnpack(lock, &probe, 8, reinterpret_cast<uint16_t*>(none.data()));
        lock.Cache().RedGain = 3.0f;
        lock.Cache().GreenGain = 2.0f;
        lock.Cache().BlueGain = 1.0f;
    }

    IH ih = calib_test::Header(kW, kH, row.header.bits, row.header.levels);
    ih.biCompression = row.header.compression;
    ih.biSizeImage = QvfPixarSize(&ih);
    // Room for colour at 16 bits and for the segment camera's whole frame.
    std::vector<uint8_t> px(kN * 2 * 3 * 4, 0);
    for (size_t i = 0; i < kN * 2; ++i) px[i] = static_cast<uint8_t>(0x40 + i % 64);
    std::vector<QvIntCall> ops;
    {
        Recorder rec;
        ProcessImage(kCn, -1, &ih, row.options, row.pixFmt, px.data());
        ops = Operations(rec.calls);
    }
    r.pSetup = &DefaultSetup;

    std::string got;
    for (const QvIntCall& c : ops) got += std::string(c.name) + " ";
    ASSERT_EQ(ops.size(), row.ops.size()) << "calls: " << got;
    for (size_t k = 0; k < ops.size(); ++k) {
        const QvIntCall& c = ops[k];
        const Op& want = row.ops[k];
        const std::string where = "call " + std::to_string(k) + " " + want.name;
        ASSERT_STREQ(c.name, want.name) << "calls: " << got;
        ASSERT_EQ(c.argCount, want.args.size()) << where;
        for (size_t a = 0; a < want.args.size(); ++a)
            EXPECT_FLOAT_EQ(static_cast<float>(c.args[a]), static_cast<float>(want.args[a]))
                << where << " argument " << a;
        ExpectHeader(HeaderOf(c.headerIn), want.in, where + " header before");
        ExpectHeader(HeaderOf(c.headerOut), want.out, where + " header after");
    }
    ExpectHeader(ih, row.final, "the header ProcessImage leaves");
    EXPECT_EQ(ih.biSize, row.finalBiSize);
}

INSTANTIATE_TEST_SUITE_P(Rows, PipelineTrace, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Row>& i) { return std::string(i.param.name); });

uint16_t FirstSample(const uint8_t* bytes) {
    uint16_t v;
    std::memcpy(&v, bytes, sizeof v);
    return v;
}

// Catches offsets and gains applied before the alignment shift (on the
// left-aligned values) or after the level stretch: the shift sees the pixels
// as sent, the stretch sees them right-aligned and corrected. Offsets stored
// at 8 bits count 16 times in a 12-bit image: 2 becomes 32.
TEST(PipelineTraceOrder, OffsetsFallBetweenTheShiftAndTheStretch) {
    MapsCamera cam(kCn, 10, 2 * kW, 2 * kH);
    for (uint32_t i = 0; i < 4 * kN; ++i) cam.SetOffset(i, 2);
    std::vector<uint16_t> px(kN * 3, static_cast<uint16_t>(1000 << 4));
    IH ih = calib_test::Header(kW, kH, 16, 4096);
    ih.biSizeImage = QvfPixarSize(&ih);
    std::vector<QvIntCall> ops;
    {
        Recorder rec;
        ProcessImage(kCn, -1, &ih, 0, 16, px.data());
        ops = Operations(rec.calls);
    }
    ASSERT_EQ(ops.size(), 3u);
    ASSERT_STREQ(ops[0].name, "QvfShiftPixar");
    ASSERT_EQ(ops[0].pixelBytesIn, 8u);
    EXPECT_EQ(FirstSample(ops[0].pixelsIn), 1000 << 4);
    EXPECT_EQ(FirstSample(ops[0].pixelsOut), 1000);
    ASSERT_STREQ(ops[1].name, "QvAdjustToMaxLevels");
    EXPECT_EQ(FirstSample(ops[1].pixelsIn), 1000 - 32);
    ASSERT_STREQ(ops[2].name, "QvProcessImage");
    EXPECT_EQ(FirstSample(ops[2].pixelsIn), FirstSample(ops[1].pixelsOut));
}

// Catches a recorder that reports other threads' calls, the service's own
// reading of its answer, or nothing once it is set again.
TEST(PipelineTraceOrder, RecorderReportsOnlyItsThreadsOuterCalls) {
    IH ih = calib_test::Header(kW, kH, 16, 4096);
    std::vector<QvIntCall> calls;
    {
        Recorder rec;
        std::thread other([&] { QvfEffectiveBits(&ih); });
        other.join();
        EXPECT_EQ(QvfEffectiveBits(&ih), 12u);
        calls = rec.calls;
    }
    QvfEffectiveBits(&ih);   // no recorder: nothing
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_STREQ(calls[0].name, "QvfEffectiveBits");
    EXPECT_EQ(calls[0].query, 1);
    EXPECT_EQ(calls[0].answer, 12u);
    Recorder again;
    QvfMaxPixDIB(&ih);
    double red = 2, green = 4, blue = 8;
    QvfNormalizeGains(&red, &green, &blue);
    ASSERT_EQ(again.calls.size(), 2u);
    EXPECT_EQ(again.calls[0].answer, 4095u);
    EXPECT_STREQ(again.calls[1].name, "QvfNormalizeGains");
    EXPECT_EQ(again.calls[1].hasHeader, 0);
    ASSERT_EQ(again.calls[1].argCount, 3u);
    EXPECT_EQ(again.calls[1].args[2], 8.0);   // as passed, before the normalisation
}

// Catches the decode table mode not following bit 11 for packed transfers,
// or set for plain ones.
TEST(PipelineTraceOrder, PackedTransfersTakeTheTableModeOfBit11) {
    struct ModeCase {
        uint32_t options;
        int32_t pixFmt;
        Hdr header;
        uint32_t mode;   // TableMode after the image; 7: left as it was
    };
    const ModeCase cases[] = {
        {QV_IMG_16BIT, qv::kPixFmtP10, kP10In, 1},
        {QV_IMG_16BIT | QV_IMG_MONO_TABLE, qv::kPixFmtP10, kP10In, 2},
        {QV_IMG_P12L | QV_IMG_MONO_TABLE, qv::kPixFmtP12L, kP12LIn, 2},
        {QV_IMG_16BIT | QV_IMG_MONO_TABLE, 16, k16x12, 7},
    };
    for (const ModeCase& c : cases) {
        MapsCamera cam(kCn, 10, 2 * kW, 2 * kH);
        {
            qv::UnpackCacheLock lock(kCn, -1);
            lock.Cache().TableMode = 7;
        }
        IH ih = calib_test::Header(kW, kH, c.header.bits, c.header.levels);
        ih.biCompression = c.header.compression;
        ih.biSizeImage = QvfPixarSize(&ih);
        std::vector<uint16_t> px(kN * 3, 0);
        ProcessImage(kCn, -1, &ih, c.options, c.pixFmt, px.data());
        qv::UnpackCacheLock lock(kCn, -1);
        EXPECT_EQ(lock.Cache().TableMode, c.mode) << "options 0x" << std::hex << c.options << std::dec << ", "
                                                  << c.pixFmt;
    }
}

// Catches a packed image storing the window-map key without building maps:
// a plain image of the same size and levels after it would then be
// corrected with the maps of the image before (here 16 x 8, so most of the
// 32 x 8 image would meet gains never cut for it). Offsets of 3 stored at 8
// bits count 4 times in a 10-bit image.
TEST(PipelineCalibKey, APackedImageLeavesTheNextPlainImageItsOwnMaps) {
    MapsCamera cam(kCn, 10, 2 * kW, 2 * kH);
    for (uint32_t i = 0; i < 4 * kN; ++i) cam.SetOffset(i, 3);
    std::vector<uint16_t> px(kN * 3, 0);
    IH small = calib_test::Header(kW / 2, kH, 8, 256);
    ProcessImage(kCn, -1, &small, QV_IMG_NO_STRETCH, 8, px.data());
    IH packed = calib_test::Header(kW, kH, 16, 1024);
    packed.biCompression = qv::kCompressionP10;
    packed.biSizeImage = QvfPixarSize(&packed);
    ProcessImage(kCn, -1, &packed, QV_IMG_16BIT, qv::kPixFmtP10, px.data());

    IH plain = calib_test::Header(kW, kH, 16, 1024);
    plain.biSizeImage = QvfPixarSize(&plain);
    std::fill(px.begin(), px.end(), static_cast<uint16_t>(500 << 6));
    ProcessImage(kCn, -1, &plain, QV_IMG_16BIT | QV_IMG_NO_STRETCH, 16, px.data());
    uint32_t wrong = 0;
    for (uint32_t i = 0; i < kN; ++i)
        if (px[i] != 500 - 12 && ++wrong <= 5) ADD_FAILURE() << "pixel " << i << ": " << px[i] << ", want 488";
    EXPECT_EQ(wrong, 0u);
}

}  // namespace
