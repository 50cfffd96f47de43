// The maintenance runner without a camera: results of a run, output bounds,
// sequences, the tool check, folder removal, the lines of QvfPipeExec, and
// passwords that reach neither a command line nor a log.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "maint/maint_fixture.h"
#include "maint/maintenance_log.h"
#include "maint/process_runner.h"
#include "qvcon/diag.h"
#include "qvcon/maint.h"

namespace {

using mainttest::MaintTest;
using mainttest::ReadFile;
using mainttest::WriteFile;

bool WaitFor(const std::function<bool()>& done, int seconds = 20) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

class MaintRunner : public MaintTest {};

// A run's result: a program that ran (whatever its own exit code), one that
// is not there, one that outlasts its time, and a copy that failed.
TEST_F(MaintRunner, ResultsOfARun) {
    setenv("FAKE_PSCP_EXIT", "1", 1);
    struct Case {
        const char* command;
        uint32_t timeoutMs;
        ErrCode expected;
    };
    const Case cases[] = {
        {"true\r\n", 10000, 0},
        {"sh -c \"exit 3\"", 10000, 0},
        {"qvcon-no-such-tool --help", 10000, -5017},
        {"sleep 30", 200, -5018},
        {"pscp -scp \"/x/y\" root@127.0.0.1:/tmp", 10000, -315},
        {"plink -ssh root@127.0.0.1 sync\r\n", 10000, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OstrandCreateProcessAndWaitToFinish(c.command, dir_, c.timeoutMs, nullptr, 0), c.expected)
            << c.command;
}

// A time-out ends the whole process group: nothing the command started is
// left running.
TEST_F(MaintRunner, TimeOutLeavesNoProcessOfTheGroup) {
    const std::string pidFile = dir_ + "/group";
    const std::string command = "sh -c \"echo $$ > " + pidFile + "; sleep 30 & sleep 30\"";
    EXPECT_EQ(OstrandCreateProcessAndWaitToFinish(command, dir_, 500, nullptr, 0), -5018);
    const pid_t group = static_cast<pid_t>(std::atoi(ReadFile(pidFile).c_str()));
    ASSERT_GT(group, 1);
    EXPECT_TRUE(WaitFor([group] { return kill(-group, 0) != 0 && errno == ESRCH; }))
        << "a process of the timed-out command's group is still there";
}

// Output is kept up to 990 bytes, and the caller's buffer gets size - 1 of it.
TEST_F(MaintRunner, OutputIsBounded) {
    const std::string command = "sh -c \"head -c 3000 /dev/zero | tr '\\000' a\"";
    char big[4000];
    EXPECT_EQ(OstrandCreateProcessAndWaitToFinish(command, dir_, 10000, big, sizeof big), 0);
    EXPECT_EQ(std::strlen(big), 990u);
    char small[10];
    EXPECT_EQ(OstrandCreateProcessAndWaitToFinish(command, dir_, 10000, small, sizeof small), 0);
    EXPECT_STREQ(small, "aaaaaaaaa");
    // Trailing line breaks go.
    char text[64];
    EXPECT_EQ(OstrandCreateProcessAndWaitToFinish("printf \"a b\\r\\n\"", dir_, 10000, text, sizeof text), 0);
    EXPECT_STREQ(text, "a b");
}

// A sequence stops at its first failure; the rest never runs. No slots: 0.
TEST_F(MaintRunner, SequenceStopsAtFirstFailure) {
    const std::string marker = dir_ + "/ran";
    EXPECT_EQ(ExecCommandSeq({"true", "qvcon-no-such-tool", "touch " + marker}, dir_), -5017);
    EXPECT_NE(access(marker.c_str(), F_OK), 0);
    EXPECT_EQ(ExecCommandSeq({"true", "touch " + marker}, dir_), 0);
    EXPECT_EQ(access(marker.c_str(), F_OK), 0);
    EXPECT_EQ(ExecCommandSeq({}, dir_), 0);
    EXPECT_NE(Log().find("touch " + marker), std::string::npos) << "each slot is logged";
}

// The tool check: the support tool, plink, pscp and its release, and the
// private folder, in that order.
TEST_F(MaintRunner, ToolCheck) {
    char folder[260];
    ASSERT_EQ(AppInstalled(folder, false), 0);
    struct stat st {};
    ASSERT_EQ(stat(folder, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(DeleteFolderTree(folder, 1), 0u);

    EXPECT_EQ(AppInstalled(folder, true), -313);   // QVCON_SUPPORT_TOOL not set
    setenv("QVCON_SUPPORT_TOOL", (tools_ + "/plink").c_str(), 1);
    EXPECT_EQ(AppInstalled(folder, true), 0);
    DeleteFolderTree(folder, 1);

    setenv("FAKE_PSCP_RELEASE", "0.76", 1);        // no -pwfile yet
    EXPECT_EQ(AppInstalled(folder, false), -311);
    unsetenv("FAKE_PSCP_RELEASE");
    setenv("TMPDIR", (dir_ + "/no/such/folder").c_str(), 1);
    EXPECT_EQ(AppInstalled(folder, false), -314);
    unlink((tools_ + "/pscp").c_str());
    setenv("PATH", tools_.c_str(), 1);
    EXPECT_EQ(AppInstalled(folder, false), -311);
    unlink((tools_ + "/plink").c_str());
    EXPECT_EQ(AppInstalled(folder, false), -312);
    EXPECT_NE(Log().find("plink.exe application not found"), std::string::npos);
}

// Removing a tree removes a link to a folder, never the files behind it.
TEST_F(MaintRunner, FolderTreeSparesALinkedFolder) {
    const std::string outside = dir_ + "/outside", tree = dir_ + "/tree";
    mkdir(outside.c_str(), 0755);
    WriteFile(outside + "/keep", "keep");
    mkdir(tree.c_str(), 0700);
    mkdir((tree + "/sub").c_str(), 0700);
    WriteFile(tree + "/sub/f", "x");
    ASSERT_EQ(symlink(outside.c_str(), (tree + "/link").c_str()), 0);
    EXPECT_EQ(DeleteFolderTree(tree, 0), 145u) << "a subfolder stays without recursion";
    EXPECT_EQ(DeleteFolderTree(tree, 1), 0u);
    EXPECT_NE(access(tree.c_str(), F_OK), 0);
    EXPECT_EQ(ReadFile(outside + "/keep"), "keep");
    EXPECT_EQ(DeleteFolderTree("", 1), 0u);
}

// plink and pscp get -batch and read the password from a 0600 file that is
// gone afterwards; no password is on their command line or in the log.
TEST_F(MaintRunner, PasswordsReachOnlyAPrivateFile) {
    QvfSetRegistryVal(kSshRootPasswordName, "Root pw 2\"x");
    const SshPasswords pw = ReadSshPasswords();
    const std::string command = "plink -ssh" + RootPasswordOption(pw) + " root@127.0.0.1 sync\r\n";
    MaintenanceLogLine(command);
    EXPECT_EQ(OstrandCreateProcessAndWaitToFinish(command, dir_, 10000, nullptr, 0), 0);
    const std::string calls = Calls();
    EXPECT_NE(calls.find("plink [-batch] [-ssh] [-pwfile]"), std::string::npos) << calls;
    EXPECT_NE(calls.find("{pw=Root pw 2\"x mode=600}"), std::string::npos) << calls;
    EXPECT_NE(calls.find("[root@127.0.0.1] [sync]"), std::string::npos) << calls;
    EXPECT_EQ(Log().find("Root pw"), std::string::npos) << Log();
    for (const char* name : {"pw1", "pw2", "pw3"}) EXPECT_NE(access((dir_ + "/" + name).c_str(), F_OK), 0);
    QvfSetRegistryVal(kSshRootPasswordName, "");
}

// Every configured password and every "-pw" argument is masked, wherever it
// stands and however often.
TEST_F(MaintRunner, MaskingTable) {
    QvfSetRegistryVal(kSshLegacyRootPasswordName, "l3gacy7");
    QvfSetRegistryVal(kSshUserPasswordName, "");
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"plink -ssh  -pw tavk        user@1.2.3.4 sync", "plink -ssh  -pw *********** user@1.2.3.4 sync"},
        {"pscp -pw kx72tr@vomb -scp root@1.2.3.4:/a b", "pscp -pw *********** -scp root@1.2.3.4:/a b"},
        {"plink -ssh  -pw l3gacy7  root@1.2.3.4 df", "plink -ssh  -pw *******  root@1.2.3.4 df"},
        {"a -pw one b -pw two c", "a -pw *** b -pw *** c"},
        {"echo kx72tr@vomb and kx72tr@vomb, l3gacy7", "echo *********** and ***********, *******"},
        {"x -pw 20characterpassword! y", "x -pw ******************** y"},
        {"x -pwfile /tmp/f y", "x -pwfile /tmp/f y"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        MaskPasswords(text);
        EXPECT_EQ(text, c.expected) << c.text;
    }
    QvfSetRegistryVal(kSshRootPasswordName, "a-20-character-pass!");
    std::string text = "see a-20-character-pass! here";
    MaskPasswords(text);
    EXPECT_EQ(text, "see ******************** here");
    QvfSetRegistryVal(kSshRootPasswordName, "");
    QvfSetRegistryVal(kSshLegacyRootPasswordName, "");
}

// QvfPipeExec runs the lines of its text one after the other ("exit" ends
// it), appends the output to the log file and shows it with the viewer.
TEST_F(MaintRunner, PipeExecRunsLinesInOrder) {
    const std::string out = dir_ + "/order", logFile = dir_ + "/pipe.log", seen = dir_ + "/viewer";
    WriteFile(tools_ + "/viewer", "#!/bin/sh\necho \"$@\" > " + seen + "\n", 0755);
    setenv("QVCON_VIEWER", (tools_ + "/viewer").c_str(), 1);
    const std::string text = "sh -c \"echo one >> " + out + "; echo first\"\n" + "sh -c \"echo two >> " + out +
                             "\"&sh -c \"echo three >> " + out + "\"\r\nexit\nsh -c \"echo four >> " + out + "\"";
    const std::string copy = text;
    EXPECT_EQ(QvfPipeExec("127.0.0.1", text.c_str(), logFile.c_str()), 0);
    EXPECT_EQ(text, copy);
    EXPECT_EQ(ReadFile(out), "one\ntwo\nthree\n");
    EXPECT_NE(ReadFile(logFile).find("first\r\n"), std::string::npos);
    EXPECT_TRUE(WaitFor([&] { return ReadFile(seen) == logFile + "\n"; })) << ReadFile(seen);
    // No log file: nothing written, nothing shown.
    unlink(seen.c_str());
    EXPECT_EQ(QvfPipeExec("127.0.0.1", "true", ""), 0);
    EXPECT_NE(access(seen.c_str(), F_OK), 0);
}

}  // namespace
