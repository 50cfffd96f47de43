// The 10-Gigabit packet path across a real link: the emulated camera program
// runs in one network namespace and sends its frames out of an AF_PACKET
// socket on its end of a veth pair; this test binary runs again in the other
// namespace as the library's process, registers, finds the camera by
// discovery, and reads images over the pair. Needs root, ip and AF_PACKET;
// without them the tests fail with the reason, they never skip.
//
// The library's side is the suite TenGigVethChild, registered only in the
// process started with QVCON_VETH_CHILD=1.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "QvFile.h"
#include "core/camera_record.h"
#include "core/record_blocks.h"
#include "imaging/packed_reference.h"
#include "pool/pool_fixture.h"
#include "qvcon/acquire.h"
#include "transport/command_channel.h"
#include "transport/emu_data_fixture.h"
#include "transport/tengig.h"
#include "transport/tengig_veth.h"

namespace {

constexpr uint32_t kSerial = 21001;
constexpr uint32_t kW = 256, kH = 64;        // the camera's rows
constexpr uint32_t kClippedW = 128;          // a cine narrower than them: the middle of each row
constexpr uint32_t kChildBoundMs = 240000;

// ---- the library's process --------------------------------------------------

struct Packing {
    const char* name;
    uint32_t option;
    const packed_test::Layout& packing;
    uint32_t bits;
};
const Packing kPackings[] = {
    {"P10", QV_IMG_P10, packed_test::kP10, 10},
    {"P12L", QV_IMG_P12L, packed_test::kP12L, 12},
};

// Images first .. first + count - 1 of the pattern, `width` columns from
// column `from` of the camera's rows, packed.
std::vector<uint8_t> Expected(const Packing& p, int32_t first, uint32_t count, uint32_t width, uint32_t from) {
    std::vector<uint8_t> all;
    std::vector<uint16_t> codes(size_t{width} * kH);
    const uint32_t mask = (1u << p.bits) - 1;
    for (uint32_t i = 0; i < count; ++i) {
        for (uint32_t r = 0; r < kH; ++r)
            for (uint32_t c = 0; c < width; ++c)
                codes[r * width + c] =
                    static_cast<uint16_t>(emu::Pattern(first + static_cast<int32_t>(i), r, from + c) & mask);
        const auto one = packed_test::ReferencePack(p.packing, codes);
        all.insert(all.end(), one.begin(), one.end());
    }
    return all;
}

uint64_t PackedBytes(const Packing& p, uint32_t width, uint32_t count) {
    return (uint64_t{width} * kH * p.bits + 7) / 8 * count;
}

class LibrarySide : public pooltest::PoolTest {
protected:
    void SetUp() override {
        const char* root = std::getenv("QVCON_TEST_ROOT");
        repo_ = std::string(root ? root : "/tmp") + "/veth_repo";
        EnableDllMessages = 0;
        SetDiscoveryTimeForTest(pooltest::kTestDiscoveryMs);
        InitSock();
    }

    uint32_t FindCamera() {
        uint32_t found = kMaxCameras;
        pooltest::PassUntil([&] {
            for (uint32_t cn = 0; cn < kMaxCameras; ++cn)
                if (IsNetworkKind(CP[cn].CameraKind) && CP[cn].Serial == kSerial) found = cn;
            return found < kMaxCameras;
        });
        return found;
    }

    // The cine's width as the library holds it: the camera's rows or fewer.
    static void CineWidth(uint32_t cn, uint32_t width) {
        SetAt<uint32_t>(&CP[cn].CineParams[1], 0, width);
        SetAt<uint32_t>(&CP[cn].CineParams[1], 4, kH);
    }

