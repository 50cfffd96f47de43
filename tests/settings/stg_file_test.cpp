// The settings file: its layout, writing and reading back, the old short
// form, every status code of the checks, hostile headers, crash-safe writes
// and the file parser.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "settings/setup_conversions.h"
#include "stg_fixture.h"

namespace {

using stgtest::Bytes;
using stgtest::FileBytes;
using stgtest::FileSpec;
using stgtest::MakeStgFile;
using stgtest::PartsOf;
using stgtest::RecordSnapshot;
using stgtest::WriteBytes;

constexpr uint32_t kSim = 3;        // a record without connection
constexpr uint32_t kOlder = 0;      // the emulated older camera's record

class StgFile : public stgtest::StgTest {};

// The named places of the blocks are those of the file format; a slip in
// one of them would move a field every stored file keeps elsewhere.
TEST(StgLayout, NamedPlacesAreTheFileFormat) {
    const std::pair<size_t, size_t> places[] = {
        {kSetupOldFrameRate, 0},   {kSetupOldExposure, 2},      {kSetupOldPTFrames, 4},   {kSetupOldFrameDelay, 6},
        {kSetupSyncMode, 17},      {kSetupOldDescription, 19},  {kSetupOldDescriptionEnd, 139},
        {kSetupMarker, 140},       {kSetupSizeField, 142},      {kSetupImWidth, 737},     {kSetupImHeight, 739},
        {kSetupOldEdrExposure, 741}, {kSetupSerial, 743},       {kSetupOldSaturation, 747},
        {kSetupAutoExposure, 752}, {kSetupFrameRateInt, 768},   {kSetupExposureUs, 772},  {kSetupEdrExposureUs, 776},
        {kSetupPTFrames, 780},     {kSetupFrameDelayUs, 784},   {kSetupColour, 788},      {kSetupCamVer, 792},
        {kSetupFirmware, 796},     {kSetupSoftwareVersion, 800}, {kSetupTimeZone, 804},   {kSetupCfa, 808},
        {kSetupOldBrightness, 812}, {kSetupOldContrast, 816},   {kSetupOldGamma, 820},    {kSetupAutoExpLevel, 828},
        {kSetupAutoExpSpeed, 832}, {kSetupAutoExpRect, 836},    {kSetupWbGains, 852},     {kSetupMemBpp, 896},
        {kSetupClipLevel, 904},    {kSetupBlackRefBuild, 1028}, {kSetupWhiteCalBuild, 1032},
        {kSetupGrayCheckBuild, 1036}, {kSetupFrpSteps, 1048},   {kSetupFrpImgNr, 1052},   {kSetupFrpRate, 1116},
        {kSetupFrpExp, 1180},      {kSetupPartitionCnt, 1244},  {kSetupPartitionShares, 1248},
        {kSetupHeadSerials, 1532}, {kSetupRangeType, 1548},     {kSetupRangeSize, 1552},  {kSetupDecimation, 1556},
        {kSetupSensorCode, 1564},  {kSetupExposureNs, 1568},    {kSetupEdrExposureNs, 1572},
        {kSetupFrameDelayNs, 1576}, {kSetupImWidthCopy, 1588},  {kSetupImHeightCopy, 1592},
        {kSetupDescription, 1596}, {kSetupTrigPol, 5692},       {kSetupTrigFilter, 5696}, {kSetupLongReady, 5700},
        {kSetupShutterOff, 5704},  {kSetupOldHue, 5728},        {kSetupBlackLevel, 5732}, {kSetupWhiteLevel, 5736},
        {kSetupLens, 5740},        {kSetupFStop, 5996},         {kSetupFocalLength, 6004}, {kSetupFrpTable4, 6904},
        {kSetupCineName, 6984},    {kSetupGps, 9344},           {kSetupUuid, 9600},       {kSetupRamBitDepth, 10112},
        {kSetupModel, 10128},      {kSetupMagazineId, 10392},   {kSetupSerialCopy, 10396}, {kSetupFrameRate, 10400},
        {kSetupSensorMode, 10408},
        // HardAdj words
        {kHaMemCode, 134},         {kHaWhiteCalBuild, 137},     {kHaGainUnit, 139},       {kHaIsochSpeed, 141},
        {kHaOffsetBits, 171},      {kHaUse16Bit, 172},          {kHaPedestal, 173},       {kHaGain, 174},
        {kHaMinExposure, 229},     {kHaHalfClock, 230},
        // StgHeader
        {kStgHeaderSize, 88},      {kStgCamVer, 4},             {kStgMapWidth, 6},        {kStgMapHeight, 8},
        {kStgSetupOffset, 28},     {kStgSetupSize, 32},         {kStgSetupSum, 36},       {kStgHardAdjOffset, 40},
        {kStgHardAdjSize, 44},     {kStgHardAdjSum, 48},        {kStgOffsetsOffset, 52},  {kStgOffsetsSize, 56},
        {kStgOffsetsSum, 60},      {kStgGainsOffset, 64},       {kStgGainsSize, 68},      {kStgGainsSum, 72},
        {kStgEnd, 76},
    };
    for (auto [named, documented] : places) EXPECT_EQ(named, documented);
}

TEST(StgChecksum, EightBitSum) {
    const Bytes zeros(300, 0), ones(256, 1), mixed = {0xFF, 0x02, 0x10};
    EXPECT_EQ(StgChecksum(zeros.data(), zeros.size()), 0);
    EXPECT_EQ(StgChecksum(ones.data(), ones.size()), 0) << "256 ones wrap to 0";
    EXPECT_EQ(StgChecksum(mixed.data(), mixed.size()), 0x11);
    EXPECT_EQ(StgChecksum(nullptr, 0), 0);
}

// The header of an older model's file: the blocks back to back after the
// 88 bytes, the maps after them at 11,444, every sum that of the bytes.
TEST_F(StgFile, HeaderOfAnOlderModelsFile) {
    OlderCamera(kOlder);
    const std::string path = Path("21001.stg");
    ASSERT_EQ(QvUpdateStgFile(kOlder), qv::kOk) << "written under the camera's serial";
    const Bytes f = FileBytes(path);
    const uint32_t w = 800, h = 600, pixels = w * h;
    ASSERT_EQ(f.size(), 11444u + 4u * pixels);
    EXPECT_EQ(std::string(f.begin(), f.begin() + 3), "STX");
    EXPECT_EQ(f[3], 0);
    EXPECT_EQ(GetAt<uint16_t>(f.data(), 4), 7);
    EXPECT_EQ(GetAt<uint16_t>(f.data(), 6), w);
    EXPECT_EQ(GetAt<uint16_t>(f.data(), 8), h);
    const uint32_t expected[][2] = {{28, 88},          {32, 10416},             {40, 10504},
                                    {44, 940},         {52, 11444},             {56, 2 * pixels},
                                    {64, 11444 + 2 * pixels}, {68, 2 * pixels}, {76, 11444 + 4 * pixels}};
    for (auto [at, v] : expected) EXPECT_EQ(GetAt<uint32_t>(f.data(), at), v) << "header byte " << at;
    for (size_t i : {10u, 11u, 12u, 13u, 14u, 15u, 80u, 84u, 85u, 86u, 87u, 37u, 49u, 61u, 73u})
        EXPECT_EQ(f[i], 0) << "header byte " << i;
    EXPECT_EQ(f[36], stgtest::Sum(&f[88], 10416));
    EXPECT_EQ(f[48], stgtest::Sum(&f[10504], 940));
    EXPECT_EQ(f[60], stgtest::Sum(&f[11444], 2 * pixels));
    EXPECT_EQ(f[72], stgtest::Sum(&f[11444 + 2 * pixels], 2 * pixels));
    const uint8_t* setup = &f[88];
    EXPECT_EQ(GetAt<uint16_t>(setup, 140), 0x5453);
    EXPECT_EQ(GetAt<uint16_t>(setup, 142), 10416);
    EXPECT_EQ(GetAt<uint32_t>(setup, 743), 21001u);
    EXPECT_EQ(GetAt<uint32_t>(setup, 800), 800u);
    EXPECT_EQ(GetAt<int32_t>(setup, 804), 120) << "the host's time-zone difference";
    EXPECT_EQ(GetAt<uint16_t>(&f[10504], 0), 0x5248);
    EXPECT_EQ(GetAt<uint16_t>(&f[10504], 2), 940);
    // The maps are the record's.
    EXPECT_EQ(0, std::memcmp(&f[11444], CP[kOlder].pPixOffOrig, 2 * pixels));
    EXPECT_EQ(0, std::memcmp(&f[11444 + 2 * pixels], CP[kOlder].pPixGainOrig, 2 * pixels));
}

// What is written reads back, and written again gives the same bytes: for
// the emulated older model and for a simulated camera.
TEST_F(StgFile, WriteReadWriteIsByteIdentical) {
    OlderCamera(kOlder);
    SimRecord(kSim, 16001, 0, 0);
    for (uint32_t cn : {kOlder, kSim}) {
        SCOPED_TRACE(cn);
        auto* gains = CP[cn].pPixGainOrig;
        for (size_t i = 0; i < CP[cn].PixGainOrigBytes / 2; ++i) gains[i] = static_cast<uint16_t>(4096 + i * 7);
        const std::string first = Path("first.stg"), second = Path("second.stg");
        ASSERT_EQ(QvfWriteStgFile(cn, first.c_str()), qv::kOk);
        std::memset(CP[cn].pPixGainOrig, 0, CP[cn].PixGainOrigBytes);
        ASSERT_EQ(QvfReadStgFile(cn, first.c_str()), cn == kSim ? qv::kSimulated : qv::kOk);
        EXPECT_EQ(CP[cn].pPixGainOrig[5], 4096 + 35) << "the gains came back";
        ASSERT_EQ(QvWriteStgFile(cn, second.c_str()), qv::kOk);
        const Bytes a = FileBytes(first), b = FileBytes(second);
        ASSERT_EQ(a.size(), b.size());
        const auto diff = std::mismatch(a.begin(), a.end(), b.begin());
        EXPECT_TRUE(diff.first == a.end()) << "first difference at byte " << (diff.first - a.begin());
        EXPECT_EQ(QvReadStgFile(cn, second.c_str()), cn == kSim ? qv::kSimulated : qv::kOk);
    }
}

// Shift held writes the old short form: a 1,596-byte Setup marked as build
// 636 with the old description, the HardAdj at 1,684, the maps at 2,624.
// Reading it takes those 1,596 bytes and leaves the rest of the Setup clear.
TEST_F(StgFile, ShortFormThroughTheShiftKey) {
    SimRecord(kSim);
    std::strcpy(reinterpret_cast<char*>(CP[kSim].pSetup->bytes + kSetupDescription), "short and old");
    std::memset(CP[kSim].pSetup->bytes + 5000, 0x77, 100);
    plat::SetKeyPressed(0x10, true);
    const std::string path = Path("short.stg");
    ASSERT_EQ(QvfWriteStgFile(kSim, path.c_str()), qv::kOk);
    plat::SetKeyPressed(0x10, false);
    const Bytes f = FileBytes(path);
    EXPECT_EQ(GetAt<uint32_t>(f.data(), 32), 1596u);
    EXPECT_EQ(GetAt<uint32_t>(f.data(), 40), 1684u);
    EXPECT_EQ(GetAt<uint32_t>(f.data(), 52), 2624u);
    EXPECT_EQ(f.size(), 2624u + 8 * 4 * 4);
    EXPECT_EQ(GetAt<uint16_t>(&f[88], 142), 1596);
    EXPECT_EQ(GetAt<uint32_t>(&f[88], 800), 636u);
    EXPECT_STREQ(reinterpret_cast<const char*>(&f[88 + 19]), "short and old");
    EXPECT_EQ(f[88 + 139], 0);

    ASSERT_EQ(QvfReadStgFile(kSim, path.c_str()), qv::kSimulated);
    const uint8_t* s = CP[kSim].pSetup->bytes;
    EXPECT_EQ(GetAt<uint32_t>(s, kSetupSoftwareVersion), 636u);
    EXPECT_STREQ(reinterpret_cast<const char*>(s + kSetupDescription), "short and old")
        << "the old description is carried into the new place";
    for (size_t i = kSetupDescription + 120; i < sizeof(::Setup); ++i) ASSERT_EQ(s[i], 0) << "Setup byte " << i;
}

// ---- status codes of the checks --------------------------------------------

struct CodeCase {
    const char* what;
    void (*spoil)(Bytes& f, const FileSpec& s);
    bool connected;
    ErrCode expected;
};

void Truncate(Bytes& f, size_t n) { f.resize(n); }

const CodeCase kCodes[] = {
    {"good file, connected", [](Bytes&, const FileSpec&) {}, true, 0},
    {"good file, no connection", [](Bytes&, const FileSpec&) {}, false, 100},
    {"short header", [](Bytes& f, const FileSpec&) { Truncate(f, 60); }, true, -220},
    {"implausible end", [](Bytes& f, const FileSpec&) { SetAt<uint32_t>(f.data(), 44, 2000000); }, true, -220},
    {"cut in the HardAdj", [](Bytes& f, const FileSpec& s) { Truncate(f, PartsOf(s).hardAdj + 100); }, true, -221},
    {"cut in the offsets, so in the gains", [](Bytes& f, const FileSpec& s) { Truncate(f, PartsOf(s).offsets + 10); },
     true, -224},
    {"offsets last, cut", [](Bytes& f, const FileSpec& s) {
         SetAt<uint32_t>(f.data(), 52, static_cast<uint32_t>(PartsOf(s).gains));
         SetAt<uint32_t>(f.data(), 64, static_cast<uint32_t>(PartsOf(s).offsets));
         Truncate(f, PartsOf(s).end - 1);
     }, true, -223},
    {"cut in the gains", [](Bytes& f, const FileSpec& s) { Truncate(f, PartsOf(s).gains + 10); }, true, -224},
    {"first byte still 0", [](Bytes& f, const FileSpec&) { f[0] = 0; }, true, -225},
    {"Setup sum", [](Bytes& f, const FileSpec&) { f[88 + 2000] ^= 1; }, true, -226},
    {"Setup marker", [](Bytes& f, const FileSpec&) { f[88 + 140] = 'X'; }, true, -227},   // sum also wrong: -227 is later
    {"Setup size", [](Bytes& f, const FileSpec& s) {
         SetAt<uint16_t>(&f[88], 142, 10000);
         stgtest::FixSums(f, s);
     }, true, -227},
    {"other camera's serial", [](Bytes& f, const FileSpec& s) {
         SetAt<uint32_t>(&f[88], 743, 4242);
         stgtest::FixSums(f, s);
     }, true, -230},
    {"other serial, no connection", [](Bytes& f, const FileSpec& s) {
         SetAt<uint32_t>(&f[88], 743, 4242);
         stgtest::FixSums(f, s);
     }, false, 100},
    {"HardAdj sum", [](Bytes& f, const FileSpec& s) { f[PartsOf(s).hardAdj + 500] ^= 1; }, true, -228},
    {"HardAdj marker", [](Bytes& f, const FileSpec& s) { f[PartsOf(s).hardAdj] = 0; }, true, -229},
    {"HardAdj size", [](Bytes& f, const FileSpec& s) {
         SetAt<uint16_t>(&f[PartsOf(s).hardAdj], 2, 900);
         stgtest::FixSums(f, s);
     }, true, -229},
    {"magic and HardAdj marker: the later wins", [](Bytes& f, const FileSpec& s) {
         f[0] = 0;
         f[PartsOf(s).hardAdj] = 0;
     }, true, -229},
    {"serial and Setup sum: the later wins", [](Bytes& f, const FileSpec&) { SetAt<uint32_t>(&f[88], 743, 1); }, true, -230},
    {"Setup sum and a cut gain map", [](Bytes& f, const FileSpec& s) {
         f[88 + 2000] ^= 1;
         Truncate(f, PartsOf(s).gains + 1);
     }, true, -224},
    {"Setup sum, maps whole", [](Bytes& f, const FileSpec&) { f[88 + 2000] ^= 1; }, true, -226},
    {"bad check, no connection", [](Bytes& f, const FileSpec&) { f[88 + 2000] ^= 1; }, false, -226},
    // The smallest Setup a header may place (144 bytes) ends long before the
    // serial at 743, and here the file ends 4 bytes after it: the serial
    // reads as 0, never from past the file (these 236 bytes once did).
    {"Setup too short for its serial", [](Bytes& f, const FileSpec&) {
         f.assign(236, 0);
         std::memcpy(f.data(), "STX", 4);
         SetAt<uint32_t>(f.data(), 28, 88);
         SetAt<uint32_t>(f.data(), 32, 144);
         SetAt<uint32_t>(f.data(), 40, 232);
         SetAt<uint32_t>(f.data(), 44, 4);
         SetAt<uint16_t>(&f[88], 140, 0x5453);
         SetAt<uint16_t>(&f[88], 142, 144);
         std::memcpy(&f[232], "HR\x04", 4);
         f[36] = stgtest::Sum(&f[88], 144);
         f[48] = stgtest::Sum(&f[232], 4);
     }, true, -230},
};

// One row per code: the last failed check is the code, a map that cannot be
// read replaces it, a good map read never clears it; a record without
// connection skips the serial check and gets 100.
TEST_F(StgFile, OneRowPerCode) {
    SimRecord(kSim, 7, 8, 4, 21001);
    const FileSpec spec;
    for (const CodeCase& c : kCodes) {
        SCOPED_TRACE(c.what);
        CP[kSim].CameraKind = c.connected ? kKindEthernet : kKindSimulated;
        CP[kSim].CamVer = 7;
        CP[kSim].Serial = 21001;   // a record without connection takes the file's state
        Bytes f = MakeStgFile(spec);
        c.spoil(f, spec);
        const std::string path = Path("code.stg");
        WriteBytes(path, f);
        EXPECT_EQ(QvfReadStgFile(kSim, path.c_str()), c.expected);
    }
    CP[kSim].CameraKind = kKindSimulated;
    EXPECT_EQ(QvfReadStgFile(kSim, Path("none.stg").c_str()), qv::kCannotOpenStg);
    EXPECT_EQ(QvfReadStgFile(kSim, nullptr), qv::kNullPointer);
    EXPECT_EQ(QvfReadStgFile(kMaxCameras, Path("code.stg").c_str()), qv::kBadCameraNumber);
}

// A good file replaces the record's blocks and maps; a bad check still
// replaces the blocks (the caller decides to take the flash copy instead).
TEST_F(StgFile, ReadTakesTheBlocksAndMaps) {
    SimRecord(kSim, 7, 8, 4, 21001);
    CP[kSim].CameraKind = kKindEthernet;
    const FileSpec spec;
    Bytes f = MakeStgFile(spec);
    f[88 + 3000] ^= 0x40;   // Setup sum now wrong
    WriteBytes(Path("a.stg"), f);
    ASSERT_EQ(QvfReadStgFile(kSim, Path("a.stg").c_str()), qv::kStgSetupCheckSum);
    const stgtest::FileParts p = PartsOf(spec);
    EXPECT_EQ(0, std::memcmp(CP[kSim].pSetup, &f[p.setup], sizeof(::Setup)));
    EXPECT_EQ(0, std::memcmp(CP[kSim].pHardAdj, &f[p.hardAdj], sizeof(HardAdj)));
    EXPECT_EQ(0, std::memcmp(CP[kSim].pPixOffOrig, &f[p.offsets], p.gains - p.offsets));
    EXPECT_EQ(0, std::memcmp(CP[kSim].pPixGainOrig, &f[p.gains], p.end - p.gains));
}

// A header whose geometry does not hold is not followed: -220 and the record
// keeps every byte it had.
struct HostileCase {
    const char* what;
    void (*spoil)(Bytes& f, const FileSpec& s);
};
const HostileCase kHostile[] = {
    {"Setup not at 88", [](Bytes& f, const FileSpec&) { SetAt<uint32_t>(f.data(), 28, 92); }},
    {"Setup of 60,000 bytes", [](Bytes& f, const FileSpec&) { SetAt<uint32_t>(f.data(), 32, 60000); }},
    {"Setup of 100 bytes", [](Bytes& f, const FileSpec&) { SetAt<uint32_t>(f.data(), 32, 100); }},
    {"HardAdj of 0xFFFFFFFF bytes", [](Bytes& f, const FileSpec&) { SetAt<uint32_t>(f.data(), 44, 0xFFFFFFFFu); }},
    {"HardAdj of 0 bytes", [](Bytes& f, const FileSpec& s) {
         SetAt<uint32_t>(f.data(), 44, 0);
         SetAt<uint32_t>(f.data(), 40, static_cast<uint32_t>(PartsOf(s).hardAdj + 940));
     }},
    {"HardAdj of 2,000 bytes", [](Bytes& f, const FileSpec& s) {
         SetAt<uint32_t>(f.data(), 44, 2000);
         SetAt<uint32_t>(f.data(), 40, static_cast<uint32_t>(PartsOf(s).hardAdj - 1060));
     }},
    {"HardAdj inside the Setup", [](Bytes& f, const FileSpec&) { SetAt<uint32_t>(f.data(), 40, 5000); }},
    {"offsets inside the HardAdj", [](Bytes& f, const FileSpec& s) {
         SetAt<uint32_t>(f.data(), 52, static_cast<uint32_t>(PartsOf(s).hardAdj + 4));
     }},
    {"gains over the offsets", [](Bytes& f, const FileSpec& s) {
         SetAt<uint32_t>(f.data(), 64, static_cast<uint32_t>(PartsOf(s).offsets + 2));
     }},
    {"gains inside the header", [](Bytes& f, const FileSpec&) { SetAt<uint32_t>(f.data(), 64, 10); }},
    {"maps beyond the buffers", [](Bytes& f, const FileSpec&) {
         SetAt<uint16_t>(f.data(), 6, 9);   // 9 x 4 pixels, the record holds 8 x 4
     }},
    {"maps far beyond the buffers", [](Bytes& f, const FileSpec&) {
         SetAt<uint16_t>(f.data(), 6, 0xFFFF);
         SetAt<uint16_t>(f.data(), 8, 0xFFFF);
     }},
};

TEST_F(StgFile, HostileHeadersChangeNothing) {
    SimRecord(kSim, 7, 8, 4, 21001);
    const FileSpec spec;
    for (uint32_t kind : {uint32_t{kKindSimulated}, uint32_t{kKindEthernet}}) {
        CP[kSim].CameraKind = kind;
        for (const HostileCase& c : kHostile) {
            SCOPED_TRACE(std::string(c.what) + (kind ? ", connected" : ""));
            std::memset(CP[kSim].pSetup, 0x3C, sizeof(::Setup));
            const RecordSnapshot before = RecordSnapshot::Of(kSim);
            Bytes f = MakeStgFile(spec);
            c.spoil(f, spec);
            WriteBytes(Path("hostile.stg"), f);
            EXPECT_EQ(QvfReadStgFile(kSim, Path("hostile.stg").c_str()), qv::kCannotReadStgHeader);
            EXPECT_TRUE(RecordSnapshot::Of(kSim) == before) << "the record changed";
            // The same image handed over in memory, cut short of its HardAdj.
            EXPECT_EQ(AnalyseStgHeader(kSim, f.data(), std::min<size_t>(f.size(), PartsOf(spec).hardAdj + 939)),
                      qv::kCannotReadStgHeader);
            EXPECT_TRUE(RecordSnapshot::Of(kSim) == before);
        }
    }
}

// A record without connection takes the file's model, and the offsets are
// measured in that model's bytes: a FireWire head's file (1 byte a pixel)
// fits a record of 2-byte offsets, the other way round the maps do not fit
// and nothing is taken.
TEST_F(StgFile, FilesModelMeasuresTheOffsets) {
    SimRecord(kSim, 7, 8, 4, 21001);   // 2-byte offsets, 64 bytes
    FileSpec head;
    head.camVer = 5;
    head.bpp = 1;
    const Bytes headFile = MakeStgFile(head);
    WriteBytes(Path("head.stg"), headFile);
    EXPECT_EQ(QvfReadStgFile(kSim, Path("head.stg").c_str()), qv::kSimulated);
    EXPECT_EQ(CP[kSim].CamVer, 5u);
    EXPECT_EQ(0, std::memcmp(CP[kSim].pPixOffOrig, &headFile[PartsOf(head).offsets], 32));

    SimRecord(kSim + 1, 5, 8, 4, 21001);   // 1-byte offsets, 32 bytes
    WriteBytes(Path("older.stg"), MakeStgFile());
    const RecordSnapshot before = RecordSnapshot::Of(kSim + 1);
    EXPECT_EQ(QvfReadStgFile(kSim + 1, Path("older.stg").c_str()), qv::kCannotReadStgHeader);
    EXPECT_TRUE(RecordSnapshot::Of(kSim + 1) == before);
}

// A file with width 0 has no maps and reads without error.
TEST_F(StgFile, ZeroWidthMeansNoMaps) {
    SimRecord(kSim, 7, 8, 4, 21001);
    FileSpec spec;
    spec.width = 0;
    WriteBytes(Path("nomaps.stg"), MakeStgFile(spec));
    EXPECT_EQ(QvfReadStgFile(kSim, Path("nomaps.stg").c_str()), qv::kSimulated);
}

// A record without connection takes its whole state from the file: the
// file's camera version, cine parameters from the Setup, the library's
// defaults.
TEST_F(StgFile, RecordWithoutConnectionTakesTheFilesState) {
    SimRecord(kSim, 16001, 8, 4, 21001);
    FileSpec spec;
    spec.camVer = 7;
    Bytes f = MakeStgFile(spec);
    uint8_t* setup = &f[88];
    SetAt<uint16_t>(setup, kSetupImWidth, 640);
    SetAt<uint16_t>(setup, kSetupImHeight, 480);
    SetAt<double>(setup, kSetupFrameRate, 2500.0);
    setup[kSetupSyncMode] = 0;
    SetAt<uint32_t>(setup, kSetupMemBpp, 12);
    stgtest::FixSums(f, spec);
    WriteBytes(Path("sim.stg"), f);
    ASSERT_EQ(QvfReadStgFile(kSim, Path("sim.stg").c_str()), qv::kSimulated);
    EXPECT_EQ(CP[kSim].CamVer, 7u);
    for (uint32_t cine : {0u, 1u, CineCountForCaller(kSim) - 1}) {
        EXPECT_EQ(GetAt<uint32_t>(&CP[kSim].CineParams[cine], kApImWidth), 640u) << cine;
        EXPECT_EQ(GetAt<double>(&CP[kSim].CineParams[cine], kApFrameRate), 2500.0) << cine;
        EXPECT_EQ(GetAt<uint32_t>(&DefaultCineParams[cine], kApImHeight), 480u) << cine;
    }
    EXPECT_EQ(0, std::memcmp(&DefaultSetup, CP[kSim].pSetup, sizeof(::Setup)));
    EXPECT_EQ(0, std::memcmp(&DefaultHardAdj, CP[kSim].pHardAdj, sizeof(HardAdj)));
}

// ---- crash-safe writes -------------------------------------------------------

bool FolderHoldsOnly(const std::string& folder, const std::vector<std::string>& names) {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(folder)) found.push_back(e.path().filename().string());
    std::sort(found.begin(), found.end());
    std::vector<std::string> want = names;
    std::sort(want.begin(), want.end());
    return found == want;
}

