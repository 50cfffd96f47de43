// Test entry point. Every test gets registry, data and config folders of its
// own and a library as a freshly loaded process has it, whether ctest runs it
// in a process of its own or it runs after others in one process: tests never
// touch the user's settings and never see each other's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "camera/discovery.h"
#include "frame/test_reset.h"
#include "suite_fixture.h"

extern char** environ;

namespace {

// Folder variables that point into the test root. One that was set before
// the run (a child run of this binary inherits its parent test's) is left as
// it is, so the child shares its parent's folders.
struct FolderVariable {
    const char* name;
    const char* sub;
    bool ours = false;
};

std::map<std::string, std::string> Environment() {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const size_t eq = entry.find('=');
        if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    return env;
}

// Puts back the environment a test started from: what a test set, changed
// or removed (time zone included) does not reach the next one.
void RestoreEnvironment(const std::map<std::string, std::string>& saved) {
    const std::map<std::string, std::string> now = Environment();
    for (const auto& [name, value] : now)
        if (!saved.count(name)) unsetenv(name.c_str());
    for (const auto& [name, value] : saved) {
        const auto it = now.find(name);
        if (it == now.end() || it->second != value) setenv(name.c_str(), value.c_str(), 1);
    }
    tzset();
}

class FreshLibraryPerTest : public ::testing::EmptyTestEventListener {
public:
    FreshLibraryPerTest(std::string root, std::vector<FolderVariable> folders)
        : root_(std::move(root)), folders_(std::move(folders)), saved_(Environment()) {}

    void OnTestStart(const ::testing::TestInfo&) override {
        if (!root_.empty()) {
            folder_ = root_ + "/" + std::to_string(++count_);
            std::error_code ec;
            std::filesystem::create_directories(folder_, ec);
            for (const FolderVariable& f : folders_)
                if (f.ours) setenv(f.name, (folder_ + f.sub).c_str(), 1);
            setenv("QVCON_TEST_ROOT", folder_.c_str(), 1);
        }
        SetDiscoveryTimeForTest(suite::kTestDiscoveryMs);
    }

    // Runs before the result printer's: a failure of the reset is shown as
    // the test's own.
    void OnTestEnd(const ::testing::TestInfo&) override {
        ResetLibraryForTests();
        RestoreEnvironment(saved_);
        if (!folder_.empty() && !std::getenv("QVCON_KEEP_TEST_ROOT")) {
            std::error_code ec;
            std::filesystem::remove_all(folder_, ec);
        }
        folder_.clear();
    }

private:
    std::string root_;
    std::vector<FolderVariable> folders_;
    std::map<std::string, std::string> saved_;
    std::string folder_;
    unsigned count_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    char dirTemplate[] = "/tmp/qvcon_test_XXXXXX";
    const char* root = mkdtemp(dirTemplate);
    std::vector<FolderVariable> folders = {
        {"QVCON_REGISTRY_DIR", "/registry"}, {"XDG_DATA_HOME", "/data"}, {"XDG_CONFIG_HOME", "/config"}};
    if (root) {
        const std::string base(root);
        for (FolderVariable& f : folders) {
            f.ours = !std::getenv(f.name);
            if (f.ours) setenv(f.name, (base + f.sub).c_str(), 1);
        }
        setenv("QVCON_TEST_ROOT", base.c_str(), 1);
    }
    // Discovery of tests that register without their own emulated camera stays
    // on loopback: nothing may ever go out to a real interface.
    setenv("QVCON_DISCOVERY_TARGET", "127.0.0.1:9", 0);
    setenv("QVCON_LOCAL_ADDRS", "127.0.0.1", 0);
    RememberLoadStateForTests();

    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(
        new FreshLibraryPerTest(root ? root : "", std::move(folders)));
    int rc = RUN_ALL_TESTS();
    if (root && !std::getenv("QVCON_KEEP_TEST_ROOT")) {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    return rc;
}
