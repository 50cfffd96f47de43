// The 10-Gigabit path through the maker's driver, against its scripted
// stand-in (libQv10g.so): start-up finding the driver, binding a camera to
// its adapter and letting it go at removal, which path a camera takes, the
// driver reads (trailer, ssrc, time-out, counts, clipped rows), reads that
// fall back to the data socket, and two processes sharing one adapter
// through its named mutex. Second processes are this binary run again with
// a child role.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "QvFile.h"
#include "core/camera_record.h"
#include "core/status_codes.h"
#include "diag/debug_log.h"
#include "diag/log_sink.h"
#include "imaging/packed_reference.h"
#include "platform/child_run.h"
#include "platform/module.h"
#include "platform/net_adapters.h"
#include "platform/packet_capture.h"
#include "platform/socket.h"
#include "pool/pool_fixture.h"
#include "pool/record_lifecycle.h"
#include "qv10g_control.h"
#include "qvcon/acquire.h"
#include "transport/bit0_log_capture.h"
#include "transport/emu_data_fixture.h"
#include "transport/tengig.h"

namespace {

constexpr uint32_t kCn = 1, kCn2 = 2;
constexpr uint32_t kLocal = 0x0A000001;    // 10.0.0.1, the adapter's address
constexpr uint32_t kCamera = 0x0A000009;   // the camera's address, also its 10-Gigabit one
constexpr uint32_t kCamera2 = 0x0A00000A;
const uint8_t kAdapterMac[6] = {2, 0, 0, 0, 0, 1};
const uint8_t kCameraMac[6] = {2, 0, 0, 0, 0, 9};
const uint8_t kCamera2Mac[6] = {2, 0, 0, 0, 0, 0x0A};
constexpr uint32_t kSsrc = 0x1234ABCD;
constexpr int kChildBoundMs = 30000;   // generous: CI machines are loaded

// An adapter index of this process and test alone: the adapter's named
// objects are shared by every process of the user.
uint32_t FreshIfIndex() {
    static std::atomic<uint32_t> next{0};
    return 100000 + static_cast<uint32_t>(getpid() % 100000) * 16 + next++ % 16;
}

plat::NetAdapter FastAdapter(uint32_t ifIndex) {
    plat::NetAdapter a;
    a.name = "tg" + std::to_string(ifIndex);
    a.ifIndex = ifIndex;
    a.hasMac = true;
    std::memcpy(a.mac, kAdapterMac, 6);
    a.linkBitsPerSecond = 10000000000ull;
    a.ipv4 = {kLocal};
    return a;
}

// The stand-in's control calls, from the copy the library loads.
struct StandIn {
    HMODULE module = nullptr;
    decltype(&Qv10gReset) reset = nullptr;
    decltype(&Qv10gSetMode) mode = nullptr;
    decltype(&Qv10gScript) script = nullptr;
    decltype(&Qv10gSetFault) fault = nullptr;
    decltype(&Qv10gLog) log = nullptr;
    decltype(&Qv10gClearLog) clearLog = nullptr;
    decltype(&Qv10gOutstanding) outstanding = nullptr;

    template <typename F>
    F Sym(const char* name) {
        return reinterpret_cast<F>(plat::GetProcAddress(module, name));
    }
    bool Load() {
        module = plat::LoadLibrary("Qv10g.dll");
        if (!module) return false;
        reset = Sym<decltype(reset)>("Qv10gReset");
        mode = Sym<decltype(mode)>("Qv10gSetMode");
        script = Sym<decltype(script)>("Qv10gScript");
        fault = Sym<decltype(fault)>("Qv10gSetFault");
        log = Sym<decltype(log)>("Qv10gLog");
        clearLog = Sym<decltype(clearLog)>("Qv10gClearLog");
        outstanding = Sym<decltype(outstanding)>("Qv10gOutstanding");
        return reset && mode && script && fault && log && clearLog && outstanding;
    }
    std::string Log() const {
        std::string text(log(nullptr, 0) + 1, '\0');
        log(text.data(), static_cast<uint32_t>(text.size()));
        // The log may have grown between the two calls: the copy ends at its terminator.
        text.resize(text.find('\0'));
        return text;
    }
    void Script(std::vector<Qv10gRead> reads) const { script(reads.data(), static_cast<uint32_t>(reads.size())); }
    void Unload() {
        if (module) plat::FreeLibrary(module);
        module = nullptr;
    }
};

Qv10gRead Deliver(uint32_t bytes, uint32_t trailer, uint32_t delayMs = 0) {
    return {QV10G_DELIVER, bytes, trailer, 1, delayMs};
}
Qv10gRead Kind(uint32_t kind, uint32_t bytes = 0) { return {kind, bytes, 0, 0, 0}; }

// The library's environment for the driver: the stand-in found through
// QVCON_PLUGIN_PATH, one adapter of the given index, and the neighbour
// table answering the cameras' hardware addresses.
class DriverEnvironment {
public:
    bool Enter(uint32_t ifIndex) {
        if (const char* v = std::getenv("QVCON_PLUGIN_PATH")) savedPath_ = v;
        if (const char* v = std::getenv("QVCON_LOCAL_ADDRS")) savedAddrs_ = v;
        setenv("QVCON_PLUGIN_PATH", QVCON_QV10G_DIR, 1);
        unsetenv("QVCON_LOCAL_ADDRS");
        plat::SetNetAdapterProviderForTests([ifIndex] { return std::vector<plat::NetAdapter>{FastAdapter(ifIndex)}; });
        plat::SetPacketSourceOpenerForTests([this](const std::string&, uint32_t, uint16_t) {
            ++packetOpens;
            return std::make_shared<plat::FrameQueue>();
        });
        plat::SetNeighbourProviderForTests([this](uint32_t ip, uint8_t mac[6]) {
            if (!arpAnswers) return false;
            if (ip == kCamera) std::memcpy(mac, kCameraMac, 6);
            else if (ip == kCamera2) std::memcpy(mac, kCamera2Mac, 6);
            else return false;
            return true;
        });
        if (!standIn.Load()) return false;
        standIn.reset();
        return true;
    }
    void Leave() {
        Close10g();
        plat::SetNetAdapterProviderForTests({});
        plat::SetPacketSourceOpenerForTests({});
        plat::SetNeighbourProviderForTests({});
        if (standIn.reset) {
            standIn.reset();
            standIn.fault(QV10G_ABSENT, 1);
        }
        standIn.Unload();
        if (savedPath_) setenv("QVCON_PLUGIN_PATH", savedPath_->c_str(), 1);
        else unsetenv("QVCON_PLUGIN_PATH");
        if (savedAddrs_) setenv("QVCON_LOCAL_ADDRS", savedAddrs_->c_str(), 1);
    }