// A short write at any of the writes (the image, each map, the first byte)
// fails with -231, removes its temporary file and leaves the old file as it
// was, still reading 0.
TEST_F(StgFile, ShortWriteAtEachWriteKeepsTheOldFile) {
    OlderCamera(kOlder);
    const std::string path = Path("21001.stg");
    ASSERT_EQ(QvfWriteStgFile(kOlder, path.c_str()), qv::kOk);
    const Bytes old = FileBytes(path);
    SetAt<uint16_t>(CP[kOlder].pPixGainOrig, 0, 1234);   // the next file would differ
    for (size_t cut = 0; cut < 4; ++cut) {
        SCOPED_TRACE(cut);
        std::atomic<size_t> writes{0};
        plat::SetWholeFileWriteSeamForTest([&](size_t index, size_t size) -> size_t {
            ++writes;
            return index == cut ? size / 2 : size;
        });
        EXPECT_EQ(QvfWriteStgFile(kOlder, path.c_str()), qv::kStgWrite);
        plat::SetWholeFileWriteSeamForTest({});
        EXPECT_EQ(writes.load(), cut + 1) << "nothing is written after the failed write";
        EXPECT_EQ(FileBytes(path), old);
        EXPECT_TRUE(FolderHoldsOnly(repo_, {"21001.stg"})) << "the temporary file stays behind";
        EXPECT_EQ(QvfReadStgFile(kOlder, path.c_str()), qv::kOk);
        SetAt<uint16_t>(CP[kOlder].pPixGainOrig, 0, 1234);
    }
    EXPECT_EQ(QvfWriteStgFile(kOlder, Path("no/such/folder/x.stg").c_str()), qv::kCannotOpenStg);
}

