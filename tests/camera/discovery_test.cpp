// Discovery: the reply parser from a table of reply texts, the exchange
// against a scripted responder and against emulated cameras on their own
// loopback addresses, the survey of QvGetAllIpCameras, the pool check, and
// the outside programs (ping, command lines).
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/library_state.h"
#include "platform/socket.h"
#include "camera/camera_dictionary.h"
#include "core/camera_record.h"
#include "camera/discovery.h"
#include "maint/network_tools.h"
#include "camera/visibility_lists.h"
#include "qvcam.h"
#include "qvcon/diag.h"
#include "qvcon/pool.h"

namespace {

uint32_t Ip(const char* dotted) {
    sockaddr_in a{};
    plat::ParseAddress(dotted, &a);
    return ntohl(a.sin_addr.s_addr);
}

uint32_t IpOf(const DiscoveredCam& e) { return ntohl(e.CameraIP.sin_addr.s_addr); }

// ---- the reply parser ----

struct ReplyCase {
    const char* label;
    std::string text;
    bool taken;
    uint32_t generation, port, vers, serial;
    const char* name;
};

const std::vector<ReplyCase>& ReplyCases() {
    static const std::vector<ReplyCase> cases = {
        {"first generation", "QV7 7115", true, 7, 7115, 0, 0, ""},
        {"first generation, any separator", "QV7,8000", true, 7, 8000, 0, 0, ""},
        {"second generation", "QV16 7115 16001 21001 \"Lab cam\"", true, 16, 7115, 16001, 21001, "Lab cam"},
        {"name with blanks and text after it", "QV16 7200 7001 5 \"A B\" tail", true, 16, 7200, 7001, 5, "A B"},
        {"no name", "QV16 7115 16001 21001", true, 16, 7115, 16001, 21001, ""},
        {"name never closed", "QV16 7115 16001 21001 \"Lab", true, 16, 7115, 16001, 21001, ""},
        {"name cut to 64", "QV16 7115 16001 1 \"" + std::string(70, 'n') + "\"", true, 16, 7115, 16001, 1,
         "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn"},
        {"unknown version", "QV16 7115 99999 21001 \"X\"", false, 0, 0, 0, 0, ""},
        {"version zero", "QV16 7115 0 21001 \"X\"", false, 0, 0, 0, 0, ""},
        {"ends after the port", "QV16 7115", false, 0, 0, 0, 0, ""},
        {"ends after the version", "QV16 7115 16001", false, 0, 0, 0, 0, ""},
        {"ends after the version's blank", "QV16 7115 16001 ", false, 0, 0, 0, 0, ""},
        {"no port", "QV7 ", false, 0, 0, 0, 0, ""},
        {"port beyond 16 bits", "QV7 70000", false, 0, 0, 0, 0, ""},
        {"other generation", "QV9 7115", false, 0, 0, 0, 0, ""},
        {"not QV text", "hello 7115", false, 0, 0, 0, 0, ""},
        {"lower case", "qv16 7115 16001 1 \"x\"", false, 0, 0, 0, 0, ""},
        {"empty", "", false, 0, 0, 0, 0, ""},
        {"our own request echoed", std::string("quorvan?\0", 9), false, 0, 0, 0, 0, ""},
    };
    return cases;
}

class ReplyParser : public ::testing::TestWithParam<size_t> {};

// Catches every misreading of the two reply generations: wrong fields, a
// name taken from the wrong quotes or not cut, an unknown model let in, a
// truncated reply taken as a camera with made-up numbers.
TEST_P(ReplyParser, TakesOnlyCameraReplies) {
    const ReplyCase& c = ReplyCases()[GetParam()];
    SCOPED_TRACE(c.label);
    const sockaddr_in source = plat::MakeAddress(Ip("127.0.0.9"), 40000);
    DiscoveredCam entry;
    memset(&entry, 0x5A, sizeof entry);
    ASSERT_EQ(ParseDiscoveryReply(c.text.data(), c.text.size(), source, &entry), c.taken);
    if (!c.taken) return;
    EXPECT_EQ(entry.generation, c.generation);
    EXPECT_EQ(IpOf(entry), Ip("127.0.0.9"));   // the reply's source address ...
    EXPECT_EQ(ntohs(entry.CameraIP.sin_port), c.port);   // ... with the port it announced
    EXPECT_EQ(entry.CameraIP.sin_family, AF_INET);
    EXPECT_EQ(entry.Vers, c.vers);
    EXPECT_EQ(entry.Serial, c.serial);
    EXPECT_STREQ(entry.Name, c.name);
    EXPECT_EQ(entry.Offline, 0u);
    EXPECT_EQ(entry.AnswerTime, 0u);
}

INSTANTIATE_TEST_SUITE_P(Replies, ReplyParser, ::testing::Range<size_t>(0, ReplyCases().size()));

// Catches a parser that reads past the datagram: the size bounds the text
// even when no terminator follows.
TEST(ReplyParserBounds, SizeEndsTheText) {
    const char raw[] = "QV16 7115 16001 21001 \"Lab\"";
    const sockaddr_in source = plat::MakeAddress(Ip("127.0.0.9"), 1);
    DiscoveredCam entry;
    EXPECT_FALSE(ParseDiscoveryReply(raw, 15, source, &entry));   // "QV16 7115 16001"
    ASSERT_TRUE(ParseDiscoveryReply(raw, 25, source, &entry));    // name not closed yet
    EXPECT_STREQ(entry.Name, "");
}

// Catches a comparator that wraps for serials above 2^31 and so sorts them last.
TEST(DiscoveredOrder, ComparatorOrdersByDecreasingSerialWithoutWrapping) {
    DiscoveredCam a{}, b{};
    a.Serial = 0x90000000u;
    b.Serial = 1;
    EXPECT_LT(CompareDiscoveredSerial(&a, &b), 0);
    EXPECT_GT(CompareDiscoveredSerial(&b, &a), 0);
    EXPECT_EQ(CompareDiscoveredSerial(&a, &a), 0);
    CameraIDInfo x{}, y{};
    x.serial = 0xFFFFFFF0u;
    y.serial = 5;
    EXPECT_LT(CompareIDInfoSerial(&x, &y), 0);
}

// ---- the exchange against a scripted responder ----

// A discovery responder on its own loopback address: records every request
// and answers each with the datagrams the script gives for it.
class ScriptedResponder {
public:
    using Script = std::function<std::vector<std::string>(const sockaddr_in& from)>;

