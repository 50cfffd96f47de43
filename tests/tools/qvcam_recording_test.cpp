// The emulated camera's recording, checked with a plain loopback client: the
// partitions and their lengths, arming and triggering, the DEF word, the
// switch that takes more or fewer partitions, playback, and the request
// numbers shared by every camera of the process.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "qvcam.h"
#include "qvcam_test_client.h"

namespace {

using qvcam_test::Client;

std::unique_ptr<qvcam::Camera> Start(const std::string& address, uint32_t model) {
    qvcam::Config config;
    config.address = address;
    config.model = model;
    config.storedImages = 0;
    auto camera = std::make_unique<qvcam::Camera>(config);
    EXPECT_TRUE(camera->Start());
    return camera;
}

struct Exchange {
    const char* request;
    const char* reply;
};

// Catches a state machine that arms the wrong partition or stores a cine
// without its frame range: a record call arms, a trigger stores the armed
// partition and arms the next free one after it, wrapping to 1.
TEST(QvcamRecording, ArmTriggerAndWrap) {
    auto camera = Start("127.0.0.2", 7);
    camera->SetVar("info.cinemem", "4000");
    camera->SetVar("defc.frcount", "50");
    Client c("127.0.0.2", camera->CommandPort());
    ASSERT_TRUE(c.ok());
    const Exchange steps[] = {
        {"alloc {1000,1000,2000}", "Ok!\r\n"},
        {"cstats", "c0 : { }, c1 : {ACT }, c2 : { }, c3 : { }, c4 : {INV }\r\n"},
        {"get c3.len", "len : 1f40000\r\n"},   // 2000 x 2^20 / kernsz 64
        {"rec {cine: 2}", "Ok!\r\n"},
        {"trig", "Ok!\r\n"},
        {"cstats", "c0 : { }, c1 : { }, c2 : {STR TRG }, c3 : {ACT }, c4 : {INV }\r\n"},
        {"get c2.firstfr", "firstfr : 50\r\n"},   // post-trigger frames 100, 50 images
        {"get c2.lastfr", "lastfr : 99\r\n"},
        {"trig", "Ok!\r\n"},
        {"cstats", "c0 : { }, c1 : {ACT }, c2 : {STR TRG }, c3 : {STR TRG }, c4 : {INV }\r\n"},
        {"trig", "Ok!\r\n"},
        {"trig", "Ok!\r\n"},   // nothing armed: ignored
        {"cstats", "c0 : { }, c1 : {STR TRG }, c2 : {STR TRG }, c3 : {STR TRG }, c4 : {INV }\r\n"},
        {"rec", "ERR: memory full\r\n"},
        {"del {cine: 2}", "Ok!\r\n"},
        {"rec", "Ok!\r\n"},
        {"cstats", "c0 : { }, c1 : {STR TRG }, c2 : {ACT }, c3 : {STR TRG }, c4 : {INV }\r\n"},
        {"del {cine: 2}", "Ok!\r\n"},   // an armed partition stays armed
        {"get c2.state", "state : {ACT }\r\n"},
        {"rec {cine: 4}", "ERR: no cine\r\n"},
        {"del {cine: 0}", "ERR: no cine\r\n"},
        {"rtorec {cine: 1}", "Ok!\r\n"},
        {"rtotrig", "Ok!\r\n"},
    };
    for (const Exchange& e : steps) EXPECT_EQ(c.Ask(e.request), e.reply) << e.request;
}

// Catches partitions that ignore the memory or the switch: "partition N"
// divides equally, a camera told to take one fewer or more does, never
// past its cines less one; "alloc" refuses more than its memory.
TEST(QvcamRecording, PartitionsAndTheirLengths) {
    auto camera = Start("127.0.0.2", 16001);
    camera->SetVar("info.cinemem", "3000");
    camera->SetVar("info.kernsz", "4096");
    Client c("127.0.0.2", camera->CommandPort());
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(c.Ask("partition 3"), "Ok!\r\n");
    EXPECT_EQ(c.Ask("get c1.len"), "len : 3e800\r\n");   // 1000 x 2^20 / 4096
    EXPECT_EQ(c.Ask("partition 16"), "ERR: partition count\r\n");
    EXPECT_EQ(c.Ask("alloc {2000,2000}"), "ERR: memory size\r\n");
    EXPECT_EQ(c.Ask("alloc {10,x}"), "ERR: syntax\r\n");
    camera->SetPartitionSurplus(-1);
    EXPECT_EQ(c.Ask("alloc {1000,2000}"), "Ok!\r\n");
    EXPECT_EQ(c.Ask("cstats"), "c0 : { }, c1 : {ACT }, c2 : {INV }\r\n");
    camera->SetPartitionSurplus(40);
    EXPECT_EQ(c.Ask("partition 2"), "Ok!\r\n");
    const std::string all = c.Ask("cstats");
    EXPECT_NE(all.find("c15 : { }"), std::string::npos) << all;
    EXPECT_EQ(all.find("c16"), std::string::npos) << all;
    camera->ClearFaults();
    EXPECT_EQ(c.Ask("partition 2"), "Ok!\r\n");
    EXPECT_EQ(c.Ask("cstats"), "c0 : { }, c1 : {ACT }, c2 : { }, c3 : {INV }\r\n");
}

// Catches a DEF word that the state machine drops, or a playback that
// shows an image outside the cine.
TEST(QvcamRecording, DefWordAndPlayback) {
    auto camera = Start("127.0.0.2", 7);
    Client c("127.0.0.2", camera->CommandPort());
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(c.Ask("set c1.state {DEF }"), "Ok!\r\n");
    EXPECT_EQ(c.Ask("rec {cine: 1}"), "Ok!\r\n");
    EXPECT_EQ(c.Ask("get c1.state"), "state : {ACT DEF }\r\n");
    EXPECT_EQ(c.Ask("vplay {cine:1,firstframe:0,lastframe:5}"), "ERR: no cine\r\n");   // nothing stored yet
    EXPECT_EQ(c.Ask("trig"), "Ok!\r\n");
    EXPECT_EQ(c.Ask("get c1.state"), "state : {STR TRG DEF }\r\n");
    EXPECT_EQ(c.Ask("vplay {cine:1,firstframe:-2147483648,lastframe:-2147483648}"), "Ok!\r\n");
    EXPECT_EQ(c.Ask("get video.play.fn"), "fn : -900\r\n");   // the cine's first image
    EXPECT_EQ(c.Ask("get video.play.live"), "live : 0\r\n");
    EXPECT_EQ(c.Ask("vplay {cine:4,firstframe:7,lastframe:9,from:mag}"), "Ok!\r\n");
    EXPECT_EQ(c.Ask("get video.play.mag"), "mag : 1\r\n");
    EXPECT_EQ(c.Ask("get video.play.fn"), "fn : 7\r\n");
}

// Catches request numbers that restart per camera: the logs of two cameras
// merge into the order the requests were sent.
TEST(QvcamRecording, RequestNumbersSpanEveryCamera) {
    auto a = Start("127.0.0.2", 7);
    auto b = Start("127.0.0.3", 7);
    Client ca("127.0.0.2", a->CommandPort());
    Client cb("127.0.0.3", b->CommandPort());
    ca.Ask("get info.hwver");
    cb.Ask("get info.hwver");
    ca.Ask("trig");
    const auto la = a->RequestLog();
    const auto lb = b->RequestLog();
    ASSERT_EQ(la.size(), 2u);
    ASSERT_EQ(lb.size(), 1u);
    EXPECT_LT(la[0].number, lb[0].number);
    EXPECT_LT(lb[0].number, la[1].number);
    EXPECT_EQ(la[1].line, "trig");
    a->ClearRequests();
    EXPECT_TRUE(a->RequestLog().empty());
}

}  // namespace