// A writer killed in the middle of its write leaves the old file as it was.
TEST_F(StgFile, WriterKilledMidWriteKeepsTheOldFile) {
    OlderCamera(kOlder);
    SimRecord(kSim, 7, 800, 600, 21001);
    const std::string path = Path("21001.stg");
    ASSERT_EQ(QvfWriteStgFile(kOlder, path.c_str()), qv::kOk);
    const Bytes old = FileBytes(path);

    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child writes the other record's settings and stops inside the
        // offset map's write until it is killed.
        close(ready[0]);
        const int fd = ready[1];
        plat::SetWholeFileWriteSeamForTest([fd](size_t index, size_t size) -> size_t {
            if (index == 1) {
                const char c = 'w';
                if (write(fd, &c, 1) != 1) _exit(2);
                for (;;) pause();
            }
            return size;
        });
        QvfWriteStgFile(kSim, path.c_str());
        _exit(1);
    }
    close(ready[1]);
    pollfd pfd{ready[0], POLLIN, 0};
    const int got = poll(&pfd, 1, 30000);
    char c = 0;
    const bool inWrite = got == 1 && read(ready[0], &c, 1) == 1;
    kill(child, SIGKILL);
    int wstatus = 0;
    waitpid(child, &wstatus, 0);
    close(ready[0]);
    ASSERT_TRUE(inWrite) << "the child never reached its write";
    EXPECT_TRUE(WIFSIGNALED(wstatus));
    EXPECT_EQ(FileBytes(path), old);
    EXPECT_EQ(QvfReadStgFile(kOlder, path.c_str()), qv::kOk);
}

