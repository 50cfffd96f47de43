// Partitions of camera memory: the checks of a request and their order, the
// "alloc" sizes and the Setup's shares, the Qv16 "partition" and its sizes,
// a camera that takes fewer or more partitions than asked (also in a J4
// system), the partitions every kind reports, and deleting a cine.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "acquire/cine_status.h"
#include "acquire/partitions.h"
#include "acquire/recording_fixture.h"

namespace {

using rectest::FwScript;
using rectest::kCines;
using rectest::Named;
using rectest::StartsWith;

// The partition traffic: what divides the memory and what reads its lengths
// back. The cine states are left out: every cine-parameter exchange that
// follows a division reads them too; StatesReadAfterDivision checks the read
// that belongs to the division.
bool PartitionRequest(const std::string& line) {
    return StartsWith(line, "alloc") || StartsWith(line, "partition") || StartsWith(line, "get info.cinemem") ||
           (StartsWith(line, "get c") && line.find(".len") != std::string::npos);
}

// The cine states are read after the division and before the first length.
bool StatesReadAfterDivision(const qvcam::Camera& cam) {
    const std::vector<std::string> lines = cam.Requests();
    const auto division = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return StartsWith(l, "alloc") || StartsWith(l, "partition");
    });
    const auto length = std::find_if(division, lines.end(), [](const std::string& l) {
        return l.find(".len") != std::string::npos;
    });
    return division != lines.end() && std::find(division, length, "cstats") != length;
}

float Share(uint32_t cn, uint32_t i) { return GetAt<float>(CP[cn].pSetup, kSetupPartitionShares + 4 * i); }
uint32_t SetupCount(uint32_t cn) { return GetAt<uint32_t>(CP[cn].pSetup, kSetupPartitionCnt); }

class Partitions : public rectest::RecordingTest {};

struct CheckCase {
    uint32_t cn;
    uint32_t count;
    std::vector<uint32_t> weights;   // empty: a null pointer
    ErrCode status;
};

// Catches checks in another order (a null pointer must win over a bad camera
// number; 114 over -287 for L + 1), a weight sum that wraps to 0, or a
// refused request that still reaches the camera.
TEST_F(Partitions, RequestChecksComeFirstAndInOrder) {
    qvcam::Camera& cam = StartCam(2, 7);
    Net(1, cam, 7, 1);
    const CheckCase cases[] = {
        {63, 2, {}, -200},
        {63, 2, {1, 1}, -292},
        {1, 0, {1}, 114},
        {1, kCines + 1, std::vector<uint32_t>(kCines + 1, 1), 114},
        {1, kCines, std::vector<uint32_t>(kCines, 1), -287},
        {1, kCines, std::vector<uint32_t>(kCines, 0), -287},   // the count before the weights
        {1, 2, {0, 0}, -286},
    };
    for (const CheckCase& k : cases) {
        SCOPED_TRACE(testing::Message() << k.cn << "/" << k.count);
        std::vector<uint32_t> w = k.weights;
        EXPECT_EQ(QvSetPartitions(k.cn, k.count, w.empty() ? nullptr : w.data()), k.status);
    }
    EXPECT_TRUE(cam.Requests().empty());
    EXPECT_EQ(CP[1].PartitionCnt, 1u);

    // Weights adding up to 2^32 are weights, not none.
    Sim(3, 16001, 1);
    std::vector<uint32_t> w = {0x80000000u, 0x80000000u};
    EXPECT_EQ(QvSetPartitions(3, 2, w.data()), 100);
    EXPECT_FLOAT_EQ(Share(3, 0), 50.0f);
}

