// The debug dumpers against texts written out by hand: row layout and hex
// case, where a long block is elided, where time stamps are left out, the
// message names, the parameter line, and which lines get the log's prefix.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "QvInt.h"
#include "core/camera_record.h"
#include "diag/log_fixture.h"
#include "qvcon/diag.h"
#include "qvcon/imaging.h"
#include "qvcon/params.h"

namespace {

// One row as the elided dump writes it: offset, then each byte and a blank.
std::string Row(uint32_t row, uint32_t size, bool upper) {
    char buf[16];
    std::snprintf(buf, sizeof buf, upper ? "\n%08X " : "\n%08x  ", row * 16);
    std::string s = buf;
    for (uint32_t i = row * 16; i < size && i < row * 16 + 16; ++i) {
        std::snprintf(buf, sizeof buf, upper ? "%02X " : "%02x ", static_cast<uint8_t>(i * 37 + 5));
        s += buf;
    }
    return s;
}

std::vector<uint8_t> Block(uint32_t size) {
    std::vector<uint8_t> b(size);
    for (uint32_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(i * 37 + 5);
    return b;
}

std::string Caption(const void* p, uint32_t size) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "\ncap (address: 0x%016llX size: %u(0x%x))",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)), size, size);
    return buf;
}

class Dumpers : public LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        Open(1);
    }
    std::string Logged() {
        CloseLog();
        return ReadLog();
    }
};

// Catches an elision taken in unsigned arithmetic (a block under 64 bytes
// would lose its middle), a tail that starts a row early or late, and
// lower-case digits.
TEST_F(Dumpers, MemElidesOnlyLongBlocks) {
    struct Case {
        uint32_t size;
        std::vector<uint32_t> rows;   // rows shown; UINT32_MAX marks the "..."
    };
    const uint32_t kGap = UINT32_MAX;
    const Case cases[] = {
        {0, {}},
        {16, {0}},
        {40, {0, 1, 2}},
        {256, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {272, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, kGap, 13, 14, 15, 16}},
        {280, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, kGap, 13, 14, 15, 16, 17}},
    };
    std::string want;
    std::vector<std::vector<uint8_t>> blocks;
    for (const Case& c : cases) {
        blocks.push_back(Block(c.size ? c.size : 1));   // a real address also for size 0
        DebPrMem(blocks.back().data(), c.size, "cap");
        want += Caption(blocks.back().data(), c.size);
        for (uint32_t r : c.rows) want += r == kGap ? "\n..." : Row(r, c.size, true);
    }
    DebPrMem(nullptr, 8, "cap");
    want += Caption(nullptr, 8) + " NULL Pointer";
    EXPECT_EQ(Logged(), want);
}

TEST_F(Dumpers, MemFullWritesEveryRowInLowerCase) {
    const uint32_t size = 64 * 1024 + 5;
    const std::vector<uint8_t> b = Block(size);
    DebPrMemFull(b.data(), size, "cap");
    std::string want = Caption(b.data(), size);
    for (uint32_t r = 0; r < (size + 15) / 16; ++r) want += Row(r, size, false);
    EXPECT_EQ(Logged(), want);
}

std::string TimeRow(int32_t i, const Time64& t) {
    char buf[64], text[64];
    std::snprintf(buf, sizeof buf, "\n%8d  0x%08x:0x%08x ", i, t.seconds, t.fractions);
    QvfPrintTime64(text, &t, 1, 0);
    return buf + std::string(text);
}

// Catches a marker put between two images that are both shown, a missing
// or doubled marker at a gap, and a row for an image that should be left out.
TEST_F(Dumpers, TimeBufferMarksEachGapOnce) {
    CP[0].Options.UTDisplay = 1;
    struct Case {
        int32_t first;
        uint32_t count;
        std::vector<std::pair<int32_t, int32_t>> shown;   // runs of shown images, a marker between runs
    };
    const Case cases[] = {
        {-100, 200, {{-100, -85}, {-4, 3}, {92, 99}}},
        {0, 20, {{0, 19}}},
        {0, 30, {{0, 15}, {22, 29}}},
        {-100, 100, {{-100, -85}, {-8, -1}}},
    };
    std::string want;
    for (const Case& c : cases) {
        std::vector<Time64> times(c.count);
        for (uint32_t k = 0; k < c.count; ++k) times[k] = {k * 0x1000000u, 1700000000u + k};
        DebPrTimeBuffer(0, times.data(), c.first, c.count);
        want += "\nTime Buffer:";
        for (size_t run = 0; run < c.shown.size(); ++run) {
            if (run) want += "\n.....";
            for (int32_t i = c.shown[run].first; i <= c.shown[run].second; ++i)
                want += TimeRow(i, times[static_cast<size_t>(i - c.first)]);
        }
    }
    EXPECT_EQ(Logged(), want);
}

