// The repository folder: the client's folder when usable, else the per-user
// fallbacks.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "core/library_state.h"
#include "core/repository_path.h"

namespace {

std::string Root() { return std::getenv("QVCON_TEST_ROOT") ? std::getenv("QVCON_TEST_ROOT") : "/tmp"; }
std::string DataHome() { return std::getenv("XDG_DATA_HOME"); }

bool IsDir(const std::string& p) {
    struct stat st {};
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A path of exactly n characters under the test root, in components that a
// file system accepts.
std::string PathOfLength(size_t n) {
    std::string p = Root();
    while (p.size() < n) {
        const size_t room = n - p.size() - 1;
        p += "/" + std::string(room > 100 ? 100 : room, 'd');
        if (p.back() == '/') p.back() = 'e';
    }
    return p;
}

struct FolderCase {
    const char* what;
    std::string given;
    std::string expected;
};

// Each row is one way a client's folder text goes wrong or right; the
// fallback is the per-user application-data folder.
TEST(RepositoryPath, FolderTable) {
    {
        std::ofstream(Root() + "/plainfile") << "x";
    }
    const std::string fallback = DataHome() + "/Quorvan/800";
    const std::string p259 = PathOfLength(259);
    const FolderCase cases[] = {
        {"a folder that can be made", Root() + "/made/here", Root() + "/made/here"},
        {"one trailing separator is removed", Root() + "/trail/", Root() + "/trail"},
        {"a backslash counts as a separator", Root() + "/back\\", Root() + "/back"},
        {"259 characters are still taken", p259, p259},
        {"260 characters are ignored", PathOfLength(260), fallback},
        {"a folder under a file cannot be made", Root() + "/plainfile/sub", fallback},
        {"an empty text", "", fallback},
        {"only a separator", "/", fallback},
    };
    for (const FolderCase& c : cases) {
        TakeClientRepositoryPath(c.given.c_str());
        EXPECT_EQ(CheckAndSetRepositoryPath(), 0) << c.what;
        EXPECT_EQ(std::string(RepositoryPath), c.expected) << c.what;
        EXPECT_TRUE(IsDir(RepositoryPath)) << c.what;
    }
    TakeClientRepositoryPath(nullptr);
    EXPECT_EQ(CheckAndSetRepositoryPath(), 0);
    EXPECT_EQ(std::string(RepositoryPath), fallback);
}

// With the per-user folders unusable as well, the current directory is the
// last folder that exists for sure.
TEST(RepositoryPath, UnusableDataFolderFallsBackToCurrentDirectory) {
    {
        std::ofstream(Root() + "/notadir") << "x";
    }
    const std::string saved = DataHome();
    setenv("XDG_DATA_HOME", (Root() + "/notadir").c_str(), 1);
    TakeClientRepositoryPath((Root() + "/notadir/sub").c_str());
    EXPECT_EQ(CheckAndSetRepositoryPath(), 0);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    std::string expected(cwd);
    if (expected.size() > 1 && expected.back() == '/') expected.pop_back();
    EXPECT_EQ(std::string(RepositoryPath), expected);
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
}

// A current directory that anyone may write into is no place for the log and
// settings files: it is skipped like an unusable folder. A folder only its
// owner writes is still taken.
TEST(RepositoryPath, CurrentDirectoryThatAnyoneCanWriteIsSkipped) {
    {
        std::ofstream(Root() + "/notadir2") << "x";
    }
    struct Row {
        const char* what;
        mode_t mode;
        bool taken;
    };
    const Row rows[] = {
        {"world-writable", 0777, false},
        {"world-writable with the sticky bit, as the temporary folder", 01777, false},
        {"the owner's alone", 0700, true},
    };
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    const std::string saved = DataHome();
    setenv("XDG_DATA_HOME", (Root() + "/notadir2").c_str(), 1);
    for (const Row& r : rows) {
        const std::string folder = Root() + "/cwd" + std::to_string(r.mode);
        mkdir(folder.c_str(), 0700);
        ASSERT_EQ(chmod(folder.c_str(), r.mode), 0) << r.what;
        ASSERT_EQ(chdir(folder.c_str()), 0) << r.what;
        TakeClientRepositoryPath((Root() + "/notadir2/sub").c_str());
        const ErrCode code = CheckAndSetRepositoryPath();
        if (r.taken) {
            EXPECT_EQ(code, 0) << r.what;
            EXPECT_EQ(std::string(RepositoryPath), folder) << r.what;
        } else {
            EXPECT_EQ(code, 114) << r.what;
            EXPECT_NE(std::string(RepositoryPath), folder) << r.what;
        }
        ASSERT_EQ(chdir(cwd), 0);
    }
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
}

}  // namespace
