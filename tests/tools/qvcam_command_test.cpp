// The emulated camera's command channel and discovery, checked with a plain
// loopback client: if these break, every network test of the library is
// testing the emulator instead.
#include <gtest/gtest.h>

#include <string>

#include "qvcam.h"
#include "qvcam_test_client.h"

namespace {

using qvcam_test::Client;

class QvcamCommand : public ::testing::Test {
protected:
    void SetUp() override {
        qvcam::Config config;
        config.address = "127.0.0.2";
        config.model = 16001;
        config.firmware = 700;
        config.serial = 21001;
        config.name = "QvEmu";
        camera = std::make_unique<qvcam::Camera>(config);
        ASSERT_TRUE(camera->Start());
    }
    Client Connect() { return Client("127.0.0.2", camera->CommandPort()); }
    std::unique_ptr<qvcam::Camera> camera;
};

struct ExchangeCase {
    const char* request;
    const char* reply;
};

// Catches a wrong reply framing (blanks round the colon, quotes, CR LF), a
// set that is not stored, or a group that does not nest: the library parses
// these bytes exactly (the cine-state and tone readers look for "state :"
// and "tone :", so a reply names the variable by its last component).
TEST_F(QvcamCommand, RepliesInWireForm) {
    constexpr ExchangeCase kCases[] = {
        {"get info.hwver", "hwver : 16001\r\n"},
        {"get info.swver", "swver : 700\r\n"},
        {"get  info.serial", "serial : 21001\r\n"},
        {"get info.name", "name : \"QvEmu\"\r\n"},
        {"get no.such.var", "ERR: name\r\n"},
        {"frobnicate 1", "ERR: unknown command\r\n"},
        {"set cam.mode:3", "Ok!\r\n"},
        {"get cam.mode", "mode : 3\r\n"},
        {"set info.name:\"Bench\"", "Ok!\r\n"},
        {"get info.name", "name : \"Bench\"\r\n"},
        {"set c2.state {ACT  DEF }", "Ok!\r\n"},
        {"get c2.state", "state : {ACT  DEF }\r\n"},
        {"set *:{defc:{res: 640 x 480, rate:100.0, trigtime:{secs:5}}}", "Ok!\r\n"},
        {"get defc.res", "res : 640 x 480\r\n"},
        {"get defc.trigtime", "trigtime : { frac : 0, secs : 5 }\r\n"},
        {"set video.adj {gamma:2.200000, rgamma:0.100000, bgamma:-0.100000}", "Ok!\r\n"},
        {"get video.adj.rgamma", "rgamma : 0.100000\r\n"},
        {"get video.adj",
         "adj : { bgamma : -0.100000, blue : 1.000000, bped : 0.000000, chroma : 1.000000, cmatrix : \"calibMatrix "
         "1.000000 0.000000 0.000000 0.000000 1.000000 0.000000 0.000000 0.000000 1.000000\", filter : \"\", flare : "
         "0.000000, gain : 1.000000, gamma : 2.200000, gped : 0.000000, green : 1.000000, hue : 0.000000, log : 0, "
         "matrix : 1, offset : 0.000000, red : 1.000000, rgamma : 0.100000, rped : 0.000000, sat : 1.000000, toe : "
         "1.000000, tone : \"\", umatrix : \"user 1.000000 0.000000 0.000000 0.000000 1.000000 0.000000 0.000000 "
         "0.000000 1.000000\", wbblue : 1.000000, wbcc : 0.000000, wbred : 1.000000, wbtemp : 7000.000000 }\r\n"},
    };
    Client c = Connect();
    ASSERT_TRUE(c.ok());
    for (const ExchangeCase& k : kCases) EXPECT_EQ(c.Ask(k.request), k.reply) << k.request;
    camera->SetFullNameReplies(true);
    EXPECT_EQ(c.Ask("get info.hwver"), "info.hwver : 16001\r\n");
}

// Catches a log that misses lines, keeps their CR LF, or serves only one
// connection at a time: the second client is answered while the first
// stays open.
TEST_F(QvcamCommand, LogsEveryLineOfEveryConnection) {
    Client a = Connect();
    Client b = Connect();
    EXPECT_EQ(a.Ask("get info.hwver"), "hwver : 16001\r\n");
    EXPECT_EQ(b.Ask("get info.serial"), "serial : 21001\r\n");
    // Two requests in one write are two requests; a backslash before the
    // line end continues a request.
    a.Send("get info.swver\r\nget info.serial\r\nset meta.comment \"a\\\r\nb\"\r\n");
    EXPECT_EQ(a.ReadReply(), "swver : 700\r\n");
    EXPECT_EQ(a.ReadReply(), "serial : 21001\r\n");
    EXPECT_EQ(a.ReadReply(), "Ok!\r\n");
    const std::vector<std::string> expected = {"get info.hwver", "get info.serial", "get info.swver",
                                               "get info.serial", "set meta.comment \"a\\\r\nb\""};
    EXPECT_EQ(camera->Requests(), expected);
    // The change made on a is reported to b once.
    EXPECT_EQ(b.Ask("clean"), "ERR: not clean\r\n");
    EXPECT_EQ(b.Ask("clean"), "Ok!\r\n");
    EXPECT_EQ(a.Ask("clean"), "Ok!\r\n");
}

// Catches fault switches that do not reach the wire, or leak onto other
// commands: only the matching prefix is changed.
TEST_F(QvcamCommand, FaultSwitchesShapeTheReply) {
    camera->SetErrorReply("get cam.mode", "ERR: name");
    camera->SetRawReply("get info.model", "info.model : \"first\\\r\nsecond\"\r\n");
    camera->SetVar("cam.mode", "2");
    Client c = Connect();
    EXPECT_EQ(c.Ask("get cam.mode"), "ERR: name\r\n");
    EXPECT_EQ(c.Ask("get info.model"), "info.model : \"first\\\r\nsecond\"\r\n");
    EXPECT_EQ(c.Ask("get info.hwver"), "hwver : 16001\r\n");

    // A split reply still arrives whole, in order.
    camera->SetSplitReplies(3, 1);
    EXPECT_EQ(c.Ask("get info.serial"), "serial : 21001\r\n");
    camera->SetSplitReplies(0, 0);

    // Half a reply, then the connection is gone.
    camera->SetCloseMidReply("get info.swver");
    c.Send("get info.swver\r\n");
    const std::string whole = "swver : 700\r\n";
    EXPECT_EQ(c.ReadBytes(100), whole.substr(0, whole.size() / 2));
    EXPECT_TRUE(c.PeerClosed());
}

// Catches stale bytes that are not the first thing a new connection sees,
// and a silent camera that stops logging.
TEST_F(QvcamCommand, StaleBytesAndSilence) {
    camera->SetStaleBytes("leftover\r\n");
    Client c = Connect();
    EXPECT_EQ(c.ReadReply(), "leftover\r\n");
    camera->SetSilent(true);
    c.Send("get info.hwver\r\n");
    EXPECT_EQ(c.ReadReply(100), "");
    camera->SetSilent(false);
    EXPECT_EQ(c.Ask("get info.hwver"), "hwver : 16001\r\n");
    EXPECT_EQ(camera->Requests().size(), 2u);
    camera->DropConnections();
    EXPECT_TRUE(c.PeerClosed());
}

// Catches a camera that cannot come back after a power cycle, or comes back
// on another port or with its variables reset: the pool revives a lost
// camera at the address and port it knew.
TEST_F(QvcamCommand, StopAndStartKeepPortAndState) {
    const uint16_t port = camera->CommandPort();
    camera->SetVar("cam.mode", "5");
    Client before = Connect();
    camera->Stop();
    EXPECT_TRUE(before.PeerClosed());
    EXPECT_FALSE(Connect().ok());
    ASSERT_TRUE(camera->Start());
    EXPECT_EQ(camera->CommandPort(), port);
    EXPECT_EQ(Connect().Ask("get cam.mode"), "mode : 5\r\n");
}

struct DiscoveryCase {
    int generation;
    const char* expected;   // with %u for the command port
};

// Catches a discovery reply the library cannot parse: generation digits,
// port, version, serial and the quoted name in their places.
TEST(QvcamDiscovery, AnswersBothGenerations) {
    constexpr DiscoveryCase kCases[] = {
        {7, "QV7 %u"},
        {16, "QV16 %u 16001 21001 \"QvEmu\""},
    };
    for (const DiscoveryCase& k : kCases) {
        qvcam::Config config;
        config.address = "127.0.0.3";
        config.generation = k.generation;
        qvcam::Camera camera(config);
        ASSERT_TRUE(camera.Start());
        char expected[128];
        std::snprintf(expected, sizeof expected, k.expected, camera.CommandPort());
        EXPECT_EQ(qvcam_test::Discover("127.0.0.3", camera.DiscoveryPort(), std::string("quorvan?", 9)),
                  expected);
        EXPECT_EQ(qvcam_test::Discover("127.0.0.3", camera.DiscoveryPort(), "hello", 100), "");
        // A renamed camera answers with its new name and serial.
        camera.SetVar("info.name", "\"Lab\"");
        camera.SetVar("info.serial", "777");
        if (k.generation == 16) {
            EXPECT_EQ(qvcam_test::Discover("127.0.0.3", camera.DiscoveryPort(), std::string("quorvan?", 9)),
                      "QV16 " + std::to_string(camera.CommandPort()) + " 16001 777 \"Lab\"");
        }
        camera.SetDiscoverySilent(true);
        EXPECT_EQ(qvcam_test::Discover("127.0.0.3", camera.DiscoveryPort(), std::string("quorvan?", 9), 100), "");
    }
}

// Catches an emulator that binds a real interface.
TEST(QvcamDiscovery, RefusesNonLoopbackAddress) {
    qvcam::Config config;
    config.address = "10.0.0.1";
    qvcam::Camera camera(config);
    EXPECT_FALSE(camera.Start());
}

}  // namespace
