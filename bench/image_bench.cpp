// QvGetImage from the emulated camera over loopback, a 4 Mpx image in 8 bits
// and in P10, beside a plain TCP receive of the same bytes over loopback in
// the same run. Each QvGetImage row carries a counter "vs_tcp": its speed as
// a fraction of the plain receive of the same bytes (1.0 would be the plain
// receive's speed). The emulator makes its pattern for every request (the
// "EmulatorRender" rows time that alone), so the "QvGetImagePrepared" rows
// also read from a camera stand-in that answers with bytes made beforehand:
// the library's own share of the time.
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
#include "core/camera_record.h"
#include "camera/data_channel.h"
#include "qvcam.h"
#include "qvcon/acquire.h"
#include "qvcon/params.h"
#include "core/record_blocks.h"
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

void RatioToTcp(benchmark::State& state, uint64_t bytes, double spent) {
    const auto tcp = TcpSpeed().find(bytes);
    if (spent > 0 && tcp != TcpSpeed().end())
        state.counters["vs_tcp"] = static_cast<double>(state.iterations()) * bytes / spent / tcp->second;
}

// A record with the objects registration makes for it, for an Ethernet
// camera whose 4 Mpx cine 1 the library reads.
void PrepareRecord(uint32_t serial, uint32_t model, uint32_t firmware, AcquiParams* params) {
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
    r.Serial = serial;
    r.CamVer = model;
    r.FirmwareVersion = firmware;
    r.pSetup = &DefaultSetup;
    r.pHardAdj = &DefaultHardAdj;
    QvfFillCapabilities(r.CamVer, r.FirmwareVersion, &r.Caps);
    r.Caps.xmax = r.Caps.ymax = 4096;   // a sensor that holds the 4 Mpx image
    std::memset(params, 0, sizeof(AcquiParams) * kMaxCines);
    SetAt<uint32_t>(&params[1], 0, kSide);
    SetAt<uint32_t>(&params[1], 4, kSide);
    r.CineParams = params;
    r.BaseCmdTimeOut = 3000;
    r.DataSpeed = 100000.0;
}

void ReleaseRecord() {
    CloseCameraSockets(kCn);
    CP[kCn].CineParams = nullptr;
    CP[kCn].CameraKind = 0;
}

// ---- a camera stand-in that sends bytes made beforehand ----

struct PreparedCamera {
    LoopbackPair command, data;
    std::vector<uint8_t> eight, p10;
    std::unique_ptr<AcquiParams[]> params{new AcquiParams[kMaxCines]};
    std::thread server;

    bool Start() {
        if (!command.Open() || !data.Open()) return false;
        eight.assign(BytesOf(false), 0x5A);
        p10.assign(BytesOf(true), 0x5A);
        PrepareRecord(21001, 16001, 700, params.get());
        CP[kCn].ComSock = command.client;
        CP[kCn].DataSock = data.client;
        command.client = data.client = plat::kInvalidSocket;   // the record owns them now
        server = std::thread([this] { Serve(); });
        return true;
    }
    // One request line at a time: "img" gets its reply, then the pixels on
    // the data connection; every "get" a number.
    void Serve() {
        std::string line;
        char c;
        while (plat::Recv(command.server, &c, 1) == 1) {
            line += c;
            if (line.size() < 2 || line.compare(line.size() - 2, 2, "\r\n") != 0) continue;
            if (line.rfind("img ", 0) == 0) {
                const bool packed = line.find("fmt:P10") != std::string::npos;
                const std::string reply = std::string("OK! {cine : 1, res : ") + std::to_string(kSide) + "x" +
                                          std::to_string(kSide) + ", fmt : " + (packed ? "266" : "8") + "}\r\n";
                plat::Send(command.server, reply.data(), reply.size());
                const std::vector<uint8_t>& bytes = packed ? p10 : eight;
                plat::Send(data.server, bytes.data(), bytes.size());
            } else {
                plat::Send(command.server, "membpp : 12\r\n", 13);
            }
            line.clear();
        }
    }
    ~PreparedCamera() {
        ReleaseRecord();
        if (command.server != plat::kInvalidSocket) plat::Shutdown(command.server);
        if (server.joinable()) server.join();
    }
};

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
        PrepareRecord(c.serial, c.model, c.firmware, params.get());
        sockaddr_in a{};
        plat::ParseAddress(c.address.c_str(), &a);
        CP[kCn].CamIpAddr = plat::MakeAddress(ntohl(a.sin_addr.s_addr), cam->CommandPort());
        if (CreateCameraSockets(kCn) != 0) return false;
        CP[kCn].BaseCmdTimeOut = 3000;
        RecountCameras();
        return true;
    }
    ~EmulatedCamera() {
        ReleaseRecord();
        if (cam) cam->Stop();
    }
};

template <typename Camera>
void BM_QvGetImage(benchmark::State& state) {
    const bool p10 = state.range(0) != 0;
    Camera camera;
    if (!camera.Start()) {
        state.SkipWithError("camera did not start");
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
    RatioToTcp(state, bytes, spent);
}

// The emulator's making of one image, as its data thread does it per request.
void BM_EmulatorRender(benchmark::State& state) {
    qvcam::detail::ImageSpec spec;
    spec.width = kSide;
    spec.height = kSide;
    spec.format = state.range(0) ? qvcam::detail::PixelFormat::P10 : qvcam::detail::PixelFormat::Eight;
    for (auto _ : state) benchmark::DoNotOptimize(qvcam::detail::RenderImages(spec));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * BytesOf(state.range(0) != 0)));
}

}  // namespace

// The plain receive runs first: the QvGetImage rows compare with it.
BENCHMARK(BM_PlainTcpReceive)->ArgName("p10")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EmulatorRender)->ArgName("p10")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QvGetImage<EmulatedCamera>)
    ->Name("BM_QvGetImage")
    ->ArgName("p10")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_QvGetImage<PreparedCamera>)
    ->Name("BM_QvGetImagePrepared")
    ->ArgName("p10")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
