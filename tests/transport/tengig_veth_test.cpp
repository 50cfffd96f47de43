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
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <thread>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "QvFile.h"
#include "core/camera_record.h"
#include "core/record_blocks.h"
#include "imaging/packed_reference.h"
#include "platform/module.h"
#include "platform/packet_capture.h"
#include "pool/pool_fixture.h"
#include "pool/record_lifecycle.h"
#include "qv10g_control.h"
#include "qvcon/acquire.h"
#include "transport/command_channel.h"
#include "transport/emu_data_fixture.h"
#include "transport/tengig.h"
#include "transport/tengig_frame.h"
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
public:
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

// The checks both receive paths pass: the camera on the path, P10 and P12L
// images whole and clipped, and a lost frame's attempt resumed.
void ReadsOverThePair(LibrarySide& t, uint32_t cn, uint32_t path) {
    ASSERT_EQ(Get10gPath(cn), path);
    char mac[13];
    std::snprintf(mac, sizeof mac, "%02x%02x%02x%02x%02x%02x", CP[cn].AdapterMac[0], CP[cn].AdapterMac[1],
                  CP[cn].AdapterMac[2], CP[cn].AdapterMac[3], CP[cn].AdapterMac[4], CP[cn].AdapterMac[5]);
    EXPECT_STREQ(mac, vethtest::kLibraryMacHex) << "the adapter \"ximg\" names";

    for (const Packing& p : kPackings) {
        for (const uint32_t width : {kW, kClippedW}) {
            SCOPED_TRACE(std::string(p.name) + " width " + std::to_string(width));
            LibrarySide::CineWidth(cn, width);
            std::vector<uint8_t> got;
            ASSERT_EQ(LibrarySide::Read(cn, p, 20, 2, width, &got), 0);
            const std::vector<uint8_t> want = Expected(p, 20, 2, width, (kW - width) / 2);
            EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin())) << "the pattern's pixels";
            EXPECT_EQ(got[want.size()], 0xAB) << "nothing past the images";
        }
    }

    // Frame 5 lies inside the second image: the first attempt keeps the one
    // whole image before it and loses the transfer; the next asks for the
    // rest.
    LibrarySide::CineWidth(cn, kW);
    char command[kCmdBufferSize] = "set emu.tengig.drop:5";
    ASSERT_EQ(WriteCmdGRTimeOut(cn, command, 5000), 0);
    const uint64_t lost = CP[cn].LostPackets10g;
    std::vector<uint8_t> got;
    ASSERT_EQ(LibrarySide::Read(cn, kPackings[0], 30, 3, kW, &got), 0);
    const std::vector<uint8_t> want = Expected(kPackings[0], 30, 3, kW, 0);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin()));
    EXPECT_EQ(CP[cn].LostPackets10g, lost + 1) << "one attempt lost its transfer";
}

void RegisterChildren() {
    struct Packets : LibrarySide {
        void TestBody() override {
            ASSERT_GE(Register(), 0);   // warnings (no FireWire driver) are positive
            const uint32_t cn = FindCamera();
            ASSERT_LT(cn, kMaxCameras) << "the camera was not found across the pair";
            ASSERT_EQ(TenGigAdapterCount(), 1u) << "the library's veth end is its one 10-Gigabit adapter";
            ASSERT_EQ(Qv10gPresent, 0u);
            ReadsOverThePair(*this, cn, 1);
            QvUnregisterClient(nullptr);
        }
    };
    // With the driver's stand-in on the plugin path (packet mode: it reads
    // the bound camera's frames from its own raw socket on the adapter).
    struct Driver : LibrarySide {
        void TestBody() override {
            ASSERT_GE(Register(), 0);
            ASSERT_EQ(Qv10gPresent, 1u) << "the stand-in is found through QVCON_PLUGIN_PATH";
            const uint32_t cn = FindCamera();
            ASSERT_LT(cn, kMaxCameras) << "the camera was not found across the pair";
            HMODULE standIn = plat::LoadLibrary("Qv10g.dll");   // the copy the library loaded
            ASSERT_NE(standIn, nullptr);
            auto log = reinterpret_cast<decltype(&Qv10gLog)>(plat::GetProcAddress(standIn, "Qv10gLog"));
            ASSERT_NE(log, nullptr);
            auto text = [&] {
                std::string t(log(nullptr, 0) + 1, '\0');
                log(t.data(), static_cast<uint32_t>(t.size()));
                t.resize(std::strlen(t.c_str()));
                return t;
            };
            TenGigAdapterInfo adapter{};
            ASSERT_TRUE(TenGigAdapterAt(0, &adapter));
            EXPECT_NE(text().find("bind " + std::to_string(adapter.ifIndex) + " 020000000009"), std::string::npos)
                << "bound by the address the neighbour table gives: " << text();
            ReadsOverThePair(*this, cn, 2);

            // The driver checks the request's id: frames of another id lose
            // the attempt with nothing taken, the next one is whole.
            char command[kCmdBufferSize] = "set emu.tengig.ssrc:7";
            ASSERT_EQ(WriteCmdGRTimeOut(cn, command, 5000), 0);
            const uint64_t lost = CP[cn].LostPackets10g;
            std::vector<uint8_t> got;
            ASSERT_EQ(Read(cn, kPackings[0], 40, 2, kW, &got), 0);
            const std::vector<uint8_t> want = Expected(kPackings[0], 40, 2, kW, 0);
            EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin()));
            EXPECT_EQ(CP[cn].LostPackets10g, lost + 1);

            // Removing the camera lets the driver go.
            ASSERT_EQ(text().find("unbind"), std::string::npos);
            RemoveCamera(cn);
            EXPECT_NE(text().find("unbind"), std::string::npos) << text();
            EXPECT_EQ(Get10gPath(cn), 0u);
            plat::FreeLibrary(standIn);
            QvUnregisterClient(nullptr);
        }
    };
    ::testing::RegisterTest("TenGigVethChild", "PacketPath", nullptr, nullptr, __FILE__, __LINE__,
                            []() -> ::testing::Test* { return new Packets; });
    ::testing::RegisterTest("TenGigVethChild", "DriverStandIn", nullptr, nullptr, __FILE__, __LINE__,
                            []() -> ::testing::Test* { return new Driver; });
}

