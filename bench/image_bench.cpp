// QvGetImage from the emulated camera over loopback beside a plain TCP
// receive of the same bytes, in the same run and into the same buffer:
// images of 0.25, 1, 4 and 16 Mpx, 8-bit and P10, the buffer page-aligned
// and also 16 bytes past a page (both reported), and two cameras at once.
//
// Each QvGetImage row carries the counter "vs_tcp": its speed as a fraction
// of the plain receive with the same arguments (1.0 would be the plain
// receive's speed), and "vs_tcp_paired": the same fraction against plain
// receives taken in turn with its images, in the same loop (the row's time
// is the QvGetImage calls' alone). The emulated camera serves images made beforehand
// (ServeReadyMade), so the figure measures the library, not the camera's
// making of its pattern; the "EmulatorRender" rows time that making alone.
// One buffer per arm and size, allocated and touched once before the
// timing: where malloc places a fresh buffer must not move the figures.
#include <benchmark/benchmark.h>

#include <barrier>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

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

namespace {

constexpr uint32_t kFirstCn = 1;
constexpr size_t kPage = 4096;
constexpr size_t kOffset = 16;   // the second placement: 16 bytes past a page

uint64_t BytesOf(uint32_t side, bool p10) {
    const uint64_t pixels = uint64_t{side} * side;
    return p10 ? (pixels * 10 + 7) / 8 : pixels;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A page-aligned block touched once, used at its start or 16 bytes in.
struct Buffer {
    uint8_t* base = nullptr;
    size_t size = 0;
    explicit Buffer(size_t bytes) : size((bytes + kOffset + kPage - 1) / kPage * kPage) {
        base = static_cast<uint8_t*>(std::aligned_alloc(kPage, size));
        if (base) std::memset(base, 0x11, size);
    }
    ~Buffer() { std::free(base); }
    uint8_t* At(bool offset) const { return base + (offset ? kOffset : 0); }
};

// The buffers of one (side, offset): both arms read into the same one.
Buffer& SharedBuffer(uint32_t side, size_t index) {
    static std::map<std::pair<uint32_t, size_t>, std::unique_ptr<Buffer>> buffers;
    auto& b = buffers[{side, index}];
    if (!b) b = std::make_unique<Buffer>(uint64_t{side} * side * 2);
    return *b;
}

// Plain receive speeds by (bytes, offset, cameras), for the ratios.
std::map<std::tuple<uint64_t, bool, int>, double>& TcpSpeed() {
    static std::map<std::tuple<uint64_t, bool, int>, double> speeds;
    return speeds;
}

void RatioToTcp(benchmark::State& state, uint64_t bytes, bool offset, int cameras, double spent) {
    const auto tcp = TcpSpeed().find({bytes, offset, cameras});
    if (spent > 0 && tcp != TcpSpeed().end())
        state.counters["vs_tcp"] =
            static_cast<double>(state.iterations()) * static_cast<double>(bytes) * cameras / spent / tcp->second;
}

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

// One sender: answers each 'i' with the image, stops at anything else.
struct PlainCamera {
    LoopbackPair pair;
    std::vector<uint8_t> image;
    std::thread sender;
    bool Start(uint64_t bytes) {
        if (!pair.Open()) return false;
        image.assign(bytes, 0x5A);
        sender = std::thread([this] {
            char ask;
            while (plat::Recv(pair.server, &ask, 1) == 1 && ask == 'i') plat::Send(pair.server, image.data(), image.size());
        });
        return true;
    }
    bool Receive(uint8_t* into) {
        if (plat::Send(pair.client, "i", 1) != 1) return false;
        uint64_t got = 0;
        while (got < image.size()) {
            const long n = plat::Recv(pair.client, into + got, image.size() - got);
            if (n <= 0) return false;
            got += static_cast<uint64_t>(n);
        }
        return true;
    }
    ~PlainCamera() {
        if (sender.joinable()) {
            plat::Send(pair.client, "q", 1);
            sender.join();
        }
    }
};

// ---- the emulated camera in a record, as adding a camera leaves it ----

struct EmulatedCamera {
    uint32_t cn = kFirstCn;
    std::unique_ptr<qvcam::Camera> cam;
    std::unique_ptr<AcquiParams[]> params{new AcquiParams[kMaxCines]};

    bool Start(uint32_t record, const char* address, uint32_t serial, uint32_t side) {
        cn = record;
        qvcam::Config c;
        c.address = address;
        c.serial = serial;
        cam = std::make_unique<qvcam::Camera>(c);
        if (!cam->Start()) return false;
        cam->SetVar("c1.res", std::to_string(side) + " x " + std::to_string(side));
        PrepareEmulatedRecord(cn, c.serial, c.model, c.firmware, side, params.get());
        sockaddr_in a{};
        plat::ParseAddress(c.address.c_str(), &a);
        CP[cn].CamIpAddr = plat::MakeAddress(ntohl(a.sin_addr.s_addr), cam->CommandPort());
        if (CreateCameraSockets(cn) != 0) return false;
        CP[cn].BaseCmdTimeOut = 3000;
        RecountCameras();
        return true;
    }
    ~EmulatedCamera() {
        CloseCameraSockets(cn);
        CP[cn].CineParams = nullptr;
        CP[cn].CameraKind = 0;
        if (cam) cam->Stop();
    }
};

// The images every request of this size is answered with, made once.
void ServeReadyMadeImages(uint32_t side, bool p10) {
    qvcam::detail::ImageSpec spec;
    spec.width = side;
    spec.height = side;
    spec.format = p10 ? qvcam::detail::PixelFormat::P10 : qvcam::detail::PixelFormat::Eight;
    qvcam::detail::ServeReadyMade(spec, std::make_shared<const std::string>(qvcam::detail::RenderImages(spec)));
}

ErrCode ReadOne(uint32_t cn, bool p10, int32_t* image, uint8_t* into) {
    int32_t cine = 1;
    const ImageRange rng{*image, 1};
    *image = (*image + 1) % 50;
    // As transferred: the pipeline's corrections are the imaging benchmarks'.
    return QvGetImage(cn, &cine, &rng, p10 ? QV_IMG_P10 : QV_IMG_AS_SENT, into);
}

// ---- one camera ----

// Args: side, P10, offset by 16 bytes.
void BM_PlainTcpReceive(benchmark::State& state) {
    const uint32_t side = static_cast<uint32_t>(state.range(0));
    const bool p10 = state.range(1) != 0, offset = state.range(2) != 0;
    const uint64_t bytes = BytesOf(side, p10);
    PlainCamera camera;
    if (!camera.Start(bytes)) {
        state.SkipWithError("no loopback connection");
        return;
    }
    uint8_t* into = SharedBuffer(side, 0).At(offset);
    double spent = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!camera.Receive(into)) {
            state.SkipWithError("receive failed");
            break;
        }
        spent += Seconds(std::chrono::steady_clock::now() - t0);
        benchmark::DoNotOptimize(into);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    if (spent > 0) TcpSpeed()[{bytes, offset, 1}] = static_cast<double>(state.iterations()) * bytes / spent;
}

void BM_QvGetImage(benchmark::State& state) {
    const uint32_t side = static_cast<uint32_t>(state.range(0));
    const bool p10 = state.range(1) != 0, offset = state.range(2) != 0;
    ServeReadyMadeImages(side, p10);
    EmulatedCamera camera;
    if (!camera.Start(kFirstCn, "127.0.0.2", 21001, side)) {
        state.SkipWithError("camera did not start");
        return;
    }
    uint8_t* into = SharedBuffer(side, 0).At(offset);
    const uint64_t bytes = BytesOf(side, p10);
    // A plain receive of the same bytes into the same buffer goes before
    // each image: "vs_tcp_paired" compares the two over the same moments,
    // which a loaded machine's drift between rows cannot move.
    PlainCamera plain;
    const bool paired = plain.Start(bytes);
    double spent = 0, plainSpent = 0;
    int32_t image = 0;
    for (auto _ : state) {
        if (paired) {
            const auto p0 = std::chrono::steady_clock::now();
            if (!plain.Receive(into)) {
                state.SkipWithError("plain receive failed");
                break;
            }
            plainSpent += Seconds(std::chrono::steady_clock::now() - p0);
        }
        const auto t0 = std::chrono::steady_clock::now();
        const ErrCode st = ReadOne(camera.cn, p10, &image, into);
        const double one = Seconds(std::chrono::steady_clock::now() - t0);
        spent += one;
        state.SetIterationTime(one);
        if (st < 0) {
            state.SkipWithError(("QvGetImage failed: " + std::to_string(st)).c_str());
            break;
        }
        benchmark::DoNotOptimize(into);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    RatioToTcp(state, bytes, offset, 1, spent);
    if (paired && spent > 0) state.counters["vs_tcp_paired"] = plainSpent / spent;
}

// ---- two cameras at once: one image from each per iteration, in parallel ----

// Runs `one(k)` for k = 0 and 1 on two threads per iteration; the time of
// an iteration is the slower camera's.
template <typename One>
void TwoAtOnce(benchmark::State& state, uint64_t bytes, bool plain, One one) {
    std::barrier sync(2);
    std::atomic<bool> stop{false}, failed{false};
    std::thread second([&] {
        for (;;) {
            sync.arrive_and_wait();
            if (stop.load()) return;
            if (!one(1)) failed = true;
            sync.arrive_and_wait();
        }
    });
    double spent = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        sync.arrive_and_wait();
        if (!one(0)) failed = true;
        sync.arrive_and_wait();
        spent += Seconds(std::chrono::steady_clock::now() - t0);
        if (failed.load()) {
            state.SkipWithError("a transfer failed");
            break;
        }
    }
    stop = true;
    sync.arrive_and_wait();
    second.join();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes * 2));
    if (plain) {
        if (spent > 0) TcpSpeed()[{bytes, false, 2}] = static_cast<double>(state.iterations()) * bytes * 2 / spent;
    } else {
        RatioToTcp(state, bytes, false, 2, spent);
    }
}