// Catches sizes computed from the wrong memory or rounded, shares that are
// not the weights' percentages, or weights that are not given back as the
// camera's split.
TEST_F(Partitions, OlderCameraAllocatesByWeight) {
    qvcam::Camera& cam = StartCam(2, 7);
    cam.SetVar("info.cinemem", "4000");
    Net(1, cam, 7, 1, 64);
    std::vector<uint32_t> w = {1, 1, 2};
    EXPECT_EQ(QvSetPartitions(1, 3, w.data()), 0);
    EXPECT_EQ(Transcript({{"C", &cam}}, PartitionRequest),
              (std::vector<std::string>{"C: get info.cinemem", "C: alloc {1000,1000,2000}", "C: get c1.len",
                                        "C: get c2.len", "C: get c3.len"}));
    EXPECT_TRUE(StatesReadAfterDivision(cam));
    EXPECT_EQ(w, (std::vector<uint32_t>{1, 1, 2}));
    EXPECT_EQ(CP[1].PartitionCnt, 3u);
    EXPECT_EQ(SetupCount(1), 3u);
    EXPECT_FLOAT_EQ(Share(1, 0), 25.0f);
    EXPECT_FLOAT_EQ(Share(1, 1), 25.0f);
    EXPECT_FLOAT_EQ(Share(1, 2), 50.0f);
    // Every cine 0 to 3 loses its DEF word (more than one partition).
    for (int c = 0; c <= 3; ++c) {
        const std::string get = "get c" + std::to_string(c) + ".state";
        EXPECT_NE(std::find(cam.Requests().begin(), cam.Requests().end(), get), cam.Requests().end()) << get;
    }
    // The camera divided its memory as asked.
    uint32_t count = kCines;
    std::vector<uint32_t> sizes(kCines, 0);
    EXPECT_EQ(QvGetPartitions(1, &count, sizes.data()), 0);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(sizes[0], 1000u);
    EXPECT_EQ(sizes[2], 2000u);
    EXPECT_EQ(sizes[3], 0u);

    // Both ways the division truncates: 1 and 2 of 1000 are 333 and 666,
    // which are 0.999 and 1.998 of the weights' 3.
    cam.SetVar("info.cinemem", "1000");
    cam.ClearRequests();
    std::vector<uint32_t> odd = {1, 2};
    EXPECT_EQ(QvSetPartitions(1, 2, odd.data()), 0);
    EXPECT_EQ(Transcript({{"C", &cam}}, PartitionRequest)[1], "C: alloc {333,666}");
    EXPECT_EQ(odd, (std::vector<uint32_t>{0, 1}));
}

// Catches a Qv16 camera that is sent sizes, asked for every length, or given
// sizes in the wrong unit: "c1.len" 0x10000 at kernsz 4096 is 256 for all.
TEST_F(Partitions, Qv16DividesEquallyAndReportsTheFirstLength) {
    qvcam::Camera& cam = StartCam(2, 16001);
    cam.SetVar("info.kernsz", "4096");
    Net(1, cam, 16001, 1, 4096);
    std::vector<uint32_t> w = {1, 1, 1};
    EXPECT_EQ(QvSetPartitions(1, 3, w.data()), 0);
    EXPECT_EQ(Transcript({{"C", &cam}}, PartitionRequest),
              (std::vector<std::string>{"C: get info.cinemem", "C: partition 3", "C: get c1.len"}));
    EXPECT_TRUE(StatesReadAfterDivision(cam));
    for (const std::string& line : cam.Requests()) EXPECT_EQ(line.find("state"), std::string::npos) << line;

    cam.SetVar("c1.len", "10000");
    cam.ClearRequests();
    uint32_t count = kCines;
    std::vector<uint32_t> sizes(kCines, 9);
    EXPECT_EQ(QvGetPartitions(1, &count, sizes.data()), 0);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(std::vector<uint32_t>(sizes.begin(), sizes.begin() + 4), (std::vector<uint32_t>{256, 256, 256, 9}));
    EXPECT_EQ(cam.Requests(), (std::vector<std::string>{"cstats", "get c1.len"}));
    // Only the count: no length is asked; room for one size: one is written.
    cam.ClearRequests();
    count = 0;
    EXPECT_EQ(QvGetPartitions(1, &count, nullptr), 0);
    EXPECT_EQ(cam.Requests(), (std::vector<std::string>{"cstats"}));
    count = 1;
    sizes.assign(kCines, 9);
    EXPECT_EQ(QvGetPartitions(1, &count, sizes.data()), 0);
    EXPECT_EQ(sizes[0], 256u);
    EXPECT_EQ(sizes[1], 9u);
    EXPECT_EQ(QvGetPartitions(1, nullptr, sizes.data()), -200);
}

// Catches a unit that is asked for the count the first camera refused, a
// count that is not lowered for the units after, or a virtual camera left
// with the old division: a J4 system, its first unit taking one fewer.
TEST_F(Partitions, J4UnitsFollowTheCountTheFirstUnitTook) {
    qvcam::Camera& m = StartCam(2, 7, 100);
    qvcam::Camera& u1 = StartCam(3, 7, 101);
    qvcam::Camera& u2 = StartCam(4, 7, 102);
    for (qvcam::Camera* c : {&m, &u1, &u2}) c->SetVar("info.cinemem", "4000");
    u1.SetPartitionSurplus(-1);
    Net(1, m, 9);
    Net(2, u1, 31);
    Net(3, u2, 31);
    Sim(4, kJ4VirtualCamVer, 1);
    LinkJ4(1, {2, 3}, 4);
    std::vector<uint32_t> w = {1, 1, 2};
    EXPECT_EQ(QvSetPartitions(2, 3, w.data()), 114);
    const auto alloc = [](const std::string& line) { return line.find("alloc") != std::string::npos; };
    EXPECT_EQ(Transcript({{"M", &m}, {"U1", &u1}, {"U2", &u2}}, alloc),
              (std::vector<std::string>{"U1: alloc {1000,1000,2000}", "U2: alloc {1000,1000}"}));
    EXPECT_EQ(w, (std::vector<uint32_t>{1, 1, 2}));   // the two the camera took, each 1000 of 4000
    for (uint32_t cn : {2u, 3u, 4u}) {
        SCOPED_TRACE(cn);
        EXPECT_EQ(CP[cn].PartitionCnt, 2u);
        EXPECT_EQ(SetupCount(cn), 2u);
    }
    EXPECT_EQ(CP[1].PartitionCnt, 1u);   // the source camera keeps its own division
}