    static ErrCode Read(uint32_t cn, const Packing& p, int32_t first, uint32_t count, uint32_t width,
                        std::vector<uint8_t>* out) {
        out->assign(PackedBytes(p, width, count) + 64, 0xAB);
        int32_t cine = 1;
        const ImageRange range{first, count};
        return QvGetImage(cn, &cine, &range, QV_IMG_AS_SENT | p.option, out->data());
    }
};

void LibraryReadsOverThePair() {
    struct Child : LibrarySide {
        void TestBody() override {
            ASSERT_GE(Register(), 0);   // warnings (no FireWire driver) are positive
            const uint32_t cn = FindCamera();
            ASSERT_LT(cn, kMaxCameras) << "the camera was not found across the pair";
            ASSERT_EQ(TenGigAdapterCount(), 1u) << "the library's veth end is its one 10-Gigabit adapter";
            ASSERT_EQ(Get10gPath(cn), 1u) << "the camera takes the packet path";
            char mac[13];
            std::snprintf(mac, sizeof mac, "%02x%02x%02x%02x%02x%02x", CP[cn].AdapterMac[0], CP[cn].AdapterMac[1],
                          CP[cn].AdapterMac[2], CP[cn].AdapterMac[3], CP[cn].AdapterMac[4], CP[cn].AdapterMac[5]);
            EXPECT_STREQ(mac, vethtest::kLibraryMacHex);

            for (const Packing& p : kPackings) {
                for (const uint32_t width : {kW, kClippedW}) {
                    SCOPED_TRACE(std::string(p.name) + " width " + std::to_string(width));
                    CineWidth(cn, width);
                    std::vector<uint8_t> got;
                    ASSERT_EQ(Read(cn, p, 20, 2, width, &got), 0);
                    const std::vector<uint8_t> want = Expected(p, 20, 2, width, (kW - width) / 2);
                    EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin())) << "the pattern's pixels";
                    EXPECT_EQ(got[want.size()], 0xAB) << "nothing past the images";
                }
            }

            // Frame 5 lies inside the second image: the first attempt keeps one
            // image and loses the transfer, the second asks for the other two.
            CineWidth(cn, kW);
            char command[kCmdBufferSize] = "set emu.tengig.drop:5";
            ASSERT_EQ(WriteCmdGRTimeOut(cn, command, 5000), 0);
            const uint64_t lost = CP[cn].LostPackets10g;
            std::vector<uint8_t> got;
            ASSERT_EQ(Read(cn, kPackings[0], 30, 3, kW, &got), 0);
            const std::vector<uint8_t> want = Expected(kPackings[0], 30, 3, kW, 0);
            EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin()));
            EXPECT_EQ(CP[cn].LostPackets10g, lost + 1) << "one attempt lost its transfer";
            QvUnregisterClient(nullptr);
        }
    };
    ::testing::RegisterTest("TenGigVethChild", "LibraryReadsOverThePair", nullptr, nullptr, __FILE__, __LINE__,
                            []() -> ::testing::Test* { return new Child; });
}

const bool kChildRegistered = [] {
    if (std::getenv("QVCON_VETH_CHILD")) LibraryReadsOverThePair();
    return true;
}();

// ---- the parent: namespaces, the camera program, the library's process ----

// The camera program in the camera's namespace, its request lines printed.
bool StartCamera(const vethtest::Namespaces& ns, vethtest::Background* cam, std::string* why) {
    const std::string qvcam = vethtest::Beside("qvcam");
    if (access(qvcam.c_str(), X_OK) != 0) {
        *why = "no emulated camera program at " + qvcam;
        return false;
    }
    if (!cam->Start({vethtest::IpTool(), "netns", "exec", ns.CameraNs(), qvcam, "--address", vethtest::kCameraIp,
                     "--tengig-if", ns.CameraIf(), "--serial", std::to_string(kSerial), "--verbose", "--set",
                     "c1.res=" + std::to_string(kW) + " x " + std::to_string(kH)},
                    why))
        return false;
    if (!cam->WaitFor("qvcam: model", 30000)) {
        *why = "the camera did not start: " + cam->Output();
        return false;
    }
    return true;
}