void BM_PlainTcpReceiveTwo(benchmark::State& state) {
    const uint32_t side = static_cast<uint32_t>(state.range(0));
    const bool p10 = state.range(1) != 0;
    const uint64_t bytes = BytesOf(side, p10);
    PlainCamera cameras[2];
    for (PlainCamera& c : cameras)
        if (!c.Start(bytes)) {
            state.SkipWithError("no loopback connection");
            return;
        }
    uint8_t* into[2] = {SharedBuffer(side, 0).At(false), SharedBuffer(side, 1).At(false)};
    TwoAtOnce(state, bytes, true, [&](int k) { return cameras[k].Receive(into[k]); });
}

void BM_QvGetImageTwoCameras(benchmark::State& state) {
    const uint32_t side = static_cast<uint32_t>(state.range(0));
    const bool p10 = state.range(1) != 0;
    ServeReadyMadeImages(side, p10);
    EmulatedCamera cameras[2];
    if (!cameras[0].Start(kFirstCn, "127.0.0.2", 21001, side) ||
        !cameras[1].Start(kFirstCn + 1, "127.0.0.3", 21002, side)) {
        state.SkipWithError("camera did not start");
        return;
    }
    uint8_t* into[2] = {SharedBuffer(side, 0).At(false), SharedBuffer(side, 1).At(false)};
    int32_t image[2] = {0, 0};
    TwoAtOnce(state, BytesOf(side, p10), false,
              [&](int k) { return ReadOne(cameras[k].cn, p10, &image[k], into[k]) >= 0; });
}