// Catches a camera that took more partitions than asked making the library
// write weights past the caller's array (the sanitizer sees it) or keep a
// count beyond the cines the caller sees.
TEST_F(Partitions, MorePartitionsThanAskedStayInsideTheCallersWeights) {
    qvcam::Camera& cam = StartCam(2, 7);
    cam.SetVar("info.cinemem", "4000");
    Net(1, cam, 7, 1);
    for (int extra : {2, 40}) {
        SCOPED_TRACE(extra);
        cam.SetPartitionSurplus(extra);
        auto w = std::make_unique<uint32_t[]>(2);   // exactly the caller's two weights
        w[0] = 1;
        w[1] = 3;
        EXPECT_EQ(QvSetPartitions(1, 2, w.get()), 114);
        EXPECT_EQ(w[0], 1u);
        EXPECT_EQ(w[1], 3u);
        EXPECT_EQ(CP[1].PartitionCnt, extra == 2 ? 4u : kCines - 1);
        EXPECT_EQ(SetupCount(1), CP[1].PartitionCnt);
    }
}

// Catches an "alloc" made up without the memory size: a failed or zero
// "info.cinemem" divides nothing.
TEST_F(Partitions, NoMemorySizeNoAlloc) {
    qvcam::Camera& cam = StartCam(2, 7);
    Net(1, cam, 7, 1);
    std::vector<uint32_t> w = {1, 1};
    cam.SetErrorReply("get info.cinemem", "ERR: not ready");
    EXPECT_EQ(QvSetPartitions(1, 2, w.data()), qv::kCmdErrReply);
    cam.ClearErrorReplies();
    cam.SetVar("info.cinemem", "0");
    EXPECT_EQ(QvSetPartitions(1, 2, w.data()), 114);
    for (const std::string& line : cam.Requests()) EXPECT_EQ(line.find("alloc"), std::string::npos) << line;
    EXPECT_EQ(w, (std::vector<uint32_t>{1, 1}));
    EXPECT_EQ(CP[1].PartitionCnt, 1u);   // what the camera still has
}

// Catches a simulated division that leaves the last partition stored, keeps
// an armed cine, or does not reach the other units of a J4 system.
TEST_F(Partitions, SimulatedRecordsTakeTheDivision) {
    Sim(1, 16001, 4);
    CP[1].ActiveCineSim = 2;
    for (uint32_t c = 0; c <= 4; ++c) SetRecorded(1, c, 1);
    std::vector<uint32_t> w = {1, 3, 4};
    EXPECT_EQ(QvSetPartitions(1, 3, w.data()), 100);
    EXPECT_EQ(CP[1].ActiveCineSim, 0u);
    for (uint32_t c = 0; c <= 3; ++c) EXPECT_EQ(Recorded(1, c), 0u) << c;
    EXPECT_EQ(Recorded(1, 4), 1u);   // past the new partitions
    EXPECT_EQ(SetupCount(1), 3u);
    EXPECT_FLOAT_EQ(Share(1, 1), 37.5f);

    // A simulated J4 unit divides its system; the virtual camera hands over.
    Sim(2, 9, 1);
    Sim(3, 31, 1);
    Sim(4, 31, 1);
    Sim(5, kJ4VirtualCamVer, 1);
    LinkJ4(2, {3, 4}, 5);
    std::vector<uint32_t> two = {1, 1};
    EXPECT_EQ(QvSetPartitions(5, 2, two.data()), 100);
    for (uint32_t cn : {3u, 4u, 5u}) EXPECT_EQ(SetupCount(cn), 2u) << cn;
    EXPECT_EQ(SetupCount(2), 0u);
}