    StandIn standIn;
    std::atomic<int> packetOpens{0};
    std::atomic<bool> arpAnswers{true};

private:
    std::optional<std::string> savedPath_, savedAddrs_;
};

// A network camera on the adapter's address whose address is its
// 10-Gigabit one, with a 64 x 64 sensor.
void PlaceCamera(uint32_t cn, uint32_t ip) {
    CameraRecord& r = CP[cn];
    r.CameraKind = kKindEthernet;
    r.FirmwareVersion = 567;
    r.LocalIP.sin_addr.s_addr = htonl(kLocal);
    r.CamIpAddr = plat::MakeAddress(ip, 7115);
    r.Cam10gIp = ip;
    r.DriverDevice = -1;
    r.AdapterEntry = nullptr;
    r.ComSock = plat::kInvalidSocket;
    r.DataSock = plat::kInvalidSocket;
    r.Caps.xmax = 64;
    r.Caps.ymax = 64;
}

IH Header(int32_t w, int32_t h, uint32_t compression = qv::kCompressionP10) {
    return packed_test::PackedHeader(w, h, compression);
}

// ReadOne's status when the driver took no read: no read gives it.
constexpr ErrCode kNotQueued = INT32_MIN;

struct OneRead {
    ErrCode status;
    uint32_t images;
};

// One read of 64 bytes on the slot, as a transfer makes it: the driver
// delivers them with the trailer after delayMs, the read waits up to
// timeoutMs.
OneRead ReadOne(const StandIn& standIn, uint32_t cn, uint32_t slot, uint32_t delayMs = 0, uint32_t timeoutMs = 5000) {
    standIn.Script({Deliver(64, kSsrc, delayMs)});
    uint8_t buffer[64];
    if (QueueRead10g(cn, slot, 1, buffer, 64) != 1) return {kNotQueued, 0};
    ImageRange range{0, 1};
    IH h = Header(0, 1);   // 64 bytes as given, no rows
    const ErrCode status = ReadData10g(cn, &h, 0, slot, &range, timeoutMs, kSsrc, 64, buffer);
    return {status, range.Cnt};
}

class TenGigDriver : public ::testing::Test {
protected:
    void SetUp() override {
        ifIndex_ = FreshIfIndex();
        ASSERT_TRUE(env_.Enter(ifIndex_)) << "no stand-in in " << QVCON_QV10G_DIR;
        PlaceCamera(kCn, kCamera);
    }
    void TearDown() override { env_.Leave(); }

    void StartAndBind(uint32_t cn = kCn) {
        Init10g();
        ASSERT_EQ(Qv10gPresent, 1u);
        EthUpdate10g(cn);
        ASSERT_EQ(Get10gPath(cn), 2u);
    }
    TenGigAdapterInfo Entry() const {
        TenGigAdapterInfo info{};
        EXPECT_TRUE(TenGigAdapterAt(0, &info));
        return info;
    }
    // A read of 3 images on slot 2 that the driver will not end when it is
    // cancelled: the transfer still returns, and the slot keeps the read.
    void OutliveTheCancel(uint8_t* buffer) {
        env_.standIn.Script({Kind(QV10G_PARTIAL, 1000)});
        env_.standIn.fault(QV10G_DEAF_TO_CANCEL, 1);
        ASSERT_EQ(QueueRead10g(kCn, 2, 3, buffer, 3000), 1u);
        ImageRange range{0, 3};
        IH h = Header(40, 20);
        EXPECT_EQ(ReadData10g(kCn, &h, 40, 2, &range, 50, kSsrc, 3000, buffer), qv::kTenGigLost);
        EXPECT_EQ(range.Cnt, 0u);
        EXPECT_EQ(QueueRead10g(kCn, 2, 3, buffer, 3000), 0u) << "the slot still holds its read";
    }

