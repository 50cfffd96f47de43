// Windows, dialogs, keyboard and the user environment: the parts of the
// original system that have no user interface here.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "diag/debug_log.h"
#include "platform/dialog.h"
#include "platform/system.h"
#include "platform/window.h"
#include "diag/log_sink.h"

namespace {

// IsWindow is true only for windows the library made and has not destroyed;
// a client's made-up value is no window.
TEST(PlatformWindow, OnlyTableEntriesAreWindows) {
    HWND w = plat::CreateHiddenWindow("QvConHidden", 0, nullptr);
    ASSERT_NE(w, nullptr);
    int notAWindow = 0;
    EXPECT_TRUE(plat::IsWindow(w));
    EXPECT_FALSE(plat::IsWindow(&notAWindow));
    EXPECT_FALSE(plat::IsWindow(nullptr));
    EXPECT_TRUE(plat::DestroyWindow(w));
    EXPECT_FALSE(plat::IsWindow(w));
    EXPECT_FALSE(plat::DestroyWindow(w));
}

// A box never waits for a user: it takes its default button, a script can
// answer instead and sees the caption and text, and bit 0 of the mask logs
// one line with the answer taken.
TEST(PlatformDialog, DefaultsScriptAndLogLine) {
    struct Case {
        unsigned type;
        int expected;
    };
    const Case defaults[] = {
        {plat::kMbOk, plat::kIdOk},     {plat::kMbOkCancel, plat::kIdOk},
        {plat::kMbYesNo, plat::kIdYes}, {plat::kMbYesNoCancel, plat::kIdYes},
        {plat::kMbYesNo | 0x100, plat::kIdNo},               // MB_DEFBUTTON2
        {plat::kMbYesNoCancel | 0x200, plat::kIdCancel},     // MB_DEFBUTTON3
        {0x2, plat::kIdAbort},                                // abort, retry, ignore
    };
    for (const Case& c : defaults) EXPECT_EQ(plat::MessageBox(nullptr, "t", "c", c.type), c.expected) << c.type;
    EXPECT_EQ(plat::DialogBox("IDD_PACKED", "text", 42), 42);

    std::vector<std::string> seen;
    plat::SetDialogScript([&](const std::string& caption, const std::string& text, int def) {
        seen.push_back(caption + "|" + text + "|" + std::to_string(def));
        return plat::kIdNo;
    });
    const std::string log = std::string(std::getenv("QVCON_TEST_ROOT")) + "/dialog.log";
    SetDebugMask(1);
    InitLogSink(log);
    EXPECT_EQ(plat::MessageBox(nullptr, "Save settings?", "QvCon", plat::kMbYesNo), plat::kIdNo);
    CloseLog();
    SetDebugMask(0);
    ResetLogForTest();
    plat::SetDialogScript({});
    EXPECT_EQ(plat::MessageBox(nullptr, "t", "c", plat::kMbYesNo), plat::kIdYes);   // script gone

    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], "QvCon|Save settings?|6");
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("\n[Dialog] QvCon: Save settings? -> 7"), std::string::npos) << text.str();
}

// No key is ever down unless a test presses it; out-of-range keys are ignored.
TEST(PlatformDialog, KeyboardState) {
    EXPECT_FALSE(plat::KeyPressed(0x10));
    plat::SetKeyPressed(0x10, true);
    EXPECT_TRUE(plat::KeyPressed(0x10));
    EXPECT_FALSE(plat::KeyPressed(0x11));
    plat::SetKeyPressed(0x10, false);
    EXPECT_FALSE(plat::KeyPressed(0x10));
    plat::SetKeyPressed(100000, true);
    EXPECT_FALSE(plat::KeyPressed(100000));
    EXPECT_FALSE(plat::KeyPressed(-1));
}

// Restores an environment variable at the end of a scope.
class EnvScope {
public:
    explicit EnvScope(const char* name) : name_(name) {
        if (const char* v = std::getenv(name)) old_ = v, had_ = true;
    }
    ~EnvScope() { had_ ? setenv(name_, old_.c_str(), 1) : unsetenv(name_); }
    void Set(const char* value) { value ? setenv(name_, value, 1) : unsetenv(name_); }

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

// The language comes from the first of LC_ALL, LC_MESSAGES, LANG that is set.
TEST(PlatformSystem, UserInterfaceLanguage) {
    EnvScope all("LC_ALL"), messages("LC_MESSAGES"), lang("LANG");
    struct Case {
        const char *all, *messages, *lang;
        unsigned expected;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, 1033},          {nullptr, nullptr, "ja_JP.UTF-8", 1041},
        {nullptr, nullptr, "es_ES.UTF-8", 3082},    {nullptr, "ja_JP", "es_ES", 1041},
        {"en_US.UTF-8", "ja_JP", "es_ES", 1033},    {"", nullptr, "es_MX", 3082},
        {nullptr, nullptr, "de_DE", 1033},
    };
    for (const Case& c : cases) {
        all.Set(c.all);
        messages.Set(c.messages);
        lang.Set(c.lang);
        EXPECT_EQ(plat::UserDefaultUILanguage(), c.expected)
            << (c.all ? c.all : "-") << " " << (c.messages ? c.messages : "-") << " " << (c.lang ? c.lang : "-");
    }
}

// Both application-data folders are the user's data folder; no other folder
// id is served.
TEST(PlatformSystem, SpecialFolders) {
    EnvScope data("XDG_DATA_HOME"), home("HOME");
    std::string folder;
    data.Set("/tmp/xdg-data");
    ASSERT_TRUE(plat::GetSpecialFolder(plat::kCsidlCommonAppData, &folder));
    EXPECT_EQ(folder, "/tmp/xdg-data");
    ASSERT_TRUE(plat::GetSpecialFolder(plat::kCsidlLocalAppData | 0x8000, &folder));   // CSIDL_FLAG_CREATE
    EXPECT_EQ(folder, "/tmp/xdg-data");
    data.Set(nullptr);
    home.Set("/home/someone");
    ASSERT_TRUE(plat::GetSpecialFolder(plat::kCsidlCommonAppData, &folder));
    EXPECT_EQ(folder, "/home/someone/.local/share");
    EXPECT_FALSE(plat::GetSpecialFolder(5, &folder));   // CSIDL_PERSONAL
}

// The executable path is the whole absolute path (not cut, not the link
// name), and the current directory is the process's.
TEST(PlatformSystem, ExecutableAndCurrentDirectory) {
    const std::string exe = plat::ExecutablePath();
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(exe[0], '/');
    EXPECT_EQ(access(exe.c_str(), X_OK), 0);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(plat::CurrentDirectory(), cwd);
}

}  // namespace