    ScriptedResponder(const char* address, Script script) : script_(std::move(script)) {
        socket_ = plat::UdpSocket();
        EXPECT_TRUE(plat::Bind(socket_, plat::MakeAddress(Ip(address), 0)));
        sockaddr_in local{};
        plat::LocalAddress(socket_, &local);
        port_ = ntohs(local.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~ScriptedResponder() {
        stop_ = true;
        thread_.join();
        plat::CloseSocket(socket_);
    }
    uint16_t port() const { return port_; }
    std::vector<std::pair<sockaddr_in, std::string>> Requests() {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }

private:
    void Serve() {
        char buffer[2048];
        while (!stop_) {
            if (plat::WaitReadable(socket_, 5) != 1) continue;
            sockaddr_in from{};
            long n = plat::RecvFrom(socket_, buffer, sizeof buffer, &from);
            if (n < 0) continue;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                requests_.push_back({from, std::string(buffer, static_cast<size_t>(n))});
            }
            for (const std::string& reply : script_(from)) plat::SendTo(socket_, reply.data(), reply.size(), from);
        }
    }
    Script script_;
    plat::Socket socket_;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::pair<sockaddr_in, std::string>> requests_;
};

// Points discovery at the given targets from the given local addresses.
void UseNetwork(const std::string& targets, const char* locals) {
    setenv("QVCON_DISCOVERY_TARGET", targets.c_str(), 1);
    setenv("QVCON_LOCAL_ADDRS", locals, 1);
    InitSock();
}

std::string Target(const char* address, uint16_t port) { return std::string(address) + ":" + std::to_string(port); }

class Exchange : public ::testing::Test {
protected:
    void SetUp() override {
        SetDiscoveryTimeForTest(300);
        QvfSetRegistryVal(kVisibleCamerasValue, "");
        QvfSetRegistryVal(kIgnoredCamerasValue, "");
        QvfSetRegistryVal(kDisableVisibleValue, "0");
        bNewEnum = 0;
    }
    void TearDown() override { SetDiscoveryTimeForTest(0); }
};

// Catches a wrong request (text, terminator, count) and a list that is not
// sorted: each local address sends "quorvan?" with its NUL once, and a camera
// reachable from two networks answers twice; the dedup keeps one.
TEST_F(Exchange, RequestGoesOutOncePerLocalAddressAndRepliesAreSorted) {
    ScriptedResponder responder("127.0.0.5", [](const sockaddr_in&) {
        return std::vector<std::string>{"QV16 7115 16001 300 \"low\"", "QV16 7116 16001 900 \"high\"", "noise"};
    });
    UseNetwork(Target("127.0.0.5", responder.port()), "127.0.0.1,127.0.0.6");
    DiscoveredCam list[kMaxDiscovered];
    uint32_t count = 0;
    EXPECT_EQ(DiscoverCam(&count, list, 1000), 0);

    auto requests = responder.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].second, std::string("quorvan?\0", 9));
    std::vector<uint32_t> sources = {ntohl(requests[0].first.sin_addr.s_addr), ntohl(requests[1].first.sin_addr.s_addr)};
    std::sort(sources.begin(), sources.end());
    EXPECT_EQ(sources, (std::vector<uint32_t>{Ip("127.0.0.1"), Ip("127.0.0.6")}));

