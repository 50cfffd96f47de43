// QvGetImage from the emulated camera over loopback, a 4 Mpx image in 8 bits
// and in P10, beside a plain TCP receive of the same bytes over loopback in
// the same run. Each QvGetImage row carries a counter "vs_tcp": its speed as
// a fraction of the plain receive of the same bytes (1.0 would be the plain
// receive's speed). The emulator makes its pattern for every request; the
// "EmulatorRender" rows time that alone; "vs_tcp_no_render" is the ratio
// with that time taken out of each QvGetImage, the library's own share.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../tools/qvcam/lib/images.h"
#include "QvFile.h"
#include "params/capabilities.h"
#include "platform/mutex.h"
#include "platform/semaphore.h"
#include "platform/socket.h"
#include "pool/camera_record.h"
#include "pool/data_channel.h"
#include "qvcam.h"
#include "qvcon/acquire.h"
#include "qvcon/params.h"
#include "settings/setup_blocks.h"
#include "transport/command_channel.h"

namespace {

constexpr uint32_t kSide = 2048;   // 4 Mpx
constexpr uint32_t kCn = 1;

uint64_t BytesOf(bool p10) { return p10 ? uint64_t{kSide} * kSide * 5 / 4 : uint64_t{kSide} * kSide; }

// Plain receive speeds by byte count, for the ratios of the QvGetImage rows.
std::map<uint64_t, double>& TcpSpeed() {
    static std::map<uint64_t, double> speeds;
    return speeds;
}

// Seconds the emulator takes to make one image, by byte count.
std::map<uint64_t, double>& RenderSeconds() {
    static std::map<uint64_t, double> seconds;
    return seconds;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// ---- plain TCP: one request byte, then the image's bytes, as a camera would ----

struct LoopbackPair {
    plat::Socket listener = plat::kInvalidSocket, client = plat::kInvalidSocket, server = plat::kInvalidSocket;
    bool Open() {
        listener = plat::TcpSocket();
        if (!plat::Bind(listener, plat::MakeAddress(0x7F000001, 0)) || !plat::Listen(listener, 1)) return false;
        sockaddr_in at{};
        plat::LocalAddress(listener, &at);
        client = plat::TcpSocket();
        if (!plat::ConnectTimeout(client, at, 2000)) return false;
        sockaddr_in peer{};
        server = plat::AcceptTimeout(listener, &peer, 2000);
        plat::SetNoDelay(client, true);
        plat::SetNoDelay(server, true);
        return server != plat::kInvalidSocket;
    }
    ~LoopbackPair() {
        for (plat::Socket s : {client, server, listener})
            if (s != plat::kInvalidSocket) plat::CloseSocket(s);
    }
};

void BM_PlainTcpReceive(benchmark::State& state) {
    const uint64_t bytes = BytesOf(state.range(0) != 0);
    LoopbackPair pair;
    if (!pair.Open()) {
        state.SkipWithError("no loopback connection");
        return;
    }
    std::vector<uint8_t> image(bytes, 0x5A), received(bytes);
    std::thread sender([&] {
        char ask;
        while (plat::Recv(pair.server, &ask, 1) == 1 && ask == 'i') plat::Send(pair.server, image.data(), image.size());
    });
    double spent = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        plat::Send(pair.client, "i", 1);
        uint64_t got = 0;
        while (got < bytes) {
            const long n = plat::Recv(pair.client, received.data() + got, bytes - got);
            if (n <= 0) break;
            got += static_cast<uint64_t>(n);
        }
        spent += Seconds(std::chrono::steady_clock::now() - t0);
        benchmark::DoNotOptimize(received.data());
    }
    plat::Send(pair.client, "q", 1);
    sender.join();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    if (spent > 0) TcpSpeed()[bytes] = static_cast<double>(state.iterations()) * bytes / spent;
}

// ---- the emulated camera in a record, as adding a camera leaves it ----

struct EmulatedCamera {
    std::unique_ptr<qvcam::Camera> cam;
    std::unique_ptr<AcquiParams[]> params{new AcquiParams[kMaxCines]};

