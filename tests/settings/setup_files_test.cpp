// Setup-only files and the client's copies of a record's blocks and maps.
#include <string>
#include <vector>

#include "settings/setup_apply.h"
#include "settings/setup_files.h"
#include "stg_fixture.h"

namespace {

using stgtest::Bytes;
using stgtest::FileBytes;
using stgtest::WriteBytes;

constexpr uint32_t kCn = 4;

class SetupFiles : public stgtest::StgTest {
protected:
    bool Loadable(size_t i) const {
        const SetupRange* ranges = nullptr;
        const size_t n = LoadableSetupRanges(&ranges);
        for (size_t k = 0; k < n; ++k)
            if (i >= ranges[k].first && i <= ranges[k].last) return true;
        return false;
    }
};

// A setup file takes over the loadable fields only: every byte of a 0xAA
// file over a 0x55 Setup is checked against the ranges, and the camera keeps
// its serial, versions, calibration builds, head serials and stored-cine
// texts. After the push the Setup's bit depth word holds the memory depth
// the camera options took (the file's, at most 14).
TEST_F(SetupFiles, LoadTakesTheLoadableFieldsOnly) {
    SimRecord(kCn);
    Bytes file(sizeof(::Setup), 0xAA);
    SetAt<uint16_t>(file.data(), kSetupMarker, 0x5453);
    WriteBytes(Path("a.setup"), file);
    std::memset(CP[kCn].pSetup, 0x55, sizeof(::Setup));
    EXPECT_GE(QvfLoadSetupFile(kCn, Path("a.setup").c_str()), 0);
    const uint8_t* s = CP[kCn].pSetup->bytes;
    for (size_t i = 0; i < sizeof(::Setup); ++i) {
        if (i >= kSetupMemBpp && i < kSetupMemBpp + 4) continue;
        const uint8_t want = (i == 140 || i == 141) ? file[i] : Loadable(i) ? 0xAA : 0x55;
        ASSERT_EQ(s[i], want) << "Setup byte " << i;
    }
    EXPECT_EQ(GetAt<uint32_t>(s, kSetupMemBpp), 14u);
    EXPECT_EQ(GetAt<uint32_t>(s, kSetupSerial), 0x55555555u) << "the camera keeps its serial";
}

// The serial (743-746), versions and time-zone difference (792-811), the
// head serials and sensor code are not loadable; the ranges are apart and in
// order.
TEST(SetupRanges, KeptFieldsAreOutside) {
    const SetupRange* ranges = nullptr;
    const size_t n = LoadableSetupRanges(&ranges);
    for (size_t k = 0; k < n; ++k) {
        EXPECT_LE(ranges[k].first, ranges[k].last);
        EXPECT_LT(ranges[k].last, sizeof(::Setup));
        if (k > 0) { EXPECT_GT(ranges[k].first, ranges[k - 1].last + 0u); }
        for (size_t kept : {743u, 746u, 792u, 811u, 1028u, 1039u, 1532u, 1547u, 1564u, 5732u, 6007u, 9344u, 10111u,
                            10128u, 10383u, 10392u, 10399u, 10408u, 10415u, 7296u, 8320u})
            EXPECT_FALSE(kept >= ranges[k].first && kept <= ranges[k].last) << kept;
    }
}

// A short file merges over the camera's own values: the bytes it does not
// hold keep the camera's, loadable or not.
TEST_F(SetupFiles, ShortFileMergesOverTheCamerasValues) {
    SimRecord(kCn);
    Bytes file(2000, 0xAA);
    SetAt<uint16_t>(file.data(), kSetupMarker, 0x5453);
    WriteBytes(Path("short.setup"), file);
    std::memset(CP[kCn].pSetup, 0x55, sizeof(::Setup));
    EXPECT_GE(QvfLoadSetupFile(kCn, Path("short.setup").c_str()), 0);
    const uint8_t* s = CP[kCn].pSetup->bytes;
    EXPECT_EQ(s[1999], 0xAA);
    EXPECT_EQ(s[2000], 0x55);
    EXPECT_EQ(s[6008], 0x55);
}

// Files a setup cannot come from give 138 and change nothing.
TEST_F(SetupFiles, UnusableFiles) {
    SimRecord(kCn);
    Bytes tooShort(143, 0xAA), noMarker(sizeof(::Setup), 0xAA);
    SetAt<uint16_t>(tooShort.data(), kSetupMarker, 0x5453);
    WriteBytes(Path("short.setup"), tooShort);
    WriteBytes(Path("nomarker.setup"), noMarker);
    std::memset(CP[kCn].pSetup, 0x55, sizeof(::Setup));
    const stgtest::RecordSnapshot before = stgtest::RecordSnapshot::Of(kCn);
    for (const char* name : {"short.setup", "nomarker.setup", "absent.setup"}) {
        EXPECT_EQ(QvfLoadSetupFile(kCn, Path(name).c_str()), qv::kSetupFileUnusable) << name;
        EXPECT_TRUE(stgtest::RecordSnapshot::Of(kCn) == before) << name;
    }
}

// Saving writes the 10,416 bytes of the camera's current setup, through the
// whole-file write: a failed write keeps the old file.
TEST_F(SetupFiles, SaveWritesTheCurrentSetup) {
    SimRecord(kCn);
    std::strcpy(CP[kCn].CineParams[0].Description, "ABC");   // the current cine's
    const std::string path = Path("saved.setup");
    ASSERT_GE(QvfSaveSetupFile(kCn, path.c_str()), 0);
    const Bytes saved = FileBytes(path);
    ASSERT_EQ(saved.size(), sizeof(::Setup));
    EXPECT_EQ(GetAt<uint16_t>(saved.data(), kSetupMarker), 0x5453);
    EXPECT_EQ(GetAt<uint16_t>(saved.data(), kSetupSizeField), 10416);
    plat::SetWholeFileWriteSeamForTest([](size_t, size_t size) { return size - 1; });
    EXPECT_EQ(QvfSaveSetupFile(kCn, path.c_str()), qv::kStgWrite);
    plat::SetWholeFileWriteSeamForTest({});
    EXPECT_EQ(FileBytes(path), saved);
    EXPECT_EQ(QvfSaveSetupFile(kCn, Path("no/folder/x.setup").c_str()), qv::kCannotOpenStg);
    // What was saved loads back into another camera.
    SimRecord(kCn + 1);
    EXPECT_GE(QvfLoadSetupFile(kCn + 1, path.c_str()), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(CP[kCn + 1].pSetup->bytes + kSetupDescription), "ABC");
}

// Camera numbers outside the records are refused before any record is touched.
TEST_F(SetupFiles, CameraNumbersOutsideTheRecords) {
    ::Setup s{};
    HardAdj h{};
    EXPECT_EQ(QvfGetConfig(kMaxCameras, &s, &h, nullptr, nullptr), qv::kBadCameraNumber);
    EXPECT_EQ(QvfSetConfig(kMaxCameras, &s, &h, nullptr, nullptr), qv::kBadCameraNumber);
    EXPECT_EQ(QvfSaveSetupFile(kMaxCameras, Path("x").c_str()), qv::kBadCameraNumber);
    EXPECT_EQ(QvfLoadSetupFile(1000, Path("x").c_str()), qv::kBadCameraNumber);
    EXPECT_EQ(QvGetConfig(kMaxCameras, &s, &h), qv::kSimulated);
}

// ---- client copies -----------------------------------------------------------

// Maps go to a client only when its version and the camera know them:
// version 577 gets them from a head of version 5 but not from a version 7
// camera; a sensor above 4,320,000 pixels never exchanges them.
TEST_F(SetupFiles, MapsTravelByVersionAndSize) {
    struct Row {
        uint32_t caller, camVer, width, height;
        bool maps;
    };
    const Row rows[] = {
        {577, 7, 8, 4, false},   {577, 5, 8, 4, true},   {604, 6, 8, 4, true},  {604, 7, 8, 4, false},
        {605, 7, 8, 4, true},    {800, 7, 2560, 1688, false}, {800, 7, 2560, 1687, true},
    };
    uint32_t cn = kCn;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.caller) + " / " + std::to_string(row.camVer) + " / " + std::to_string(row.width));
        SimRecord(cn, row.camVer, row.width, row.height);
        CallerVersion = row.caller;
        const size_t pixels = size_t{row.width} * row.height;
        const size_t offBytes = pixels * OffsetBytesPerPixel(cn);
        std::memset(CP[cn].pPixOffOrig, 0x21, offBytes);
        std::fill_n(CP[cn].pPixGainOrig, pixels, uint16_t{0x4321});
        Bytes offsets(offBytes, 0), gains(pixels * 2, 0);
        auto setup = std::make_unique<::Setup>();
        HardAdj hardAdj;
        EXPECT_EQ(QvfGetConfig(cn, setup.get(), &hardAdj, offsets.data(), gains.data()), qv::kOk);
        EXPECT_EQ(offsets.back(), row.maps ? 0x21 : 0);
        EXPECT_EQ(gains.back(), row.maps ? 0x43 : 0);
        std::fill(gains.begin(), gains.end(), 0x11);
        EXPECT_EQ(QvfSetConfig(cn, nullptr, nullptr, nullptr, gains.data()), qv::kOk);
        EXPECT_EQ(CP[cn].pPixGainOrig[pixels - 1], row.maps ? 0x1111 : 0x4321);
        ++cn;
    }
}