// ---- the parser --------------------------------------------------------------

struct ParseCase {
    const char* what;
    void (*spoil)(Bytes& f, const FileSpec& s);
    ErrCode all, none;   // with every buffer, with none
};
const ParseCase kParse[] = {
    {"good", [](Bytes&, const FileSpec&) {}, 0, 0},
    {"magic", [](Bytes& f, const FileSpec&) { f[1] = 'X'; }, -225, -225},
    {"Setup sum", [](Bytes& f, const FileSpec&) { f[100] ^= 1; }, -226, 0},
    {"HardAdj marker", [](Bytes& f, const FileSpec& s) { f[PartsOf(s).hardAdj + 1] = 0; }, -229, 0},
    {"cut gains", [](Bytes& f, const FileSpec& s) { f.resize(PartsOf(s).end - 1); }, -224, 0},
    {"cut offsets", [](Bytes& f, const FileSpec& s) { f.resize(PartsOf(s).offsets + 1); }, -224, 0},
    {"beyond 22,888 bytes", [](Bytes& f, const FileSpec&) { SetAt<uint32_t>(f.data(), 40, 22000); }, -220, -220},
    {"offset size not of the pixels", [](Bytes& f, const FileSpec&) { SetAt<uint32_t>(f.data(), 56, 7); }, -220, -220},
    {"gain size not of the pixels", [](Bytes& f, const FileSpec&) { SetAt<uint32_t>(f.data(), 68, 1000); }, -220, -220},
};

