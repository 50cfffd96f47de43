// Simulated cameras: colour-filter codes, adding and refusing cameras, the
// model of the default camera, the pool kept in the registry across
// registrations, the version stored in a settings file, and the "Add
// simulated camera" dialog driven through scripted answers.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "params/models.h"
#include "platform/dialog.h"
#include "platform/files.h"
#include "pool/pool_fixture.h"
#include "pool/simulated_cameras.h"
#include "core/record_blocks.h"
#include "pool/record_lifecycle.h"

namespace {

using pooltest::PoolTest;
using pooltest::Preference;

// Catches a slip in the colour-filter table (a wrong code makes the
// simulated images come out in the wrong colour layout).
TEST(SimulatedCfa, ByVersion) {
    const std::pair<uint32_t, uint32_t> rows[] = {{4, 1},    {5, 1},    {51, 1}, {6, 2},    {650, 4},    {660, 4},
                                                  {2201, 5}, {2301, 5}, {7, 3},  {7001, 3}, {16001, 3}, {0, 3}};
    for (auto [version, cfa] : rows) EXPECT_EQ(CfaForVersion(version), cfa) << version;
}

// Catches a pool text read with the wrong separators or an odd number left
// over taken as a camera.
TEST(SimulatedPoolText, PairsAcrossEverySeparator) {
    SimulatedPair pairs[4];
    ASSERT_EQ(ParseSimulatedPool("{7001:11}\t16001\\12\r\n650, 13 ,4", pairs, 4), 3u);
    EXPECT_EQ(pairs[0].camVer, 7001u);
    EXPECT_EQ(pairs[0].serial, 11u);
    EXPECT_EQ(pairs[1].camVer, 16001u);
    EXPECT_EQ(pairs[1].serial, 12u);
    EXPECT_EQ(pairs[2].camVer, 650u);
    EXPECT_EQ(pairs[2].serial, 13u);
    EXPECT_EQ(ParseSimulatedPool("7001,11,7001,12", pairs, 1), 1u);   // the room bounds the pairs
    EXPECT_EQ(ParseSimulatedPool("", pairs, 4), 0u);
}

class Simulated : public PoolTest {
protected:
    void SetUp() override {
        PoolTest::SetUp();
        QvfSetRegistryVal(kSimPoolPersistentValue, "0");
        ASSERT_GE(Register(), 0);
    }
    void TearDown() override {
        plat::SetDialogScript({});
        IsMakerApp = 0;
        PoolTest::TearDown();
    }
    std::vector<uint32_t> Serials() const {
        std::vector<uint32_t> s;
        for (uint32_t cn = 0; cn < CameraCount; ++cn) s.push_back(CP[cn].Serial);
        return s;
    }
    void EmptyThePool() {
        for (uint32_t cn = 0; cn < kMaxCameras; ++cn)
            if (CP[cn].CameraKind || CP[cn].SlotInUse) RemoveCamera(cn);
    }
};

struct AddCase {
    uint32_t camVer, serial;
    uint32_t cfa;
    uint32_t setupSerial;   // what the camera's Setup stores
};

// Catches a simulated camera put at the wrong number, with the wrong
// colour-filter code, or with the factory form of the serial missing from
// its Setup (models 4 to 6 store the serial plus 0x58000).
TEST_F(Simulated, AddedCamerasTakeTheNextNumberWithTheirModelsCodes) {
    const AddCase cases[] = {
        {650, 100, 4, 100},
        {4, 5, 1, 0x58005},
        {7001, 11, 3, 11},
    };
    for (const AddCase& c : cases) {
        SCOPED_TRACE(c.camVer);
        const uint32_t cn = CameraCount;
        EXPECT_GE(QvAddSimulatedCamera(c.camVer, c.serial), 0);
        ASSERT_EQ(CameraCount, cn + 1);
        const CameraRecord& r = CP[cn];
        EXPECT_EQ(r.CameraKind, kKindSimulated);
        EXPECT_EQ(r.SlotInUse, 1u);
        EXPECT_EQ(r.CamVer, c.camVer);
        EXPECT_EQ(r.Serial, c.serial);
        EXPECT_EQ(r.CfaCode, c.cfa);
        EXPECT_EQ(GetAt<uint32_t>(r.pSetup, 743), c.setupSerial);
        EXPECT_EQ(r.pHardAdj->word[172], 1u);   // bit depths above 8 allowed
    }
    EXPECT_EQ(QvAddSimulatedCamera(99999, 50), qv::kUnknownCameraVersion);
    EXPECT_EQ(CameraCount, 3u);
}

// Catches a write past the record array: with 63 cameras in the pool a
// further simulated camera is refused and nothing changes.
TEST_F(Simulated, SixtyFourthCameraIsRefused) {
    for (uint32_t cn = 0; cn < kMaxCameras; ++cn) CP[cn].SlotInUse = 1;
    RecountCameras();
    ASSERT_EQ(CameraCount, kMaxCameras);
    EXPECT_EQ(QvAddSimulatedCamera(7001, 77), qv::kTooManyCameras);
    EXPECT_EQ(AddSimulatedCamera(kMaxCameras, 7001, 77, 3), qv::kTooManyCameras);
    EXPECT_EQ(CameraCount, kMaxCameras);
    for (const CameraRecord& r : CP) EXPECT_NE(r.Serial, 77u);
    for (uint32_t cn = 0; cn < kMaxCameras; ++cn) CP[cn].SlotInUse = 0;
    RecountCameras();
}

// Catches a model change that accepts a version clients may not use, that
// leaves CN 0 without a camera, or that turns the cameras of a pool into
// default ones.
TEST_F(Simulated, SettingTheDefaultModel) {
    EXPECT_EQ(QvSetSimulatedCamera(99999, 3), qv::kUnknownCameraVersion);
    EXPECT_EQ(CP[0].CamVer, 4u);
    EXPECT_EQ(CP[0].CameraKind, kKindSimulated);
    EXPECT_EQ(CameraCount, 0u);

    EXPECT_GE(QvSetSimulatedCamera(7001, 2), 0);
    EXPECT_EQ(CP[0].CamVer, 7001u);
    EXPECT_EQ(CP[0].CfaCode, 2u);
    EXPECT_EQ(CP[0].pHardAdj->word[172], 1u);

    ASSERT_GE(QvAddSimulatedCamera(650, 40), 0);
    EXPECT_GE(QvSetSimulatedCamera(16001, 5), 0);
    EXPECT_EQ(CP[0].CamVer, 650u);   // a pool with cameras keeps them
    EXPECT_EQ(CP[0].Serial, 40u);
    EXPECT_EQ(CP[0].SlotInUse, 1u);
}

// Catches a persistent pool that is not stored, not restored at the next
// registration, or restored out of order.
TEST_F(Simulated, PersistentPoolSurvivesUnregistration) {
    QvfSetRegistryVal(kSimPoolPersistentValue, "1");
    ASSERT_GE(QvAddSimulatedCamera(7001, 11), 0);
    ASSERT_GE(QvAddSimulatedCamera(7001, 12), 0);
    ASSERT_EQ(CameraCount, 2u);
    ASSERT_EQ(QvUnregisterClient(nullptr), 0);
    EXPECT_EQ(Preference(kSimPoolCntValue), "2");
    EXPECT_EQ(Preference(kSimPoolValue), "7001,11,7001,12");

    ASSERT_GE(Register(), 0);
    ASSERT_EQ(CameraCount, 2u);
    EXPECT_EQ(Serials(), (std::vector<uint32_t>{12, 11}));   // sorted like any pool
    EXPECT_EQ(CP[0].CamVer, 7001u);
    EXPECT_EQ(CP[1].SlotInUse, 1u);
}

struct RestoreCase {
    const char* what;
    const char* text;
    const char* count;
    bool makerApp;
    std::vector<std::pair<uint32_t, uint32_t>> cameras;   // (version, colour-filter code) by decreasing serial
    std::vector<uint32_t> serials;
};

// Catches a restore that ignores the stored count, goes past an unknown
// version, stops at a known version clients may not add, or gives a wrong
// colour-filter code.
TEST_F(Simulated, StoredPoolIsRebuiltWhenNoCameraIsFound) {
    const RestoreCase cases[] = {
        {"two models", "4001,25,6,7", "2", true, {{4001, 3}, {6, 2}}, {25, 7}},
        {"unknown version ends it", "7001,11,99999,12,7001,13", "3", false, {{7001, 3}}, {11}},
        {"count bounds it", "7001,11,7001,12", "1", false, {{7001, 3}}, {11}},
        {"hidden model skipped", "1030,14,650,15", "2", false, {{650, 4}}, {15}},
        {"count beyond the pairs", "7001,30", "5", false, {{7001, 3}}, {30}},
    };
    QvfSetRegistryVal(kSimPoolPersistentValue, "1");
    for (const RestoreCase& c : cases) {
        SCOPED_TRACE(c.what);
        QvfSetRegistryVal(kSimPoolValue, c.text);
        QvfSetRegistryVal(kSimPoolCntValue, c.count);
        IsMakerApp = c.makerApp ? 1 : 0;
        EmptyThePool();
        QvCreateCameraPool(0);
        ASSERT_EQ(Serials(), c.serials);
        for (uint32_t cn = 0; cn < c.cameras.size(); ++cn) {
            EXPECT_EQ(CP[cn].CamVer, c.cameras[cn].first);
            EXPECT_EQ(CP[cn].CfaCode, c.cameras[cn].second);
        }
    }
}

// ---- the version a settings file holds ----

// A settings file header whose blocks follow it: Setup at 88, HardAdj after.
std::vector<uint8_t> StgImage(uint32_t camVer, uint32_t setupOffset = 88, uint32_t hardAdjOffset = 88 + 10416,
                              uint32_t hardAdjSize = 940, uint32_t serial = 0) {
    std::vector<uint8_t> bytes(88 + 10416 + 940, 0);
    bytes[0] = 'S';
    bytes[1] = 'T';
    bytes[2] = 'X';
    SetAt<uint32_t>(bytes.data(), 28, setupOffset);
    SetAt<uint32_t>(bytes.data(), 32, 10416);
    SetAt<uint32_t>(bytes.data(), 40, hardAdjOffset);
    SetAt<uint32_t>(bytes.data(), 44, hardAdjSize);
    if (setupOffset + 796u <= bytes.size()) SetAt<uint32_t>(bytes.data(), setupOffset + 792, camVer);
    // With the blocks where a writer puts them, the image is a sound one of
    // the camera of the serial: its markers, sizes and sums pass the
    // settings reader's checks.
    if (setupOffset == 88 && hardAdjOffset == 88 + 10416 && hardAdjSize == 940) {
        uint8_t* setup = bytes.data() + 88;
        uint8_t* hardAdj = setup + 10416;
        SetAt<uint32_t>(setup, 743, serial);
        SetAt<uint16_t>(setup, 140, 0x5453);
        SetAt<uint16_t>(setup, 142, 10416);
        SetAt<uint16_t>(hardAdj, 0, 0x5248);
        SetAt<uint16_t>(hardAdj, 2, 940);
        const auto sum = [](const uint8_t* b, size_t n) {
            uint8_t s = 0;
            for (size_t i = 0; i < n; ++i) s = static_cast<uint8_t>(s + b[i]);
            return s;
        };
        bytes[36] = sum(setup, 10416);
        bytes[48] = sum(hardAdj, 940);
    }
    return bytes;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct StgCase {
    const char* what;
    std::vector<uint8_t> bytes;   // empty: no file
    uint32_t expected;
};

// Catches a reader that trusts the header's sizes (a huge end would make it
// read or allocate without bound), reads past what the file holds, or
// accepts a version no camera has.
TEST(CamVerFromStgFile, OnlyAKnownVersionFromAPlausibleFile) {
    auto truncated = StgImage(7001);
    truncated.resize(88 + 800);   // ends right after the version word
    auto cutBefore = StgImage(7001);
    cutBefore.resize(88 + 792 + 2);
    const StgCase cases[] = {
        {"good file", StgImage(7001), 7001},
        {"no file", {}, 0},
        {"short header", std::vector<uint8_t>(50, 0), 0},
        {"blocks end beyond 1,000,000", StgImage(7001, 88, 88 + 10416, 2000000), 0},
        {"blocks end below 100", StgImage(7001, 88, 10, 50), 0},
        {"setup offset beyond the file", StgImage(7001, 200000), 0},
        {"unknown version", StgImage(99999), 0},
        {"file shorter than its blocks", truncated, 7001},
        {"version word cut", cutBefore, 0},
    };
    const char* root = std::getenv("QVCON_TEST_ROOT");
    const std::string folder = std::string(root ? root : "/tmp");
    int i = 0;
    for (const StgCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder + "/camver_" + std::to_string(i++) + ".stg";
        if (!c.bytes.empty()) WriteFile(path, c.bytes);
        EXPECT_EQ(CamVerFromStg(path.c_str()), c.expected);
    }
}

// ---- the dialog ----

class SimulatedDialog : public Simulated {
protected:
    // Answers the dialog with the queued control answers (Close when they run
    // out) and the settings-file question with `question`; records what the
    // dialog showed.
    void Script(std::deque<int> answers, int question = plat::kIdNo) {
        answers_ = std::move(answers);
        question_ = question;
        plat::SetDialogScript([this](const std::string& caption, const std::string& text, int) {
            if (caption == "Warning !") {
                asked_.push_back(text);
                return question_;
            }
            shown_.push_back(text);
            if (answers_.empty()) return kSimDlgClose;
            const int a = answers_.front();
            answers_.pop_front();
            return a;
        });
    }
    std::string StgPath(uint32_t serial) const { return std::string(RepositoryPath) + "/" + std::to_string(serial) + ".stg"; }
    const CameraRecord* CameraWithSerial(uint32_t serial) const {
        for (uint32_t cn = 0; cn < CameraCount; ++cn)
            if (CP[cn].Serial == serial) return &CP[cn];
        return nullptr;
    }

    std::deque<int> answers_;
    int question_ = plat::kIdNo;
    std::vector<std::string> shown_, asked_;
};

struct DialogAddCase {
    const char* what;
    uint32_t fileVersion;   // 0: no settings file
    int answer;
    bool added;
    uint32_t camVer;
    bool asked, fileKept;
};

// Catches an Add that ignores an existing settings file, asks about one a
// client could not use, deletes a file the user chose to keep, or adds a
// camera after Cancel.
TEST_F(SimulatedDialog, AddFollowsTheSettingsFileAndTheAnswer) {
    const DialogAddCase cases[] = {
        {"no file", 0, plat::kIdNo, true, 16001, false, false},
        {"file, Yes", 7001, plat::kIdYes, true, 7001, true, true},
        {"file, No", 7001, plat::kIdNo, true, 16001, true, false},
        {"file, Cancel", 7001, plat::kIdCancel, false, 0, true, true},
        {"file of a hidden model", 1030, plat::kIdYes, true, 16001, false, false},
    };
    uint32_t serial = 31;
    for (const DialogAddCase& c : cases) {
        SCOPED_TRACE(c.what);
        ++serial;
        if (c.fileVersion) WriteFile(StgPath(serial), StgImage(c.fileVersion, 88, 88 + 10416, 940, serial));
        asked_.clear();
        Script({kSimDlgSetSerial | static_cast<int>(serial), kSimDlgSelectVersion | 16001, kSimDlgAdd}, c.answer);
        EXPECT_EQ(QvSimulatedPoolConfig(), 0);
        const CameraRecord* r = CameraWithSerial(serial);
        ASSERT_EQ(r != nullptr, c.added);
        if (r) {
            EXPECT_EQ(r->CamVer, c.camVer);
        }
        EXPECT_EQ(!asked_.empty(), c.asked);
        EXPECT_EQ(plat::FileExists(StgPath(serial)), c.fileKept && c.fileVersion != 0);
        plat::DeleteFile(StgPath(serial));
    }
}

// Catches an opening that proposes a serial already in the pool, a check
// box not read from or not written to the registry, and a camera list that
// misses a camera.
TEST_F(SimulatedDialog, OpeningProposesAFreeSerialAndClosingStoresTheCheckBox) {
    ASSERT_GE(QvAddSimulatedCamera(7001, 11), 0);
    ASSERT_GE(QvAddSimulatedCamera(7001, 12), 0);
    QvfSetRegistryVal(kSimPoolPersistentValue, "0");
    Script({kSimDlgPersistent});
    EXPECT_EQ(QvSimulatedPoolConfig(), 0);
    ASSERT_GE(shown_.size(), 1u);
    EXPECT_NE(shown_[0].find("&Serial: 13"), std::string::npos) << shown_[0];
    EXPECT_NE(shown_[0].find("&Persistent: 0"), std::string::npos);
    EXPECT_NE(shown_[0].find("(16001)"), std::string::npos);   // the version chosen first
    EXPECT_NE(shown_[0].find("\n1 \t12 \t"), std::string::npos) << shown_[0];
    EXPECT_EQ(Preference(kSimPoolPersistentValue), "1");
}

// Catches a Restore last that adds a serial the pool already holds or stops
// at it instead of going on.
TEST_F(SimulatedDialog, RestoreLastSkipsSerialsAlreadyInThePool) {
    ASSERT_GE(QvAddSimulatedCamera(7001, 12), 0);
    QvfSetRegistryVal(kSimPoolValue, "7001,11,7001,12,650,13");
    QvfSetRegistryVal(kSimPoolCntValue, "3");
    Script({kSimDlgRestoreLast});
    EXPECT_EQ(QvSimulatedPoolConfig(), 0);
    const std::vector<uint32_t> serials = Serials();
    EXPECT_EQ(std::multiset<uint32_t>(serials.begin(), serials.end()), (std::multiset<uint32_t>{11, 12, 13}));
    ASSERT_NE(CameraWithSerial(13), nullptr);
    EXPECT_EQ(CameraWithSerial(13)->CfaCode, 4u);
}

}  // namespace