// The client gets as many bytes as its version's Setup and HardAdj hold; the
// Setup's size field tells it how many. A client's HardAdj is never written
// past its version's size.
TEST_F(SetupFiles, GetConfigSizesByCallerVersion) {
    SimRecord(kCn);
    std::memset(CP[kCn].pSetup, 0x31, sizeof(::Setup));
    std::memset(CP[kCn].pHardAdj, 0x32, sizeof(HardAdj));
    struct Row {
        uint32_t caller, setupBytes, hardAdjBytes;
    };
    for (const Row& row : {Row{551, 804, 628}, Row{700, 6904, 940}, Row{800, 10416, 940}}) {
        SCOPED_TRACE(row.caller);
        CallerVersion = row.caller;
        Bytes setup(sizeof(::Setup) + 16, 0), hardAdj(sizeof(HardAdj) + 16, 0);
        EXPECT_EQ(QvfGetConfig(kCn, reinterpret_cast<::Setup*>(setup.data()), reinterpret_cast<HardAdj*>(hardAdj.data()),
                               nullptr, nullptr),
                  qv::kOk);
        EXPECT_EQ(GetAt<uint16_t>(setup.data(), kSetupSizeField), row.setupBytes);
        EXPECT_EQ(setup[row.setupBytes - 1], 0x31);
        EXPECT_EQ(setup[row.setupBytes], 0) << "nothing past the caller's Setup";
        EXPECT_EQ(hardAdj[row.hardAdjBytes - 1], 0x32);
        EXPECT_EQ(hardAdj[row.hardAdjBytes], 0) << "nothing past the caller's HardAdj";
    }
}