// The emulator's making of one image, which the ready-made images spare
// the QvGetImage rows.
void BM_EmulatorRender(benchmark::State& state) {
    qvcam::detail::ImageSpec spec;
    spec.width = spec.height = static_cast<uint32_t>(state.range(0));
    spec.format = state.range(1) ? qvcam::detail::PixelFormat::P10 : qvcam::detail::PixelFormat::Eight;
    for (auto _ : state) benchmark::DoNotOptimize(qvcam::detail::RenderImages(spec));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * BytesOf(spec.width, state.range(1) != 0)));
}

// 0.25, 1, 4 and 16 Mpx; 8-bit and P10; at a page and 16 bytes past it.
void OneCameraArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"side", "p10", "off16"});
    for (int64_t side : {512, 1024, 2048, 4096})
        for (int64_t p10 : {0, 1})
            for (int64_t off : {0, 1}) b->Args({side, p10, off});
}
void TwoCameraArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"side", "p10"});
    for (int64_t side : {512, 1024, 2048, 4096})
        for (int64_t p10 : {0, 1}) b->Args({side, p10});
}

}  // namespace

// The plain receives run first: the QvGetImage rows compare with them.
BENCHMARK(BM_PlainTcpReceive)->Apply(OneCameraArgs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainTcpReceiveTwo)->Apply(TwoCameraArgs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QvGetImage)->Apply(OneCameraArgs)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_QvGetImageTwoCameras)->Apply(TwoCameraArgs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EmulatorRender)->ArgNames({"side", "p10"})->Args({2048, 0})->Args({2048, 1})->Unit(benchmark::kMillisecond)->UseRealTime();
