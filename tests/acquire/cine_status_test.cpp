// Cine states: the "cstats" parser, the states of every interface kind (the
// cache of an Ethernet camera that cannot be asked, the cine restored from
// NVM that stands for cine 1, the FireWire status and ring registers), the
// DEF word of a cine's state, the live cine handle and image ranges.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "QvFile.h"
#include "acquire/cine_status.h"
#include "acquire/partitions.h"
#include "acquire/recording.h"
#include "acquire/recording_fixture.h"

namespace {

using rectest::FwScript;
using rectest::kCines;

bool operator==(const CineStatus& a, const CineStatus& b) {
    return a.Stored == b.Stored && a.Active == b.Active && a.Triggered == b.Triggered;
}

// ---- the "cstats" parser ----

struct ParseCase {
    const char* reply;
    uint32_t count;
    std::vector<CineStatus> first;   // entries 0, 1, 2 ... (the rest stay clear)
};

// Catches a parser that takes a word inside another, lets a bad cine token
// index before entry 0 or past the caller's array, or wraps the count of a
// reply that ends at cine 0.
TEST(CineStatusParser, RepliesOfEveryShape) {
    const ParseCase cases[] = {
        {"c0 ACT c1 STR TRG c2 INV", 1, {{0, 1, 0}, {1, 0, 1}, {0, 0, 0}}},
        {"c0 : {ACT }, c1 : {STR TRG }, c2 : {INV }", 1, {{0, 1, 0}, {1, 0, 1}, {0, 0, 0}}},
        {"c0 : { }, c1 : {STR }, c16 : {ACT }, c2 : {STR }", 1, {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}}},   // c16 >= L ends it
        {"c-1 : {ACT }, cine : {STR }, c1x : {STR }, c1 : {TRG }", 1, {{0, 0, 0}, {0, 0, 1}}},
        {"c : {ACT }", 1, {{0, 1, 0}}},                          // "c" alone is cine 0
        {"c0 : {INV }", 0, {{0, 0, 0}}},                         // no wrap below 0
        {"", 1, {{0, 0, 0}}},
        {"ERR: not recording", 1, {{0, 0, 0}}},                  // words before a cine are skipped
        {"c3 : {STR }", 3, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 0, 0}}},
        {"c1 : {XSTR STRX ACTIVE STR}", 1, {{0, 0, 0}, {1, 0, 0}}},
        {"c1:{STR}\\c2\t{ACT}\r\n", 2, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
        {"c99999999999 STR c1 STR", 1, {{0, 0, 0}, {0, 0, 0}}},  // a number past 32 bits ends it
    };
    for (const ParseCase& k : cases) {
        SCOPED_TRACE(k.reply);
        std::vector<CineStatus> states(kCines, CineStatus{7, 7, 7});
        uint32_t count = 99;
        ParseCineStates(k.reply, states.data(), kCines, &count);
        EXPECT_EQ(count, k.count);
        for (uint32_t c = 0; c < kCines; ++c) {
            const CineStatus want = c < k.first.size() ? k.first[c] : CineStatus{0, 0, 0};
            EXPECT_TRUE(states[c] == want) << "entry " << c;
        }
    }
    std::vector<CineStatus> states(kCines);
    ParseCineStates("c1 STR", states.data(), kCines, nullptr);   // the count is optional
    EXPECT_EQ(states[1].Stored, 1u);
}

// ---- states by interface kind ----

class CineStates : public rectest::RecordingTest {};

// Catches a status read that ignores the camera, keeps an old cache, or
// answers a failed read with zeros instead of the last state it knew.
TEST_F(CineStates, EthernetCameraAnswersAndAFailedReadGivesTheCache) {
    qvcam::Camera& cam = StartCam(2, 7);
    Net(1, cam, 7, 2);
    cam.SetVar("c1.state", "{STR TRG }");
    cam.SetVar("c2.state", "{ACT }");
    std::vector<CineStatus> s(kCines);
    EXPECT_EQ(QvGetCineStatus(1, s.data()), 0);   // the camera has one partition: c2 is INV
    EXPECT_TRUE(s[1] == (CineStatus{1, 0, 1}));
    EXPECT_EQ(CP[1].AnyCineStored, 1u);
    ASSERT_TRUE(QvSetPartitions(1, 2, std::vector<uint32_t>{1, 1}.data()) >= 0);
    cam.SetVar("c1.state", "{STR TRG }");
    cam.SetVar("c2.state", "{ACT }");
    EXPECT_EQ(QvGetCineStatus(1, s.data()), 0);
    EXPECT_TRUE(s[1] == (CineStatus{1, 0, 1}));
    EXPECT_TRUE(s[2] == (CineStatus{0, 1, 0}));

    cam.SetErrorReply("cstats", "ERR: busy now");
    std::vector<CineStatus> cached(kCines, CineStatus{9, 9, 9});
    EXPECT_EQ(QvGetCineStatus(1, cached.data()), qv::kCmdErrReply);
    EXPECT_EQ(std::memcmp(cached.data(), s.data(), sizeof(CineStatus) * kCines), 0);
    EXPECT_EQ(CP[1].AnyCineStored, 1u);

    cam.ClearErrorReplies();
    cam.SetVar("c1.state", "{ }");
    EXPECT_EQ(QvGetCineStatus(1, s.data()), 0);
    EXPECT_EQ(CP[1].AnyCineStored, 0u);
    EXPECT_EQ(QvGetCineStatus(1, nullptr), -200);
    PoolValid = 1;
    EXPECT_EQ(QvGetCineStatus(5, s.data()), -292);
    PoolValid = 0;
}

