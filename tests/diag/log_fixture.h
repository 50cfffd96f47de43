// A repository folder of its own, registry masks cleared, scripted dialogs
// recorded: the log tests start from a closed log every time.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "diag/debug_log.h"
#include "diag/registry_store.h"
#include "core/library_state.h"
#include "platform/dialog.h"
#include "diag/log_sink.h"
#include "core/registry_values.h"

// Gives each log test its own folder, cleared masks and a dialog script that records what would
// have been shown. Set-up points the library's global path at the folder and resets the log; a
// test then writes files, opens the log and compares the text read back. Tear-down undoes the
// global state, since the library keeps it between tests.
struct ShownDialog {
    std::string caption, text;
};

class LogFixture : public ::testing::Test {
protected:
    void SetUp() override {
        static std::atomic<int> counter{0};
        const char* root = std::getenv("QVCON_TEST_ROOT");
        repo_ = std::string(root ? root : "/tmp") + "/repo" + std::to_string(counter++);
        // The counter starts at 0 again in every process, so a folder of the same name may be left
        // from an earlier run.
        std::filesystem::remove_all(repo_);
        std::filesystem::create_directories(repo_);
        std::strncpy(RepositoryPath, repo_.c_str(), sizeof RepositoryPath - 1);
        ResetLogForTest();
        for (int i = 0; i < kMaskCount; ++i) DebSetRegistryVal(kMaskValueNames[i], 0);
        DebSetRegistryVal("toram", 0);
        EnableDllMessages = 0;
        plat::SetDialogScript([this](const std::string& caption, const std::string& text, int def) {
            shown_.push_back({caption, text});
            return answer_ ? answer_ : def;
        });
    }
    void TearDown() override {
        ResetLogForTest();
        // The script holds a pointer to this fixture, so it has to be replaced before the fixture
        // is destroyed.
        plat::SetDialogScript({});
        EnableDllMessages = 0;
        RepositoryPath[0] = 0;
    }

    std::string LogPath() const { return repo_ + "/QvCon.log"; }
    std::string Read(const std::string& path) const {
        // A file that cannot be opened reads as an empty string; a test that cares about the
        // difference must check that it exists.
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string ReadLog() const { return Read(LogPath()); }
    void Write(const std::string& path, const std::string& text) const {
        std::ofstream(path, std::ios::binary) << text;
    }
    // Opens the log as the first registration does, with the "qvcon" mask.
    void Open(uint32_t qvcon, uint32_t toram = 0) {
        // Both values are stored before the log is opened, and debug.msk is read last, so a mask
        // file can still start a log that a zero mask left closed.
        DebSetRegistryVal("qvcon", qvcon);
        DebSetRegistryVal("toram", toram);
        OpenLog();
        ReadDebugMaskFile();
    }

    std::string repo_;
    int answer_ = 0;   // 0: the dialog's default answer
    std::vector<ShownDialog> shown_;
};