    ASSERT_EQ(count, 4u);
    EXPECT_EQ(list[0].Serial, 900u);
    EXPECT_EQ(list[1].Serial, 900u);
    EXPECT_EQ(list[2].Serial, 300u);
    EXPECT_EQ(ntohs(list[0].CameraIP.sin_port), 7116);
    EXPECT_EQ(IpOf(list[0]), Ip("127.0.0.5"));
    RemoveRepeatedSerial(&count, list);
    EXPECT_EQ(count, 2u);
}

// Catches a list overrun: a flood of 70 valid replies fills the 63 entries
// and the rest are dropped.
TEST_F(Exchange, RepliesBeyondTheListAreDropped) {
    ScriptedResponder responder("127.0.0.5", [](const sockaddr_in&) {
        std::vector<std::string> replies;
        for (int i = 1; i <= 70; ++i) replies.push_back("QV16 7115 16001 " + std::to_string(i) + " \"c\"");
        return replies;
    });
    // One datagram per socket is read each 10 ms round: five networks bring
    // 350 replies, well beyond the list's room within the time given.
    UseNetwork(Target("127.0.0.5", responder.port()), "127.0.0.1,127.0.0.6,127.0.0.7,127.0.0.8,127.0.0.9");
    SetDiscoveryTimeForTest(500);
    DiscoveredCam guarded[kMaxDiscovered + 1];
    memset(&guarded[kMaxDiscovered], 0x77, sizeof guarded[0]);
    uint32_t count = 0;
    EXPECT_EQ(DiscoverCam(&count, guarded, 1000), 0);
    EXPECT_EQ(count, kMaxDiscovered);
    EXPECT_EQ(guarded[kMaxDiscovered].Serial, 0x77777777u);
    for (uint32_t i = 1; i < count; ++i) EXPECT_GE(guarded[i - 1].Serial, guarded[i].Serial);
}

// Catches a first-generation entry that keeps made-up identity, or that is
// not completed from the dictionary: serial, version and name come from the
// entry of its address, and without one they stay 0 and empty.
TEST_F(Exchange, FirstGenerationIdentityComesFromTheDictionary) {
    ScriptedResponder known("127.0.0.5", [](const sockaddr_in&) { return std::vector<std::string>{"QV7 7115"}; });
    ScriptedResponder unknown("127.0.0.7", [](const sockaddr_in&) { return std::vector<std::string>{"QV7 7120"}; });
    std::string longName(80, 'q');
    ASSERT_EQ(QvfSetRegistryDic(DictionaryValueName(Ip("127.0.0.5")).c_str(), ("4444,3,16,7001,Model,"+longName).c_str()), 0);
    UseNetwork(Target("127.0.0.5", known.port()) + "," + Target("127.0.0.7", unknown.port()), "127.0.0.1");
    DiscoveredCam list[kMaxDiscovered];
    uint32_t count = 0;
    DiscoverCam(&count, list, 1000);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(list[0].Serial, 4444u);
    EXPECT_EQ(list[0].Vers, 7001u);
    EXPECT_EQ(list[0].generation, 7u);
    EXPECT_EQ(strlen(list[0].Name), kDiscoveredNameLen);
    EXPECT_EQ(IpOf(list[1]), Ip("127.0.0.7"));
    EXPECT_EQ(list[1].Serial, 0u);
    EXPECT_EQ(list[1].Vers, 0u);
    EXPECT_STREQ(list[1].Name, "");
    EXPECT_EQ(ntohs(list[1].CameraIP.sin_port), 7120);
}

