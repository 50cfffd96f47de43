// Flash areas: network transfers against the emulated camera ("wrset" and
// "rdset" with base64 bodies), FireWire transfers against a scripted register
// stand-in with a virtual clock, and the asynchronous register access under
// both.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/camera_record.h"
#include "transport/base64.h"
#include "transport/emu_fixture.h"
#include "transport/firewire_registers.h"
#include "transport/flash_areas.h"

namespace {

constexpr uint32_t kCn = 1;

std::string Pattern(size_t n, uint32_t seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131u + seed) ^ (i >> 7));
    return s;
}

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// ---- Progress reports of one transfer ----
std::vector<uint32_t> gReports;
int gStopAtReport = -1;   // 0-based report whose answer is "stop"

int32_t RecordProgress(uint32_t, uint32_t percent) {
    gReports.push_back(percent);
    return static_cast<int>(gReports.size()) - 1 == gStopAtReport ? 0 : 1;
}
ProgressCallback Recorder(int stopAt = -1) {
    gReports.clear();
    gStopAtReport = stopAt;
    return reinterpret_cast<ProgressCallback>(&RecordProgress);
}

// ---- Network cameras ----

struct WrsetRequest {
    int addr = -1, len = -1;
    std::string data;     // the decoded body
    ErrCode decoded = 1;
};

WrsetRequest ParseWrset(const std::string& line) {
    WrsetRequest w;
    int used = 0;
    if (std::sscanf(line.c_str(), "wrset {addr:%d, len:%d, data: %n", &w.addr, &w.len, &used) != 2 || used == 0)
        return w;
    std::vector<uint8_t> out(8192);
    int32_t size = static_cast<int32_t>(out.size());
    w.decoded = decode_block(line.c_str() + used, static_cast<int32_t>(line.size()) - used, out.data(), &size);
    w.data.assign(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(size));
    return w;
}

std::vector<std::string> RequestsStartingWith(const qvcam::Camera& cam, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& r : cam.Requests())
        if (r.rfind(prefix, 0) == 0) out.push_back(r);
    return out;
}

class FlashNetwork : public emu::EmuTest {
protected:
    void SetUp() override {
        EmuTest::SetUp();
        cam_ = &StartCamera("127.0.0.4");
        Attach(kCn, *cam_);
        cam_->ClearRequests();
    }
    qvcam::Camera* cam_ = nullptr;
};

// Chunking, addressing and framing of a network write: a wrong chunk size,
// address base, progress formula or body shows in the request log and in the
// camera's flash.
TEST_F(FlashNetwork, WriteSendsOneWrsetPerChunkAtItsAddress) {
    const std::string data = Pattern(10000, 7);
    const uint32_t area = 1, offset = 100;
    const int a = static_cast<int>(area * 8192 + offset);
    EXPECT_EQ(WriteToFlash(kCn, Recorder(), Bytes(data), area, offset, 10000), 0);

    const auto sent = RequestsStartingWith(*cam_, "wrset");
    ASSERT_EQ(sent.size(), 3u);
    const int addrs[] = {a, a + 4096, a + 8192}, lens[] = {4096, 4096, 1808};
    for (size_t i = 0; i < 3; ++i) {
        const WrsetRequest w = ParseWrset(sent[i]);
        EXPECT_EQ(w.addr, addrs[i]);
        EXPECT_EQ(w.len, lens[i]);
        EXPECT_EQ(w.decoded, 0);
        EXPECT_EQ(w.data, data.substr(i * 4096, static_cast<size_t>(lens[i])));
    }
    EXPECT_EQ(cam_->FlashBytes(static_cast<uint32_t>(a), 10000), data);
    // No report after the last chunk of a network write.
    EXPECT_EQ(gReports, (std::vector<uint32_t>{0, 40, 81}));
}

