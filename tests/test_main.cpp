// Test entry point: every run gets its own registry, data and config folders,
// so tests never touch the user's settings and never see each other's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    char dirTemplate[] = "/tmp/qvcon_test_XXXXXX";
    const char* root = mkdtemp(dirTemplate);
    if (root) {
        std::string base(root);
        setenv("QVCON_REGISTRY_DIR", (base + "/registry").c_str(), 0);
        setenv("XDG_DATA_HOME", (base + "/data").c_str(), 0);
        setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 0);
        setenv("QVCON_TEST_ROOT", base.c_str(), 1);
    }
    // Discovery of tests that register without their own emulated camera stays
    // on loopback: nothing may ever go out to a real interface.
    setenv("QVCON_DISCOVERY_TARGET", "127.0.0.1:9", 0);
    setenv("QVCON_LOCAL_ADDRS", "127.0.0.1", 0);
    ::testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();
    if (root && !std::getenv("QVCON_KEEP_TEST_ROOT")) {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    return rc;
}
