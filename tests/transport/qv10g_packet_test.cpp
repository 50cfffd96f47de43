// The 10-Gigabit driver stand-in in packet mode, on a veth pair inside a
// network namespace of this test (named with its pid): bound to one end, a
// read gathers the image bytes of the bound camera's frames sent on the
// other end, from a request's first frame to its last, then the ssrc
// trailer; frames of another source and the tail of an earlier request are
// not taken, and a read no frames come for ends when cancelled. The device
// is driven through the library's device service, from a child run of this
// binary that enters the namespace. Without root, `ip` or raw sockets the
// test fails with the reason.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "platform/child_run.h"
#include "platform/device.h"
#include "platform/handle.h"
#include "platform/semaphore.h"
#include "qv10g_control.h"
#include "transport/qv10g_codes.h"

namespace {

constexpr char kRoleVar[] = "QVCON_QV10G_PACKET_CHILD";
constexpr char kPrefix[] = "qvdrv-";
constexpr int kChildBoundMs = 60000;
constexpr uint32_t kSsrc = 0xCAFEBABE;

// Runs a program with its arguments (no shell); its exit status, or -1.
int Run(const std::vector<std::string>& argv, std::string* output = nullptr) {
    int out[2];
    if (pipe(out) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(out[1], 2);
        close(out[0]);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buf[512];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    if (output) *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Namespaces this test left behind in runs that died.
void ClearLeftovers() {
    std::string list;
    if (Run({"ip", "netns", "list"}, &list) != 0) return;
    std::istringstream lines(list);
    for (std::string name; lines >> name;) {
        if (name.rfind(kPrefix, 0) != 0) continue;
        const int pid = std::atoi(name.c_str() + sizeof kPrefix - 1);
        if (pid > 0 && kill(pid, 0) != 0 && errno == ESRCH) Run({"ip", "netns", "del", name});
    }
}

// A namespace with both ends of a veth pair, up; deleted when it goes.
struct Namespace {
    std::string name = kPrefix + std::to_string(getpid());
    std::string error;

    Namespace() {
        if (geteuid() != 0) {
            error = "needs root to make a network namespace";
            return;
        }
        ClearLeftovers();
        Run({"ip", "netns", "del", name});
        const std::vector<std::vector<std::string>> steps = {
            {"ip", "netns", "add", name},
            {"ip", "-n", name, "link", "add", "qd0", "type", "veth", "peer", "name", "qd1"},
            {"ip", "-n", name, "link", "set", "lo", "up"},
            {"ip", "-n", name, "link", "set", "qd0", "up"},
            {"ip", "-n", name, "link", "set", "qd1", "up"},
        };
        for (const auto& step : steps) {
            std::string out;
            if (Run(step, &out) != 0) {
                error = "set-up step \"" + step[3] + "\" failed (is `ip` installed?): " + out;
                return;
            }
        }
    }
    ~Namespace() { Run({"ip", "netns", "del", name}); }
};

TEST(Qv10gPacketMode, AssemblesTheBoundCamerasFramesOnAVethPair) {
    Namespace ns;
    ASSERT_TRUE(ns.error.empty()) << ns.error;
    const char* old = std::getenv("QVCON_PLUGIN_PATH");
    const std::string saved = old ? old : "";
    setenv("QVCON_PLUGIN_PATH", QVCON_QV10G_DIR, 1);
    child_run::Child child = child_run::Child::Start(kRoleVar, ns.name, "Qv10gPacketChild.Act");
    ASSERT_GT(child.pid, 0);
    const char answer = child.Wait(kChildBoundMs);
    EXPECT_EQ(answer, 'P') << "the child's step that failed: " << (answer ? std::string(1, answer) : "none (no answer)");
    EXPECT_EQ(child.Reap(answer == 0), 0);
    if (old) setenv("QVCON_PLUGIN_PATH", saved.c_str(), 1);
    else unsetenv("QVCON_PLUGIN_PATH");
}

// ---- the child, inside the namespace ----

bool HardwareAddress(int fd, const char* ifName, uint8_t mac[6]) {
    ifreq req{};
    std::strncpy(req.ifr_name, ifName, IFNAMSIZ - 1);
    if (ioctl(fd, SIOCGIFHWADDR, &req) != 0) return false;
    std::memcpy(mac, req.ifr_hwaddr.sa_data, 6);
    return true;
}

std::string Frame(const uint8_t* dst, const uint8_t* src, uint16_t seq, bool last, const std::string& image) {
    std::string f(32, '\0');
    std::memcpy(&f[0], dst, 6);
    std::memcpy(&f[6], src, 6);
    f[12] = static_cast<char>(0x88);
    f[13] = static_cast<char>(0xB7);
    f[16] = static_cast<char>(seq >> 8);
    f[17] = static_cast<char>(seq & 0xFF);
    for (int i = 0; i < 4; ++i) f[static_cast<size_t>(18 + i)] = static_cast<char>(kSsrc >> (24 - 8 * i));
    f[22] = last ? 1 : 0;
    return f + image;
}

// The steps, each a letter for the parent when it fails.
char PacketModeSteps(const std::string& nsName) {
    const int nsFd = open(("/run/netns/" + nsName).c_str(), O_RDONLY | O_CLOEXEC);
    if (nsFd < 0 || setns(nsFd, CLONE_NEWNET) != 0) return 'n';
    close(nsFd);
    const int send = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(0x88B7));
    if (send < 0) return 's';
    uint8_t camMac[6], adapterMac[6];
    const uint32_t camIf = if_nametoindex("qd0"), adapterIf = if_nametoindex("qd1");
    if (!camIf || !adapterIf || !HardwareAddress(send, "qd0", camMac) || !HardwareAddress(send, "qd1", adapterMac))
        return 'i';
    sockaddr_ll at{};
    at.sll_family = AF_PACKET;
    at.sll_protocol = htons(0x88B7);
    at.sll_ifindex = static_cast<int>(camIf);
    if (bind(send, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) return 'b';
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
    const bool sent = sendFrame(Frame(adapterMac, camMac, 0x1FF, false, std::string(100, 'x'))) &&
                      sendFrame(Frame(adapterMac, stranger, 0x200, false, std::string(100, 'y'))) &&
                      sendFrame(Frame(adapterMac, camMac, 0x200, false, image.substr(0, 500))) &&
                      sendFrame(Frame(adapterMac, camMac, 0x201, false, image.substr(500, 500))) &&
                      sendFrame(Frame(adapterMac, camMac, 0x202, true, image.substr(1000)));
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