    bool Start() {
        qvcam::Config c;
        c.address = "127.0.0.2";
        cam = std::make_unique<qvcam::Camera>(c);
        if (!cam->Start()) return false;
        cam->SetVar("c1.res", std::to_string(kSide) + " x " + std::to_string(kSide));
        CameraRecord& r = CP[kCn];
        std::memset(&r, 0, sizeof r);
        r.hCmdMutex = plat::CreateMutex();
        r.hImageRequestMutex = plat::CreateMutex();
        r.ImgReq.accessMutexQ = plat::CreateMutex();
        r.ImgReq.hImgOrTimeSemaphore = plat::CreateSemaphore(1, 1);
        r.ImgReq.imgReqMutexQ[0] = plat::CreateMutex();
        r.ImgReq.recvTimeOut[0] = 30000;
        r.ComSock = r.DataSock = plat::kInvalidSocket;
        r.CameraKind = kKindEthernet;
        r.Serial = c.serial;
        r.CamVer = c.model;
        r.FirmwareVersion = c.firmware;
        sockaddr_in a{};
        plat::ParseAddress(c.address.c_str(), &a);
        r.CamIpAddr = plat::MakeAddress(ntohl(a.sin_addr.s_addr), cam->CommandPort());
        r.pSetup = &DefaultSetup;
        r.pHardAdj = &DefaultHardAdj;
        QvfFillCapabilities(r.CamVer, r.FirmwareVersion, &r.Caps);
        r.Caps.xmax = r.Caps.ymax = 4096;   // a sensor that holds the 4 Mpx image
        std::memset(params.get(), 0, sizeof(AcquiParams) * kMaxCines);
        SetAt<uint32_t>(&params[1], 0, kSide);
        SetAt<uint32_t>(&params[1], 4, kSide);
        r.CineParams = params.get();
        if (CreateCameraSockets(kCn) != 0) return false;
        r.BaseCmdTimeOut = 3000;
        RecountCameras();
        return true;
    }
    ~EmulatedCamera() {
        CloseCameraSockets(kCn);
        CP[kCn].CineParams = nullptr;
        CP[kCn].CameraKind = 0;
        if (cam) cam->Stop();
    }
};

void BM_QvGetImage(benchmark::State& state) {
    const bool p10 = state.range(0) != 0;
    EmulatedCamera camera;
    if (!camera.Start()) {
        state.SkipWithError("emulated camera did not start");
        return;
    }
    const uint64_t bytes = BytesOf(p10);
    std::vector<uint8_t> buffer(uint64_t{kSide} * kSide * 2);
    const uint32_t options = p10 ? QV_IMG_P10 : 0;
    double spent = 0;
    int32_t image = 0;
    for (auto _ : state) {
        int32_t cine = 1;
        const ImageRange rng{image, 1};
        image = (image + 1) % 50;
        const auto t0 = std::chrono::steady_clock::now();
        const ErrCode st = QvGetImage(kCn, &cine, &rng, options, buffer.data());
        spent += Seconds(std::chrono::steady_clock::now() - t0);
        if (st < 0) {
            state.SkipWithError(("QvGetImage failed: " + std::to_string(st)).c_str());
            break;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    const auto tcp = TcpSpeed().find(bytes);
    if (spent > 0 && tcp != TcpSpeed().end()) {
        const double n = static_cast<double>(state.iterations());
        state.counters["vs_tcp"] = n * bytes / spent / tcp->second;
        const auto render = RenderSeconds().find(bytes);
        const double own = render == RenderSeconds().end() ? 0 : spent - n * render->second;
        if (own > 0) state.counters["vs_tcp_no_render"] = n * bytes / own / tcp->second;
    }
}

// The emulator's making of one image, as its data thread does it per request.
void BM_EmulatorRender(benchmark::State& state) {
    qvcam::detail::ImageSpec spec;
    spec.width = kSide;
    spec.height = kSide;
    spec.format = state.range(0) ? qvcam::detail::PixelFormat::P10 : qvcam::detail::PixelFormat::Eight;
    double spent = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(qvcam::detail::RenderImages(spec));
        spent += Seconds(std::chrono::steady_clock::now() - t0);
    }
    const uint64_t bytes = BytesOf(state.range(0) != 0);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    if (state.iterations() > 0) RenderSeconds()[bytes] = spent / static_cast<double>(state.iterations());
}

}  // namespace

// The plain receive runs first: the QvGetImage rows compare with it.
BENCHMARK(BM_PlainTcpReceive)->ArgName("p10")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EmulatorRender)->ArgName("p10")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QvGetImage)->ArgName("p10")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
