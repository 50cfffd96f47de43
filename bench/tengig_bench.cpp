// QvGetImage over the 10-Gigabit packet path across a veth pair beside a
// plain AF_PACKET receive of the same frames, in the same run: 4 Mpx P10
// images (2048 x 2048, 5,242,880 bytes, 656 frames of 8,000 bytes).
//
// The emulated camera runs in this process on threads placed in the
// namespace "qvtg-<pid>-cam"; the library (and the plain receiver) on the
// benchmark's thread, placed in "qvtg-<pid>-lib" for the run and put back
// afterwards. The camera answers each "ximg" at once with frames made
// beforehand (images served ready-made, the frames kept between requests),
// so the figures measure the receiving side. Both arms ask with one "ximg"
// on a command connection; the plain arm then takes the frames with
// recvmmsg and copies their image bytes into the buffer, with no checks
// beyond the sequence number.
//
// Counters: "vs_raw" on the QvGetImage row is its images per second as a
// fraction of the plain receive's; "lost_frames" the frames the plain
// receive missed (sequence gaps), "lost_transfers" the library's transfers
// that lost a frame and were taken again.
//
// Needs root (namespaces, raw sockets). Without it the rows report the
// reason and the program ends with status 1.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../tests/transport/tengig_veth.h"
#include "../tools/qvcam/lib/images.h"
#include "emulated_record.h"
#include "QvFile.h"
#include "camera/data_channel.h"
#include "core/camera_record.h"
#include "core/record_blocks.h"
#include "params/capabilities.h"
#include "platform/mutex.h"
#include "platform/semaphore.h"
#include "platform/socket.h"
#include "qvcam.h"
#include "qvcon/acquire.h"
#include "qvcon/params.h"
#include "transport/command_channel.h"
#include "transport/tengig.h"

namespace {

constexpr uint32_t kSide = 2048;
constexpr uint64_t kImageBytes = uint64_t{kSide} * kSide * 10 / 8;
constexpr uint32_t kCn = 1;
constexpr uint16_t kCommandPort = 7115;
constexpr uint16_t kEtherType = 0x88B7;
constexpr int kPacketBufferBytes = 256 << 20;

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct Rig;
std::unique_ptr<Rig> gRig;
bool gFailed = false;

// At the end of the run the namespaces go; a set-up failure makes the
// program's status 1.
void AtEnd() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    std::atexit([] {
        gRig.reset();
        if (gFailed) {
            std::fflush(nullptr);
            std::_Exit(1);
        }
    });
}

void FailRun(benchmark::State& state, const std::string& why) {
    gFailed = true;
    AtEnd();
    std::fprintf(stderr, "tengig_bench: %s\n", why.c_str());
    state.SkipWithError(why.c_str());
}

// The pair, the camera in its namespace serving ready-made images, and its
// record in the library as adding it leaves it, linked to the packet path.
struct Rig {
    vethtest::Namespaces ns;
    std::unique_ptr<qvcam::Camera> cam;
    std::unique_ptr<AcquiParams[]> params{new AcquiParams[kMaxCines]};
    std::string error;
    bool linked = false;

    bool StartCamera() {
        qvcam::detail::ImageSpec spec;
        spec.width = spec.height = kSide;
        spec.format = qvcam::detail::PixelFormat::P10;
        qvcam::detail::ServeReadyMade(spec,
                                      std::make_shared<const std::string>(qvcam::detail::RenderImages(spec)));
        // Sockets and threads the camera makes belong to its thread's namespace.
        std::thread starter([&] {
            vethtest::InNamespace in(ns.CameraNs());
            if (!in.ok()) {
                error = "cannot enter " + ns.CameraNs();
                return;
            }
            qvcam::Config c;
            c.address = vethtest::kCameraIp;
            c.commandPort = kCommandPort;
            cam = std::make_unique<qvcam::Camera>(c);
            if (!cam->Start()) {
                error = "the camera did not start in " + ns.CameraNs();
                cam.reset();
                return;
            }
            cam->SetVar("c1.res", std::to_string(kSide) + " x " + std::to_string(kSide));
            if (!cam->SetTenGigInterface(ns.CameraIf(), &error)) cam.reset();
        });
        starter.join();
        return cam != nullptr;
    }