// Catches a restored cine that stops standing for cine 1 too early, or never:
// it reads stored and triggered until cine 1 is deleted or a recording starts.
TEST_F(CineStates, RestoredCineStandsForCineOneUntilDeletedOrRecorded) {
    qvcam::Camera& cam = StartCam(2, 7);
    Net(1, cam, 7, 1);
    std::vector<CineStatus> s(kCines);
    for (int end = 0; end < 3; ++end) {
        SCOPED_TRACE(end);
        CP[1].FlashRedirectCine = 1003;   // what a restore of flash cine 3 leaves
        cam.SetVar("c1.state", "{ACT }");
        EXPECT_EQ(QvGetCineStatus(1, s.data()), 0);
        EXPECT_TRUE(s[0] == (CineStatus{0, 1, 0}));
        EXPECT_TRUE(s[1] == (CineStatus{1, 0, 1}));
        EXPECT_EQ(CP[1].AnyCineStored, 1u);
        // The cache keeps what the camera said.
        CineStatus cachedOne;
        std::memcpy(&cachedOne, CP[1].CineStatusCache[1], sizeof cachedOne);
        EXPECT_TRUE(cachedOne == (CineStatus{0, 1, 0}));
        if (end == 0) {
            QvDeleteCine(1, 2);   // another cine: the stand-in stays
            EXPECT_EQ(CP[1].FlashRedirectCine, 1003u);
            QvDeleteCine(1, 1);
        }
        if (end == 1) QvRecordCine(1);
        if (end == 2) QvRecordCineNoDel(1);
        EXPECT_EQ(CP[1].FlashRedirectCine, 0u);
        EXPECT_EQ(QvGetCineStatus(1, s.data()), 0);
        EXPECT_EQ(s[1].Stored, 0u);
    }
}

// Catches a FireWire status read that misreads the bits, reads the ring
// before a cine is stored, or asks the camera again once it knows.
TEST_F(CineStates, FireWireStatusBitsAndRing) {
    struct Case {
        uint32_t reg;
        bool fail;
        ErrCode status;
        CineStatus e0, e1;
        bool ringRead;
    };
    const Case cases[] = {
        {0, false, 0, {0, 0, 0}, {0, 1, 0}, false},
        {1, false, 0, {0, 1, 0}, {1, 0, 1}, true},     // stored implies triggered
        {2, false, 0, {0, 0, 0}, {0, 1, 1}, false},    // triggered, still recording
        {3, false, 0, {0, 1, 0}, {1, 0, 1}, true},
        {1, true, qv::kAsyncRead, {0, 0, 0}, {0, 1, 0}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.reg);
        FwScript fw;
        FireWire(1, fw);
        fw.words = {{kFwRegCineStatus, k.reg}, {kFwRegRingBase, 11}, {kFwRegRingImages, 22},
                    {kFwRegRingAddress, 33}, {kFwRegRingImageBytes, 44}};
        CineRegisters(fw);
        if (k.fail) fw.failing.insert(kFwRegCineStatus);
        std::vector<CineStatus> s(kCines, CineStatus{5, 5, 5});
        EXPECT_EQ(QvGetCineStatus(1, s.data()), k.status);
        EXPECT_TRUE(s[0] == k.e0);
        EXPECT_TRUE(s[1] == k.e1);
        EXPECT_TRUE(s[2] == (CineStatus{0, 0, 0}));
        // A stored cine's parameters are read before the ring.
        std::vector<std::string> ring = {"r 0x44"};
        for (const std::string& r : RecordedCineReads()) ring.push_back(r);
        for (const char* r : {"r 0x3c", "r 0xd8", "r 0xe4", "r 0xe0"}) ring.push_back(r);
        if (k.ringRead) {
            EXPECT_EQ(fw.log, ring);
            EXPECT_EQ(CP[1].FwImageRing[0], 11u);
            EXPECT_EQ(CP[1].FwImageRing[1], 22u);
            EXPECT_EQ(CP[1].FwImageRing[2], 33u);
            EXPECT_EQ(CP[1].FwImageRing[3], 44u);
            // Known stored: no register is read again.
            fw.log.clear();
            EXPECT_EQ(QvGetCineStatus(1, s.data()), 0);
            EXPECT_TRUE(fw.log.empty());
            EXPECT_TRUE(s[1] == (CineStatus{1, 0, 1}));
        } else {
            EXPECT_EQ(fw.log.size(), k.fail ? 0u : 1u);
        }
        SetFwBackend(nullptr);
    }
}