// A read reassembles the chunks in place; a wrong offset or size register
// value shows as wrong bytes or wrong requests.
TEST_F(FlashNetwork, ReadReassemblesChunks) {
    const std::string data = Pattern(5000, 3);
    cam_->SetFlashBytes(2 * 8192 + 8, data);
    std::string got(5000, '\0');
    EXPECT_EQ(ReadFromFlash(kCn, Recorder(), reinterpret_cast<uint8_t*>(got.data()), 2, 8, 5000), 0);
    EXPECT_EQ(got, data);
    EXPECT_EQ(RequestsStartingWith(*cam_, "rdset"),
              (std::vector<std::string>{"rdset {addr:16392, len:4096}", "rdset {addr:20488, len:904}"}));
    EXPECT_EQ(gReports, (std::vector<uint32_t>{0, 81, 100}));
}

// Replies that must not pass as flash content: a short block, a reply that is
// not "Ok", an "Ok" without a block. The chunk read before a bad one stays.
TEST_F(FlashNetwork, BadReadRepliesGiveBadContent) {
    const std::string data = Pattern(6000, 11);
    struct Case {
        const char* name;
        qvcam::FlashFault fault;
        const char* rawPrefix;   // raw reply for this request prefix, or null
        const char* raw;
        size_t goodBytes;        // bytes of the destination filled before the fault
    };
    const Case cases[] = {
        {"short block", qvcam::FlashFault::ShortRead, nullptr, nullptr, 0},
        {"not Ok", qvcam::FlashFault::BadReply, nullptr, nullptr, 0},
        {"Ok without block", qvcam::FlashFault::None, "rdset {addr:4096", "Ok!\r\n", 4096},
        {"second reply failed", qvcam::FlashFault::None, "rdset {addr:4096", "Failed\r\n", 4096},
    };
    for (const Case& c : cases) {
        cam_->ClearFaults();
        cam_->SetFlashBytes(0, data);
        cam_->SetFlashFault(c.fault);
        if (c.rawPrefix) cam_->SetRawReply(c.rawPrefix, c.raw);
        std::string got(6000, '#');
        EXPECT_EQ(ReadFromFlash(kCn, 0, reinterpret_cast<uint8_t*>(got.data()), 0, 0, 6000), qv::kFlashContentBad)
            << c.name;
        EXPECT_EQ(got.substr(0, c.goodBytes), data.substr(0, c.goodBytes)) << c.name;
    }
}

// "Ok" in any case, with the block after the first brace, is accepted.
TEST_F(FlashNetwork, OkOfAnyCaseIsAccepted) {
    cam_->SetRawReply("rdset", "oK {begin-base64\\\r\nYWJj\\\r\n==== } \r\n");
    uint8_t got[3] = {};
    EXPECT_EQ(ReadFromFlash(kCn, 0, got, 0, 0, 3), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(got), 3), "abc");
}

// A camera that is lost, or goes silent part-way, reports the loss: its
// flash was never read, and "bad content" (-255) would send the caller after
// the wrong fault. The chunks read before the loss stay.
TEST_F(FlashNetwork, ReadFromALostCameraReportsTheLoss) {
    const std::string data = Pattern(6000, 13);
    struct Case {
        const char* name;
        bool markedLost;     // else silent from the second chunk on
        size_t goodBytes;
    };
    const Case cases[] = {{"marked lost", true, 0}, {"silent after the first chunk", false, 4096}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloseCameraSockets(kCn);
        Attach(kCn, *cam_, 300);
        cam_->ClearFaults();
        cam_->SetFlashBytes(0, data);
        if (c.markedLost)
            CP[kCn].Offline = 1;
        else
            cam_->SetRawReply("rdset {addr:4096", "");   // no answer at all
        std::string got(6000, '#');
        EXPECT_EQ(ReadFromFlash(kCn, 0, reinterpret_cast<uint8_t*>(got.data()), 0, 0, 6000), qv::kCmdTimeout);
        EXPECT_EQ(got.substr(0, c.goodBytes), data.substr(0, c.goodBytes));
        EXPECT_EQ(CP[kCn].Offline, 1u);
    }
}