    // On the library's side (the caller is in its namespace).
    bool Link() {
        PrepareEmulatedRecord(kCn, cam->config().serial, cam->config().model, cam->config().firmware, kSide,
                              params.get());
        CameraRecord& r = CP[kCn];
        sockaddr_in a{};
        plat::ParseAddress(vethtest::kCameraIp, &a);
        r.CamIpAddr = plat::MakeAddress(ntohl(a.sin_addr.s_addr), kCommandPort);
        if (CreateCameraSockets(kCn) != 0) {
            error = "no command and data connection to the camera across the pair";
            return false;
        }
        RecountCameras();
        // The adapter scan sees only the library's veth end.
        const char* saved = std::getenv("QVCON_LOCAL_ADDRS");
        const std::string before = saved ? saved : "";
        setenv("QVCON_LOCAL_ADDRS", vethtest::kLibraryIp, 1);
        Init10g();
        if (saved)
            setenv("QVCON_LOCAL_ADDRS", before.c_str(), 1);
        else
            unsetenv("QVCON_LOCAL_ADDRS");
        EthUpdate10g(kCn);
        const uint8_t mac[6] = {2, 0, 0, 0, 0, 9};
        SetCameraMac10g(kCn, mac);
        if (Get10gPath(kCn) != 1) {
            error = "the camera is not on the packet path (adapters found: " + std::to_string(TenGigAdapterCount()) +
                    ")";
            return false;
        }
        linked = true;
        return true;
    }

    void Unlink() {
        Close10g();
        CloseCameraSockets(kCn);
        CP[kCn].CineParams = nullptr;
        CP[kCn].CameraKind = 0;
        RecountCameras();
    }

    ~Rig() {
        if (cam) cam->Stop();
        qvcam::detail::ImageSpec spec;
        spec.width = spec.height = kSide;
        spec.format = qvcam::detail::PixelFormat::P10;
        qvcam::detail::ServeReadyMade(spec, nullptr);
    }
};

// Both arms' buffer, touched once.
uint8_t* Buffer() {
    static std::vector<uint8_t> buffer(kImageBytes + 4096, 0x11);
    return buffer.data();
}

// Images per second of the plain receive, for the ratio.
double& RawSpeed() {
    static double speed = 0;
    return speed;
}

// ---- the plain receive --------------------------------------------------------

struct RawReceiver {
    int packet = -1, command = -1;
    std::vector<uint8_t> slots;
    ~RawReceiver() {
        if (packet >= 0) close(packet);
        if (command >= 0) close(command);
    }