// Catches partitions reported from the wrong place: a FireWire camera has
// one, its RAM; a simulated one the Setup's shares of its RAM; a J4 system
// camera its first unit's, times its units.
TEST_F(Partitions, EveryKindReportsItsPartitions) {
    FwScript fw;
    FireWire(1, fw);
    CP[1].FBMSize = 2048;
    uint32_t count = 4;
    std::vector<uint32_t> sizes(4, 7);
    EXPECT_EQ(QvGetPartitions(1, &count, sizes.data()), 0);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(sizes[0], 2048u);
    count = 0;   // no room: nothing written
    sizes.assign(4, 7);
    EXPECT_EQ(QvGetPartitions(1, &count, sizes.data()), 0);
    EXPECT_EQ(sizes[0], 7u);
    EXPECT_TRUE(fw.log.empty());

    Sim(2, 16001, 2);
    CP[2].FBMSize = 1000;
    SetAt<uint32_t>(CP[2].pSetup, kSetupPartitionCnt, 2);
    SetAt<float>(CP[2].pSetup, kSetupPartitionShares, 25.0f);
    SetAt<float>(CP[2].pSetup, kSetupPartitionShares + 4, 75.0f);
    count = 4;
    sizes.assign(4, 7);
    EXPECT_EQ(QvGetPartitions(2, &count, sizes.data()), 100);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(sizes, (std::vector<uint32_t>{250, 750, 7, 7}));
    count = 1;
    sizes.assign(4, 7);
    EXPECT_EQ(QvGetPartitions(2, &count, sizes.data()), 100);
    EXPECT_EQ(sizes, (std::vector<uint32_t>{250, 7, 7, 7}));

    Sim(3, 9, 1);
    Sim(4, kJ4VirtualCamVer, 1);
    Sim(5, 31, 1);
    LinkJ4(3, {2, 5}, 4);
    count = 4;
    sizes.assign(4, 7);
    EXPECT_EQ(QvGetPartitions(4, &count, sizes.data()), 100);
    EXPECT_EQ(sizes, (std::vector<uint32_t>{500, 1500, 7, 7}));
}

// Catches a deletion that reaches the camera for a cine it cannot have,
// forgets the other units of a J4 system, or leaves the record's flag.
TEST_F(Partitions, DeletingACine) {
    qvcam::Camera& m = StartCam(2, 7, 100);
    qvcam::Camera& u1 = StartCam(3, 7, 101);
    qvcam::Camera& u2 = StartCam(4, 7, 102);
    Net(1, m, 9);
    Net(2, u1, 31, 2);
    Net(3, u2, 31, 2);
    Sim(4, kJ4VirtualCamVer, 2);
    LinkJ4(1, {2, 3}, 4);
    const std::vector<Named> all = {{"M", &m}, {"U1", &u1}, {"U2", &u2}};
    const auto keepAll = [](const std::string&) { return true; };

    EXPECT_EQ(QvDeleteCine(2, kCines), -293);
    EXPECT_EQ(QvDeleteCine(2, 1000), -293);
    EXPECT_TRUE(Transcript(all, keepAll).empty());

    for (uint32_t cn : {2u, 3u, 4u}) SetRecorded(cn, 2, 1);
    QvDeleteCine(2, 2);
    EXPECT_EQ(Transcript(all, keepAll),
              (std::vector<std::string>{"U1: del {cine: 2}", "U2: del {cine: 2}", "U1: cstats"}));
    for (uint32_t cn : {2u, 3u, 4u}) EXPECT_EQ(Recorded(cn, 2), 0u) << cn;

    Clear(all);
    SetRecorded(2, 0, 1);
    EXPECT_EQ(QvDeleteCine(2, 0), 0);   // the preview: nothing to delete on the camera
    EXPECT_EQ(Transcript(all, keepAll), (std::vector<std::string>{"U1: cstats"}));
    EXPECT_EQ(Recorded(2, 0), 0u);
}

// Catches a simulated deletion that leaves cine 1 with its recorded
// settings on a one-partition camera, or a FireWire deletion that does not
// record over the one cine.
TEST_F(Partitions, DeletingOnSimulatedAndFireWireCameras) {
    Sim(1, 16001, 1);
    SetAt<uint32_t>(&CP[1].CineParams[0], kApImCount, 500);
    SetAt<uint32_t>(&CP[1].CineParams[1], kApImCount, 77);
    SetRecorded(1, 1, 1);
    EXPECT_EQ(QvDeleteCine(1, 1), 100);
    EXPECT_EQ(GetAt<uint32_t>(&CP[1].CineParams[1], kApImCount), 500u);
    EXPECT_EQ(Recorded(1, 1), 0u);

    FwScript fw;
    FireWire(2, fw);
    EXPECT_EQ(QvDeleteCine(2, 1), 0);
    EXPECT_EQ(fw.log.front(), "w 0x2c=1");
}

}  // namespace