plat::ProcessResult RunLibrary(const vethtest::Namespaces& ns) {
    plat::ProcessOptions o;
    o.captureOutput = true;
    return plat::RunProcess({vethtest::IpTool(), "netns", "exec", ns.LibraryNs(), "env", "QVCON_VETH_CHILD=1",
                             std::string("QVCON_LOCAL_ADDRS=") + vethtest::kLibraryIp,
                             std::string("QVCON_DISCOVERY_TARGET=") + vethtest::kCameraIp + ":7380",
                             vethtest::SelfPath(), "--gtest_filter=TenGigVethChild.*"},
                            kChildBoundMs, o);
}

// The request lines the camera printed ("> line").
std::vector<std::string> CameraRequests(vethtest::Background& cam) {
    std::vector<std::string> lines;
    std::istringstream in(cam.Output());
    for (std::string line; std::getline(in, line);)
        if (line.rfind("> ", 0) == 0) lines.push_back(line.substr(2));
    return lines;
}

TEST(TenGigVeth, ImagesCrossThePairPixelEqual) {
    vethtest::Namespaces ns;
    std::string why;
    ASSERT_TRUE(ns.Create(&why)) << why;
    vethtest::Background cam;
    ASSERT_TRUE(StartCamera(ns, &cam, &why)) << why;
    const plat::ProcessResult child = RunLibrary(ns);
    ASSERT_TRUE(child.started);
    EXPECT_EQ(child.exitCode, 0) << child.output;
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;

    // The camera's request log is printed every 100 ms: wait for the last request.
    EXPECT_TRUE(cam.WaitFor("start:31, cnt:2", 30000)) << cam.Output();
    const std::vector<std::string> asked = CameraRequests(cam);
    std::vector<std::string> ximg;
    for (const std::string& line : asked)
        if (line.rfind("ximg", 0) == 0) ximg.push_back(line);
    ASSERT_FALSE(ximg.empty()) << cam.Output();
    for (const std::string& line : ximg)
        EXPECT_NE(line.find(std::string("dest:") + vethtest::kLibraryMacHex), std::string::npos) << line;
    // The dropped frame's attempt and the one resuming after its whole image.
    ASSERT_GE(ximg.size(), 2u);
    EXPECT_NE(ximg[ximg.size() - 2].find("start:30, cnt:3"), std::string::npos) << ximg[ximg.size() - 2];
    EXPECT_NE(ximg.back().find("start:31, cnt:2"), std::string::npos) << ximg.back();
}

// Namespaces of a run that died are deleted by the next one; the objects
// delete theirs when they go, also when a test fails half-way.
TEST(TenGigVeth, NamespacesGoAfterAFailureAndAfterADeadRun) {
    const std::string problem = vethtest::SetUpProblem();
    ASSERT_EQ(problem, "") << problem;
    // A pid that has surely ended: a child that was reaped.
    pid_t dead = 0;
    {
        int pid = 0;
        ASSERT_TRUE(plat::StartDetached({"true"}, &pid));
        ASSERT_TRUE(pooltest::WaitUntil([&] { return !plat::ProcessRunning(pid); }));
        dead = pid;
    }
    const std::string leftover = "qvtg-" + std::to_string(dead) + "-cam";
    ASSERT_TRUE(vethtest::Ip({"netns", "add", leftover}));

    std::string camNs, libNs;
    {
        vethtest::Namespaces ns;
        std::string why;
        ASSERT_TRUE(ns.Create(&why)) << why;
        EXPECT_FALSE(ns.Exists(leftover)) << "a dead run's namespace is cleared first";
        camNs = ns.CameraNs();
        libNs = ns.LibraryNs();
        vethtest::Background cam;
        ASSERT_TRUE(StartCamera(ns, &cam, &why)) << why;
        // Leaving here as a failing assertion would: the camera is killed and
        // both namespaces go with the objects.
    }
    std::string list;
    ASSERT_TRUE(vethtest::Ip({"netns", "list"}, &list));
    EXPECT_EQ(list.find(camNs), std::string::npos) << list;
    EXPECT_EQ(list.find(libNs), std::string::npos) << list;
    if (list.find(leftover) != std::string::npos) vethtest::Ip({"netns", "delete", leftover});
}

}  // namespace