// The first refused chunk ends the write: nothing more goes to the camera.
TEST_F(FlashNetwork, WriteStopsAtFirstFailedChunk) {
    cam_->SetFlashFault(qvcam::FlashFault::WriteError);
    const std::string data = Pattern(9000, 5);
    EXPECT_EQ(WriteToFlash(kCn, 0, Bytes(data), 0, 0, 9000), qv::kCmdErrReply);
    EXPECT_EQ(RequestsStartingWith(*cam_, "wrset").size(), 1u);
}

// A stop answer ends the transfer with the status so far and sends nothing
// more; a stop at the first report sends nothing at all.
TEST_F(FlashNetwork, StopAnswerEndsTransfer) {
    const std::string data = Pattern(10000, 9);
    struct Case {
        int stopAt;
        size_t wrsets, rdsets;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{1, 1, 1}, Case{2, 2, 2}}) {
        cam_->ClearRequests();
        EXPECT_EQ(WriteToFlash(kCn, Recorder(c.stopAt), Bytes(data), 0, 0, 10000), 0) << c.stopAt;
        std::string got(10000, '\0');
        EXPECT_EQ(ReadFromFlash(kCn, Recorder(c.stopAt), reinterpret_cast<uint8_t*>(got.data()), 0, 0, 10000), 0)
            << c.stopAt;
        EXPECT_EQ(RequestsStartingWith(*cam_, "wrset").size(), c.wrsets) << c.stopAt;
        EXPECT_EQ(RequestsStartingWith(*cam_, "rdset").size(), c.rdsets) << c.stopAt;
    }
}

// Zero length, simulated cameras, network erase and bad arguments: none of
// them may send anything.
TEST_F(FlashNetwork, EdgeCallsSendNothing) {
    uint8_t buf[16] = {};
    EXPECT_EQ(WriteToFlash(kCn, Recorder(), buf, 0, 0, 0), 0);
    EXPECT_EQ(gReports, (std::vector<uint32_t>{100}));
    EXPECT_EQ(ReadFromFlash(kCn, 0, buf, 0, 0, 0), 0);
    EXPECT_EQ(EraseFlashArea(kCn, 0), 0);
    EXPECT_EQ(WriteToFlash(kCn, 0, buf, 0, 0, -1), qv::kImproperArg);
    EXPECT_EQ(ReadFromFlash(kCn, 0, nullptr, 0, 0, 16), qv::kNullPointer);
    EXPECT_EQ(ReadFromFlash(kCn, 0, buf, 0x7FFFFFFFu / 8192, 8191, 16), qv::kImproperArg);
    EXPECT_EQ(WriteToFlash(kMaxCameras, 0, buf, 0, 0, 16), qv::kBadCameraNumber);
    EXPECT_TRUE(cam_->Requests().empty());

    CP[kCn].CameraKind = kKindSimulated;
    EXPECT_EQ(WriteToFlash(kCn, 0, buf, 0, 0, 16), qv::kSimulated);
    EXPECT_EQ(ReadFromFlash(kCn, 0, buf, 0, 0, 16), qv::kSimulated);
    EXPECT_EQ(EraseFlashArea(kCn, 0), qv::kSimulated);
    CP[kCn].CameraKind = kKindEthernet;
    EXPECT_TRUE(cam_->Requests().empty());
}

// Two transfers of one camera do not interleave: the second starts while
// the first is between its chunks, and its chunks still come after all of
// the first one's.
std::atomic<bool> gSecondStarted{false};
std::thread gSecond;
int32_t StartSecondAfterFirstChunk(uint32_t, uint32_t percent) {
    if (percent == 40 && !gSecondStarted.exchange(true)) {
        gSecond = std::thread([] {
            const std::string other = Pattern(10000, 2);
            WriteToFlash(kCn, 0, Bytes(other), 1, 0, 10000);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));   // room for the second to push in
    }
    return 1;
}