const bool kChildRegistered = [] {
    if (std::getenv("QVCON_VETH_CHILD")) RegisterChildren();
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
                     "c1.res=" + std::to_string(kW) + " x " + std::to_string(kH), "--set",
                     std::string("eth.xip=\"") + vethtest::kCameraIp + "\""},
                    why))
        return false;
    if (!cam->WaitFor("qvcam: model", 30000)) {
        *why = "the camera did not start: " + cam->Output();
        return false;
    }
    return true;
}

// The library's process: one child case, with the plugin path when given.
plat::ProcessResult RunLibrary(const vethtest::Namespaces& ns, const std::string& childCase,
                               const std::string& pluginPath = "") {
    plat::ProcessOptions o;
    o.captureOutput = true;
    std::vector<std::string> argv = {vethtest::IpTool(), "netns", "exec", ns.LibraryNs(), "env", "QVCON_VETH_CHILD=1",
                                     std::string("QVCON_LOCAL_ADDRS=") + vethtest::kLibraryIp,
                                     std::string("QVCON_DISCOVERY_TARGET=") + vethtest::kCameraIp + ":7380"};
    argv.push_back("QVCON_PLUGIN_PATH=" + pluginPath);
    argv.push_back(vethtest::SelfPath());
    argv.push_back("--gtest_filter=TenGigVethChild." + childCase);
    return plat::RunProcess(argv, kChildBoundMs, o);
}

// The request lines the camera printed ("> line").
std::vector<std::string> CameraRequests(vethtest::Background& cam) {
    std::vector<std::string> lines;
    std::istringstream in(cam.Output());
    for (std::string line; std::getline(in, line);)
        if (line.rfind("> ", 0) == 0) lines.push_back(line.substr(2));
    return lines;
}

// Sets up the pair and the camera, runs one child case, and checks the
// camera's log: every "ximg" names the library's veth end, and the dropped
// frame's attempt is followed by one for the two images after the one it
// kept. lastRequest: the child's last request, which the camera has printed
// when its log is complete.
void AcrossThePair(const std::string& childCase, const std::string& pluginPath, const char* lastRequest) {
    vethtest::Namespaces ns;
    std::string why;
    ASSERT_TRUE(ns.Create(&why)) << why;
    vethtest::Background cam;
    ASSERT_TRUE(StartCamera(ns, &cam, &why)) << why;
    const plat::ProcessResult child = RunLibrary(ns, childCase, pluginPath);
    ASSERT_TRUE(child.started);
    EXPECT_EQ(child.exitCode, 0) << child.output;
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;

    // The camera prints its request log every 100 ms.
    EXPECT_TRUE(cam.WaitFor(lastRequest, 30000)) << cam.Output();
    std::vector<std::string> ximg;
    for (const std::string& line : CameraRequests(cam))
        if (line.rfind("ximg", 0) == 0) ximg.push_back(line);
    ASSERT_FALSE(ximg.empty()) << cam.Output();
    for (const std::string& line : ximg)
        EXPECT_NE(line.find(std::string("dest:") + vethtest::kLibraryMacHex), std::string::npos) << line;
    bool resumed = false;
    for (size_t i = 0; i + 1 < ximg.size(); ++i)
        if (ximg[i].find("start:30, cnt:3") != std::string::npos)
            resumed = ximg[i + 1].find("start:31, cnt:2") != std::string::npos;
    EXPECT_TRUE(resumed) << cam.Output();
}

TEST(TenGigVeth, PacketPathImagesCrossThePairPixelEqual) { AcrossThePair("PacketPath", "", "start:31, cnt:2"); }