    DriverEnvironment env_;
    uint32_t ifIndex_ = 0;
};

TEST_F(TenGigDriver, StartUpFindsTheDriverAndBindsTheCameraByItsHardwareAddress) {
    LogCapture log;
    StartAndBind();
    EXPECT_EQ(HavePacketDll, 0u);
    EXPECT_EQ(env_.packetOpens.load(), 0) << "the driver takes the adapters, no packet source opens";
    EXPECT_EQ(Entry().boundCameras, 1u);
    EXPECT_EQ(std::memcmp(CP[kCn].AdapterMac, kAdapterMac, 6), 0) << "ximg requests name the adapter";
    const std::string lines = env_.standIn.Log();
    EXPECT_NE(lines.find("version\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("bind " + std::to_string(ifIndex_) + " 020000000009\n"), std::string::npos) << lines;
    const std::string text = log.Text();
    EXPECT_NE(text.find("Qv10g installed Qv10g driver version 1.2.10.0"), std::string::npos) << text;
    EXPECT_NE(text.find("Qv10g : The adapter with IfIndex " + std::to_string(ifIndex_) +
                        " was linked with the camera number 1."),
              std::string::npos)
        << text;
}

// Catches a camera left half bound (device open, no entry) or bound without
// its own hardware address.
TEST_F(TenGigDriver, CamerasThatCannotBeBoundKeepNoDevice) {
    struct Row {
        const char* what;
        bool arp;
        bool failBind;
        uint32_t tenGigIp;
        const char* line;
    } rows[] = {
        {"ARP unanswered", false, false, kCamera, "Qv10g : ARP failed for camera number 1."},
        {"bind refused", true, true, kCamera, "Qv10g : Link failed between the adapter with IfIndex "},
        {"other 10-Gigabit address", true, false, kCamera2, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        LogCapture log;
        PlaceCamera(kCn, kCamera);
        CP[kCn].Cam10gIp = row.tenGigIp;
        env_.arpAnswers = row.arp;
        env_.standIn.fault(QV10G_FAIL_BIND, row.failBind ? 1 : 0);
        Init10g();
        ASSERT_EQ(Qv10gPresent, 1u);
        EthUpdate10g(kCn);
        EXPECT_EQ(Get10gPath(kCn), 0u);
        EXPECT_EQ(CP[kCn].DriverDevice, -1);
        EXPECT_EQ(CP[kCn].AdapterEntry, nullptr);
        EXPECT_EQ(Entry().boundCameras, 0u);
        Close10g();
        EXPECT_EQ(env_.standIn.outstanding(), 0u) << "every device closed";
        if (row.line) {
            EXPECT_NE(log.Text().find(row.line), std::string::npos) << row.line;
        }
    }
}

TEST_F(TenGigDriver, NoDriverVersionMeansThePacketPath) {
    env_.standIn.fault(QV10G_FAIL_VERSION, 1);
    Init10g();
    EXPECT_EQ(Qv10gPresent, 0u);
    EXPECT_EQ(HavePacketDll, 1u);
    EXPECT_EQ(env_.packetOpens.load(), 1);
    EthUpdate10g(kCn);
    EXPECT_EQ(Get10gPath(kCn), 1u);
}

// Which path a camera takes: each row changes one thing of a bound camera.
TEST_F(TenGigDriver, PathTable) {
    StartAndBind();
    CameraRecord& r = CP[kCn];
    struct Row {
        const char* what;
        void (*change)(CameraRecord&);
        uint32_t path;
    } rows[] = {
        {"bound, firmware 567", [](CameraRecord&) {}, 2},
        {"firmware 566", [](CameraRecord& c) { c.FirmwareVersion = 566; }, 0},
        {"no device", [](CameraRecord& c) { c.DriverDevice = -1; }, 0},
        {"device 0", [](CameraRecord& c) { c.DriverDevice = 0; }, 0},
        {"no adapter entry", [](CameraRecord& c) { c.AdapterEntry = nullptr; }, 0},
        {"driver not present", [](CameraRecord&) { Qv10gPresent = 0; }, 0},
    };
    for (const Row& row : rows) {
        const CameraRecord kept = r;
        row.change(r);
        EXPECT_EQ(Get10gPath(kCn), row.path) << row.what;
        r = kept;
        Qv10gPresent = 1;
    }
    EXPECT_EQ(Get10gPath(63), 0u);
    EXPECT_EQ(Get10gPath(kCn2), 0u) << "an unbound camera keeps the data socket";
    // The packet path, once the driver is gone.
    Close10g();
    ASSERT_GE(AddPacketAdapter(std::make_shared<plat::FrameQueue>(), kAdapterMac, kLocal), 0);
    EXPECT_EQ(Get10gPath(kCn), 1u);
    r.FirmwareVersion = 566;
    EXPECT_EQ(Get10gPath(kCn), 0u);
}

// The driver rows: 3 images of 1,000 bytes into an exactly 3,000-byte heap
// buffer (the sanitizer sees any byte written past it).
TEST_F(TenGigDriver, ReadsCheckTrailerSsrcAndCount) {
    StartAndBind();
    const IH ih = Header(40, 20);   // 1,000 bytes a P10 image
    struct Row {
        const char* what;
        Qv10gRead read;
        uint32_t ssrc;
        uint32_t timeoutMs;
        ErrCode status;
        uint32_t count;
        bool lost;
        const char* line;   // the log line that tells what went wrong
    } rows[] = {
        {"2,004 bytes with a matching trailer", Deliver(2000, kSsrc), kSsrc, 5000, qv::kTenGigLost, 2, true,
         "\nQv10g ReadFile not completed for camera 1, expected 3000 received 2000."},
        {"complete", Deliver(3000, kSsrc), kSsrc, 5000, qv::kOk, 3, false, nullptr},
        {"complete after a while", Deliver(3000, kSsrc, 50), kSsrc, 5000, qv::kOk, 3, false, nullptr},
        {"wrong ssrc", Deliver(3000, 0x99), kSsrc, 5000, qv::kTenGigLost, 0, true,
         "\nQv10g ReadFile wrong ssrc: expected 305441741 received 153."},
        {"ssrc 0 ignores the trailer", Deliver(3000, 0x99), 0, 5000, qv::kOk, 3, false, nullptr},
        {"more bytes than asked", Deliver(3500, kSsrc), kSsrc, 5000, qv::kTenGigLost, 3, true,
         "\nQv10g ReadFile not completed for camera 1, expected 3000 received 3500."},
        {"never completes", Kind(QV10G_NEVER), kSsrc, 100, qv::kTenGigLost, 0, true,
         "\nQv10g ReadFile timeout for camera number 1."},
        {"stalls after 2,004 bytes", Kind(QV10G_PARTIAL, 2004), 0, 100, qv::kTenGigLost, 2, true,
         "\nQv10g ReadFile timeout for camera number 1."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        LogCapture log;
        env_.standIn.clearLog();
        env_.standIn.Script({row.read});
        auto buffer = std::make_unique<uint8_t[]>(3000);
        std::memset(buffer.get(), 0xEE, 3000);
        const uint64_t lostBefore = CP[kCn].LostPackets10g, transfersBefore = CP[kCn].Transfers10g;
        ASSERT_EQ(QueueRead10g(kCn, 0, 3, buffer.get(), 3000), 1u);
        ImageRange range{0, 3};
        IH h = ih;
        EXPECT_EQ(ReadData10g(kCn, &h, 40, 0, &range, row.timeoutMs, row.ssrc, 3000, buffer.get()), row.status);
        EXPECT_EQ(range.Cnt, row.count);
        EXPECT_EQ(CP[kCn].Transfers10g, transfersBefore + 1);
        EXPECT_EQ(CP[kCn].LostPackets10g, lostBefore + (row.lost ? 1 : 0));
        for (uint32_t i = 0; i < 3000; ++i) {
            const uint8_t want = i < row.count * 1000 ? Qv10gPatternByte(i) : 0xEE;
            if (buffer[i] != want) {
                ADD_FAILURE() << "byte " << i << " is " << int{buffer[i]} << ", not " << int{want};
                break;
            }
        }
        const std::string lines = env_.standIn.Log();
        EXPECT_NE(lines.find("read 3 "), std::string::npos) << "the image count rides in the offset: " << lines;
        EXPECT_EQ(lines.find("cancel") != std::string::npos, row.timeoutMs < 1000) << lines;
        EXPECT_EQ(env_.standIn.outstanding(), 1u) << "no read left behind";
        const std::string text = log.Text();
        if (row.line) {
            EXPECT_NE(text.find(row.line), std::string::npos) << text;
        } else {
            EXPECT_EQ(text.find("\nQv10g ReadFile"), std::string::npos) << text;
        }
    }
}

TEST_F(TenGigDriver, ReadsThatCannotBeQueuedTakeTheDataSocket) {
    StartAndBind();
    uint8_t buffer[64];
    struct Row {
        const char* what;
        uint32_t count;
        uint64_t bytes;
        std::optional<Qv10gRead> read;
        const char* line;
    } rows[] = {
        {"0 bytes", 1, 0, std::nullopt, "\nQv10g read request for 0 bytes with the camera number 1."},
        {"0 images", 0, 64, std::nullopt, "\nQv10g read request for 0 images with the camera number 1."},
        {"done at once", 1, 64, Kind(QV10G_DONE_AT_ONCE, 64), nullptr},
        {"failed at once", 1, 64, Kind(QV10G_FAIL_AT_ONCE), nullptr},
    };
    for (const Row& row : rows) {
        if (row.read) env_.standIn.Script({*row.read});
        LogCapture log;
        EXPECT_EQ(QueueRead10g(kCn, 0, row.count, buffer, row.bytes), 0u) << row.what;
        if (row.line) {
            const std::string text = log.Text();
            EXPECT_NE(text.find(row.line), std::string::npos) << text;
        }
        EXPECT_EQ(ReadOne(env_.standIn, kCn, 0).status, qv::kOk) << row.what << ": the slot is free again";
    }
    // A slot still reading takes no second read.
    env_.standIn.Script({Kind(QV10G_NEVER)});
    ASSERT_EQ(QueueRead10g(kCn, 3, 1, buffer, 64), 1u);
    {
        LogCapture log;
        EXPECT_EQ(QueueRead10g(kCn, 3, 1, buffer, 64), 0u);
        ImageRange range{0, 1};
        CancelRead10g(kCn, 3, &range);
        EXPECT_EQ(range.Cnt, 0u);
        const std::string text = log.Text();
        EXPECT_NE(text.find("\nQv10g wrong queue implementation for read request index 3 with the camera number 1."),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("\nQv10g Cancelling ReadFile for camera number 1."), std::string::npos) << text;
        EXPECT_EQ(text.find("read not found"), std::string::npos) << "the read was still out: " << text;
    }
    EXPECT_NE(env_.standIn.Log().find("cancel"), std::string::npos);
    env_.standIn.clearLog();
    env_.standIn.Script({Deliver(64, kSsrc)});
    EXPECT_EQ(QueueRead10g(kCn, 3, 1, buffer, 64), 1u) << "cancelled, the slot reads again";
    // A cancel that comes after the read ended finds nothing to cancel.
    pooltest::WaitUntil([&] { return env_.standIn.Log().find("done 68") != std::string::npos; });
    {
        LogCapture log;
        ImageRange range{0, 1};
        CancelRead10g(kCn, 3, &range);
        EXPECT_EQ(range.Cnt, 0u);
        const std::string text = log.Text();
        EXPECT_NE(text.find("\nQv10g Cancel error: read not found."), std::string::npos) << env_.standIn.Log() << text;
    }
    // A range with no read out keeps its count.
    ImageRange other{0, 5};
    CancelRead10g(kCn, 4, &other);
    EXPECT_EQ(other.Cnt, 5u);
}

// Clipping 64 camera pixels to 32: P10 rows of 80 bytes give 40 from byte
// 20, P12L rows of 96 give 48 from byte 24; a header as wide as the camera
// keeps the rows whole.
TEST_F(TenGigDriver, RowsAreClippedOnlyWhenTheCameraIsWider) {
    StartAndBind();
    struct Row {
        const char* what;
        uint32_t compression;
        int32_t width;
        uint64_t camRow, outRow;
    } rows[] = {
        {"P10", qv::kCompressionP10, 32, 80, 40},
        {"P12L", qv::kCompressionP12L, 32, 96, 48},
        {"P10 as wide as the camera", qv::kCompressionP10, 64, 80, 80},
    };
    constexpr uint32_t kRows = 4, kImages = 2;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const uint64_t camBytes = row.camRow * kRows * kImages, outBytes = row.outRow * kRows * kImages;
        env_.standIn.Script({Deliver(static_cast<uint32_t>(camBytes), kSsrc)});
        auto buffer = std::make_unique<uint8_t[]>(outBytes);
        ASSERT_EQ(QueueRead10g(kCn, 1, kImages, buffer.get(), outBytes), 1u);
        IH h = Header(row.width, kRows, row.compression);
        ImageRange range{0, kImages};
        EXPECT_EQ(ReadData10g(kCn, &h, 64, 1, &range, 5000, kSsrc, outBytes, buffer.get()), qv::kOk);
        EXPECT_EQ(range.Cnt, kImages);
        const uint64_t margin = (row.camRow - row.outRow) / 2;
        bool same = true;
        for (uint64_t r = 0; r < kRows * kImages && same; ++r)
            for (uint64_t b = 0; b < row.outRow && same; ++b)
                same = buffer[r * row.outRow + b] == Qv10gPatternByte(r * row.camRow + margin + b);
        EXPECT_TRUE(same);
    }
}

TEST_F(TenGigDriver, RemovalUnbindsTheCamera) {
    StartAndBind();
    PlaceCamera(kCn2, kCamera2);
    EthUpdate10g(kCn2);
    ASSERT_EQ(Get10gPath(kCn2), 2u);
    EXPECT_EQ(Entry().boundCameras, 2u);
    EXPECT_NE(env_.standIn.Log().find("bind " + std::to_string(ifIndex_) + " 02000000000a"), std::string::npos);
    env_.standIn.clearLog();
    LogCapture log;
    RemoveCamera(kCn);
    EXPECT_EQ(Entry().boundCameras, 1u);
    EXPECT_EQ(Get10gPath(kCn), 0u);
    const std::string lines = env_.standIn.Log();
    EXPECT_EQ(lines, "unbind\nclose\n");
    EXPECT_EQ(env_.standIn.outstanding(), 1u) << "the other camera's device only";
    const std::string text = log.Text();
    EXPECT_NE(text.find("Qv10g unbind & close file handle for camera number 1 returned 1."), std::string::npos)
        << text;
    EXPECT_NE(text.find("Qv10g Statistics for camera 1, total transfers 0 errors 0."), std::string::npos);
    Close10g();
    EXPECT_EQ(env_.standIn.outstanding(), 0u) << "shut-down lets the last camera go";
}

// Adding a camera again fills its record anew, the device forgotten: the
// next bind closes it, so no device and no count stays behind.
TEST_F(TenGigDriver, ACameraAddedAgainInItsRecordLeavesNoDeviceBehind) {
    StartAndBind();
    CP[kCn].DriverDevice = -1;
    CP[kCn].AdapterEntry = nullptr;
    EthUpdate10g(kCn);
    ASSERT_EQ(Get10gPath(kCn), 2u);
    EXPECT_EQ(Entry().boundCameras, 1u);
    EXPECT_EQ(env_.standIn.outstanding(), 1u) << "one device open";
    Close10g();
    EXPECT_EQ(env_.standIn.outstanding(), 0u);
}

// Shut-down with a read still out ends it: the device closes, nothing of
// the driver stays, and the next start-up binds anew.
TEST_F(TenGigDriver, ShutDownEndsAReadStillOut) {
    StartAndBind();
    env_.standIn.Script({Kind(QV10G_NEVER)});
    uint8_t buffer[64];
    ASSERT_EQ(QueueRead10g(kCn, 5, 1, buffer, 64), 1u);
    EXPECT_EQ(env_.standIn.outstanding(), 2u) << "the device and its read";
    Close10g();
    EXPECT_EQ(env_.standIn.outstanding(), 0u);
    EXPECT_EQ(Get10gPath(kCn), 0u);
    StartAndBind();
    EXPECT_EQ(ReadOne(env_.standIn, kCn, 5).status, qv::kOk) << "the slot is free again";
}

// A driver that does not end a cancelled read: the transfer still returns
// within the cancel's bound, the read keeps its own staging area (the
// sanitizer sees any late write to freed memory), its slot takes no other
// read, and the removal's close ends it.
TEST_F(TenGigDriver, AReadTheDriverWillNotCancelHoldsItsSlotUntilTheClose) {
    StartAndBind();
    auto buffer = std::make_unique<uint8_t[]>(3000);
    OutliveTheCancel(buffer.get());
    buffer.reset();   // the caller's buffer goes; the read never had it
    RemoveCamera(kCn);
    EXPECT_EQ(env_.standIn.outstanding(), 0u);
}

// The same read ended by the driver after the wait: the slot is not kept
// from the data socket until the camera goes, its next read is the driver's.
TEST_F(TenGigDriver, AReadTheDriverCancelsLateFreesItsSlotForTheNextRead) {
    StartAndBind();
    auto buffer = std::make_unique<uint8_t[]>(3000);
    OutliveTheCancel(buffer.get());
    env_.standIn.fault(QV10G_DEAF_TO_CANCEL, 0);   // the ignored cancel ends the read now
    ASSERT_EQ(env_.standIn.outstanding(), 1u) << "the device only";
    const OneRead next = ReadOne(env_.standIn, kCn, 2);
    EXPECT_EQ(next.status, qv::kOk) << "the slot reads again";
    EXPECT_EQ(next.images, 1u);
    EXPECT_EQ(env_.standIn.outstanding(), 1u) << "no read left behind";
}

// Two cameras on one adapter take its mutex per read; a read that cannot
// have it within its data time-out leaves the transfer to the data socket.
TEST_F(TenGigDriver, SecondCameraWaitsForTheAdapterAtMostItsTimeOut) {
    StartAndBind();
    PlaceCamera(kCn2, kCamera2);
    EthUpdate10g(kCn2);
    ASSERT_EQ(Get10gPath(kCn2), 2u);
    LogCapture log;
    uint8_t a[64], b[64];
    env_.standIn.Script({Kind(QV10G_NEVER)});
    ASSERT_EQ(QueueRead10g(kCn, 0, 1, a, 64), 1u);
    // Another thread, as another transfer would be.
    EXPECT_EQ(std::async(std::launch::async, [&] { return QueueRead10g(kCn2, 0, 1, b, 64); }).get(), 0u);
    ImageRange range{0, 1};
    CancelRead10g(kCn, 0, &range);
    auto other = std::async(std::launch::async, [&] { return ReadOne(env_.standIn, kCn2, 0).status; });
    EXPECT_EQ(other.get(), qv::kOk) << "the mutex went with the cancelled read";
    EXPECT_NE(log.Text().find("Qv10g Multiple cameras or applications detected for IfIndex " +
                              std::to_string(ifIndex_) + ", waiting for mutex."),
              std::string::npos);
}

// ---- two processes on one adapter ----

constexpr char kRoleVar[] = "QVCON_DRV_CHILD";

child_run::Child StartChild(const std::string& role) {
    return child_run::Child::Start(kRoleVar, role, "TenGigDriverChild.Act");
}
void Tell(char b) { child_run::Tell(kRoleVar, b); }

constexpr uint32_t kSharedReads = 8;
constexpr uint32_t kSharedReadMs = 25;

// Reads of 64 bytes, each taking a while in the driver; 'R' when all came.
char SharedReads(const StandIn& standIn) {
    for (uint32_t i = 0; i < kSharedReads; ++i) {
        const OneRead got = ReadOne(standIn, kCn, 0, kSharedReadMs, kChildBoundMs);
        if (got.status == kNotQueued) return 'Q';
        if (got.status != 0 || got.images != 1) return 'D';
    }
    return 'R';
}

TEST(TenGigDriverChild, Act) {
    const char* role = std::getenv(kRoleVar);
    if (!role) GTEST_SKIP() << "only as a child run";
    const std::string r(role);
    const size_t colon = r.find(':');
    const uint32_t ifIndex = static_cast<uint32_t>(std::stoul(r.substr(colon + 1)));
    DriverEnvironment env;
    ASSERT_TRUE(env.Enter(ifIndex));
    PlaceCamera(kCn, kCamera);
    Init10g();
    EthUpdate10g(kCn);
    if (Get10gPath(kCn) != 2) {
        Tell('X');
        return;
    }
    Tell(TenGigAdapterShared(0) ? 'S' : 'N');
    if (r.rfind("reads:", 0) == 0) {
        Tell(SharedReads(env.standIn));
    } else if (r.rfind("hold:", 0) == 0) {
        env.standIn.Script({Kind(QV10G_NEVER)});
        uint8_t buffer[64];
        Tell(QueueRead10g(kCn, 0, 1, buffer, 64) == 1 ? 'H' : 'Q');
        for (;;) pause();   // held until the parent kills this process
    }
    env.Leave();
}

class TenGigDriverShared : public TenGigDriver {
protected:
    void SetUp() override {
        readLog_ = ::testing::TempDir() + "qv10g_reads_" + std::to_string(getpid()) + ".log";
        std::remove(readLog_.c_str());
        setenv("QV10G_READ_LOG", readLog_.c_str(), 1);
        TenGigDriver::SetUp();
    }
    void TearDown() override {
        TenGigDriver::TearDown();
        unsetenv("QV10G_READ_LOG");
        std::remove(readLog_.c_str());
    }
    std::string readLog_;
};

TEST_F(TenGigDriverShared, ProcessesTakeTheAdapterMutexPerReadAndNeverOverlap) {
    StartAndBind();
    EXPECT_FALSE(TenGigAdapterShared(0)) << "alone so far";
    child_run::Child child = StartChild("reads:" + std::to_string(ifIndex_));
    ASSERT_GT(child.pid, 0);
    ASSERT_EQ(child.Wait(kChildBoundMs), 'S') << "the second process found the adapter in use";
    EXPECT_TRUE(TenGigAdapterShared(0)) << "its start-up signalled the event";
    LogCapture log;
    EXPECT_EQ(SharedReads(env_.standIn), 'R');
    EXPECT_EQ(child.Wait(kChildBoundMs), 'R');
    EXPECT_EQ(child.Reap(), 0);
    EXPECT_NE(log.Text().find("Multiple cameras or applications detected"), std::string::npos);

    struct Mark {
        uint64_t ns;
        bool start;
        int pid;
    };
    std::vector<Mark> marks;
    std::ifstream in(readLog_);
    std::string what;
    int pid = 0;
    uint64_t ns = 0;
    while (in >> what >> pid >> ns) marks.push_back({ns, what == "start", pid});
    ASSERT_EQ(marks.size(), 4 * kSharedReads) << "a start and an end for every read of both";
    std::sort(marks.begin(), marks.end(), [](const Mark& a, const Mark& b) { return a.ns < b.ns; });
    int open = 0, openPid = 0;
    std::vector<int> pids;
    for (const Mark& m : marks) {
        if (m.start) {
            EXPECT_EQ(open, 0) << "process " << m.pid << " read while process " << openPid << " did";
            ++open;
            openPid = m.pid;
            pids.push_back(m.pid);
        } else {
            --open;
        }
    }
    std::sort(pids.begin(), pids.end());
    pids.erase(std::unique(pids.begin(), pids.end()), pids.end());
    EXPECT_EQ(pids.size(), 2u) << "both processes read";
}

TEST_F(TenGigDriverShared, AKilledHolderFreesTheAdapter) {
    StartAndBind();
    child_run::Child holder = StartChild("hold:" + std::to_string(ifIndex_));
    ASSERT_GT(holder.pid, 0);
    ASSERT_EQ(holder.Wait(kChildBoundMs), 'S');
    ASSERT_EQ(holder.Wait(kChildBoundMs), 'H');
    uint8_t buffer[64];
    EXPECT_EQ(QueueRead10g(kCn, 0, 1, buffer, 64), 0u) << "held elsewhere: the data socket after the time-out";
    holder.Reap(true);
    const OneRead got = ReadOne(env_.standIn, kCn, 0);
    EXPECT_EQ(got.status, qv::kOk);
    EXPECT_EQ(got.images, 1u);
}

// ---- end to end: reads the driver will not take go to the data socket ----

class TenGigDriverEmu : public emu::LiveCineDataTest {
protected:
    void SetUp() override {
        LiveCineDataTest::SetUp();
        StartLive(kW, kH);
        ifIndex_ = FreshIfIndex();
        ASSERT_TRUE(env_.Enter(ifIndex_));
        CameraRecord& r = CP[kLiveCn];
        const uint32_t local = ntohl(r.LocalIP.sin_addr.s_addr);
        const uint32_t camIp = ntohl(r.CamIpAddr.sin_addr.s_addr);
        plat::SetNetAdapterProviderForTests([this, local] {
            plat::NetAdapter a = FastAdapter(ifIndex_);
            a.ipv4 = {local};
            return std::vector<plat::NetAdapter>{a};
        });
        plat::SetNeighbourProviderForTests([camIp](uint32_t ip, uint8_t mac[6]) {
            std::memcpy(mac, kCameraMac, 6);
            return ip == camIp;
        });
        r.Cam10gIp = camIp;
        Init10g();
        ASSERT_EQ(Qv10gPresent, 1u);
        EthUpdate10g(kLiveCn);
        ASSERT_EQ(Get10gPath(kLiveCn), 2u);
    }
    void TearDown() override {
        cam_->SetTenGigSink({});
        env_.Leave();
        LiveCineDataTest::TearDown();
    }
    static constexpr uint32_t kW = 64, kH = 32;
    static constexpr uint32_t kP10Options = 0x1100;

    // count P10 images of RAM cine 1 from image 20 through QvGetImage's path;
    // the requests the camera received.
    std::vector<std::string> ReadRange(uint32_t count, std::vector<uint8_t>* buf, ErrCode* status) {
        cam_->ClearRequests();
        IH record{};
        record.biWidth = kW;
        record.biHeight = kH;
        QvCineHandle handle = nullptr;
        *status = QvfNewCineGetImageOld(&handle, nullptr, &record, kLiveCn, 1);
        if (*status != 0) return {};
        buf->assign(size_t{kW} * kH * 2 * count, 0);
        IH ih{};
        int32_t cine = 0;
        const ImageRange range{20, count};
        *status = QvfGetCameraImageEx(handle, &cine, &ih, &range, kP10Options, buf->data(),
                                      static_cast<uint32_t>(buf->size()));
        QvDestroyCine(handle);
        return ImageRequests(*cam_);
    }
    DriverEnvironment env_;
    uint32_t ifIndex_ = 0;
};

TEST_F(TenGigDriverEmu, AReadDoneOrFailedAtOnceAsksWithImgOnTheDataSocket) {
    for (uint32_t kind : {QV10G_DONE_AT_ONCE, QV10G_FAIL_AT_ONCE}) {
        SCOPED_TRACE(kind);
        env_.standIn.Script({Kind(kind, 16)});
        std::vector<uint8_t> buf;
        ErrCode status = -1;
        const std::vector<std::string> asked = ReadRange(1, &buf, &status);
        EXPECT_EQ(status, 0);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].rfind("img ", 0), 0u) << asked[0];
        EXPECT_EQ(env_.standIn.outstanding(), 1u) << "no read left on the device";
    }
}

// The camera's frames reach the stand-in as its socket would receive them;
// the library asks with "ximg" naming the adapter, and the images it reads
// from the driver are the camera's pattern.
TEST_F(TenGigDriverEmu, ImagesThroughTheDriverEqualThePattern) {
    auto feed = env_.standIn.Sym<decltype(&Qv10gFeedFrame)>("Qv10gFeedFrame");
    ASSERT_NE(feed, nullptr);
    env_.standIn.mode(QV10G_MODE_FED);
    cam_->SetTenGigSink(
        [feed](const std::string& f) { feed(reinterpret_cast<const uint8_t*>(f.data()), static_cast<uint32_t>(f.size())); });
    cam_->SetVar("tengig.frame", "700");   // images cut across frames
    std::vector<uint8_t> buf;
    ErrCode status = -1;
    const std::vector<std::string> asked = ReadRange(3, &buf, &status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].rfind("ximg ", 0), 0u) << asked[0];
    EXPECT_NE(asked[0].find("dest:020000000001"), std::string::npos) << "the request names the adapter: " << asked[0];
    const std::vector<uint8_t> want = emu::PackedPattern(packed_test::kP10, 20, 3, kW, kH);
    EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + static_cast<long>(want.size())), want);
    EXPECT_EQ(CP[kLiveCn].LostPackets10g, 0u);
}

}  // namespace