TEST_F(FlashNetwork, TransfersOfOneCameraDoNotInterleave) {
    gSecondStarted = false;
    const std::string data = Pattern(10000, 1);
    EXPECT_EQ(WriteToFlash(kCn, reinterpret_cast<ProgressCallback>(&StartSecondAfterFirstChunk), Bytes(data), 0, 0,
                           10000),
              0);
    if (gSecond.joinable()) gSecond.join();
    std::vector<int> addrs;
    for (const std::string& r : RequestsStartingWith(*cam_, "wrset")) addrs.push_back(ParseWrset(r).addr);
    EXPECT_EQ(addrs, (std::vector<int>{0, 4096, 8192, 8192, 12288, 16384}));
}

// ---- FireWire cameras ----

// A FireWire camera's register space as the flash code sees it: registers,
// a 4,096-byte data window and per-area flash, a command register that stays
// busy for a set number of polls, and a log of every piece. Time is virtual:
// it advances only by the library's pauses.
struct FwStandIn {
    struct Piece {
        bool write;
        uint32_t offset, length, value;   // value: a 4-byte register's value
    };
    std::map<uint32_t, uint32_t> regs;
    uint8_t window[4096] = {};
    std::map<uint32_t, std::vector<uint8_t>> flash;   // area -> bytes in the camera's order
    std::vector<Piece> log;
    int busyPolls = 1;          // polls reading non-zero after a command; -1 never done
    int pollsLeft = 0;
    uint32_t failWritesAt = 0;  // register offset whose writes fail (0: none)
    uint32_t now = 0;

    static uint32_t Be(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }
    static void PutBe(uint8_t* p, uint32_t v) {
        p[0] = static_cast<uint8_t>(v >> 24);
        p[1] = static_cast<uint8_t>(v >> 16);
        p[2] = static_cast<uint8_t>(v >> 8);
        p[3] = static_cast<uint8_t>(v);
    }
    static bool Decode(const uint8_t* block, uint32_t* offset, uint32_t* length) {
        const uint16_t high = GetAt<uint16_t>(block, 12);
        const uint32_t low = GetAt<uint32_t>(block, 16);
        *length = GetAt<uint32_t>(block, 20);
        if (high != 0xFFFF || low < 0xFF000000u) return false;
        *offset = low - 0xFF000000u;
        return true;
    }
    bool InWindow(uint32_t off, uint32_t len) const { return off >= kFwRegFlashWindow && off + len <= kFwRegFlashWindow + 4096; }

    int32_t Read(uint8_t* block) {
        uint32_t off, len;
        if (!Decode(block, &off, &len)) return 1;
        uint8_t* data = block + kFwBlockHeader;
        if (InWindow(off, len)) {
            std::memcpy(data, window + (off - kFwRegFlashWindow), len);
            log.push_back({false, off, len, 0});
            return 0;
        }
        if (len != 4) return 1;
        uint32_t v = regs[off];
        if (off == kFwRegFlashCommand) {
            if (pollsLeft == 0) v = 0;
            else if (pollsLeft > 0) --pollsLeft;
        }
        PutBe(data, v);
        log.push_back({false, off, len, v});
        return 0;
    }

    int32_t Write(uint8_t* block) {
        uint32_t off, len;
        if (!Decode(block, &off, &len)) return 1;
        const uint8_t* data = block + kFwBlockHeader;
        if (failWritesAt && off >= failWritesAt && off < failWritesAt + (failWritesAt == kFwRegFlashWindow ? 4096 : 4))
            return 1;
        if (InWindow(off, len)) {
            std::memcpy(window + (off - kFwRegFlashWindow), data, len);
            log.push_back({true, off, len, 0});
            return 0;
        }
        if (len != 4) return 1;
        const uint32_t v = Be(data);
        regs[off] = v;
        log.push_back({true, off, len, v});
        if (off == kFwRegFlashCommand) Command(v);
        return 0;
    }

    void Command(uint32_t cmd) {
        std::vector<uint8_t>& area = flash[regs[kFwRegFlashArea]];
        if (cmd == kFwFlashCmdWriteStart) {
            const uint32_t at = regs[kFwRegFlashOffset], n = regs[kFwRegFlashCount];
            if (area.size() < at + n) area.resize(at + n, 0xFF);
            std::memcpy(area.data() + at, window, n);
        } else if (cmd == kFwFlashCmdErase) {
            std::fill(area.begin(), area.end(), 0xFF);
        }
        pollsLeft = busyPolls;
    }