TEST(TenGigVeth, DriverStandInImagesCrossThePairPixelEqual) {
    AcrossThePair("DriverStandIn", QVCON_QV10G_DIR, "start:40, cnt:2");
}

// The raw-socket source on a real interface: frames sent on the camera's
// end come out of the library's end as capture records the packet path's
// walk reads as written (each record's header length gives its frame, the
// next record follows at the 4-byte aligned end), whole and in order, over
// more than one receive call's worth of frames, of every length modulo 4,
// jumbo frames cut at the source's slot size; the walk lands exactly on the
// batch's end, and no batch is longer than the room it was given.
TEST(TenGigVeth, RawSourceBatchesWalkAsCaptureRecords) {
    vethtest::Namespaces ns;
    std::string why;
    ASSERT_TRUE(ns.Create(&why)) << why;
    // The camera's end may take a larger MTU for the frame that is cut.
    ASSERT_TRUE(vethtest::Ip({"-n", ns.CameraNs(), "link", "set", ns.CameraIf(), "mtu", "20000"}));
    ASSERT_TRUE(vethtest::Ip({"-n", ns.LibraryNs(), "link", "set", ns.LibraryIf(), "mtu", "20000"}));
    constexpr size_t kSlotCut = 16384;
    std::vector<std::string> sent;
    for (uint32_t i = 0; i < 150; ++i) {
        const size_t length = i == 77 ? 18000 : 33 + (i * 97) % 8967;   // every residue modulo 4
        std::string payload(length - 32, '\0');
        for (size_t k = 32; k < length; ++k) payload[k - 32] = static_cast<char>((k * 31 + i) & 0xFF);
        const uint8_t dest[6] = {0x02, 0x51, 0x56, 0, 0, 0x02}, source[6] = {2, 0, 0, 0, 0, 9};
        sent.push_back(tengigtest::Frame(dest, source, i, payload));
    }

    std::vector<std::string> got;
    std::vector<std::string> problems, sendErrors;   // each written by one thread
    std::thread library([&] {
        vethtest::InNamespace in(ns.LibraryNs());
        if (!in.ok()) return problems.push_back("cannot enter " + ns.LibraryNs());
        const unsigned index = if_nametoindex(ns.LibraryIf().c_str());
        std::shared_ptr<plat::PacketSource> source = plat::OpenPacketSource(ns.LibraryIf(), index, 0x88B7);
        if (!source) return problems.push_back("the raw source did not open");
        // The camera sends once the library's socket is open.
        std::thread camera([&] {
            vethtest::InNamespace cam(ns.CameraNs());
            const int fd = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
            sockaddr_ll to{};
            to.sll_family = AF_PACKET;
            to.sll_ifindex = static_cast<int>(if_nametoindex(ns.CameraIf().c_str()));
            to.sll_halen = 6;
            for (const std::string& f : sent)
                if (sendto(fd, f.data(), f.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) !=
                    static_cast<ssize_t>(f.size()))
                    sendErrors.push_back(std::string("send: ") + std::strerror(errno));
            close(fd);
        });
        // A small room: several batches, each at most what it was given.
        constexpr size_t kRoom = 200000, kGuard = 64;
        std::vector<uint8_t> buffer(kRoom + kGuard, 0xEE);
        const uint64_t until = plat::GetTickCount64() + 30000;
        while (got.size() < sent.size() && plat::GetTickCount64() < until) {
            const int64_t n = source->ReceiveBatch(buffer.data(), kRoom, 1000);
            if (n < 0) {
                problems.push_back("the receive failed");
                break;
            }
            if (static_cast<uint64_t>(n) > kRoom) problems.push_back("a batch longer than its room");
            size_t at = 0;
            while (at < static_cast<size_t>(n)) {
                plat::CaptureHeader h{};
                std::memcpy(&h, buffer.data() + at, sizeof h);
                if (h.headerLength < plat::kCaptureHeaderBytes ||
                    at + h.headerLength + uint64_t{h.capturedLength} > static_cast<uint64_t>(n)) {
                    problems.push_back("a record that is no record");
                    at = static_cast<size_t>(n);
                    break;
                }
                if (h.capturedLength > 0)
                    got.emplace_back(reinterpret_cast<const char*>(buffer.data() + at + h.headerLength),
                                     h.capturedLength);
                at += plat::CaptureRecordSpan(h.headerLength, h.capturedLength);
            }
            if (at != static_cast<size_t>(n)) problems.push_back("the walk does not end on the batch's end");
            if (!problems.empty()) break;
        }
        for (size_t k = kRoom; k < buffer.size(); ++k)
            if (buffer[k] != 0xEE) {
                problems.push_back("written past the room");
                break;
            }
        camera.join();
    });
    library.join();
    for (const std::string& p : problems) ADD_FAILURE() << p;
    for (const std::string& p : sendErrors) ADD_FAILURE() << p;
    ASSERT_EQ(got.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i)
        EXPECT_EQ(got[i], sent[i].substr(0, kSlotCut)) << "frame " << i << " of " << sent[i].size() << " bytes";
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
