// Outside programs: exit codes, captured output, input, and a time-out that
// ends the whole process group.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/clock.h"
#include "platform/handle.h"
#include "platform/process.h"

namespace {

// Exit codes and output as the maintenance tools report them.
TEST(PlatformProcess, ExitCodesAndCapturedOutput) {
    struct Case {
        std::vector<std::string> argv;
        int exitCode;
        const char* output;
    };
    const Case cases[] = {
        {{"true"}, 0, ""},
        {{"sh", "-c", "exit 3"}, 3, ""},
        {{"sh", "-c", "echo out; echo err >&2"}, 0, "out\nerr\n"},   // both streams, in order
        {{"sh", "-c", "kill -9 $$"}, 128 + 9, ""},                     // ended by a signal
        {{"/bin/echo", "a b", "$HOME", ";ls"}, 0, "a b $HOME ;ls\n"}, // arguments reach it untouched
    };
    for (const Case& c : cases) {
        const plat::ProcessResult r = plat::RunProcess(c.argv, 10000, true);
        EXPECT_TRUE(r.started) << c.argv.back();
        EXPECT_FALSE(r.timedOut) << c.argv.back();
        EXPECT_EQ(r.exitCode, c.exitCode) << c.argv.back();
        EXPECT_EQ(r.output, c.output) << c.argv.back();
    }
}

// A program that is not there does not start (file not found), and an empty
// argument vector starts nothing.
TEST(PlatformProcess, MissingProgram) {
    plat::ProcessResult r = plat::RunProcess({"qvcon-no-such-program"}, 1000, true);
    EXPECT_FALSE(r.started);
    EXPECT_EQ(plat::GetLastError(), 2u);
    EXPECT_FALSE(plat::RunProcess({}, 1000, false).started);
}

// The time-out kills the child and what it started in its group, and reaps
// it: a shell waiting on a background `sleep 30` ends at once, and the
// background sleep is gone too (bounded, not timed: far below 30 s).
TEST(PlatformProcess, TimeOutKillsTheGroup) {
    const uint64_t start = plat::GetTickCount64();
    const plat::ProcessResult r = plat::RunProcess({"sh", "-c", "sleep 30 & echo $!; wait"}, 200, true);
    const uint64_t elapsed = plat::GetTickCount64() - start;
    EXPECT_TRUE(r.started);
    EXPECT_TRUE(r.timedOut);
    EXPECT_LT(elapsed, 10000u);
    const int sleeper = std::atoi(r.output.c_str());
    ASSERT_GT(sleeper, 0) << r.output;
    // Killed: gone, or a zombie waiting for whoever adopted it.
    bool dead = false;
    for (int i = 0; i < 500 && !dead; ++i) {
        std::ifstream stat("/proc/" + std::to_string(sleeper) + "/stat");
        std::string pid, name, state;
        dead = !(stat >> pid >> name >> state) || state == "Z" || state == "X";
        if (!dead) plat::Sleep(10);
    }
    EXPECT_TRUE(dead);
    if (!dead) kill(sleeper, SIGKILL);
}

// Input reaches the child and is closed after it (a reader of all its input
// ends); output beyond the kept maximum is drained so the child never blocks;
// the working folder is the one asked for.
TEST(PlatformProcess, InputOutputLimitAndFolder) {
    plat::ProcessOptions feed;
    feed.captureOutput = true;
    feed.feedInput = true;
    feed.input = std::string(200000, 'q') + "&exit\n";   // more than a pipe holds
    plat::ProcessResult r = plat::RunProcess({"cat"}, 10000, feed);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, feed.input);

    plat::ProcessOptions limit;
    limit.captureOutput = true;
    limit.maxOutput = 1000;
    r = plat::RunProcess({"head", "-c", "300000", "/dev/zero"}, 10000, limit);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output.size(), 1000u);

    plat::ProcessOptions folder;
    folder.captureOutput = true;
    folder.workingDirectory = "/";
    r = plat::RunProcess({"pwd"}, 10000, folder);
    EXPECT_EQ(r.output, "/\n");
}

// Standard error can be kept apart, as the maintenance log shows "StdOut:"
// and "StdErr:" blocks.
TEST(PlatformProcess, SeparateErrorOutput) {
    plat::ProcessOptions o;
    o.captureOutput = true;
    o.separateErrorOutput = true;
    const plat::ProcessResult r = plat::RunProcess({"sh", "-c", "echo out; echo err >&2; exit 4"}, 10000, o);
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_EQ(r.output, "out\n");
    EXPECT_EQ(r.errorOutput, "err\n");
}

// Command lines split at blanks and group in quotes; shell characters stay
// plain text inside their argument.
TEST(PlatformProcess, SplitCommandLine) {
    struct Case {
        const char* line;
        std::vector<std::string> argv;
    };
    const Case cases[] = {
        {"plink -ssh  -pw x root@127.0.0.2 date -u 0102030405.06\r\n",
         {"plink", "-ssh", "-pw", "x", "root@127.0.0.2", "date", "-u", "0102030405.06"}},
        {"QvSupport.exe -n\"/a b/p.pkg\" -i\"127.0.0.2\"", {"QvSupport.exe", "-n/a b/p.pkg", "-i127.0.0.2"}},
        {"echo \"\" x", {"echo", "", "x"}},
        {"a;rm -rf /|b `c` $(d)", {"a;rm", "-rf", "/|b", "`c`", "$(d)"}},
        {"say \\\"hi\\\"", {"say", "\"hi\""}},
        {"   ", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(plat::SplitCommandLine(c.line), c.argv) << c.line;
}

// The original tool names map to the Debian programs; a command interpreter
// is never a program here.
TEST(PlatformProcess, ProgramNames) {
    const char* const names[][2] = {
        {"plink.exe", "plink"}, {"PSCP.EXE", "pscp"}, {"ping", "ping"}, {"cmd.exe", ""}, {"tool.exe", "tool"},
    };
    for (const auto& n : names) EXPECT_EQ(plat::ProgramFor(n[0]), n[1]) << n[0];
    setenv("QVCON_VIEWER", "less", 1);
    EXPECT_EQ(plat::ProgramFor("notepad.exe"), "less");
    unsetenv("QVCON_VIEWER");
    EXPECT_EQ(plat::ProgramFor("notepad.exe"), "");
}

}  // namespace
