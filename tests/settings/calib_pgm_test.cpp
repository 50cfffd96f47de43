// Calibration maps as PGM files: the exact bytes written, the value mapping
// both ways, what the reader accepts and refuses (always leaving the map as
// it was when it refuses), files that cannot be written, and the lock that
// keeps two transfers of one local path apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "settings/calib_pgm.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr float kOffsetCoef = 65535.0f / 4095.0f;   // 12-bit offsets left-aligned

class CalibPgm : public ::testing::Test {
protected:
    void SetUp() override {
        const char* root = std::getenv("QVCON_TEST_ROOT");
        dir_ = std::string(root ? root : "/tmp") + "/pgm_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    static Bytes Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    static void Write(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    // Big-endian values after a header text.
    static std::string File(const std::string& header, const std::vector<uint16_t>& values) {
        std::string f = header;
        for (uint16_t v : values) f += static_cast<char>(v >> 8), f += static_cast<char>(v & 0xFF);
        return f;
    }

    std::string dir_;
};

// "P5 4 2 65535" LF, then the eight values big-endian, row after row.
TEST_F(CalibPgm, ExactBytesOfASmallFile) {
    const uint16_t map[8] = {0, 1, 0x1234, 65535, 0xFF00, 7, 8, 0x00FF};
    const std::string path = Path("gains-1");
    ASSERT_EQ(WriteCalibToPGMFile(map, 4, 2, path.c_str(), 1.0f), qv::kOk);
    const std::string head = "P5 4 2 65535\n";
    Bytes expected(head.begin(), head.end());
    for (uint8_t b : {0x00, 0x00, 0x00, 0x01, 0x12, 0x34, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x07, 0x00, 0x08, 0x00, 0xFF})
        expected.push_back(b);
    EXPECT_EQ(Read(path), expected);
}

// The mapping of one value: to the file trunc(v c + 0.5), kept below 65,535
// so a good pixel never turns bad; back trunc(f / c + 0.5); 65535 (a bad
// pixel) unchanged both ways whatever the coefficient.
TEST(CalibPgmValues, MappingBothWays) {
    struct Row {
        uint16_t map;
        float coef;
        uint16_t file, back;
    };
    const Row rows[] = {
        {2000, kOffsetCoef, 32007, 2000},
        {0, kOffsetCoef, 0, 0},
        {4095, kOffsetCoef, 65534, 4095},   // the largest offset stays an offset
        {65535, kOffsetCoef, 65535, 65535},
        {65535, 1.0f, 65535, 65535},
        {65535, 0.25f, 65535, 65535},
        {16384, 1.0f, 16384, 16384},
        {65534, 1.0f, 65534, 65534},
        {40000, 2.0f, 65534, 32767},       // beyond the file's range: the largest good value
        {3, 0.5f, 2, 4},                   // 1.5 + 0.5 -> 2; 2 / 0.5 = 4
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.map) + " at " + std::to_string(r.coef));
        EXPECT_EQ(PgmValueToFile(r.map, r.coef), r.file);
        EXPECT_EQ(PgmValueFromFile(r.file, r.coef), r.back);
    }
    // Reading with a small coefficient saturates at 65535 (as a bad pixel).
    EXPECT_EQ(PgmValueFromFile(60000, 0.5f), 65535);
}

// Offsets written and read with the same coefficient come back, bad pixels
// included.
TEST_F(CalibPgm, OffsetsRoundTrip) {
    std::vector<uint16_t> map(64 * 3);
    for (size_t i = 0; i < map.size(); ++i) map[i] = static_cast<uint16_t>(i * 21 % 4096);
    map[5] = 65535;
    const std::string path = Path("offsets-1");
    ASSERT_EQ(WriteCalibToPGMFile(map.data(), 64, 3, path.c_str(), kOffsetCoef), qv::kOk);
    std::vector<uint16_t> back(map.size(), 1);
    ASSERT_EQ(ReadCalibFromPGMFile(back.data(), 64, 3, path.c_str(), kOffsetCoef), qv::kOk);
    EXPECT_EQ(back, map);
}