// Setting copies at most what the caller's version holds, whatever the size
// fields say, and stores that count.
TEST_F(SetupFiles, SetConfigBoundsByVersionAndSizeField) {
    SimRecord(kCn);
    struct Row {
        uint32_t caller;
        uint16_t setupSize, hardAdjSize;
        uint32_t setupCopied, hardAdjCopied;
    };
    const Row rows[] = {
        {800, 12000, 2000, 10416, 940},
        {800, 5000, 700, 5000, 700},
        {551, 10416, 940, 804, 628},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.caller);
        CallerVersion = row.caller;
        auto setup = std::make_unique<::Setup>();
        std::memset(setup.get(), 0x41, sizeof(::Setup));
        SetAt<uint16_t>(setup.get(), kSetupSizeField, row.setupSize);
        HardAdj hardAdj;
        std::memset(&hardAdj, 0x42, sizeof hardAdj);
        SetAt<uint16_t>(&hardAdj, 2, row.hardAdjSize);
        ASSERT_GE(QvfSetConfig(kCn, setup.get(), &hardAdj, nullptr, nullptr), 0);
        const uint8_t* s = CP[kCn].pSetup->bytes;
        EXPECT_EQ(GetAt<uint16_t>(s, kSetupSizeField), row.setupCopied);
        EXPECT_EQ(s[row.setupCopied - 1], 0x41);
        if (row.setupCopied < sizeof(::Setup)) { EXPECT_EQ(s[sizeof(::Setup) - 1], 0); }
        const auto* h = reinterpret_cast<const uint8_t*>(CP[kCn].pHardAdj);
        EXPECT_EQ(GetAt<uint16_t>(h, 2), row.hardAdjCopied);
        EXPECT_EQ(h[row.hardAdjCopied - 1], 0x42);
        if (row.hardAdjCopied < sizeof(HardAdj)) { EXPECT_EQ(h[sizeof(HardAdj) - 1], 0); }
    }
}

