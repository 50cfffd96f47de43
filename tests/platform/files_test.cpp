// Files: whole-file writes that never leave half a file, exclusive appends,
// folders, paths.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/handle.h"

namespace {

namespace fs = std::filesystem;

class PlatformFiles : public ::testing::Test {
protected:
    void SetUp() override {
        static int counter = 0;
        dir_ = std::string(std::getenv("QVCON_TEST_ROOT")) + "/files" + std::to_string(counter++);
        fs::create_directories(dir_);
    }
    std::string Path(const char* name) const { return dir_ + "/" + name; }
    static std::string Read(const std::string& path) {
        std::vector<uint8_t> data;
        EXPECT_TRUE(plat::ReadWholeFile(path, &data)) << path;
        return std::string(data.begin(), data.end());
    }
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
        return names;
    }
    std::string dir_;
};

// A rewrite replaces the whole content, keeps the old file's mode and leaves
// no temporary file behind.
TEST_F(PlatformFiles, WholeFileWriteReplacesAtomically) {
    const std::string path = Path("1.stg");
    ASSERT_TRUE(plat::WriteWholeFile(path, "first version, long text", 24));
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    chmod(path.c_str(), 0640);
    ASSERT_TRUE(plat::WriteWholeFile(path, "second", 6));
    EXPECT_EQ(Read(path), "second");
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(Entries(), std::vector<std::string>{"1.stg"});
    ASSERT_TRUE(plat::WriteWholeFile(path, nullptr, 0));   // an empty file is a valid content
    EXPECT_EQ(Read(path), "");
}

// When the new content cannot be written the old file stays as it was: here
// the target is a folder, so the rename fails after the temporary file was
// written; and a target in a folder that does not exist fails at once.
TEST_F(PlatformFiles, FailedWriteKeepsOldFile) {
    const std::string blocked = Path("blocked");
    fs::create_directories(blocked + "/inside");
    std::ofstream(blocked + "/inside/keep") << "old";
    EXPECT_FALSE(plat::WriteWholeFile(blocked, "new", 3));
    EXPECT_TRUE(fs::is_directory(blocked));
    EXPECT_EQ(Read(blocked + "/inside/keep"), "old");
    EXPECT_EQ(Entries(), std::vector<std::string>{"blocked"});   // the temporary file is gone

    EXPECT_FALSE(plat::WriteWholeFile(Path("missing/1.stg"), "new", 3));
    EXPECT_EQ(plat::GetLastError(), 2u);
}

// A second exclusive opening of the same file reports a sharing violation
// (the log falls back to its other file on it); after the first is closed the
// file opens again and both appends are in it.
TEST_F(PlatformFiles, ExclusiveAppendReportsSharingViolation) {
    const std::string path = Path("QvCon.log");
    bool sharing = true;
    const int first = plat::OpenExclusiveAppend(path, &sharing);
    ASSERT_GE(first, 0);
    EXPECT_FALSE(sharing);
    EXPECT_EQ(plat::OpenExclusiveAppend(path, &sharing), -1);
    EXPECT_TRUE(sharing);
    EXPECT_EQ(plat::GetLastError(), 32u);
    ASSERT_TRUE(plat::AppendAndClose(first, "one;", 4));

    const int second = plat::OpenExclusiveAppend(path, &sharing);
    ASSERT_GE(second, 0);
    EXPECT_FALSE(sharing);
    ASSERT_TRUE(plat::AppendAndClose(second, "two", 3));
    EXPECT_EQ(Read(path), "one;two");

    EXPECT_EQ(plat::OpenExclusiveAppend(Path("no/such/folder/x.log"), &sharing), -1);
    EXPECT_FALSE(sharing);   // a missing folder is no sharing violation
}

// Folders are made level by level with mode 0700; an existing file in the
// way is reported, not taken for a folder.
TEST_F(PlatformFiles, MakeDirectories) {
    const std::string deep = Path("a/b/c");
    ASSERT_TRUE(plat::MakeDirectories(deep));
    EXPECT_TRUE(plat::DirectoryExists(deep));
    for (const char* level : {"a", "a/b", "a/b/c"})
        EXPECT_EQ(fs::status(Path(level)).permissions() & fs::perms::all, fs::perms::owner_all) << level;
    EXPECT_TRUE(plat::MakeDirectories(deep));   // already there
    std::ofstream(Path("file")) << "x";
    EXPECT_FALSE(plat::MakeDirectories(Path("file/sub")));
    EXPECT_FALSE(plat::FileExists(deep));   // a folder is no file
    EXPECT_TRUE(plat::FileExists(Path("file")));
}

// Sizes and times of a known file; a missing file fails with "not found".
TEST_F(PlatformFiles, SizeTimeAndDelete) {
    const std::string path = Path("f.bin");
    std::ofstream(path) << "12345";
    uint64_t size = 0, time = 0;
    ASSERT_TRUE(plat::FileSize(path, &size));
    EXPECT_EQ(size, 5u);
    ASSERT_TRUE(plat::FileModifiedTime(path, &time));
    // FILETIME counts 100 ns from 1601: a file made now is past 2020-01-01.
    EXPECT_GT(time, 132223104000000000ull);
    uint64_t freeBytes = 0, total = 0;
    ASSERT_TRUE(plat::FreeSpace(dir_, &freeBytes, &total));
    EXPECT_LE(freeBytes, total);
    EXPECT_TRUE(plat::DeleteFile(path));
    EXPECT_FALSE(plat::DeleteFile(path));
    EXPECT_EQ(plat::GetLastError(), 2u);
    EXPECT_FALSE(plat::FileSize(path, &size));
}

TEST(PlatformPaths, JoinAndNative) {
    // One separator, whatever the folder ends with; the '\' of built texts become '/'.
    const char* const joins[][3] = {
        {"/data", "1.stg", "/data/1.stg"}, {"/data/", "1.stg", "/data/1.stg"},
        {"/data", "/1.stg", "/data/1.stg"}, {"", "1.stg", "1.stg"},
    };
    for (const auto& j : joins) EXPECT_EQ(plat::JoinPath(j[0], j[1]), j[2]) << j[0] << " + " << j[1];
    EXPECT_EQ(plat::NativePath("repo\\0flash.stg"), "repo/0flash.stg");
}

}  // namespace
