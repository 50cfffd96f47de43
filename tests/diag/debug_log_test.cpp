// The log: line prefixes, mask gates, caller attribution, the previous-log
// question and debug.msk.
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <regex>
#include <thread>

#include "log_fixture.h"
#include "platform/clock.h"
#include "platform/format.h"
#include "diag/log_sink.h"
#include "diag/log_format.h"
#include "diag/log_open.h"
#include "core/registry_values.h"

namespace {

struct TimeCase {
    int64_t micros;
    const char* text;
};

// The prefix changes form at 1,000 and 1,000,000 microseconds; an off-by-one
// or a missing zero pad shows here.
TEST(LogTimePrefix, SwitchesFormAtThousands) {
    const TimeCase cases[] = {
        {0, "0:"},           {999, "999:"},           {1000, "1,000:"},
        {1001, "1,001:"},    {999999, "999,999:"},    {1000000, "1,000,000:"},
        {12345678, "12,345,678:"}, {3000000007, "3000,000,007:"},
    };
    for (const TimeCase& c : cases) {
        char out[32];
        FormatTimePrefix(out, sizeof out, c.micros);
        EXPECT_STREQ(out, c.text) << c.micros;
    }
}

// With bit 31 a line that begins with line breaks gets the breaks, the time
// and the thread index; a text without a leading break continues the line.
// A thread's first line follows its announcement with the list of ids.
TEST_F(LogFixture, PrefixesAndThreadAnnouncement) {
    Open(0x80000001u);
    ASSERT_TRUE(LogIsOpen());
    Debprintf("\n\nabc %d", 7);
    Debprintf("def");
    uint32_t other = 0;
    std::thread([&] {
        other = plat::GetCurrentThreadId();
        Debprintf("\nfrom the other thread");
    }).join();
    Debprintf("\r\nagain");
    CloseLog();

    std::string me = std::to_string(plat::GetCurrentThreadId());
    std::string t = "[0-9]+(,[0-9]{3}){0,2}:";
    std::regex expected(
        "\n" + t + "000 New thread called  QvSDK functions; ThreadsCount = 1 :  " + me +
        "\n\n" + t + "000 abc 7def"
        "\n" + t + "001 New thread called  QvSDK functions; ThreadsCount = 2 :  " + me + " " + std::to_string(other) +
        "\n" + t + "001 from the other thread"
        "\r\n" + t + "000 again");
    std::string log = ReadLog();
    EXPECT_TRUE(std::regex_match(log, expected)) << log;
}

// Without bit 31 nothing is put in front of a line.
TEST_F(LogFixture, NoPrefixWithoutBit31) {
    Open(1);
    Debprintf("\nplain %s", "line");
    CloseLog();
    EXPECT_EQ(ReadLog(), "\nplain line");
}

using DpFunc = void (*)(const char*, ...);
constexpr DpFunc kDp[32] = {dp0,  dp1,  dp2,  dp3,  dp4,  dp5,  dp6,  dp7,  dp8,  dp9,  dp10,
                            dp11, dp12, dp13, dp14, dp15, dp16, dp17, dp18, dp19, dp20, dp21,
                            dp22, dp23, dp24, dp25, dp26, dp27, dp28, dp29, dp30, dp31};

// dpN writes exactly when bit N is set: a slip in one of the 32 definitions
// (the wrong bit, or no test at all) gives a second or a missing line.
TEST_F(LogFixture, EachDpFunctionTestsItsOwnBit) {
    Open(1);
    for (int bit = 0; bit < 32; ++bit) {
        // Bits 30 and 31 change the line itself; the gate is what counts here.
        SetDebugMask(1u << bit);
        for (int n = 0; n < 32; ++n) kDp[n]("[%d]", n);
    }
    CloseLog();
    std::string log = ReadLog();
    std::string expected;
    for (int n = 0; n < 32; ++n) expected += "[" + std::to_string(n) + "]";
    // Bit 30 adds nothing for a call from the library's own code.
    EXPECT_EQ(log, expected);
}

// dp writes the text alone: no mask test, no prefix even with bit 31.
TEST_F(LogFixture, DpWritesTheBareText) {
    Open(0x80000000u);
    dp("\nbare %d", 1);
    SetDebugMask(0);
    dp("\nstill %d", 2);
    CloseLog();
    EXPECT_EQ(ReadLog(), "\nbare 1\nstill 2");
}

// After the log is closed every text is dropped, masks or not.
TEST_F(LogFixture, ClosedLogDropsEverything) {
    Open(1);
    Debprintf("\nbefore");
    CloseLog();
    EXPECT_EQ(DebugMaskNow(), 0u);
    Debprintf("\nafter");
    Debputs("\nafter too");
    EXPECT_EQ(ReadLog(), "\nbefore");
}

// No mask at all keeps the log closed; "toram" alone does not open it.
TEST_F(LogFixture, NoMaskNoLog) {
    Open(0, 1);
    EXPECT_FALSE(LogIsOpen());
    Debputs("x");
    EXPECT_FALSE(std::filesystem::exists(LogPath()));
    // Any of the other eight masks opens it.
    DebSetRegistryVal("qvpy", 4);
    Open(0);
    EXPECT_TRUE(LogIsOpen());
    EXPECT_EQ(MaskByIndex(8), 4u);
}

// ---- caller attribution ----

struct AttributionCase {
    const char* what;
    uintptr_t caller, callersCaller;
    const char* line;
    const char* tail;   // nullptr: nothing added
};

// The three cases of the attribution, with a table of fake module ranges:
// the executable at 0x400000, the library at 0x7000000.
TEST(LogAttribution, ThreeCasesAndPadding) {
    ModuleRangeSet ranges;
    ranges.executable = {0x400000, 0x10000};
    ranges.sdk[1] = {0x7000000, 0x100000};
    std::string longLine = "\n" + std::string(90, 'x');
    const AttributionCase cases[] = {
        {"app called the log directly", 0x401234, 0x402000, "\nshort", "    ____>App called directly Debprintf from: "},
        {"library code called by the library", 0x7000100, 0x7000200, "\nshort", nullptr},
        {"app called into the library", 0x7000100, 0x405000, "\nshort", "    ---->App called a QvSDK function from: "},
        {"long line, no padding", 0x401234, 0x402000, longLine.c_str(), "    ____>App called directly Debprintf from: "},
    };
    for (const AttributionCase& c : cases) {
        char line[kLogLineSize];
        std::strcpy(line, c.line);
        size_t len = AppendCallerAttribution(line, strlen(line), sizeof line, ranges, reinterpret_cast<void*>(c.caller),
                                             reinterpret_cast<void*>(c.callersCaller));
        EXPECT_EQ(len, strlen(line)) << c.what;
        if (!c.tail) {
            EXPECT_STREQ(line, c.line) << c.what;
            continue;
        }
        std::string head = c.line;
        if (head.size() < 75) head.resize(75, ' ');
        char where[128];
        if (c.tail[6] == '_')
            plat::Format(where, sizeof where, "@%8p (rel:%8p) [Caller[1]: %8p]", reinterpret_cast<void*>(c.caller),
                         reinterpret_cast<void*>(c.caller - 0x400000), reinterpret_cast<void*>(c.callersCaller));
        else
            plat::Format(where, sizeof where, "@@%8p (rel:%8p) [Caller[0]: %8p]",
                         reinterpret_cast<void*>(c.callersCaller), reinterpret_cast<void*>(c.callersCaller - 0x400000),
                         reinterpret_cast<void*>(c.caller));
        EXPECT_EQ(std::string(line), head + c.tail + where) << c.what;
    }
}

// The test binary holds the library's code, so a line it logs with bit 30 is
// the library logging for itself: nothing is appended, and finding the
// calling frames does not crash.
TEST_F(LogFixture, AttributionOfTheLibrarysOwnLines) {
    Open(0x40000001u);
    Debprintf("\nown");
    dp0("\nown too");
    CloseLog();
    EXPECT_EQ(ReadLog(), "\nown\nown too");
    EXPECT_TRUE(ModuleRanges().sdk[1].Contains(reinterpret_cast<uintptr_t>(&Debprintf)));
}

// ---- the previous-log question ----

struct PreviousLogCase {
    const char* what;
    int answer;
    uint32_t enableDllMessages;
    const char* expectedLog;   // nullptr: no log at all
    bool asked;
};

// Yes deletes the old log, No appends to it, Cancel stops logging for the
// process and switches the masks off in the registry; bit 28 asks nothing.
TEST_F(LogFixture, PreviousLogQuestion) {
    const PreviousLogCase cases[] = {
        {"yes deletes", plat::kIdYes, 0, "\nnew", true},
        {"no appends", plat::kIdNo, 0, "old\nnew", true},
        {"bit 28 appends without asking", plat::kIdYes, kMsgNoPrevLogDialog, "old\nnew", false},
        {"cancel stops", plat::kIdCancel, 0, "old", true},
    };
    for (const PreviousLogCase& c : cases) {
        ResetLogForTest();
        shown_.clear();
        Write(LogPath(), "old");
        Write(repo_ + "/debug.msk", "11");
        DebSetRegistryVal("qvint", 2);
        answer_ = c.answer;
        EnableDllMessages = c.enableDllMessages;
        DebSetRegistryVal("qvcon", 1);
        OpenLog();
        if (c.answer != plat::kIdCancel) std::filesystem::remove(repo_ + "/debug.msk");
        ReadDebugMaskFile();
        Debprintf("\nnew");
        EXPECT_EQ(ReadLog(), c.expectedLog) << c.what;
        ASSERT_EQ(!shown_.empty(), c.asked) << c.what;
        if (c.asked) {
            EXPECT_EQ(shown_[0].caption, "Warning");
            EXPECT_EQ(shown_[0].text, "A previous log file was found: \"" + LogPath() +
                                          "\" of size 3 bytes. Would you like to:\n1. Delete it and create a new "
                                          "one (Yes)\n2. Append the new log to the existing one (No)\n3. Stop "
                                          "logging (Cancel) ?")
                << c.what;
        }
        if (c.answer == plat::kIdCancel) {
            EXPECT_TRUE(LogStopped());
            EXPECT_FALSE(std::filesystem::exists(repo_ + "/debug.msk")) << "debug.msk is deleted";
            for (const char* name : kMaskValueNames) {
                uint32_t v = 99;
                EXPECT_EQ(DebGetRegistryVal(name, &v), 0);
                EXPECT_EQ(v, 0u) << name;
            }
            // A later registration of the same process logs nothing either.
            DebSetRegistryVal("qvcon", 1);
            OpenLog();
            Debprintf("\nlater");
            EXPECT_EQ(ReadLog(), "old");
        }
    }
}

// ---- debug.msk ----

struct MaskTextCase {
    const char* text;
    uint32_t mask;
};

// Blanks are skipped, the first digit ends up highest, any other character
// ends the scan, only 99 characters count and digits beyond 32 push the
// earliest out.
TEST(DebugMaskText, Table) {
    std::string ninetyNineBlanks(98, ' ');
    std::string lateDigit = ninetyNineBlanks + "1" + "1";
    std::string thirtyThreeOnes(33, '1');
    std::string pushedOut = "1" + std::string(32, '0');
    const MaskTextCase cases[] = {
        {"1 0000 0001", 0x101},
        {"10x1", 2},
        {"", 0},
        {"   ", 0},
        {"0000", 0},
        {"11\n1", 3},
        {"x1", 0},
        {"1000 0000 0000 0000 0000 0000 0000 0001", 0x80000001u},
        {thirtyThreeOnes.c_str(), 0xFFFFFFFFu},
        {pushedOut.c_str(), 0},
        {lateDigit.c_str(), 1},   // the 100th character is never read
    };
    for (const MaskTextCase& c : cases) EXPECT_EQ(ParseDebugMaskText(c.text, strlen(c.text)), c.mask) << c.text;
}

// With no registry mask, "1 0000 0001" starts the log in this registration,
// stores 0x101 as "qvcon" and tells the user where the log is.
TEST_F(LogFixture, MaskFileStartsTheLog) {
    Write(repo_ + "/debug.msk", "1 0000 0001");
    Open(0);
    EXPECT_EQ(DebugMaskNow(), 0x101u);
    uint32_t stored = 0;
    EXPECT_EQ(DebGetRegistryVal("qvcon", &stored), 0);
    EXPECT_EQ(stored, 0x101u);
    ASSERT_TRUE(LogIsOpen());
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].caption, "Warning");
    EXPECT_EQ(shown_[0].text, "The logging was started and the log file will be available at: " + LogPath());
    LogErr(-292, "QvGetCameraErrMsg");
    CloseLog();
    std::string log = ReadLog();
    const std::string tail = "\nErrCode= -292 from QvGetCameraErrMsg";
    ASSERT_GE(log.size(), tail.size());
    EXPECT_EQ(log.substr(log.size() - tail.size()), tail) << "the log is open for this registration's lines";
}