// A getter never resets a simulated camera's settings: 100, nothing written.
TEST_F(SetupFiles, QvGetConfigOfASimulatedCameraChangesNothing) {
    SimRecord(kCn);
    std::memset(CP[kCn].pSetup, 0x61, sizeof(::Setup));
    const stgtest::RecordSnapshot before = stgtest::RecordSnapshot::Of(kCn);
    auto setup = std::make_unique<::Setup>();
    std::memset(setup.get(), 0x7E, sizeof(::Setup));
    HardAdj hardAdj{};
    EXPECT_EQ(QvGetConfig(kCn, setup.get(), &hardAdj), qv::kSimulated);
    EXPECT_TRUE(stgtest::RecordSnapshot::Of(kCn) == before);
    EXPECT_EQ(setup->bytes[0], 0x7E);
}

// A connected camera's copy carries the acquisition fields of its current
// cine, each only inside the caller's Setup.
TEST_F(SetupFiles, QvGetConfigOfAConnectedCamera) {
    qvcam::Camera& cam = OlderCamera(0);
    cam.SetVar("c0.rate", "1234.400000");
    cam.SetVar("c0.exp", "70000000");
    cam.SetVar("c0.res", "512 x 600");
    CameraRecord& r = CP[0];
    r.CineParams[0].FrameRateExact = 1234.4;
    r.CineParams[0].Exposure = 70000000;
    r.CineParams[0].Width = 512;
    CallerVersion = 800;
    auto setup = std::make_unique<::Setup>();
    HardAdj hardAdj{};
    ASSERT_GE(QvGetConfig(0, setup.get(), &hardAdj), 0);
    EXPECT_EQ(GetAt<uint32_t>(setup.get(), kSetupFrameRateInt), 1234u);
    EXPECT_EQ(GetAt<double>(setup.get(), kSetupFrameRate), 1234.4);
    EXPECT_EQ(GetAt<uint32_t>(setup.get(), kSetupExposureUs), 70000u);
    EXPECT_EQ(GetAt<uint16_t>(setup.get(), kSetupImWidth), 512u);
    EXPECT_EQ(GetAt<uint16_t>(&hardAdj, 2), 940u);
    CallerVersion = 551;   // 804 bytes: the exposures in ns and the exact rate lie beyond
    Bytes small(sizeof(::Setup), 0);
    ASSERT_GE(QvGetConfig(0, reinterpret_cast<::Setup*>(small.data()), nullptr), 0);
    EXPECT_EQ(GetAt<uint32_t>(small.data(), kSetupExposureUs), 70000u);
    EXPECT_EQ(GetAt<uint32_t>(small.data(), kSetupExposureNs), 0u);
    EXPECT_EQ(GetAt<double>(small.data(), kSetupFrameRate), 0.0);
}

}  // namespace
