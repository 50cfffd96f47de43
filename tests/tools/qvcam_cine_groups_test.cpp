// The emulated camera's cine groups, checked with a plain loopback client:
// the braces of a group reply stand apart, each generation carries its own
// auto-exposure keys, and a "set *:{KEY:{...}}" comes back from "get KEY.*"
// as the camera files it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "qvcam.h"
#include "qvcam_test_client.h"

namespace {

using qvcam_test::Client;

class QvcamCineGroups : public ::testing::Test {
protected:
    void Start(uint32_t model) {
        qvcam::Config config;
        config.address = "127.0.0.2";
        config.model = model;
        config.firmware = 700;
        camera = std::make_unique<qvcam::Camera>(config);
        ASSERT_TRUE(camera->Start());
    }
    Client Connect() { return Client("127.0.0.2", camera->CommandPort()); }
    static bool Has(const std::string& reply, const std::string& part) { return reply.find(part) != std::string::npos; }
    std::unique_ptr<qvcam::Camera> camera;
};

// Catches a brace glued to its neighbour, which a reader counting "{" and
// "}" tokens would miss, also inside an unquoted value; quoted braces stay.
TEST_F(QvcamCineGroups, EveryBraceOfAGroupReplyStandsApart) {
    Start(16001);
    camera->SetVar("c1.state", "{STR TRG DEF}");
    camera->SetVar("c1.meta.name", "\"{a}\"");
    Client c = Connect();
    ASSERT_TRUE(c.ok());
    const std::string reply = c.Ask("get c1.*");
    EXPECT_EQ(reply.rfind("c1 : { ", 0), 0u) << reply;
    EXPECT_TRUE(Has(reply, "state : { STR TRG DEF }")) << reply;
    EXPECT_TRUE(Has(reply, "trigtime : { frac : 0, secs : 0 }")) << reply;
    EXPECT_TRUE(Has(reply, "name : \"{a}\"")) << reply;
    EXPECT_EQ(reply.substr(reply.size() - 4), " }\r\n");
    EXPECT_EQ(c.Ask("get cam.nothing"), "ERR: name\r\n");
}

struct GenerationCase {
    uint32_t model;
    const char* present[4];
    const char* absent;
};

// Catches a generation answering the other one's auto-exposure keys, and a
// cine group without the profile, ramp, trigger slice or identity copies
// that the library reads from it.
TEST_F(QvcamCineGroups, EachGenerationItsOwnAutoExposure) {
    const GenerationCase cases[] = {
        {16001, {"aexpmode : 0", "aexpcomp : 0.0000", "ramp : \"\"", "swver : 700"}, "autoexp :"},
        {7, {"autoexp : { axlevel : 38", "p0cnt : 0, p0exp : 0", "j4trigpos : 0", "cfa : 3"}, "aexpmode"},
    };
    for (const GenerationCase& k : cases) {
        SCOPED_TRACE(k.model);
        Start(k.model);
        Client c = Connect();
        ASSERT_TRUE(c.ok());
        for (const char* key : {"defc", "c0", "c3"}) {
            const std::string reply = c.Ask(std::string("get ") + key + ".*");
            for (const char* part : k.present) EXPECT_TRUE(Has(reply, part)) << key << ": " << part;
            EXPECT_FALSE(Has(reply, k.absent)) << key;
        }
        camera->Stop();
    }
}

// Catches a written rectangle kept as "rect" (the read-back would lose it),
// a ramp that loses its quotes, or profile values that do not come back.
TEST_F(QvcamCineGroups, ASetComesBackAsTheCameraFilesIt) {
    Start(7);
    Client c = Connect();
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(c.Ask("set *:{c2:{res:1024x600,rate:500.000000,autoexp:{enable:1,axlevel:40,head:63,"
                    "rect:{x:8,y:4,w:100,h:50},lockmode:1},decimation:2, ramp: \"r 10 500 r 489 1000\","
                    "profile:{p0cnt:10,p0rate:500,p0exp:1000}}}"),
              "Ok!\r\n");
    EXPECT_EQ(c.Ask("get c2.autoexp"), "autoexp : { axlevel : 40, enable : 1, h : 50, head : 63, lockmode : 1, w : 100, "
                                       "x : 8, y : 4 }\r\n");
    EXPECT_EQ(c.Ask("get c2.res"), "res : 1024 x 600\r\n");
    EXPECT_EQ(c.Ask("get c2.ramp"), "ramp : \"r 10 500 r 489 1000\"\r\n");
    EXPECT_EQ(c.Ask("get c2.profile.p0cnt"), "p0cnt : 10\r\n");
    EXPECT_EQ(c.Ask("get c1.autoexp.x"), "x : 0\r\n");   // another cine keeps its own
}

}  // namespace
