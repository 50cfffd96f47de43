// The 10-Gigabit driver stand-in in packet mode, on the veth pair between
// this test's two network namespaces: bound to the library's end, a read
// gathers the image bytes of the bound camera's frames sent on the camera's
// end, from a request's first frame to its last, then the ssrc trailer;
// frames of another source and the tail of an earlier request are not taken,
// and a read no frames come for ends when cancelled. The device is driven
// through the library's device service, from a child run of this binary in
// the library's namespace. Without root, `ip` or raw sockets the test fails
// with the reason.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/ether.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "platform/child_run.h"
#include "platform/device.h"
#include "platform/handle.h"
#include "platform/saved_env.h"
#include "platform/semaphore.h"
#include "qv10g_control.h"
#include "transport/qv10g_codes.h"
#include "transport/tengig_frame.h"
#include "transport/tengig_veth.h"

namespace {

constexpr char kRoleVar[] = "QVCON_QV10G_PACKET_CHILD";
constexpr int kChildBoundMs = 60000;
constexpr uint32_t kSsrc = 0xCAFEBABE;

using tengigtest::Frame;

TEST(Qv10gPacketMode, AssemblesTheBoundCamerasFramesOnAVethPair) {
    vethtest::Namespaces ns;
    std::string why;
    ASSERT_TRUE(ns.Create(&why)) << why;
    const testenv::SavedEnv plugins("QVCON_PLUGIN_PATH");   // put back also after a failed assertion
    setenv("QVCON_PLUGIN_PATH", QVCON_QV10G_DIR, 1);
    const std::string names = ns.CameraNs() + " " + ns.LibraryNs() + " " + ns.CameraIf() + " " + ns.LibraryIf();
    child_run::Child child = child_run::Child::Start(kRoleVar, names, "Qv10gPacketChild.Act");
    ASSERT_GT(child.pid, 0);
    const char answer = child.Wait(kChildBoundMs);
    EXPECT_EQ(answer, 'P') << "the child's step that failed: " << (answer ? std::string(1, answer) : "none (no answer)");
    EXPECT_EQ(child.Reap(answer == 0), 0);
}

// ---- the child, in the library's namespace ----

// The steps, each a letter for the parent when it fails. names: the
// camera's and the library's namespace, then their interfaces.
char PacketModeSteps(const std::string& names) {
    std::istringstream in(names);
    std::string camNs, libNs, camIfName, libIfName;
    if (!(in >> camNs >> libNs >> camIfName >> libIfName)) return 'n';
    vethtest::InNamespace lib(libNs);
    if (!lib.ok()) return 'n';
    int send = -1;
    {
        // The sender socket stays in the camera's namespace, on its end.
        vethtest::InNamespace cam(camNs);
        if (!cam.ok()) return 'n';
        send = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(0x88B7));
        if (send < 0) return 's';
        const uint32_t camIf = if_nametoindex(camIfName.c_str());
        if (!camIf) return 'i';
        sockaddr_ll at{};
        at.sll_family = AF_PACKET;
        at.sll_protocol = htons(0x88B7);
        at.sll_ifindex = static_cast<int>(camIf);
        if (bind(send, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) return 'b';
    }
    const uint32_t adapterIf = if_nametoindex(libIfName.c_str());
    ether_addr cam{}, adapter{};
    if (!adapterIf || !ether_aton_r(vethtest::kCameraMac, &cam) || !ether_aton_r(vethtest::kLibraryMac, &adapter))
        return 'i';
    const uint8_t* camMac = cam.ether_addr_octet;
    const uint8_t* adapterMac = adapter.ether_addr_octet;
    auto sendFrame = [&](const std::string& f) { return ::send(send, f.data(), f.size(), 0) == ssize_t(f.size()); };

    plat::HDEVICE dev = plat::OpenDevice("\\\\.\\Qv10g");
    if (!dev) return 'o';
    uint8_t bind10[10];
    std::memcpy(bind10, &adapterIf, 4);
    std::memcpy(bind10 + 4, camMac, 6);
    plat::DeviceRequest control;
    if (!plat::DeviceControl(dev, kQv10gIoBind, bind10, sizeof bind10, nullptr, 0, nullptr, &control)) return 'B';

    std::vector<uint8_t> buffer(4096, 0xEE);
    plat::DeviceRequest read;
    read.event = plat::CreateEvent(true, false);
    const uint64_t images = 2;
    if (plat::DeviceControl(dev, plat::kDeviceRead, &images, sizeof images, buffer.data(),
                            static_cast<uint32_t>(buffer.size()), nullptr, &read) ||
        plat::GetLastError() != plat::kDevErrorIoPending)
        return 'r';
    std::string image;
    for (int i = 0; i < 1500; ++i) image += static_cast<char>(i * 7 + 3);
    const uint8_t stranger[6] = {2, 0, 0, 0, 0, 0x77};
    const bool sent = sendFrame(Frame(adapterMac, camMac, 0x1FF, std::string(100, 'x'), kSsrc)) &&
                      sendFrame(Frame(adapterMac, stranger, 0x200, std::string(100, 'y'), kSsrc)) &&
                      sendFrame(Frame(adapterMac, camMac, 0x200, image.substr(0, 500), kSsrc)) &&
                      sendFrame(Frame(adapterMac, camMac, 0x201, image.substr(500, 500), kSsrc)) &&
                      sendFrame(Frame(adapterMac, camMac, 0x202, image.substr(1000), kSsrc, true));
    if (!sent) return 'S';
    uint32_t got = 0;
    if (!plat::GetDeviceResult(dev, &read, &got, 20000)) return 'w';
    if (got != 1504) return 'c';
    if (std::memcmp(buffer.data(), image.data(), image.size()) != 0) return 'd';
    const uint8_t trailer[4] = {0xCA, 0xFE, 0xBA, 0xBE};
    if (std::memcmp(buffer.data() + 1500, trailer, 4) != 0) return 't';

    // No frames: the read ends when cancelled.
    if (plat::DeviceControl(dev, plat::kDeviceRead, &images, sizeof images, buffer.data(),
                            static_cast<uint32_t>(buffer.size()), nullptr, &read) ||
        plat::GetLastError() != plat::kDevErrorIoPending)
        return 'R';
    plat::CancelDevice(dev);
    if (plat::GetDeviceResult(dev, &read, &got, 20000) || plat::GetLastError() != plat::kDevErrorAborted) return 'C';
    if (!plat::DeviceControl(dev, kQv10gIoUnbind, nullptr, 0, nullptr, 0, nullptr, &control)) return 'U';
    plat::CloseDevice(dev);
    plat::CloseHandle(read.event);
    close(send);
    return 'P';
}

TEST(Qv10gPacketChild, Act) {
    const char* role = std::getenv(kRoleVar);
    if (!role) GTEST_SKIP() << "only as a child run";
    child_run::Tell(kRoleVar, PacketModeSteps(role));
}

}  // namespace