    bool Open(const std::string& ifName, std::string* why) {
        packet = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(kEtherType));
        if (packet < 0) {
            *why = std::string("AF_PACKET socket: ") + std::strerror(errno);
            return false;
        }
        int size = kPacketBufferBytes;
        if (setsockopt(packet, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0)
            (void)setsockopt(packet, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        sockaddr_ll ll{};
        ll.sll_family = AF_PACKET;
        ll.sll_protocol = htons(kEtherType);
        ll.sll_ifindex = static_cast<int>(if_nametoindex(ifName.c_str()));
        if (ll.sll_ifindex == 0 || bind(packet, reinterpret_cast<sockaddr*>(&ll), sizeof ll) != 0) {
            *why = "cannot bind a packet socket to " + ifName;
            return false;
        }
        command = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(kCommandPort);
        inet_pton(AF_INET, vethtest::kCameraIp, &to.sin_addr);
        if (connect(command, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            *why = "no command connection to the camera";
            return false;
        }
        int one = 1;
        setsockopt(command, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        timeval tv{1, 0};
        setsockopt(packet, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        setsockopt(command, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        slots.assign(64 * 9216, 0);
        return true;
    }

    // One "ximg" and its frames into out; false on a failure. Frames missing
    // from the sequence are counted, not fetched again.
    bool Receive(uint32_t image, uint8_t* out, uint64_t* lost) {
        char request[160];
        const int n = std::snprintf(request, sizeof request,
                                    "ximg {cine:1, start:%u, cnt:1, fmt:P10, dest:%s}\r\n", image,
                                    vethtest::kLibraryMacHex);
        if (send(command, request, static_cast<size_t>(n), MSG_NOSIGNAL) != n) return false;
        std::string reply;
        char c;
        while (reply.size() < 2 || reply.compare(reply.size() - 2, 2, "\r\n") != 0) {
            if (recv(command, &c, 1, 0) != 1) return false;
            reply += c;
        }
        if (reply.rfind("OK!", 0) != 0) return false;
        uint64_t got = 0;
        uint32_t expect = 0x200;
        bool last = false;
        while (!last && got < kImageBytes) {
            mmsghdr msgs[64]{};
            iovec iov[64];
            for (int i = 0; i < 64; ++i) {
                iov[i] = {slots.data() + size_t(i) * 9216, 9216};
                msgs[i].msg_hdr.msg_iov = &iov[i];
                msgs[i].msg_hdr.msg_iovlen = 1;
            }
            const int k = recvmmsg(packet, msgs, 64, MSG_WAITFORONE, nullptr);
            if (k <= 0) {
                if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
                *lost += 1;   // the last frames never came
                return true;
            }
            for (int i = 0; i < k && !last; ++i) {
                const uint8_t* f = slots.data() + size_t(i) * 9216;
                const uint32_t len = msgs[i].msg_len;
                if (len <= 32) continue;
                const uint32_t seq = uint32_t{f[16]} << 8 | f[17];
                if (seq != expect) *lost += (seq - expect) & 0xFFFF;
                expect = (seq + 1) & 0xFFFF;
                const uint64_t take = std::min<uint64_t>(len - 32, kImageBytes - got);
                std::memcpy(out + got, f + 32, take);
                got += take;
                last = f[22] == 1;
            }
        }
        return true;
    }
};

Rig* TheRig(benchmark::State& state) {
    static bool tried = false;
    if (!tried) {
        tried = true;
        AtEnd();
        auto r = std::make_unique<Rig>();
        if (!r->ns.Create(&r->error) || !r->StartCamera()) {
            FailRun(state, "no namespaces for the benchmark: " + r->error);
            return nullptr;
        }
        gRig = std::move(r);
    }
    if (!gRig) FailRun(state, "no namespaces for the benchmark (see above)");
    return gRig.get();
}

void BM_TenGigPlainPacketReceive(benchmark::State& state) {
    Rig* rig = TheRig(state);
    if (!rig) return;
    vethtest::InNamespace lib(rig->ns.LibraryNs());
    if (!lib.ok()) return FailRun(state, "cannot enter " + rig->ns.LibraryNs());
    RawReceiver rx;
    std::string why;
    if (!rx.Open(rig->ns.LibraryIf(), &why)) return FailRun(state, why);
    uint8_t* into = Buffer();
    uint64_t lost = 0;
    uint32_t image = 0;
    double spent = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!rx.Receive(image, into, &lost)) return FailRun(state, "the plain receive failed");
        spent += Seconds(std::chrono::steady_clock::now() - t0);
        image = (image + 1) % 50;
        benchmark::DoNotOptimize(into);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kImageBytes));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["lost_frames"] = static_cast<double>(lost);
    if (spent > 0) RawSpeed() = static_cast<double>(state.iterations()) / spent;
}

void BM_TenGigQvGetImage(benchmark::State& state) {
    Rig* rig = TheRig(state);
    if (!rig) return;
    vethtest::InNamespace lib(rig->ns.LibraryNs());
    if (!lib.ok()) return FailRun(state, "cannot enter " + rig->ns.LibraryNs());
    if (!rig->Link()) return FailRun(state, rig->error);
    uint8_t* into = Buffer();
    const uint64_t lostBefore = CP[kCn].LostPackets10g;
    int32_t image = 0;
    double spent = 0;
    for (auto _ : state) {
        int32_t cine = 1;
        const ImageRange range{image, 1};
        const auto t0 = std::chrono::steady_clock::now();
        const ErrCode st = QvGetImage(kCn, &cine, &range, QV_IMG_P10, into);
        spent += Seconds(std::chrono::steady_clock::now() - t0);
        if (st < 0) {
            rig->Unlink();
            return FailRun(state, "QvGetImage failed: " + std::to_string(st));
        }
        image = (image + 1) % 50;
        benchmark::DoNotOptimize(into);
    }
    state.counters["lost_transfers"] = static_cast<double>(CP[kCn].LostPackets10g - lostBefore);
    rig->Unlink();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kImageBytes));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    if (spent > 0 && RawSpeed() > 0)
        state.counters["vs_raw"] = static_cast<double>(state.iterations()) / spent / RawSpeed();
}

}  // namespace

// The plain receive runs first: the QvGetImage row compares with it.
BENCHMARK(BM_TenGigPlainPacketReceive)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TenGigQvGetImage)->Unit(benchmark::kMillisecond)->UseRealTime();