// Catches a simulated status that is not the record's: the armed cine is
// Active, recorded cines are stored and triggered, nothing past the
// partitions; a J4 system camera answers with its first unit's states.
TEST_F(CineStates, SimulatedFromTheRecord) {
    Sim(1, 16001, 3);
    CP[1].ActiveCineSim = 3;
    SetRecorded(1, 1, 1);
    SetRecorded(1, 4, 1);   // past the partitions
    std::vector<CineStatus> s(kCines, CineStatus{5, 5, 5});
    EXPECT_EQ(QvGetCineStatus(1, s.data()), 100);
    EXPECT_TRUE(s[1] == (CineStatus{1, 0, 1}));
    EXPECT_TRUE(s[2] == (CineStatus{0, 0, 0}));
    EXPECT_TRUE(s[3] == (CineStatus{0, 1, 0}));
    EXPECT_TRUE(s[4] == (CineStatus{0, 0, 0}));
    EXPECT_EQ(CP[1].AnyCineStored, 1u);

    Sim(2, 9, 1);
    Sim(3, kJ4VirtualCamVer, 3);
    LinkJ4(2, {1}, 3);
    std::vector<CineStatus> v(kCines);
    EXPECT_EQ(QvGetCineStatus(3, v.data()), 100);
    EXPECT_EQ(std::memcmp(v.data(), s.data(), sizeof(CineStatus) * kCines), 0);
    // A system camera whose list names itself answers from its own record.
    CP[3].UnitCN[0] = 3;
    EXPECT_EQ(QvGetCineStatus(3, v.data()), 100);
    EXPECT_TRUE(v[1] == (CineStatus{0, 0, 0}));
}

// ---- the DEF word ----

struct DefCase {
    const char* state;     // the camera's "c1.state", or null: an error reply
    int32_t set;
    std::vector<std::string> sent;
    uint32_t isDef;        // QvGetDEFAttr afterwards
};

bool StateRequest(const std::string& line) { return line.find("c1.state") != std::string::npos; }

// Catches a DEF change that loses the camera's other state words, adds DEF
// twice, takes it out of another word, or sends the reply's line end on.
TEST_F(CineStates, DefWordOnANetworkCamera) {
    const DefCase cases[] = {
        {"{STR TRG }", 1, {"get c1.state", "set c1.state {STR TRG  DEF }"}, 1},
        {"{STR DEF }", 1, {"get c1.state"}, 1},                             // there already
        {"{STR UNDEF }", 1, {"get c1.state", "set c1.state {STR UNDEF  DEF }"}, 1},
        {"{STR DEF TRG }", 0, {"get c1.state", "set c1.state {STR  TRG }"}, 0},
        {"{UNDEF DEF }", 0, {"get c1.state", "set c1.state {UNDEF  }"}, 1},   // "UNDEF" still holds the letters
        {"{STR }", 0, {"get c1.state", "set c1.state {STR }"}, 0},
        {nullptr, 1, {"get c1.state"}, 0xFFFFFFFFu},
    };
    qvcam::Camera& cam = StartCam(2, 7);
    Net(1, cam, 7, 1);
    for (const DefCase& k : cases) {
        SCOPED_TRACE(k.state ? k.state : "error reply");
        cam.ClearErrorReplies();
        if (k.state)
            cam.SetVar("c1.state", k.state);
        else
            cam.SetErrorReply("get c1.state", "ERR: name");
        cam.ClearRequests();
        QvSetDEFAttr(1, 1, k.set);
        std::vector<std::string> sent;
        for (const std::string& line : cam.Requests())
            if (StateRequest(line)) sent.push_back(line);
        EXPECT_EQ(sent, k.sent);
        uint32_t isDef = 7;
        QvGetDEFAttr(1, 1, &isDef);
        EXPECT_EQ(isDef, k.isDef);
    }
    // A reply of "state :" alone holds an empty state.
    cam.ClearErrorReplies();
    cam.SetRawReply("get c1.state", "state :\r\n");
    cam.ClearRequests();
    EXPECT_EQ(QvSetDEFAttr(1, 1, 1), 0);
    EXPECT_EQ(cam.Requests(), (std::vector<std::string>{"get c1.state", "set c1.state  DEF }"}));
}