    // Chunk reads: the window shows the flash at the offset register.
    void LoadWindow() {
        const std::vector<uint8_t>& area = flash[regs[kFwRegFlashArea]];
        const uint32_t at = regs[kFwRegFlashOffset];
        for (uint32_t i = 0; i < 4096; ++i) window[i] = at + i < area.size() ? area[at + i] : 0xFF;
    }

    // Register writes (or window reads) to one offset, in order.
    std::vector<uint32_t> Values(bool write, uint32_t off) const {
        std::vector<uint32_t> out;
        for (const Piece& p : log)
            if (p.write == write && p.offset == off) out.push_back(write ? p.value : p.length);
        return out;
    }
};

class FlashFireWire : public ::testing::Test {
protected:
    static int32_t Read(void* ctx, uint32_t, uint8_t* block) {
        auto* s = static_cast<FwStandIn*>(ctx);
        // The window follows the offset register as the camera's flash would.
        if (GetAt<uint32_t>(block, 16) - 0xFF000000u == kFwRegFlashWindow) s->LoadWindow();
        return s->Read(block);
    }
    static int32_t Write(void* ctx, uint32_t, uint8_t* block) { return static_cast<FwStandIn*>(ctx)->Write(block); }
    static void Pause(void* ctx, uint32_t ms) { static_cast<FwStandIn*>(ctx)->now += ms; }
    static uint32_t Tick(void* ctx) { return static_cast<FwStandIn*>(ctx)->now; }

    void SetUp() override {
        PoolValid = 0;
        emu::ResetRecord(kCn);
        CP[kCn].CameraKind = kKindFireWire;
        CP[kCn].CamVer = 5;
        const FwBackend b{Read, Write, Pause, Tick, &cam_};
        SetFwBackend(&b);
        FireWireBlockSize = kFwDefaultBlockSize;
    }
    void TearDown() override {
        SetFwBackend(nullptr);
        emu::ResetRecord(kCn);
    }
    FwStandIn cam_;
};

// A 5,000-byte read: offsets o and o + 4,096, sizes 4,096 and 904, the
// window read per chunk, no command word.
TEST_F(FlashFireWire, ReadSetsOffsetAndSizePerChunk) {
    const std::string data = Pattern(9000, 4);
    cam_.flash[1].assign(data.begin(), data.end());
    std::string got(5000, '\0');
    EXPECT_EQ(ReadFromFlash(kCn, Recorder(), reinterpret_cast<uint8_t*>(got.data()), 1, 300, 5000), 0);
    EXPECT_EQ(cam_.Values(true, kFwRegFlashArea), (std::vector<uint32_t>{1}));
    EXPECT_EQ(cam_.Values(true, kFwRegFlashOffset), (std::vector<uint32_t>{300, 4396}));
    EXPECT_EQ(cam_.Values(true, kFwRegFlashCount), (std::vector<uint32_t>{4096, 904}));
    EXPECT_TRUE(cam_.Values(true, kFwRegFlashCommand).empty());
    // The window is byte-reversed per word on the way in, as it was on the
    // way out: the camera's order is a word's most significant byte first.
    std::string expected = data.substr(300, 5000);
    for (size_t i = 0; i + 4 <= expected.size(); i += 4) std::swap(expected[i], expected[i + 3]), std::swap(expected[i + 1], expected[i + 2]);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(gReports, (std::vector<uint32_t>{0, 81, 100}));
}