// The parser checks the same geometry within its 22,888 bytes and reads the
// maps the header sizes into the caller's buffers; null buffers are skipped.
TEST_F(StgFile, ParseRows) {
    const FileSpec spec;
    for (const ParseCase& c : kParse) {
        SCOPED_TRACE(c.what);
        Bytes f = MakeStgFile(spec);
        c.spoil(f, spec);
        WriteBytes(Path("parse.stg"), f);
        auto setup = std::make_unique<::Setup>();
        HardAdj hardAdj;
        Bytes offsets(8 * 4 * 2, 0xEE), gains(8 * 4 * 2, 0xEE);
        EXPECT_EQ(QvfParseStgFile(Path("parse.stg").c_str(), setup.get(), &hardAdj, offsets.data(), gains.data()), c.all);
        EXPECT_EQ(QvfParseStgFile(Path("parse.stg").c_str(), nullptr, nullptr, nullptr, nullptr), c.none);
        if (c.all == 0) {
            const stgtest::FileParts p = PartsOf(spec);
            EXPECT_EQ(0, std::memcmp(setup.get(), &f[p.setup], sizeof(::Setup)));
            EXPECT_EQ(0, std::memcmp(offsets.data(), &f[p.offsets], offsets.size()));
            EXPECT_EQ(0, std::memcmp(gains.data(), &f[p.gains], gains.size()));
        }
    }
    EXPECT_EQ(QvfParseStgFile(Path("absent.stg").c_str(), nullptr, nullptr, nullptr, nullptr), qv::kCannotOpenStg);
    // One byte per offset, as the FireWire heads keep them.
    FileSpec heads;
    heads.bpp = 1;
    WriteBytes(Path("heads.stg"), MakeStgFile(heads));
    Bytes offsets(32, 0xEE);
    EXPECT_EQ(QvfParseStgFile(Path("heads.stg").c_str(), nullptr, nullptr, offsets.data(), nullptr), qv::kOk);
    EXPECT_EQ(offsets[31], MakeStgFile(heads)[PartsOf(heads).offsets + 31]);
}

TEST_F(StgFile, CameraNumberChecks) {
    EXPECT_EQ(QvfWriteStgFile(kMaxCameras, Path("x.stg").c_str()), qv::kBadCameraNumber);
    EXPECT_EQ(QvUpdateStgFile(kMaxCameras), qv::kBadCameraNumber);
    EXPECT_EQ(QvReadStgFile(100, Path("x.stg").c_str()), qv::kBadCameraNumber);
    EXPECT_EQ(QvfWriteStgFile(0, nullptr), qv::kNullPointer);
}

}  // namespace
