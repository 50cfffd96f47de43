// The caller version: the stored choice per executable, the dialog for old
// or missing versions, and the six size tables.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/caller_version.h"
#include "platform/dialog.h"
#include "platform/registry.h"

namespace {

struct SizeCase {
    CallerSizeTable table;
    uint32_t version;
    uint32_t size;
};

// The documented points and each table's edges: below the first row clamps
// up, above the last clamps down, a row's own version takes its size and the
// version just below it the row before.
TEST(CallerSizeTables, DocumentedPoints) {
    using T = CallerSizeTable;
    const SizeCase cases[] = {
        {T::ST, 500, 804},   {T::ST, 551, 804},   {T::ST, 605, 1044},  {T::ST, 606, 1504},  {T::ST, 800, 10416},
        {T::ST, 900, 10416}, {T::ST, 770, 10408}, {T::ST, 771, 10412}, {T::CO, 551, 44},    {T::CO, 577, 44},
        {T::CO, 589, 44},    {T::CO, 590, 60},    {T::CO, 800, 460},   {T::CO, 900, 460},   {T::AP, 500, 40},
        {T::AP, 663, 312},   {T::AP, 664, 4664},  {T::AP, 750, 4728},  {T::AP, 900, 4736},  {T::IP, 551, 36},
        {T::IP, 578, 32},    {T::IP, 586, 32},    {T::IP, 587, 64},    {T::IP, 900, 64},    {T::FP, 551, 64},
        {T::FP, 606, 68},    {T::FP, 607, 76},    {T::FP, 631, 80},    {T::FP, 900, 80},    {T::HA, 500, 628},
        {T::HA, 606, 712},   {T::HA, 607, 904},   {T::HA, 653, 928},   {T::HA, 654, 940},   {T::HA, 900, 940},
    };
    for (const SizeCase& c : cases)
        EXPECT_EQ(CallerSize(c.table, c.version), c.size) << static_cast<int>(c.table) << " at " << c.version;
}

// Every row of every table: versions ascend, sizes never shrink except where
// the interface documents it (IP at 578), the row's own version gives its
// size and one below gives the previous row's. A transcription slip shows.
TEST(CallerSizeTables, RowsAreConsistent) {
    const std::pair<CallerSizeTable, size_t> tables[] = {{CallerSizeTable::AP, 12}, {CallerSizeTable::IP, 5},
                                                         {CallerSizeTable::CO, 12}, {CallerSizeTable::FP, 5},
                                                         {CallerSizeTable::ST, 28}, {CallerSizeTable::HA, 12}};
    for (auto [table, count] : tables) {
        auto rows = CallerSizeRows(table);
        ASSERT_EQ(rows.size(), count) << static_cast<int>(table);
        EXPECT_EQ(rows.back().version, kBuildVersion);
        for (size_t i = 1; i < rows.size(); ++i) {
            EXPECT_LE(rows[i - 1].version, rows[i].version);
            if (!(table == CallerSizeTable::IP && rows[i].version == 578)) { EXPECT_LE(rows[i - 1].size, rows[i].size); }
            if (rows[i].version == rows[i - 1].version) continue;
            EXPECT_EQ(CallerSize(table, rows[i].version), rows[i].size);
            EXPECT_EQ(CallerSize(table, rows[i].version - 1), rows[i - 1].size);
        }
    }
}

// The exported size functions follow the settled caller version.
TEST(CallerSizeTables, ExportsUseCallerVersion) {
    uint32_t saved = CallerVersion;
    CallerVersion = 606;
    EXPECT_EQ(QvfCallerVersion(), 606u);
    EXPECT_EQ(QvfCallerSize_ST(), 1504u);
    EXPECT_EQ(QvfCallerSize_CO(), 408u);
    EXPECT_EQ(QvfCallerSize_HA(), 712u);
    EXPECT_EQ(QvfCallerSize_FP(), 68u);
    EXPECT_EQ(QvfCallerSize_IP(), 64u);
    EXPECT_EQ(QvfCallerSize_AP(), 116u);
    CallerVersion = saved;
}

// A stand-in executable whose path and modification time the stored choice
// is tied to; the dialog's questions are recorded and answered by script.
class HeaderVersion : public ::testing::Test {
protected:
    void SetUp() override {
        static int counter = 0;
        const char* root = std::getenv("QVCON_TEST_ROOT");
        exe_ = std::string(root ? root : "/tmp") + "/client" + std::to_string(counter++) + ".exe";
        std::ofstream(exe_) << "client";
        SetHeaderVersionExecutableForTest(exe_);
        plat::SetDialogScript([this](const std::string& caption, const std::string& text, int def) {
            asked_.push_back(caption + "|" + text + "|" + std::to_string(def));
            return answer_ ? *answer_ : def;
        });
    }
    void TearDown() override {
        plat::SetDialogScript({});
        plat::SetKeyPressed(0x11, false);
        SetHeaderVersionExecutableForTest("");
    }
    void Touch() {
        auto t = std::filesystem::last_write_time(exe_);
        std::filesystem::last_write_time(exe_, t + std::chrono::seconds(5));
    }
    std::string exe_;
    std::optional<int> answer_;
    std::vector<std::string> asked_;
};

// Declared 0 and nothing stored: the dialog asks (showing 0 and 0), the
// answer 605 is the version and is stored; the unchanged executable gets 605
// without a question; rebuilding it (a new modification time) asks again.
TEST_F(HeaderVersion, DialogAnswerIsStoredUntilTheExecutableChanges) {
    answer_ = 605;
    EXPECT_EQ(CheckQvConHeaderVersion(0), 605u);
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0],
              "Quorvan Dll's Compatibility|Version requested by the application: 0,\nversion stored on this "
              "computer: 0|0");
    uint32_t stored = 0;
    EXPECT_EQ(ReadStoredHeaderVersion(&stored), 0);
    EXPECT_EQ(stored, 605u);

    answer_.reset();
    EXPECT_EQ(CheckQvConHeaderVersion(0), 605u);
    EXPECT_EQ(asked_.size(), 1u) << "the stored choice needs no question";

    Touch();
    EXPECT_NE(ReadStoredHeaderVersion(&stored), 0);
    answer_ = 700;
    EXPECT_EQ(CheckQvConHeaderVersion(0), 700u);
    ASSERT_EQ(asked_.size(), 2u);
    EXPECT_NE(asked_[1].find("version stored on this computer: 0|0"), std::string::npos)
        << "a stale choice counts as none: " << asked_[1];
}