// An empty debug.msk switches this library's registry mask off (and the log
// stays closed when no other mask asks for it).
TEST_F(LogFixture, EmptyMaskFileWritesZero) {
    Write(repo_ + "/debug.msk", "");
    Open(5);
    EXPECT_EQ(DebugMaskNow(), 0u);
    uint32_t stored = 99;
    EXPECT_EQ(DebGetRegistryVal("qvcon", &stored), 0);
    EXPECT_EQ(stored, 0u);
    EXPECT_TRUE(shown_.empty());
    CloseLog();
    Open(0);
    EXPECT_FALSE(LogIsOpen());
}

// ---- a second process holding the log file ----

// The log file is held by another opener: the lines go to QvCon_<pid>.log
// beside it instead of being lost.
TEST_F(LogFixture, HeldLogFileFallsBackToPidFile) {
    Open(1);
    int holder = open(LogPath().c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    Debprintf("\nwhile held");
    flock(holder, LOCK_UN);
    close(holder);
    Debprintf("\nlater");
    CloseLog();
    std::string fallback = repo_ + "/QvCon_" + std::to_string(getpid()) + ".log";
    EXPECT_EQ(Read(fallback), "\nwhile held\nlater");
    EXPECT_EQ(ReadLog(), "");
}

}  // namespace