// A write burns chunk by chunk: offset, size, window, command, then the
// command register is polled until the camera clears it; what the camera
// stored reads back unchanged.
TEST_F(FlashFireWire, WriteBurnsEachChunkAndReadsBack) {
    cam_.busyPolls = 3;
    const std::string data = Pattern(10000, 6);
    EXPECT_EQ(WriteToFlash(kCn, Recorder(), Bytes(data), 0, 40, 10000), 0);
    EXPECT_EQ(gReports, (std::vector<uint32_t>{0, 40, 81, 100}));
    EXPECT_EQ(cam_.Values(true, kFwRegFlashOffset), (std::vector<uint32_t>{40, 4136, 8232}));
    EXPECT_EQ(cam_.Values(true, kFwRegFlashCount), (std::vector<uint32_t>{4096, 4096, 1808}));
    EXPECT_EQ(cam_.Values(true, kFwRegFlashCommand),
              (std::vector<uint32_t>{kFwFlashCmdWriteStart, kFwFlashCmdWriteStart, kFwFlashCmdWriteStart}));
    // Each command is polled until it reads 0: three busy polls and the last.
    EXPECT_EQ(cam_.Values(false, kFwRegFlashCommand).size(), 12u);
    std::string got(10000, '\0');
    EXPECT_EQ(ReadFromFlash(kCn, 0, reinterpret_cast<uint8_t*>(got.data()), 0, 40, 10000), 0);
    EXPECT_EQ(got, data);
}

// The command polls end at their bounds: 10 s for an erase (polled every
// 500 ms), the 3,000 ms command time-out for each chunk write (every 20 ms).
// A camera that clears in time passes.
TEST_F(FlashFireWire, CommandPollsEndAtTheirBounds) {
    struct Case {
        const char* name;
        bool erase;
        int busyPolls;
        ErrCode status;
        uint32_t minMs, maxMs;   // virtual time spent
    };
    const Case cases[] = {
        {"erase done", true, 4, 0, 2500, 2500},
        {"erase never done", true, -1, qv::kFlashEraseTimeout, 10000, 11000},
        {"write done", false, 5, 0, 120, 120},
        {"write never done", false, -1, qv::kFlashWriteTimeout, 3000, 3040},
    };
    const std::string data = Pattern(6000, 8);
    for (const Case& c : cases) {
        cam_.log.clear();
        cam_.busyPolls = c.busyPolls;
        cam_.now = 0;
        const ErrCode st = c.erase ? EraseFlashArea(kCn, 2) : WriteToFlash(kCn, 0, Bytes(data), 2, 0, 4096);
        EXPECT_EQ(st, c.status) << c.name;
        EXPECT_GE(cam_.now, c.minMs) << c.name;
        EXPECT_LE(cam_.now, c.maxMs) << c.name;
        EXPECT_EQ(cam_.Values(true, kFwRegFlashArea), (std::vector<uint32_t>{2})) << c.name;
    }
    // A write whose first chunk never finishes gives no second command.
    cam_.log.clear();
    cam_.busyPolls = -1;
    EXPECT_EQ(WriteToFlash(kCn, 0, Bytes(data), 2, 0, 6000), qv::kFlashWriteTimeout);
    EXPECT_EQ(cam_.Values(true, kFwRegFlashCommand).size(), 1u);
}

// A failed step ends the write before the command word: a window that was
// not filled is never burnt, and an area the camera did not take is never
// erased.
TEST_F(FlashFireWire, FailedStepBurnsNothing) {
    const std::string data = Pattern(4096, 12);
    struct Case {
        uint32_t failingOffset;
        bool erase;
        ErrCode status;
    };
    for (const Case& c : {Case{kFwRegFlashWindow, false, qv::kAsyncWrite}, Case{kFwRegFlashCount, false, qv::kAsyncWrite},
                          Case{kFwRegFlashArea, true, qv::kAsyncWrite}}) {
        cam_.log.clear();
        cam_.failWritesAt = c.failingOffset;
        const ErrCode st = c.erase ? EraseFlashArea(kCn, 2) : WriteToFlash(kCn, 0, Bytes(data), 2, 0, 4096);
        EXPECT_EQ(st, c.status) << c.failingOffset;
        EXPECT_TRUE(cam_.Values(true, kFwRegFlashCommand).empty()) << c.failingOffset;
    }
    EXPECT_TRUE(cam_.flash[2].empty());
}

