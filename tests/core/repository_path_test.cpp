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

}  // namespace
