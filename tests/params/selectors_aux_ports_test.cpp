// Aux ports: the descriptor readers, the signals' display names, the pulse
// text and its parse, and the port selectors with their guards.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "params/aux_ports.h"
#include "params/selectors.h"
#include "selectors_fixture.h"

namespace {

using seltest::Requests;

constexpr const char* kIoPort =
    "io 1 strobe eventin memgatein fsyncio ready tcout pretrigin runstopin auxtrigin mstrobe autotrig swtrig "
    "recording core_event core_memgate core_fsync core_pretrigger core_runstop core_auxtrig core_trigger";

// NextWord skips blanks and tabs, copies one word and says where the scan
// goes on; the last word ends the scan.
TEST(PortDescriptors, NextWord) {
    struct Case {
        const char* text;
        std::string word;
        const char* rest;   // null: the scan ends
    };
    const Case cases[] = {
        {"io 1", "io", " 1"}, {"  \tiod\t2", "iod", "\t2"}, {"trigger", "trigger", nullptr},
        {"", "", nullptr},    {"   ", "", nullptr},       {"last  ", "last", "  "},
    };
    for (const Case& c : cases) {
        char w[kPortWordSize] = "x";
        const char* rest = NextWord(c.text, w);
        EXPECT_EQ(w, c.word) << c.text;
        if (c.rest)
            EXPECT_STREQ(rest, c.rest) << c.text;
        else
            EXPECT_EQ(rest, nullptr) << c.text;
    }
    char w[kPortWordSize] = "keep";
    EXPECT_EQ(NextWord(nullptr, w), nullptr);
    EXPECT_STREQ(w, "keep");
    // A word longer than the buffer is cut, never overrun.
    const std::string longWord(200, 'w');
    NextWord(longWord.c_str(), w);
    EXPECT_EQ(std::string(w), std::string(kPortWordSize - 1, 'w'));
}

class PortRecord : public seltest::SelectorTest {
protected:
    void Describe(uint32_t i, const char* text) {
        std::snprintf(CP[kCn].PortDescriptor[i], sizeof CP[kCn].PortDescriptor[i], "%s", text);
    }
};

// Port number and signal count of each descriptor form; the signal names by
// index, a short list keeping its last word.
TEST_F(PortRecord, DescriptorReaders) {
    Local(kKindSimulated, 16001);
    struct Case {
        const char* text;
        uint32_t number, signals;
    };
    const Case cases[] = {{kIoPort, 1, 20},           {"iodhv 0 trigger", 0, 1}, {"ai 0", 0, 0},
                          {"iod\t2\tready  strobe ", 2, 2}, {"", 0, 0},               {"io", 0, 0}};
    for (const Case& c : cases) {
        Describe(0, c.text);
        EXPECT_EQ(GetPortNumber(kCn, 0), c.number) << c.text;
        EXPECT_EQ(GetPortSignalCount(kCn, 0), c.signals) << c.text;
    }
    Describe(0, kIoPort);
    char name[kPortWordSize] = "";
    GetPortSignalName(kCn, 0, 0, name);
    EXPECT_STREQ(name, "strobe");
    GetPortSignalName(kCn, 0, 19, name);
    EXPECT_STREQ(name, "core_trigger");
    Describe(0, "io 3 ready strobe");
    GetPortSignalName(kCn, 0, 5, name);
    EXPECT_STREQ(name, "strobe");
    Describe(0, "ai 0");
    std::strcpy(name, "unchanged");
    GetPortSignalName(kCn, 0, 0, name);
    EXPECT_STREQ(name, "unchanged");
    EXPECT_EQ(GetPortNumber(kCn, kMaxPorts), 0u);   // out of range
}

// The display names of the signal words, the documented ones first.
TEST(PortDescriptors, SignalDisplayNames) {
    struct Case {
        const char* word;
        const char* name;
    };
    const Case cases[] = {
        {"eventin", "Event In"},          {"memgatein", "Memory Gate In"}, {"tcout", "Time Code"},
        {"tcin", "Time Code In"},         {"swtrig", "Software Trigger"}, {"fsyncio", "Frame Sync I/O"},
        {"core_trigger", "Core Trigger"}, {"recording", "Recording"},     {"pretrigin", "Pretrigger In"},
        {"strobe", "Strobe"},             {"mstrobe", "Multi-Strobe"},    {"ready", "Ready"},
        {"autotrig", "Autotrigger"},      {"auxtrigin", "Auxtrigger In"}, {"core_memgate", "Core Memory Gate"},
        {"core_fsync", "Core Frame Sync"}, {"trigger", "Trigger"},         {"runstopin", "Runstop In"},
    };
    for (const Case& c : cases) {
        char text[kPortWordSize];
        std::snprintf(text, sizeof text, "%s", c.word);
        SignalDisplayName(text);
        EXPECT_STREQ(text, c.name) << c.word;
    }
    // A word that grows past the buffer is cut, not overrun.
    char text[kPortWordSize];
    std::snprintf(text, sizeof text, "%s", (std::string(40, 'm') + "memgatein").c_str());
    SignalDisplayName(text);
    EXPECT_EQ(std::strlen(text), kPortWordSize - 1);
}

// A mode is available when its word exists and holds no "NA" in any case.
TEST(PortDescriptors, ModeAvailability) {
    struct Case {
        uint32_t n;
        const char* list;
        uint32_t available;
    };
    const Case cases[] = {{0, "Standard Binned NA", 1}, {1, "Standard Binned NA", 1}, {2, "Standard Binned NA", 0},
                          {3, "Standard Binned NA", 0}, {1, "Standard na", 0},        {0, "Banana", 0},
                          {0, "", 0},                   {2, "  A\tB  C ", 1}};
    for (const Case& c : cases) EXPECT_EQ(IsModeAvailable(c.n, c.list), c.available) << c.n << " in " << c.list;
    EXPECT_EQ(IsModeAvailable(0, nullptr), 0u);
}

// The pulse text holds each set word with one blank after it, times in
// microseconds, and no width when the width is 0; parsing it gives the
// settings back (the streamer form only the edge and the width).
TEST(PortDescriptors, PulseTextRoundTrip) {
    AuxPulse p{};
    p.Invert = 1;
    p.Delay = 0.000002;
    p.Filter = 0.000001;
    char text[256];
    FormatAuxPulse(p, text, sizeof text);
    EXPECT_STREQ(text, "invert delay 2.000000 filter 1.000000 ");

    AuxPulse q{};
    q.Falling = 1;
    q.Delay = 0.0005;
    q.Width = 0.00125;
    q.Filter = 0;
    FormatAuxPulse(q, text, sizeof text);
    EXPECT_STREQ(text, "falling delay 500.000000 width 1250.000000 filter 0.000000 ");
    AuxPulse back{};
    back.Invert = 7;
    ParseAuxPulse(text, true, &back);
    EXPECT_EQ(back.Invert, 0u);
    EXPECT_EQ(back.Falling, 1u);
    EXPECT_DOUBLE_EQ(back.Delay, 0.0005);
    EXPECT_DOUBLE_EQ(back.Width, 0.00125);
    EXPECT_DOUBLE_EQ(back.Filter, 0.0);

    AuxPulse streamer{};
    streamer.Delay = 9;
    ParseAuxPulse("invert falling delay 3 width 4 filter 5", false, &streamer);
    EXPECT_EQ(streamer.Invert, 0u);
    EXPECT_EQ(streamer.Falling, 1u);
    EXPECT_DOUBLE_EQ(streamer.Width, 4e-6);
    EXPECT_DOUBLE_EQ(streamer.Delay, 9.0);
}

// The guards: port 0 or past the count -330, a port without a number on an
// Ethernet camera -331, a mode index at the port's mode count -332.
TEST_F(PortRecord, PortGuards) {
    CameraRecord& r = Local(kKindEthernet, 16001);
    r.PortCount = 2;
    Describe(0, "iodhv 0 trigger");
    Describe(1, "io 1 strobe ready");
    ParsePortDescriptors(kCn);
    uint32_t v = 0;
    AuxPulse pulse{};
    char text[QV_PORT_SIGNAL_NAME_SIZE];
    EXPECT_EQ(QvGet1(kCn, 10001, 0, &v), -330);
    EXPECT_EQ(QvGet1(kCn, 10001, 3, &v), -330);
    EXPECT_EQ(QvSet1(kCn, 10002, 3, &v), -330);
    EXPECT_EQ(QvGet2(kCn, 20001, 0, 0, text), -330);
    EXPECT_EQ(QvGet2(kCn, 20001, 3, 0, text), -330);
    EXPECT_EQ(QvGet1(kCn, 10002, 1, &v), -331);
    EXPECT_EQ(QvGet1(kCn, 10003, 1, &pulse), -331);
    EXPECT_EQ(QvSet1(kCn, 10001, 1, &v), -331);
    EXPECT_EQ(QvGet2(kCn, 20001, 2, 2, text), -332);   // mode index at the count
    EXPECT_EQ(QvGet2(kCn, 20002, 2, 1, text), 0);
    EXPECT_STREQ(text, "Ready");
    EXPECT_EQ(QvGet2(kCn, 20001, 2, 0, text), 0);
    EXPECT_STREQ(text, "strobe");
    EXPECT_EQ(QvGet2(kCn, 20003, 2, 0, text), 0);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(QvGet1(kCn, 10001, 2, &v), 0);
    EXPECT_EQ(v, 2u);
    EXPECT_EQ(QvGet1(kCn, 10004, 2, &v), 0);
    EXPECT_EQ(v, 1u);   // more than one mode: programmable
    EXPECT_EQ(QvGet1(kCn, 10004, 1, &v), 0);
    EXPECT_EQ(v, 0u);
    // Null buffers and camera numbers are checked first.
    EXPECT_EQ(QvGet1(kCn, 10001, 1, nullptr), -200);
    EXPECT_EQ(QvGet2(kCn, 20001, 1, 0, nullptr), -200);
    EXPECT_EQ(QvGet1(70, 10001, 1, &v), -292);
    EXPECT_EQ(QvGet2(70, 20001, 1, 0, text), -292);
    EXPECT_EQ(QvSet1(70, 10002, 1, &v), -292);
}

// Simulated cameras keep each port's mode and pulse settings.
TEST_F(PortRecord, SimulatedPortsKeepTheirSettings) {
    CameraRecord& r = Local(kKindSimulated, 30001);
    r.PortCount = 6;
    ResetSimSelectorState(kCn);
    uint32_t mode = 3;
    EXPECT_EQ(QvSet1(kCn, 10002, 4, &mode), 0);
    AuxPulse p{};
    p.Invert = 1;
    p.Delay = 1.5e-6;
    p.Width = 2e-6;
    EXPECT_EQ(QvSet1(kCn, 10003, 4, &p), 0);
    uint32_t back = 0;
    EXPECT_EQ(QvGet1(kCn, 10002, 4, &back), 0);
    EXPECT_EQ(back, 3u);
    AuxPulse q{};
    EXPECT_EQ(QvGet1(kCn, 10003, 4, &q), 0);
    EXPECT_EQ(q.Invert, 1u);
    EXPECT_DOUBLE_EQ(q.Width, 2e-6);
    EXPECT_EQ(QvGet1(kCn, 10002, 3, &back), 0);
    EXPECT_EQ(back, 0u);   // other ports untouched
    EXPECT_DOUBLE_EQ(QvdGet1(kCn, 10002, 1), 0.0);
}

// Network cameras: the port's number names the camera variables; each set
// is read back; 10001 and 10004 change nothing and send nothing.
TEST_F(PortRecord, NetworkPortsTalkToTheCamera) {
    CameraRecord& r = Network(16001);
    Shape(r, 16001, 700, "");
    r.PortCount = 2;
    Describe(0, "iodhv 0 trigger");
    Describe(1, "io 2 strobe ready");
    ParsePortDescriptors(kCn);
    cam_->SetVar("cam.aux2mode", "0");
    cam_->SetVar("cam.aux2pp", "\"\"");
    cam_->ClearRequests();

    uint32_t mode = 1;
    EXPECT_EQ(QvSet1(kCn, 10002, 2, &mode), 0);
    EXPECT_EQ(mode, 1u);
    AuxPulse p{};
    p.Invert = 1;
    p.Delay = 0.000002;
    p.Filter = 0.000001;
    EXPECT_EQ(QvSet1(kCn, 10003, 2, &p), 0);
    EXPECT_EQ(p.Invert, 1u);
    EXPECT_DOUBLE_EQ(p.Delay, 0.000002);
    EXPECT_DOUBLE_EQ(p.Filter, 0.000001);
    uint32_t v = 5;
    EXPECT_EQ(QvSet1(kCn, 10001, 2, &v), 0);
    EXPECT_EQ(QvSet1(kCn, 10004, 2, &v), 0);
    EXPECT_EQ(v, 5u);
    EXPECT_EQ(cam_->Requests(),
              (Requests{"set cam.aux2mode:1", "get cam.aux2mode", "set cam.aux2pp:\"invert delay 2.000000 filter 1.000000 \"",
                        "get cam.aux2pp"}));
    EXPECT_EQ(QviGet1(kCn, 10002, 2), 1u);
}

}  // namespace