// ---- The asynchronous register access beneath ----

// Pieces of the FireWire block size at advancing addresses, each attempted up
// to 20 times with 100 ms pauses (1,000 ms after the last two); a failed piece
// gives -205/-206 but does not stop the others.
class FireWireAsync : public ::testing::Test {
protected:
    struct Script {
        struct Piece {
            uint16_t high;
            uint32_t low, length;
        };
        std::vector<Piece> pieces;   // every attempt
        uint32_t failLow = 0;        // pieces at this low part always fail
        uint32_t now = 0;
    };
    static int32_t Transfer(void* ctx, uint32_t, uint8_t* block) {
        auto* s = static_cast<Script*>(ctx);
        const uint32_t low = GetAt<uint32_t>(block, 16), len = GetAt<uint32_t>(block, 20);
        s->pieces.push_back({GetAt<uint16_t>(block, 12), low, len});
        if (s->failLow && low == s->failLow) return 7;
        // Memory byte n (counted from address 0x1000) holds n.
        for (uint32_t i = 0; i < len; ++i) block[kFwBlockHeader + i] = static_cast<uint8_t>(low - 0x1000 + i);
        return 0;
    }
    static void Pause(void* ctx, uint32_t ms) { static_cast<Script*>(ctx)->now += ms; }
    static uint32_t Tick(void* ctx) { return static_cast<Script*>(ctx)->now; }

    void SetUp() override {
        emu::ResetRecord(kCn);
        CP[kCn].CameraKind = kKindFireWire;
        const FwBackend b{Transfer, Transfer, Pause, Tick, &script_};
        SetFwBackend(&b);
        FireWireBlockSize = 64;
    }
    void TearDown() override {
        SetFwBackend(nullptr);
        emu::ResetRecord(kCn);
    }
    Script script_;
};

TEST_F(FireWireAsync, PiecesAddressesAndByteOrder) {
    uint8_t got[200] = {};
    EXPECT_EQ(Read1394(kCn, got, 0x2000'00001000ull, 9), 0);
    // Whole words byte-reversed, the ninth byte as it is.
    EXPECT_EQ(std::vector<uint8_t>(got, got + 9), (std::vector<uint8_t>{3, 2, 1, 0, 7, 6, 5, 4, 8}));
    ASSERT_EQ(script_.pieces.size(), 1u);
    EXPECT_EQ(script_.pieces[0].high, 0x2000);

    script_.pieces.clear();
    EXPECT_EQ(Read1394(kCn, got, 0x1000, 200), 0);
    ASSERT_EQ(script_.pieces.size(), 4u);
    const uint32_t lows[] = {0x1000, 0x1040, 0x1080, 0x10C0}, lens[] = {64, 64, 64, 8};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(script_.pieces[i].low, lows[i]);
        EXPECT_EQ(script_.pieces[i].length, lens[i]);
    }
    EXPECT_EQ(Read1394(kCn, got, 0x1000, 0), 0);
    EXPECT_EQ(script_.pieces.size(), 4u);   // length 0 sends nothing
}

TEST_F(FireWireAsync, FailedPieceRetriesThenLetsOthersThrough) {
    script_.failLow = 0x1040;
    uint8_t data[150] = {};
    for (bool write : {false, true}) {
        script_.pieces.clear();
        script_.now = 0;
        std::memset(data, 0, sizeof data);
        const ErrCode st = write ? Write1394(kCn, data, 0x1000, 150) : Read1394(kCn, data, 0x1000, 150);
        EXPECT_EQ(st, write ? qv::kAsyncWrite : qv::kAsyncRead);
        // 1 + 20 + 1 attempts; the failing piece paused 18 x 100 + 2 x 1,000 ms.
        ASSERT_EQ(script_.pieces.size(), 22u);
        EXPECT_EQ(script_.pieces.back().low, 0x1080u);
        EXPECT_EQ(script_.now, 3800u);
        if (!write) {
            EXPECT_EQ(data[128 + 3], 128);   // the third piece still arrived
        }
    }
}

}  // namespace
