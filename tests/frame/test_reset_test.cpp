// The reset between tests: whatever a test leaves behind, registered clients
// included, the next test meets the library as a fresh process has it. The
// suite runs every test after this reset, so these checks name the parts
// that would otherwise only show up as a test failing after another one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "camera/discovery.h"
#include "core/caller_version.h"
#include "core/camera_record.h"
#include "core/library_state.h"
#include "core/pool_lock.h"
#include "diag/log_format.h"
#include "frame/startup_trace.h"
#include "frame/test_reset.h"
#include "platform/dialog.h"
#include "pool/camera_pool.h"
#include "pool/simulated_cameras.h"
#include "qvcon/diag.h"
#include "qvcon/frame.h"
#include "qvcon/pool.h"

namespace {

std::string Repository() {
    const char* root = std::getenv("QVCON_TEST_ROOT");
    return std::string(root ? root : "/tmp") + "/reset_repo";
}

bool RecordIsClear(uint32_t cn) {
    const auto clear = std::make_unique<CameraRecord>();
    std::memset(static_cast<void*>(clear.get()), 0, sizeof(CameraRecord));
    return std::memcmp(&CP[cn], clear.get(), sizeof(CameraRecord)) == 0;
}

// What the simulated-camera dialog shows first, then closed at once.
std::string FirstDialogText() {
    std::vector<std::string> shown;
    plat::SetDialogScript([&shown](const std::string& caption, const std::string& text, int) {
        if (caption != "Warning !") shown.push_back(text);
        return kSimDlgClose;
    });
    QvSimulatedPoolConfig();
    plat::SetDialogScript({});
    return shown.empty() ? std::string() : shown.front();
}

// Catches a reset that leaves a registered library behind: the clients are
// gone, the cameras with their records and sync objects, and the pool and
// option words are those of a library that never started.
TEST(LibraryReset, ARegisteredLibraryIsShutDownAndForgotten) {
    ASSERT_GE(QvRegisterClientEx(nullptr, Repository().c_str(), 0, 800), 0);
    ASSERT_GE(QvRegisterClientEx(nullptr, Repository().c_str(), 0, 800), 0);
    ASSERT_GE(QvAddSimulatedCamera(7001, 41), 0);
    ASSERT_GE(QvAddSimulatedCamera(7001, 42), 0);
    ASSERT_EQ(CameraCount, 2u);
    ASSERT_NE(CP[0].hCmdMutex, nullptr);
    EnableDllMessages = kMsgNoIpEnum;
    NextPlaceholderSerial = kFirstPlaceholderSerial + 5;

    ResetLibraryForTests();
    EXPECT_EQ(registerClientCnt, 0u);
    EXPECT_FALSE(LibraryStarted.load());
    EXPECT_EQ(CameraCount, 0u);
    EXPECT_EQ(PoolValid, 0u);
    EXPECT_EQ(NotifyCnt.load(), 0u);
    EXPECT_EQ(CallerVersion, 0u);
    EXPECT_EQ(EnableDllMessages, 0u);
    EXPECT_EQ(DebugOption, 0u);
    EXPECT_EQ(hOwnerWnd, nullptr);
    EXPECT_EQ(RepositoryPath[0], '\0');
    EXPECT_EQ(NextPlaceholderSerial, kFirstPlaceholderSerial);
    EXPECT_EQ(hSimMutex, nullptr);
    for (uint32_t cn = 0; cn < kMaxCameras; ++cn) EXPECT_TRUE(RecordIsClear(cn)) << "record " << cn;

    // And it starts again as the first time.
    ASSERT_GE(QvRegisterClientEx(nullptr, Repository().c_str(), 0, 800), 0);
    EXPECT_EQ(registerClientCnt, 1u);
    EXPECT_EQ(CameraCount, 0u);
    EXPECT_EQ(PoolValid, 1u);
    EXPECT_NE(CP[0].hCmdMutex, nullptr);
}

// Catches module state the copied words do not hold: the dialog's next
// serial, scripted answers and keys, injected step codes and the trace, the
// network settings read from the environment, the log's thread table and
// the pool lock's bound.
TEST(LibraryReset, ModulesStartOver) {
    ASSERT_GE(QvRegisterClientEx(nullptr, Repository().c_str(), 0, 800), 0);
    const std::string fresh = FirstDialogText();
    ASSERT_NE(fresh.find("&Serial: 11"), std::string::npos) << fresh;
    std::deque<int> answers = {kSimDlgSetSerial | 50, kSimDlgAdd};
    plat::SetDialogScript([&answers](const std::string&, const std::string&, int) {
        if (answers.empty()) return kSimDlgClose;
        const int a = answers.front();
        answers.pop_front();
        return a;
    });
    ASSERT_EQ(QvSimulatedPoolConfig(), 0);
    const std::string later = FirstDialogText();
    ASSERT_EQ(later.find("&Serial: 11"), std::string::npos) << "the dialog moved on to a free serial";

    plat::SetDialogScript([](const std::string&, const std::string&, int) { return plat::kIdCancel; });
    plat::SetKeyPressed(0x11, true);
    InjectStepCode(step::kInitSock, -5);
    StartupTraceEnable(true);
    TraceStep(step::kInitSock);
    setenv("QVCON_COMMAND_PORT", "17115", 1);
    InitSock();
    ASSERT_EQ(CommandPort(), 17115);
    unsetenv("QVCON_COMMAND_PORT");
    ASSERT_EQ(CommandPort(), 17115) << "read once, when the network starts";
    LogThreadIndex();
    SetPoolLockWaitForTest(5);

    ResetLibraryForTests();
    EXPECT_EQ(plat::MessageBox(nullptr, "text", "caption", plat::kMbOk), plat::kIdOk);
    EXPECT_FALSE(plat::KeyPressed(0x11));
    EXPECT_EQ(StepResult(step::kInitSock, 0), 0);
    EXPECT_FALSE(StartupTraceOn());
    EXPECT_TRUE(StartupTrace().empty());
    EXPECT_EQ(CommandPort(), kDefaultCommandPort);
    EXPECT_FALSE(IpHelperLoaded());
    EXPECT_EQ(LogThreadIds(nullptr, 0), 0u);
    EXPECT_EQ(PoolLockWaitMs(), kPoolLockWaitMs);
    ASSERT_GE(QvRegisterClientEx(nullptr, Repository().c_str(), 0, 800), 0);
    const std::string again = FirstDialogText();
    EXPECT_NE(again.find("&Serial: 11"), std::string::npos) << again;
}

// Catches a test that sees the registry, files or environment of the one
// before it: a value, a file and a variable left by the first test are gone
// for the second, whichever order or process they run in.
class SuiteIsolation : public ::testing::Test {
protected:
    static std::string File() { return std::string(std::getenv("QVCON_TEST_ROOT")) + "/left_behind"; }
    static std::string Preference() {
        char text[64] = "";
        QvfGetRegistryVal("ResetProbe", text, sizeof text);
        return text;
    }
};

TEST_F(SuiteIsolation, AFirstTestLeavesTraces) {
    EXPECT_EQ(Preference(), "");
    ASSERT_EQ(QvfSetRegistryVal("ResetProbe", "left"), 0);
    ASSERT_EQ(Preference(), "left");
    std::FILE* f = std::fopen(File().c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    setenv("QVCON_RESET_PROBE", "left", 1);
}

TEST_F(SuiteIsolation, TheNextTestFindsNone) {
    EXPECT_EQ(Preference(), "");
    EXPECT_EQ(std::fopen(File().c_str(), "r"), nullptr);
    EXPECT_EQ(std::getenv("QVCON_RESET_PROBE"), nullptr);
}

}  // namespace