// Catches DEF calls that reach a camera for a flash cine or a null pointer,
// or answer for another kind as a network camera would.
TEST_F(CineStates, DefWordChecksAndOtherKinds) {
    qvcam::Camera& cam = StartCam(2, 7);
    Net(1, cam, 7, 1);
    uint32_t isDef = 5;
    EXPECT_EQ(QvGetDEFAttr(1, 1, nullptr), -200);
    EXPECT_EQ(QvGetDEFAttr(63, 1, nullptr), -200);   // the pointer first
    EXPECT_EQ(QvSetDEFAttr(1, 1001, 1), 114);        // flash cines from 1001 for this caller
    EXPECT_EQ(QvGetDEFAttr(1, 1001, &isDef), 114);
    EXPECT_TRUE(cam.Requests().empty());
    CallerVersion = 700;
    EXPECT_EQ(QvSetDEFAttr(1, 101, 1), 114);
    EXPECT_TRUE(cam.Requests().empty());
    CallerVersion = 800;

    Sim(2, 16001, 1);
    EXPECT_EQ(QvSetDEFAttr(2, 1, 1), 100);
    EXPECT_EQ(QvGetDEFAttr(2, 1, &isDef), 100);
    EXPECT_EQ(isDef, 0u);
    FwScript fw;
    FireWire(3, fw);
    EXPECT_EQ(QvSetDEFAttr(3, 1, 1), 0);
    EXPECT_EQ(QvGetDEFAttr(3, 1, &isDef), 0);
    EXPECT_EQ(isDef, 1u);
    EXPECT_TRUE(fw.log.empty());
}

// ---- the live cine handle ----

// Catches a handle check that reads through a destroyed handle (the
// sanitizer sees it) or calls a stale pointer valid.
TEST_F(CineStates, LiveHandleIsAskedOfTheCineLibrary) {
    Sim(1, 16001, 1);
    CINEHANDLE out = reinterpret_cast<CINEHANDLE>(1);
    EXPECT_EQ(QvfGetLiveCH(1, &out), -2000);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(QvfGetLiveCH(1, nullptr), -200);
    EXPECT_EQ(QvfGetLiveCH(63, &out), -292);

    ASSERT_EQ(QvfNewCineLive(&CP[1].hLiveCine, 1, 0), 0);
    EXPECT_EQ(QvfGetLiveCH(1, &out), 0);
    EXPECT_EQ(out, CP[1].hLiveCine);
    QvfDestroyCine(CP[1].hLiveCine);   // the record keeps the old pointer
    EXPECT_EQ(QvfGetLiveCH(1, &out), -2000);
    CP[1].hLiveCine = nullptr;
}

// ---- image ranges ----

struct RangeCase {
    ImageRange a, b, result;
    ErrCode code;
};

// Catches an intersection that wraps a last image past 2^31 - 1, or loses
// the "whole range" meaning of {INT_MIN, 0xFFFFFFFF}.
TEST(IntersectRanges, CutsToTheCommonImages) {
    const RangeCase cases[] = {
        {{10, 5}, {12, 100}, {12, 3}, 0},
        {{10, 5}, {0, 100}, {10, 5}, 1},
        {{10, 5}, {20, 5}, {20, 0}, 0},
        {{10, 0}, {0, 100}, {0, 0}, 0},                                     // an empty range meets nothing
        {{10, 5}, {INT_MIN, 0xFFFFFFFFu}, {10, 5}, 1},                      // every image
        {{INT_MIN, 0xFFFFFFFFu}, {-5, 10}, {-5, 10}, 0},
        {{2147483640, 100}, {2147483645, 10}, {2147483645, 10}, 0},         // both reach past 2^31 - 1
        {{2147483640, 100}, {0, 5}, {0, 0}, 0},
        {{-10, 4294967295u}, {2147483000, 1000}, {2147483000, 1000}, 0},
    };
    for (const RangeCase& k : cases) {
        SCOPED_TRACE(testing::Message() << k.a.First << "+" << k.a.Cnt << " & " << k.b.First << "+" << k.b.Cnt);
        ImageRange a = k.a;
        EXPECT_EQ(QvfIntersectRanges(&a, &k.b), k.code);
        EXPECT_EQ(a.First, k.result.First);
        EXPECT_EQ(a.Cnt, k.result.Cnt);
    }
    ImageRange a{0, 1};
    EXPECT_EQ(QvfIntersectRanges(nullptr, &a), -200);
    EXPECT_EQ(QvfIntersectRanges(&a, nullptr), -200);
}

}  // namespace
