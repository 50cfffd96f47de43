// QvfReadCFFile of a 64 MiB camera file in 4 MiB chunks beside a plain TCP
// receive of the same 64 MiB on loopback, in the same run and into the same
// buffer. The camera stand-in here answers each "cfread" at once with
// ready-made bytes on its data connection, so the figure is the library's
// own cost: a command exchange and a data receive per chunk, under the
// camera's image-or-time semaphore. The QvfReadCFFile row carries
// "vs_tcp", its speed as a fraction of the plain receive's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/camera_record.h"
#include "platform/mutex.h"
#include "platform/semaphore.h"
#include "platform/socket.h"
#include "qvcon/acquire.h"
#include "transport/command_channel.h"

namespace {

constexpr uint32_t kCn = 7;
constexpr uint64_t kFileBytes = 64ull << 20;
constexpr uint64_t kChunkBytes = 4ull << 20;
constexpr uint32_t kFileSystemModel = 7001;   // keeps its NVM as a file system

double gTcpBytesPerSecond = 0;

// A connected loopback pair: `near` is the library's end, `far` the camera's.
struct Connection {
    plat::Socket listener = plat::kInvalidSocket, near = plat::kInvalidSocket, far = plat::kInvalidSocket;
    bool Open() {
        listener = plat::TcpSocket();
        if (!plat::Bind(listener, plat::MakeAddress(0x7F000001, 0)) || !plat::Listen(listener, 1)) return false;
        sockaddr_in at{};
        plat::LocalAddress(listener, &at);
        near = plat::TcpSocket();
        if (!plat::ConnectTimeout(near, at, 2000)) return false;
        sockaddr_in peer{};
        far = plat::AcceptTimeout(listener, &peer, 2000);
        plat::SetNoDelay(near, true);
        plat::SetNoDelay(far, true);
        return far != plat::kInvalidSocket;
    }
    void Close() {
        for (plat::Socket* s : {&near, &far, &listener})
            if (*s != plat::kInvalidSocket) plat::CloseSocket(*s), *s = plat::kInvalidSocket;
    }
};

bool SendAll(plat::Socket s, const char* p, uint64_t n) {
    while (n > 0) {
        const long sent = plat::Send(s, p, n);
        if (sent <= 0) return false;
        p += sent;
        n -= static_cast<uint64_t>(sent);
    }
    return true;
}

bool RecvAll(plat::Socket s, uint8_t* p, uint64_t n) {
    while (n > 0) {
        const long got = plat::Recv(s, p, n);
        if (got <= 0) return false;
        p += got;
        n -= static_cast<uint64_t>(got);
    }
    return true;
}

// The camera stand-in: reads request lines on the command connection and
// answers "cfread" with at most a chunk, sent on the data connection.
struct FileCamera {
    Connection cmd, data;
    std::vector<char> bytes = std::vector<char>(kChunkBytes, 0x3C);
    std::thread server;

    bool Start() {
        if (!cmd.Open() || !data.Open()) return false;
        server = std::thread([this] { Serve(); });
        return true;
    }
    void Serve() {
        std::string line;
        char c;
        while (plat::Recv(cmd.far, &c, 1) == 1) {
            line += c;
            if (line.size() < 2 || line.compare(line.size() - 2, 2, "\r\n") != 0) continue;
            long long count = 0;
            const size_t at = line.find("count:");
            if (at != std::string::npos) count = std::atoll(line.c_str() + at + 6);
            const uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(std::max(count, 0LL)), kChunkBytes);
            char reply[64];
            const int len = std::snprintf(reply, sizeof reply, "Ok! {count : %llu}\r\n",
                                          static_cast<unsigned long long>(n));
            if (!SendAll(cmd.far, reply, static_cast<uint64_t>(len)) || !SendAll(data.far, bytes.data(), n)) return;
            line.clear();
        }
    }
    void Stop() {
        if (cmd.far != plat::kInvalidSocket) plat::Shutdown(cmd.far);
        if (cmd.near != plat::kInvalidSocket) plat::Shutdown(cmd.near);
        if (server.joinable()) server.join();
        cmd.Close();
        data.Close();
    }
};

void PrepareRecord(FileCamera& cam) {
    CameraRecord& r = CP[kCn];
    std::memset(&r, 0, sizeof r);
    r.hCmdMutex = plat::CreateMutex();
    r.hImageRequestMutex = plat::CreateMutex();
    r.ImgReq.accessMutexQ = plat::CreateMutex();
    r.ImgReq.hImgOrTimeSemaphore = plat::CreateSemaphore(1, 1);
    r.CameraKind = kKindEthernet;
    r.CamVer = kFileSystemModel;
    r.FirmwareVersion = 700;
    r.BaseCmdTimeOut = 3000;
    r.DataSpeed = 100000.0;
    // The library's ends of both connections; the record never closes the
    // stand-in's own.
    r.ComSock = cam.cmd.near;
    r.DataSock = cam.data.near;
    RecountCameras();
}

std::vector<uint8_t>& Destination() {
    static std::vector<uint8_t> buffer(kFileBytes, 0x11);
    return buffer;
}

void PlainTcpReceive(benchmark::State& state) {
    Connection c;
    if (!c.Open()) {
        state.SkipWithError("no loopback connection");
        return;
    }
    std::vector<char> file(kFileBytes, 0x3C);
    std::thread sender([&] {
        char ask;
        while (plat::Recv(c.far, &ask, 1) == 1 && ask == 'f') SendAll(c.far, file.data(), file.size());
    });
    uint8_t* into = Destination().data();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (plat::Send(c.near, "f", 1) != 1 || !RecvAll(c.near, into, kFileBytes)) {
            state.SkipWithError("plain receive failed");
            break;
        }
        benchmark::ClobberMemory();
    }
    const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (spent > 0) gTcpBytesPerSecond = static_cast<double>(state.iterations()) * kFileBytes / spent;
    plat::Send(c.near, "q", 1);
    sender.join();
    c.Close();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}

void ReadCameraFile(benchmark::State& state) {
    FileCamera cam;
    if (!cam.Start()) {
        state.SkipWithError("no loopback connection");
        return;
    }
    PrepareRecord(cam);
    uint8_t* into = Destination().data();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (QvfReadCFFile(kCn, "QvEmu_0001.cine", into, 0, static_cast<int32_t>(kFileBytes)) != 0) {
            state.SkipWithError("QvfReadCFFile failed");
            break;
        }
        benchmark::ClobberMemory();
    }
    const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (spent > 0 && gTcpBytesPerSecond > 0)
        state.counters["vs_tcp"] = static_cast<double>(state.iterations()) * kFileBytes / spent / gTcpBytesPerSecond;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
    CameraRecord& r = CP[kCn];
    r.ComSock = r.DataSock = plat::kInvalidSocket;
    r.CameraKind = 0;
    RecountCameras();
    cam.Stop();
}

// The plain receive first: the library's row is measured against it.
BENCHMARK(PlainTcpReceive)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ReadCameraFile)->Name("QvfReadCFFile/64MiB/4MiB_chunks")->Unit(benchmark::kMillisecond)->UseRealTime();

}   // namespace