// What the reader accepts and refuses. A refused file leaves every value of
// the map as it was.
TEST_F(CalibPgm, ReaderTable) {
    const std::vector<uint16_t> values = {1, 2, 3, 4, 5, 6, 7, 65535};
    struct Row {
        const char* what;
        std::string bytes;   // "" with missing: no file at all
        bool missing;
        ErrCode expected;
    };
    const Row rows[] = {
        {"the plain header", File("P5 4 2 65535\n", values), false, qv::kOk},
        {"blank lines and tabs before the width", File("P5\n\n\t \r\n4\t2 \n65535\n", values), false, qv::kOk},
        {"a colour file", File("P6 4 2 65535\n", values), false, qv::kNotAStgFile},
        {"an 8-bit maximum", File("P5 4 2 255\n", values), false, qv::kStgContents},
        {"another width", File("P5 5 2 65535\n", values), false, qv::kStgContents},
        {"another height", File("P5 4 3 65535\n", values), false, qv::kStgContents},
        {"a negative width", File("P5 -4 2 65535\n", values), false, qv::kStgContents},
        {"a width beyond 32 bits", File("P5 99999999999999999999 2 65535\n", values), false, qv::kStgContents},
        {"the header only", "P5 4 2 65535\n", false, qv::kCannotReadFile},
        {"the header without its last byte", "P5 4 2 65535", false, qv::kCannotReadFile},
        {"one value short", File("P5 4 2 65535\n", {1, 2, 3, 4, 5, 6, 7}), false, qv::kCannotReadFile},
        {"half a value short", File("P5 4 2 65535\n", values).substr(0, 28), false, qv::kCannotReadFile},
        {"an unreadable width", "P5 x 2 65535\n", false, qv::kCannotReadFile},
        {"a sign without digits", "P5 - 2 65535\n", false, qv::kCannotReadFile},
        {"ends after the magic", "P5 \n\t", false, qv::kCannotReadFile},
        {"one byte", "P", false, qv::kCannotReadFile},
        {"empty", "", false, qv::kCannotReadFile},
        {"no file", "", true, qv::kCannotReadFile},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string path = Path("f" + std::to_string(n++));
        if (!row.missing) Write(path, row.bytes);
        std::vector<uint16_t> map(8, 0xABCD);
        EXPECT_EQ(ReadCalibFromPGMFile(map.data(), 4, 2, path.c_str(), 1.0f), row.expected);
        EXPECT_EQ(map, row.expected == qv::kOk ? values : std::vector<uint16_t>(8, 0xABCD));
    }
    std::vector<uint16_t> map(8, 0xABCD);
    EXPECT_EQ(ReadCalibFromPGMFile(map.data(), 4, 2, nullptr, 1.0f), qv::kCannotReadFile);
    EXPECT_EQ(ReadCalibFromPGMFile(map.data(), 4, 2, "", 1.0f), qv::kCannotReadFile);
    // A map of no pixels reads nothing, even from a file that ends there.
    const std::string empty = Path("empty");
    Write(empty, "P5 0 2 65535");
    EXPECT_EQ(ReadCalibFromPGMFile(map.data(), 0, 2, empty.c_str(), 1.0f), qv::kOk);
    EXPECT_EQ(map, std::vector<uint16_t>(8, 0xABCD));
}

// A map larger than one read block comes in whole.
TEST_F(CalibPgm, LargeMapReadsWhole) {
    const uint32_t w = 640, h = 120;   // 153,600 bytes of values
    std::vector<uint16_t> map(size_t{w} * h);
    for (size_t i = 0; i < map.size(); ++i) map[i] = static_cast<uint16_t>(i * 2654435761u >> 16);
    std::replace(map.begin(), map.end(), uint16_t{65534}, uint16_t{1});
    const std::string path = Path("big");
    ASSERT_EQ(WriteCalibToPGMFile(map.data(), w, h, path.c_str(), 1.0f), qv::kOk);
    std::vector<uint16_t> back(map.size());
    ASSERT_EQ(ReadCalibFromPGMFile(back.data(), w, h, path.c_str(), 1.0f), qv::kOk);
    EXPECT_EQ(back, map);
}

// No path, or a file that cannot be created: -2014 and nothing left behind.
TEST_F(CalibPgm, UnwritablePaths) {
    const uint16_t map[2] = {1, 2};
    EXPECT_EQ(WriteCalibToPGMFile(map, 2, 1, nullptr, 1.0f), qv::kCannotWriteFile);
    EXPECT_EQ(WriteCalibToPGMFile(map, 2, 1, "", 1.0f), qv::kCannotWriteFile);
    EXPECT_EQ(WriteCalibToPGMFile(map, 2, 1, Path("no/such/folder/gains-1").c_str(), 1.0f), qv::kCannotWriteFile);
    EXPECT_EQ(WriteCalibToPGMFile(map, 2, 1, dir_.c_str(), 1.0f), qv::kCannotWriteFile) << "a folder";
    EXPECT_TRUE(std::filesystem::is_empty(dir_));
}

// One local path, one transfer at a time; another path is not held up.
TEST(CalibPathLocks, OnePathOneTransferAtATime) {
    std::mutex m;
    std::condition_variable cv;
    bool otherHeld = false, sameHeld = false;
    auto wait = [&](bool& flag) {
        std::unique_lock lock(m);
        return cv.wait_for(lock, std::chrono::seconds(60), [&] { return flag; });
    };
    auto set = [&](bool& flag) {
        std::lock_guard lock(m);
        flag = true;
        cv.notify_all();
    };
    auto held = std::make_unique<CalibPathLock>("/repo/offsets-12001");
    ASSERT_EQ(held->status(), qv::kOk);
    std::thread t([&] {
        {
            CalibPathLock other("/repo/gains-12001");
            EXPECT_EQ(other.status(), qv::kOk);
            set(otherHeld);
        }
        CalibPathLock same("/repo/offsets-12001");
        EXPECT_EQ(same.status(), qv::kOk);
        set(sameHeld);
    });
    ASSERT_TRUE(wait(otherHeld)) << "another path waited for this one";
    {
        std::lock_guard lock(m);
        EXPECT_FALSE(sameHeld) << "two transfers of one path at once";
    }
    held.reset();
    EXPECT_TRUE(wait(sameHeld));
    t.join();
}

}  // namespace