// Catches a failing bind that stops the whole discovery: an address that is
// not local gives the negated socket error, and the other network still
// finds its camera.
TEST_F(Exchange, AFailingNetworkGivesItsErrorAndTheOthersGoOn) {
    ScriptedResponder responder("127.0.0.5", [](const sockaddr_in&) {
        return std::vector<std::string>{"QV16 7115 16001 42 \"x\""};
    });
    // 192.0.2.1 (a documentation address) is never local: its bind fails and
    // nothing is sent from it.
    UseNetwork(Target("127.0.0.5", responder.port()), "192.0.2.1,127.0.0.1");
    DiscoveredCam list[kMaxDiscovered];
    uint32_t count = 0;
    ErrCode status = DiscoverCam(&count, list, 1000);
    EXPECT_LT(status, 0);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(list[0].Serial, 42u);
    EXPECT_EQ(responder.Requests().size(), 1u);
}

// ---- against emulated cameras ----

class EmulatedCameras : public Exchange {
protected:
    void SetUp() override {
        Exchange::SetUp();
        qvcam::Config a;
        a.address = "127.0.0.2";
        a.model = 16001;
        a.serial = 21001;
        a.name = "Lab cam";
        a.generation = 16;
        qvcam::Config b;
        b.address = "127.0.0.3";
        b.model = 7001;
        b.serial = 7005;
        b.name = "Old cam";
        b.generation = 7;
        cam2 = std::make_unique<qvcam::Camera>(a);
        cam3 = std::make_unique<qvcam::Camera>(b);
        ASSERT_TRUE(cam2->Start());
        ASSERT_TRUE(cam3->Start());
        UseNetwork(Target("127.0.0.2", cam2->DiscoveryPort()) + "," + Target("127.0.0.3", cam3->DiscoveryPort()),
                   "127.0.0.1");
    }
    void TearDown() override {
        cam2->Stop();
        cam3->Stop();
        Exchange::TearDown();
    }
    std::unique_ptr<qvcam::Camera> cam2, cam3;
};

// Catches a discovery that cannot see two cameras at once or misreads the
// emulator's replies: the second-generation camera brings its identity, the
// first-generation one only its address and command port.
TEST_F(EmulatedCameras, FindsAQv7AndAQv16Camera) {
    DiscoveredCam list[kMaxDiscovered];
    uint32_t count = 0;
    EXPECT_EQ(DiscoverCam(&count, list, 1000), 0);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(IpOf(list[0]), Ip("127.0.0.2"));
    EXPECT_EQ(list[0].generation, 16u);
    EXPECT_EQ(list[0].Serial, 21001u);
    EXPECT_EQ(list[0].Vers, 16001u);
    EXPECT_STREQ(list[0].Name, "Lab cam");
    EXPECT_EQ(ntohs(list[0].CameraIP.sin_port), cam2->CommandPort());
    EXPECT_EQ(IpOf(list[1]), Ip("127.0.0.3"));
    EXPECT_EQ(list[1].generation, 7u);
    EXPECT_EQ(list[1].Serial, 0u);
    EXPECT_EQ(ntohs(list[1].CameraIP.sin_port), cam3->CommandPort());

    cam2->SetDiscoverySilent(true);
    EXPECT_EQ(DiscoverCam(&count, list, 1000), 0);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(IpOf(list[0]), Ip("127.0.0.3"));
}

