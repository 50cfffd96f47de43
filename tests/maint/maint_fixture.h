// Maintenance tests without a camera: fake plink and pscp scripts first on
// PATH (they record how they were started), a repository folder of the test
// for the maintenance log, and the environment put back afterwards.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/library_state.h"
#include "maint/maintenance_log.h"
#include "platform/format.h"
#include "platform/saved_env.h"

namespace mainttest {

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteFile(const std::string& path, const std::string& text, mode_t mode = 0644) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    std::ofstream(path, std::ios::binary) << text;
    chmod(path.c_str(), mode);
}

using testenv::SavedEnv;

class MaintTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* root = std::getenv("QVCON_TEST_ROOT");
        char pattern[512];
        plat::Format(pattern, sizeof pattern, "%s/maint.XXXXXX", root ? root : "/tmp");
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        tools_ = dir_ + "/tools";
        repo_ = dir_ + "/repo";
        tmp_ = dir_ + "/tmp";
        mkdir(tools_.c_str(), 0755);
        mkdir(repo_.c_str(), 0755);
        mkdir(tmp_.c_str(), 0755);
        savedRepo_ = RepositoryPath;
        plat::Format(RepositoryPath, sizeof RepositoryPath, "%s", repo_.c_str());
        SetMaintenanceLogPath();
        setenv("PATH", (tools_ + ":" + savedPath_).c_str(), 1);
        setenv("TMPDIR", tmp_.c_str(), 1);
        // The fake tools log their arguments, and the first line of any
        // -pwfile with its mode, to calls.log.
        const std::string recorder =
            "#!/bin/sh\n"
            "log=" + dir_ + "/calls.log\n"
            "printf '%s' \"$(basename \"$0\")\" >>\"$log\"\n"
            "prev=\n"
            "for a in \"$@\"; do printf ' [%s]' \"$a\" >>\"$log\"; "
            "if [ \"$prev\" = -pwfile ]; then printf ' {pw=%s mode=%s}' \"$(head -n1 \"$a\")\" "
            "\"$(stat -c %a \"$a\")\" >>\"$log\"; fi; prev=\"$a\"; done\n"
            "echo >>\"$log\"\n";
        WriteFile(tools_ + "/plink", recorder + "exit ${FAKE_PLINK_EXIT:-0}\n", 0755);
        WriteFile(tools_ + "/pscp",
                  recorder + "[ $# -eq 0 ] && { echo 'PuTTY Secure Copy client'; echo \"Release ${FAKE_PSCP_RELEASE:-0.78}\"; "
                             "exit 1; }\nexit ${FAKE_PSCP_EXIT:-0}\n",
                  0755);
    }
    void TearDown() override {
        plat::Format(RepositoryPath, sizeof RepositoryPath, "%s", savedRepo_.c_str());
        SetMaintenanceLogPath();
        std::error_code ignored;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
    }

    std::string Calls() const { return ReadFile(dir_ + "/calls.log"); }
    std::string Log() const { return ReadFile(repo_ + "/Quorvan Ostrand.log"); }

    SavedEnv path_{"PATH"}, tmpdir_{"TMPDIR"}, viewer_{"QVCON_VIEWER"}, support_{"QVCON_SUPPORT_TOOL"};
    SavedEnv plinkExit_{"FAKE_PLINK_EXIT"}, pscpExit_{"FAKE_PSCP_EXIT"}, release_{"FAKE_PSCP_RELEASE"};
    std::string savedPath_ = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    std::string dir_, tools_, repo_, tmp_, savedRepo_;
};

}  // namespace mainttest