// The stored choice lives under the local machine, one subkey per executable
// named by its path with backslashes turned into slashes.
TEST_F(HeaderVersion, ChoiceIsKeptPerExecutable) {
    answer_ = 650;
    CheckQvConHeaderVersion(0);
    std::vector<uint8_t> data;
    EXPECT_EQ(plat::RegGetValue(plat::Hive::LocalMachine, "Software\\Kalvorin\\QvCon Header Versions\\" + exe_,
                                "QvCon Header Version", nullptr, &data),
              0);
    EXPECT_EQ(plat::RegKeyExists(plat::Hive::CurrentUser, "Software\\Kalvorin\\QvCon Header Versions"), 2);
    // Another executable has no choice yet.
    std::string other = exe_ + ".other";
    std::ofstream(other) << "x";
    SetHeaderVersionExecutableForTest(other);
    answer_.reset();
    EXPECT_EQ(CheckQvConHeaderVersion(800), 800u);
    EXPECT_EQ(asked_.size(), 1u);
}

struct DeclaredCase {
    const char* what;
    std::optional<uint32_t> stored;   // a valid stored choice before the call
    int32_t declared;
    bool ctrl;
    std::optional<int> answer;
    uint32_t result;
    int questions;
    int preset;                       // the edit field's start when asked
};

// Which declarations ask, and what wins: a current declaration with nothing
// stored needs no question; a valid stored choice wins over any declaration;
// Ctrl asks again only for old declarations; a nobody-answers dialog takes
// its preset (the requested version when current, else the stored one).
TEST_F(HeaderVersion, DeclaredVersionTable) {
    const DeclaredCase cases[] = {
        {"current, nothing stored", std::nullopt, 800, false, std::nullopt, 800, 0, 0},
        {"stored wins over current", 700, 800, false, std::nullopt, 700, 0, 0},
        {"old with Ctrl asks, preset stored", 605, 600, true, std::nullopt, 605, 1, 605},
        {"Ctrl ignored from 607 on", 605, 607, true, std::nullopt, 605, 0, 0},
        {"old without Ctrl takes stored", 605, 553, false, std::nullopt, 605, 0, 0},
        {"below 551, nothing stored asks, preset stored 0", std::nullopt, 550, false, std::nullopt, 0, 1, 0},
        {"553 is known: no question", std::nullopt, 553, false, std::nullopt, 553, 0, 0},
        {"negative declared asks, its low half is current", std::nullopt, -1, false, 640, 640, 1, 65535},
    };
    for (const DeclaredCase& c : cases) {
        SetUp();   // a fresh executable for each row
        if (c.stored) StoreHeaderVersion(*c.stored);
        plat::SetKeyPressed(0x11, c.ctrl);
        answer_ = c.answer;
        EXPECT_EQ(CheckQvConHeaderVersion(c.declared), c.result) << c.what;
        ASSERT_EQ(static_cast<int>(asked_.size()), c.questions) << c.what;
        if (c.questions) {
            EXPECT_EQ(asked_[0].substr(asked_[0].rfind('|') + 1), std::to_string(c.preset)) << c.what;
        }
        asked_.clear();
        plat::SetKeyPressed(0x11, false);
    }
}

}  // namespace