TEST_F(Dumpers, MessagesByName) {
    struct Case {
        int32_t message;
        int64_t lparam;
        const char* text;
    };
    const Case cases[] = {
        {256, 0x00030004, "message: WM_KEYFIRST (256) wparam 7 (0x7), lparam 3,4 (0x0000000000030004)"},
        {512, 0, "message: WM_MOUSEMOVE (512) wparam 7 (0x7), lparam 0,0 (0x0000000000000000)"},
        {521, 0, "message: WM_MOUSELAST (521) wparam 7 (0x7), lparam 0,0 (0x0000000000000000)"},
        {0x4E, 0, "message: WM_NOTIFY (78) wparam 7 (0x7), lparam 0,0 (0x0000000000000000)"},
        {1024, 0, "message: WM_USER (1024) wparam 7 (0x7), lparam 0,0 (0x0000000000000000)"},
        {0x401, 0, "Unknown message (1025) wparam 7 (0x7), lparam 0,0 (0x0000000000000000)"},
        {0, -65537, "message: WM_NULL (0) wparam 7 (0x7), lparam -1,-1 (0xFFFFFFFFFFFEFFFF)"},
    };
    std::string want;
    for (const Case& c : cases) {
        DebPrMess("m", nullptr, c.message, 7, c.lparam);
        want += std::string("\nm hWnd 0x0000000000000000 ") + c.text;
    }
    EXPECT_EQ(Logged(), want);
}

TEST_F(Dumpers, AcquiParamsLine) {
    AcquiParams ap{};
    ap.Width = 1280;
    ap.Height = 800;
    ap.FrameRateExact = 1000.5;
    ap.Exposure = 990;
    ap.FrameDelay = 3;
    ap.PTFrames = 100;
    ap.ImCount = 500;
    ap.AutoExpRect[2] = 9;
    ap.Recorded = 1;
    ap.TrigTime = {0x40000000u, 1700000000u};
    ap.RecordedCount = 500;
    ap.FirstIm = -400;
    ap.Decimation = 1;
    ap.BitDepth = 12;
    ap.FRPSteps = 2;
    for (int i = 0; i < 4; ++i) {
        ap.FRPImgNr[i] = 7;
        ap.FRPRate[i] = static_cast<uint32_t>(i + 1);
        ap.FRPExp[i] = static_cast<uint32_t>(-2);
    }
    ap.FRPTable4[3] = 1;
    CP[0].Options.UTDisplay = 1;
    DebPrAcquiParams(0, 2, &ap);
    char text[64];
    QvfPrintTime64(text, &ap.TrigTime, 1, 0);
    EXPECT_EQ(Logged(), "\nAcquiParams CN=0 Cine:2  1280x800, 1000.500000,990,0,0,dly:3,ptf:100,imcnt:500,sync:0,"
                        "AExp:0,0,0,[0,0,9,0], rec'd:1,[0x6553f100:0x40000000 " +
                            std::string(text) +
                            "],\n            reccnt:500 first:-400 dec:1 bd:12  FRP: 2,[7,7,...],[1,2,3,4],"
                            "[-2,-2,...],[0,0,0,1]");
}

TEST_F(Dumpers, StructureLines) {
    ImParams ip{};
    ip.WbRed = 1.5f;
    ip.WbBlue = 0.5f;
    ip.Offset = -3;
    ip.Gain = 1024;
    ip.Gamma = 2.2f;
    IH ih{48, 640, -480, 1, 16, 256, 384000, 1, 2, 3, 4096, 64, 4000};
    Time64 t{0x80000000u, 1700000000u};
    DebPrImParams(3, &ip);
    DebPrBMIH(3, &ih);
    DebPrIH(&ih, "hdr");
    DebPrIH(&ih, nullptr);
    DebPrTime64UT(1, &t, "\nat");
    char text[64];
    QvfPrintTime64(text, &t, 1, 0);
    EXPECT_EQ(Logged(), "\nCN=3 ImParams: 1.500000,0.500000, -3,1024,2.200000"
                        "\nCN=3 BitmapInfoHeader: 48, 640,-480, 1,16,256, 384000, 1,2, 3,4096"
                        "\nhdr: 48, 640,-480, 1,16,256, 384000, 1,2, 3,4096, 64,4000"
                        "\n: 48, 640,-480, 1,16,256, 384000, 1,2, 3,4096, 64,4000"
                        "\nat 0x6553f100:0x80000000 " +
                            std::string(text));
}

// Lines made through the formatter carry the time and thread prefix; the
// rows a dumper builds itself are handed over bare.
TEST_F(Dumpers, OnlyFormattedLinesGetThePrefix) {
    CloseLog();
    ResetLogForTest();
    Open(0x80000001u);
    const std::vector<uint8_t> b = Block(20);
    DebPrMem(b.data(), 20, "cap");
    const std::string log = Logged();
    const std::string rows = Row(0, 20, true) + Row(1, 20, true);
    ASSERT_GE(log.size(), rows.size());
    EXPECT_EQ(log.substr(log.size() - rows.size()), rows);
    EXPECT_TRUE(std::regex_search(log, std::regex("\n[0-9,]+:[0-9]{3} cap \\(address: 0x"))) << log;
}

}  // namespace
