// One real sshd per test on 127.0.0.2:22 inside this process's namespaces,
// with the fake camera behind it, a fresh HOME (an empty host-key store), a
// fresh sandbox, transcript and fault file, and a repository folder for the
// maintenance log. Passwords: root 11 characters, user 4, the legacy root
// password of older cameras 7.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/library_state.h"
#include "maint/maint_fixture.h"
#include "maint/maintenance_log.h"
#include "platform/format.h"
#include "platform/process.h"
#include "qvcon/diag.h"

namespace sshtest {

// Drives a shell harness that sets up, starts and stops the sshd, and gives tests a view of what
// reached the camera. SetUp does the costly setup once per process, then resets accounts, folders
// and registry values before starting the server, and TearDown stops it. The folder in state_ is
// shared by the whole run, while the home, temporary and repository folders are new for each test.
// A test adds fault rules, calls the library, then reads the transcript, sandbox and log.
constexpr uint32_t kCamera = 0x7F000002;   // 127.0.0.2
constexpr char kRootPassword[] = "kx72tr@vomb";
constexpr char kUserPassword[] = "tavk";
constexpr char kLegacyPassword[] = "l3gacy7";

using mainttest::ReadFile;
using mainttest::WriteFile;

inline std::string Harness() { return std::string(QVCON_SSH_HARNESS_DIR) + "/sshd_harness.sh"; }

// A failing step is recorded as a non-fatal failure and returned as false, so callers choose
// whether to stop. The first argument names the step and must be present, because the failure
// message reads it.
inline bool RunHarness(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"bash", Harness()};
    argv.insert(argv.end(), args.begin(), args.end());
    plat::ProcessOptions o;
    o.captureOutput = true;
    const plat::ProcessResult r = plat::RunProcess(argv, 60000, o);
    if (r.exitCode != 0) ADD_FAILURE() << "sshd_harness " << args[0] << ": " << r.output;
    return r.exitCode == 0;
}

class SshTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string root = std::getenv("QVCON_TEST_ROOT") ? std::getenv("QVCON_TEST_ROOT") : "/tmp";
        state_ = root + "/sshd";
        static bool prepared = false;
        // Set only after every check has passed: a failed ASSERT returns from SetUp early, so the
        // next test tries the setup again.
        if (!prepared) {
            ASSERT_EQ(access("/usr/sbin/sshd", X_OK), 0) << "no sshd: install openssh-server (.ci/deps)";
            ASSERT_TRUE(FindTool("plink")) << "no plink: install putty-tools (.ci/deps)";
            ASSERT_TRUE(FindTool("pscp")) << "no pscp: install putty-tools (.ci/deps)";
            ASSERT_TRUE(RunHarness({"setup", state_, kRootPassword, kUserPassword}));
            prepared = true;
        }
        // UseLegacyRoot changes this password in the shared state, so it is put back before each
        // test.
        ASSERT_TRUE(RunHarness({"rootpw", state_, kRootPassword}));
        static int serial = 0;
        home_ = root + "/home" + std::to_string(++serial);
        std::filesystem::create_directories(home_);
        setenv("HOME", home_.c_str(), 1);
        tmp_ = home_ + "/tmp";
        std::filesystem::create_directories(tmp_);
        // NoOperationFolderLeft relies on this folder starting empty and on temporary folders
        // being made here.
        setenv("TMPDIR", tmp_.c_str(), 1);
        repo_ = home_ + "/repo";
        std::filesystem::create_directories(repo_);
        plat::Format(RepositoryPath, sizeof RepositoryPath, "%s", repo_.c_str());
        std::error_code ignored;
        std::filesystem::remove_all(Sandbox(), ignored);
        for (const char* d : {"/user/firmware", "/user/settings", "/factory/firmware/loaderinfo", "/root/qv7", "/etc",
                              "/dev"})
            std::filesystem::create_directories(Sandbox() + d);
        std::filesystem::permissions(Sandbox(), std::filesystem::perms::all);
        // The iterator does not yield the sandbox folder itself, hence the separate call above.
        // Commands arrive under different accounts, so everything is opened to all.
        for (auto& e : std::filesystem::recursive_directory_iterator(Sandbox()))
            std::filesystem::permissions(e.path(), std::filesystem::perms::all);
        WriteFile(state_ + "/transcript", "", 0666);
        WriteFile(state_ + "/faults", "", 0666);
        // Registry values outlast a test, so a password set by an earlier one is overwritten here.
        QvfSetRegistryVal(kSshRootPasswordName, "");
        QvfSetRegistryVal(kSshUserPasswordName, "");
        QvfSetRegistryVal(kSshLegacyRootPasswordName, "");
        // Comes last, when the sandbox and files are ready. Restarting with another key name makes
        // the camera show a different host key.
        ASSERT_TRUE(StartSshd("a"));
    }
    // A test may already have stopped the server, so the harness has to accept a second stop.
    void TearDown() override { RunHarness({"stop", state_}); }

    static bool FindTool(const char* name) {
        plat::ProcessOptions o;
        o.captureOutput = true;
        return plat::RunProcess({"sh", "-c", std::string("command -v ") + name}, 10000, o).exitCode == 0;
    }
    bool StartSshd(const char* key) { return RunHarness({"start", state_, key}); }
    bool RestartSshd(const char* key) { return RunHarness({"stop", state_}) && StartSshd(key); }

    // Older cameras: root logs in with the legacy password, which is configured.
    void UseLegacyRoot() {
        // Server and registry must change together, or the root login is refused.
        ASSERT_TRUE(RunHarness({"rootpw", state_, kLegacyPassword}));
        QvfSetRegistryVal(kSshLegacyRootPasswordName, kLegacyPassword);
    }

    std::string Sandbox() const { return state_ + "/sandbox"; }
    // "user|command" lines in the order the camera got them.
    std::vector<std::string> Transcript() const {
        std::vector<std::string> lines;
        std::istringstream in(ReadFile(state_ + "/transcript"));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    void Fault(const std::string& rule) {
        // Rules add up until the fault file is rewritten. The temporary stream closes at the end
        // of the statement, so the rule is on disk before the next command.
        std::ofstream(state_ + "/faults", std::ios::app) << rule << "\n";
    }
    std::string Log() const { return ReadFile(repo_ + "/Quorvan Ostrand.log"); }
    bool NoOperationFolderLeft() const {
        return std::filesystem::is_empty(tmp_);
    }
    bool HostKeyStoredHere() const {
        return ReadFile(home_ + "/.putty/sshhostkeys").find("@22:127.0.0.2 ") != std::string::npos;
    }
    std::string LocalFile(const std::string& name, const std::string& text) {
        const std::string path = home_ + "/files/" + name;
        WriteFile(path, text);
        return path;
    }

    std::string state_, home_, tmp_, repo_;
};

}  // namespace sshtest
