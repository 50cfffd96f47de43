// The SSH maintenance suite runs inside network and mount namespaces of its
// own: started outside them, it starts itself again under
// `unshare --mount --net`, so its sshd on 127.0.0.2:22 and the test copies of
// /etc/passwd and /etc/shadow exist for this process alone. Without root it
// fails; it never skips.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/library_state.h"
#include "platform/format.h"

int main(int argc, char** argv) {
    bool listing = false;
    for (int i = 1; i < argc; ++i) listing = listing || std::strncmp(argv[i], "--gtest_list_tests", 18) == 0;
    if (!listing && !std::getenv("QVCON_SSH_NAMESPACE")) {
        if (geteuid() != 0) {
            std::fprintf(stderr, "qvcon_ssh_tests: must run as root (it makes namespaces and an sshd)\n");
            return 1;
        }
        char self[PATH_MAX] = {};
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        if (n <= 0) return 1;
        setenv("QVCON_SSH_NAMESPACE", "1", 1);
        std::vector<char*> args = {const_cast<char*>("unshare"), const_cast<char*>("--mount"),
                                   const_cast<char*>("--net"), const_cast<char*>("--"), self};
        for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
        args.push_back(nullptr);
        execvp("unshare", args.data());
        std::perror("qvcon_ssh_tests: unshare");
        return 1;
    }

    // A root of the run's own for the registry, the data folders and the homes.
    char root[] = "/tmp/qvcon_ssh.XXXXXX";
    if (!listing && !mkdtemp(root)) return 1;
    const std::string base = root;
    // The camera's accounts reach their transcript and sandbox below it.
    if (!listing) chmod(root, 0755);
    setenv("QVCON_TEST_ROOT", base.c_str(), 1);
    setenv("QVCON_REGISTRY_DIR", (base + "/registry").c_str(), 1);
    setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
    setenv("QVCON_DISCOVERY_TARGET", "127.0.0.1:9", 1);
    setenv("QVCON_LOCAL_ADDRS", "127.0.0.1", 1);
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    if (!listing) {
        const std::string cmd = "rm -rf '" + base + "'";
        (void)std::system(cmd.c_str());
    }
    return rc;
}