// Catches a survey that skips a camera's identity reads or does not store
// them: both cameras are read over their command ports, sorted by serial,
// and their dictionary entries written in the stored format.
TEST_F(EmulatedCameras, QvGetAllIpCamerasReadsAndRemembersEveryCamera) {
    CameraIDInfo records[QV_MAX_IP_CAMERAS];
    uint32_t count = 0;
    EXPECT_EQ(QvGetAllIpCameras(&count, records), 0);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(records[0].address, htonl(Ip("127.0.0.2")));
    EXPECT_EQ(records[0].serial, 21001u);
    EXPECT_EQ(records[0].hwver, 16001u);
    EXPECT_STREQ(records[0].name, "Lab cam");
    EXPECT_EQ(records[1].serial, 7005u);
    EXPECT_EQ(records[1].hwver, 7001u);

    CameraIDInfo fromDictionary{};
    fromDictionary.address = records[1].address;
    EXPECT_EQ(QvFillIDInfo(&fromDictionary), 0);
    EXPECT_EQ(fromDictionary.serial, 7005u);
    EXPECT_EQ(fromDictionary.hwver, 7001u);
    EXPECT_STREQ(fromDictionary.model, records[1].model);
    EXPECT_EQ(fromDictionary.cfa, records[1].cfa);
    EXPECT_EQ(fromDictionary.maxcines, records[1].maxcines);

    // Next time the first-generation camera is known by its address.
    DiscoveredCam list[kMaxDiscovered];
    DiscoverCam(&count, list, 1000);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(list[1].Serial, 7005u);
}

// Catches a survey that connects to cameras the user told it to leave alone,
// or that wipes a known camera's entry because it could not be read.
TEST_F(EmulatedCameras, IgnoredCamerasAreNotContactedAndKeepTheirEntry) {
    const std::string entry = "7005,2,8,7001,Old model,Old cam";
    ASSERT_EQ(QvfSetRegistryDic(DictionaryValueName(Ip("127.0.0.3")).c_str(), entry.c_str()), 0);
    ASSERT_EQ(QvAddIgnoredIp(Ip("127.0.0.3")), 0);
    cam3->ClearRequests();
    CameraIDInfo records[QV_MAX_IP_CAMERAS];
    uint32_t count = 0;
    EXPECT_EQ(QvGetAllIpCameras(&count, records), 0);
    ASSERT_EQ(count, 2u);
    EXPECT_TRUE(cam3->Requests().empty());
    EXPECT_EQ(records[1].address, htonl(Ip("127.0.0.3")));
    EXPECT_EQ(records[1].serial, 0u);
    char stored[1100] = "";
    EXPECT_EQ(QvfGetRegistryDic(DictionaryValueName(Ip("127.0.0.3")).c_str(), stored, sizeof stored), 0);
    EXPECT_EQ(std::string(stored), entry);
}

// Catches a survey that waits forever on, or wipes the entry of, a camera
// whose command port refuses: the failure is in the status, the record keeps
// only its address, and the stored entry stays.
TEST_F(Exchange, UnreachableCameraKeepsItsDictionaryEntry) {
    // Port 9 on loopback has no listener: the connect is refused.
    ScriptedResponder responder("127.0.0.5", [](const sockaddr_in&) {
        return std::vector<std::string>{"QV16 9 16001 555 \"gone\""};
    });
    UseNetwork(Target("127.0.0.5", responder.port()), "127.0.0.1");
    const std::string entry = "555,3,16,16001,Model,gone";
    ASSERT_EQ(QvfSetRegistryDic(DictionaryValueName(Ip("127.0.0.5")).c_str(), entry.c_str()), 0);
    CameraIDInfo records[QV_MAX_IP_CAMERAS];
    uint32_t count = 0;
    EXPECT_EQ(QvGetAllIpCameras(&count, records), -plat::kWsaeConnRefused);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(records[0].address, htonl(Ip("127.0.0.5")));
    EXPECT_EQ(records[0].serial, 0u);
    char stored[1100] = "";
    QvfGetRegistryDic(DictionaryValueName(Ip("127.0.0.5")).c_str(), stored, sizeof stored);
    EXPECT_EQ(std::string(stored), entry);
}

