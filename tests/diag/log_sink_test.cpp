// The sink in RAM mode (flush threshold, switching it off, closing) and many
// threads logging while the log is opened and closed.
#include <regex>
#include <thread>

#include "log_fixture.h"
#include "diag/log_sink.h"

namespace {

class RamLog : public LogFixture {};

// Nothing reaches the file until the buffer would reach 4,194,254 bytes; the
// text that crosses it lands at the start of the emptied buffer after the
// flush mark. A limit off by one, or a flush that forgets the pending text,
// shows in the file's exact length and content.
TEST_F(RamLog, FlushesAtTheThresholdOnly) {
    Open(1, 1);
    ASSERT_TRUE(LogIsOpen());
    std::string big(kRamLogLimit - 54, 'a');   // leaves 53 bytes below the limit
    Debputs(big.c_str());
    std::string fits(53, 'b');
    Debputs(fits.c_str());                      // 4,194,253: still below
    EXPECT_TRUE(std::filesystem::exists(LogPath())) << "the file is made at opening";
    EXPECT_EQ(std::filesystem::file_size(LogPath()), 0u);
    Debputs("c");                               // would reach 4,194,254: flush first
    EXPECT_EQ(ReadLog(), big + fits + "+++RAM log flush+++");
    Debputs("d");
    CloseLog();
    EXPECT_EQ(ReadLog(), big + fits + "+++RAM log flush+++" + "cd") << "no mark at closing";
}

// Closing writes what was gathered; unregistration-time lines in RAM are not
// lost, and after closing nothing more is written.
TEST_F(RamLog, CloseWritesTheBuffer) {
    Open(1, 1);
    Debprintf("\none");
    Debprintf("\ntwo");
    EXPECT_EQ(ReadLog(), "");
    CloseLog();
    EXPECT_EQ(ReadLog(), "\none\ntwo");
    Debprintf("\nthree");
    EXPECT_EQ(ReadLog(), "\none\ntwo");
}

// Switching ToRamCrt off while texts wait in RAM: the next text, the notice
// and the mark are flushed together; later texts go straight to the file.
TEST_F(RamLog, SwitchingRamOffFlushesWithTheNotice) {
    Open(1, 1);
    Debputs("a");
    SetToRamCrt(0);
    EXPECT_EQ(ReadLog(), "");
    Debputs("b");
    std::string flushed = std::string("ab") + kToRamOffNotice + "+++RAM log flush+++";
    EXPECT_EQ(ReadLog(), flushed);
    Debputs("c");
    EXPECT_EQ(ReadLog(), flushed + "c");
    CloseLog();
    EXPECT_EQ(ReadLog(), flushed + "c");
}

// A text larger than the whole buffer is written to the file behind what was
// gathered, never copied into the buffer.
TEST_F(RamLog, TextLargerThanTheBufferGoesToTheFile) {
    Open(1, 1);
    Debputs("x");
    std::string huge(kRamLogSize + 10, 'h');
    Debputs(huge.c_str());
    Debputs("y");
    CloseLog();
    EXPECT_EQ(ReadLog(), "x+++RAM log flush+++" + huge + "y");
}

// A first registration that slips in between an unregistration's release of
// the registration mutex and its end of the log keeps its new log.
TEST_F(LogFixture, LateCloseOfAnOldSessionKeepsTheNewLog) {
    Open(1);
    uint64_t old = LogSession();
    Open(1);   // the next first registration opens again
    CloseLog(old);
    EXPECT_TRUE(LogIsOpen());
    Debprintf("\nstill logging");
    CloseLog(LogSession());
    EXPECT_FALSE(LogIsOpen());
    EXPECT_EQ(ReadLog(), "\nstill logging");
}

// Many threads log (file mode and RAM mode, with prefixes and attribution)
// while the main thread opens and closes the log again and again. Every line
// that reaches the file is whole: no torn or interleaved writes, no use of a
// freed buffer (run under ThreadSanitizer and AddressSanitizer too).
TEST_F(LogFixture, ThreadsLogAcrossOpenAndClose) {
    constexpr int kThreads = 8, kMinLines = 200, kCycles = 30;
    std::atomic<bool> go{false}, stop{false}, lastOpen{false};
    std::atomic<int> atMinimum{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            int intoLast = 0;
            for (int i = 0; !stop.load(); ++i) {
                // Only a line begun once the last log is open surely lands in
                // it: the log is closed for most of each cycle.
                const bool counted = lastOpen.load();
                if (i % 2)
                    Debprintf("\nT%d line %d ok", t, i);
                else
                    dp0("\nT%d line %d ok", t, i);
                if (counted && ++intoLast == kMinLines) atMinimum.fetch_add(1);
            }
        });
    EnableDllMessages = kMsgNoPrevLogDialog;   // every opening appends
    Open(1);
    go = true;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        CloseLog(LogSession());
        Open(cycle % 3 == 0 ? 0xC0000001u : 1, cycle % 2);
        if (cycle % 5 == 0) SetToRamCrt(0);
    }
    // The last log stays open until every thread has written a good share
    // into it (however far the threads got while the cycles ran).
    lastOpen = true;
    while (atMinimum.load() < kThreads && !HasFailure()) std::this_thread::yield();
    stop = true;
    for (auto& th : threads) th.join();
    CloseLog();

    std::string log = ReadLog();
    for (const std::string& mark : {std::string(kToRamOffNotice), std::string(kRamFlushMark)})
        for (size_t at; (at = log.find(mark)) != std::string::npos;) log.erase(at, mark.size());
    const std::regex whole("([0-9,]+:[0-9]{3} )?(T[0-9] line [0-9]+ ok|New thread called  QvSDK functions; "
                           "ThreadsCount = [0-9]+ : ( [0-9]+)+)"
                           // a thread's body is called from the C++ runtime, outside the library
                           "( *    ---->App called a QvSDK function from: @@[^ ]+ \\(rel:[^ ]+\\) \\[Caller\\[0\\]: [^ ]+\\])?");
    size_t lines = 0;
    std::stringstream in(log);
    std::string piece;
    std::getline(in, piece, '\n');
    EXPECT_EQ(piece, "") << "the log starts with a line break";
    while (std::getline(in, piece, '\n')) {
        ++lines;
        EXPECT_TRUE(std::regex_match(piece, whole)) << "torn line: " << piece;
        if (HasFailure()) break;
    }
    EXPECT_GT(lines, 0u);
}

}  // namespace