// Catches a pool check that misses a new camera or a vanished one, or that
// matches on address only (a camera that moved keeps its serial).
TEST_F(EmulatedCameras, QvCheckCameraPoolSeesNewAndMissingCameras) {
    CameraRecord saved = CP[0];
    memset(&CP[0], 0, sizeof CP[0]);
    CP[0].CameraKind = kKindEthernet;
    CP[0].CamIpAddr = plat::MakeAddress(Ip("127.0.0.2"), cam2->CommandPort());
    CP[0].Serial = 21001;
    uint32_t changed = 99;
    EXPECT_EQ(QvCheckCameraPool(&changed), 0);
    EXPECT_EQ(changed, 1u);   // 127.0.0.3 is new

    cam3->SetDiscoverySilent(true);
    EXPECT_EQ(QvCheckCameraPool(&changed), 0);
    EXPECT_EQ(changed, 0u);

    CP[0].CamIpAddr = plat::MakeAddress(Ip("127.0.0.4"), 7115);   // same serial, new address
    EXPECT_EQ(QvCheckCameraPool(&changed), 0);
    EXPECT_EQ(changed, 0u);

    cam2->SetDiscoverySilent(true);
    EXPECT_EQ(QvCheckCameraPool(&changed), 0);
    EXPECT_EQ(changed, 1u);   // the pool's camera did not answer

    bNewEnum = 1;   // the new mode never reports a change
    changed = 99;
    EXPECT_EQ(QvCheckCameraPool(&changed), 0);
    EXPECT_EQ(changed, 0u);
    CP[0] = saved;
}

// ---- outside programs ----

struct SplitCase {
    const char* line;
    std::vector<std::string> args;
};

// Catches a splitter that breaks quoted paths or mishandles the backslash
// rules, which would start the wrong program or hand it wrong arguments.
TEST(CommandLine, SplitsLikeAWindowsProgramReadsItsArguments) {
    const SplitCase cases[] = {
        {"prog a b", {"prog", "a", "b"}},
        {"  prog\t a  ", {"prog", "a"}},
        {"\"C:\\Program Files\\x.exe\" -v", {"C:\\Program Files\\x.exe", "-v"}},
        {"a\\\\b \"c d\"", {"a\\\\b", "c d"}},
        {"x \\\"y\\\"", {"x", "\"y\""}},
        {"x \"a\\\\\" b", {"x", "a\\", "b"}},
        {"x \"\"", {"x", ""}},
        {"x \"say \"\"hi\"\"\"", {"x", "say \"hi\""}},
        {"", {}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(SplitCommandLine(c.line), c.args);
    }
}

// Catches an exit code lost on the way back, or a command line handed to a
// shell (a ';' would then run a second command).
TEST(CommandLine, QvfExecWaitEndReturnsTheExitCode) {
    EXPECT_EQ(QvfExecWaitEnd("/bin/true"), 0);
    EXPECT_EQ(QvfExecWaitEnd("/bin/false"), 1);
    EXPECT_EQ(QvfExecWaitEnd("/bin/true ; /bin/false"), 0);
    EXPECT_EQ(QvfExecWaitEnd("/no/such/program"), -1);
    EXPECT_EQ(QvfExecWaitEnd(""), -1);
}

// Catches a ping result that does not follow the tool's exit code: a failed
// echo reports 0x7fffffff, an answered one a time below the time-out.
TEST(Ping, ElapsedFollowsTheToolsAnswer) {
    uint32_t elapsed = 0;
    SetPingProgramForTest("/bin/false");
    EXPECT_EQ(QvfPing("127.0.0.1", 1000, &elapsed), 0);
    EXPECT_EQ(elapsed, 0x7fffffffu);
    SetPingProgramForTest("/bin/true");
    EXPECT_EQ(QvfPing("127.0.0.1", 1000, &elapsed), 0);
    EXPECT_LT(elapsed, 1000u);
    EXPECT_EQ(QvfPing("127.0.0.1", 1000, nullptr), 0);
    SetPingProgramForTest("/no/such/ping");
    EXPECT_EQ(QvfPing("127.0.0.1", 1000, &elapsed), 0);
    EXPECT_EQ(elapsed, 0x7fffffffu);
    SetPingProgramForTest(nullptr);
    EXPECT_EQ(QvfPing(nullptr, 1000, &elapsed), 0);
    EXPECT_EQ(elapsed, 0x7fffffffu);
}

}  // namespace
