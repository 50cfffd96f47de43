// FireWire cameras through the driver library stand-in (libQv1394.so): the
// set-up of a joining camera, one isochronous transfer as the driver sees it,
// every failure with its code and the resources given back, the retries on
// the FireWire layer's clock, the preview handshake, the host driver
// identification and images in every driver layout equal to the camera's
// memory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "QvInt.h"
#include "core/block_layout.h"
#include "core/camera_record.h"
#include "core/library_state.h"
#include "core/record_blocks.h"
#include "platform/device.h"
#include "platform/handle.h"
#include "platform/module.h"
#include "platform/semaphore.h"
#include "qv1394_control.h"
#include "qvcon/acquire.h"
#include "transport/emu_fixture.h"
#include "transport/firewire_packets.h"
#include "transport/firewire_registers.h"
#include "transport/firewire_transport.h"
#include "transport/fw_standin.h"
#include "transport/stepping_clock.h"

namespace {

constexpr uint64_t kMemory = 0x2000ull << 32;

// The stand-in's control calls, looked up in the copy the library loaded.
struct StandIn {
    decltype(&Qv1394Reset) reset;
    decltype(&Qv1394AddCamera) add;
    decltype(&Qv1394SetLayout) layout;
    decltype(&Qv1394SetFault) fault;
    decltype(&Qv1394Register) reg;
    decltype(&Qv1394SetRegister) setReg;
    decltype(&Qv1394Log) log;
    decltype(&Qv1394ClearLog) clearLog;
    decltype(&Qv1394Outstanding) outstanding;

    std::string Log() const {
        // The first call only asks for the length. The string gets one more byte for the
        // terminator, which the resize below removes again, so that comparisons see the text
        // alone.
        std::string s(log(nullptr, 0) + 1, '\0');
        log(s.data(), static_cast<uint32_t>(s.size()));
        s.resize(s.size() - 1);
        return s;
    }
    // Lines of the log that begin with one of the prefixes.
    std::vector<std::string> Lines(std::initializer_list<const char*> prefixes) const {
        // Matches keep the order of the log even across different prefixes, and the transcript
        // tests compare that order. A line is added once per prefix it matches, so the prefixes of
        // one call must not overlap.
        std::vector<std::string> out;
        std::istringstream in(Log());
        for (std::string line; std::getline(in, line);)
            for (const char* p : prefixes)
                if (line.rfind(p, 0) == 0) out.push_back(line);
        return out;
    }
};

template <typename T>
T Sym(const char* name) {
    // Reads the global handle, so it works only between the load in SetUp and the release in
    // TearDown.
    return fwtest::Sym<T>(hQv1394Dll, name);
}

// The FireWire layer's clock: pauses add up, nothing sleeps.
using VirtualClock = testclock::Stepping<uint32_t>;

// The name is cut to 15 characters and a terminator; "FW cam " takes 7, which leaves room for an
// index of 8 digits.
Qv1394Camera CameraSpec(uint32_t camVer, uint32_t firmware, uint32_t index, uint32_t memoryMB) {
    char name[16];
    std::snprintf(name, sizeof name, "FW cam %u", index);
    return fwtest::Camera(camVer, firmware, index, memoryMB, name, 256, 64, 8, 2);
}

// Records attached here point into hardAdj_ and setup_, which have four entries each, so a test
// may use record numbers 0 to 3 only, although specs_ has room for kMaxCameras. The fixture owns
// that storage and must clear the records before it goes away.
class FwStream : public ::testing::Test {
protected:
    void SetUp() override {
        path_.Set();
        hQv1394Dll = plat::LoadLibrary("Qv1394.dll");
        ASSERT_NE(hQv1394Dll, nullptr) << "no stand-in in " << QVCON_QV1394_DIR;
        // Look-ups in the library depend on this flag as well as on the handle;
        // MissingDriverFunctionIsReported clears it to make them fail.
        Qv1394Loaded = 1;
        fw_ = StandIn{Sym<decltype(&Qv1394Reset)>("Qv1394Reset"),
                      Sym<decltype(&Qv1394AddCamera)>("Qv1394AddCamera"),
                      Sym<decltype(&Qv1394SetLayout)>("Qv1394SetLayout"),
                      Sym<decltype(&Qv1394SetFault)>("Qv1394SetFault"),
                      Sym<decltype(&Qv1394Register)>("Qv1394Register"),
                      Sym<decltype(&Qv1394SetRegister)>("Qv1394SetRegister"),
                      Sym<decltype(&Qv1394Log)>("Qv1394Log"),
                      Sym<decltype(&Qv1394ClearLog)>("Qv1394ClearLog"),
                      Sym<decltype(&Qv1394Outstanding)>("Qv1394Outstanding")};
        ASSERT_TRUE(fw_.reset && fw_.add && fw_.layout && fw_.fault && fw_.reg && fw_.log && fw_.outstanding);
        fw_.reset();
        // These globals outlive a test. Starting with no known driver keeps one test's
        // identification from deciding how the next one unpacks its packets.
        PoolValid = 0;
        HostDriverKind = kFwDriverNone;
        HostDriverIdentified = 0;
        FireWireBlockSize = kFwDefaultBlockSize;
    }
    void TearDown() override {
        // The backend may still point at clock_, a member of this fixture, so it is removed before
        // the fixture is destroyed.
        SetFwBackend(nullptr);
        // Clearing a record drops its pointers into hardAdj_ and setup_. A record attached once
        // per table row is listed several times here, and clearing it again changes nothing.
        for (uint32_t cn : used_) emu::ResetRecord(cn);
        RecountCameras();
        HostDriverKind = kFwDriverNone;
        HostDriverIdentified = 0;
        // GoogleTest runs TearDown even after a fatal failure in SetUp, so both the function
        // pointer and the library handle may still be null. The reset has to come before the
        // release, because fw_ points into the library.
        if (fw_.reset) fw_.reset();
        Qv1394Loaded = 0;
        if (hQv1394Dll) plat::FreeLibrary(hQv1394Dll);
        hQv1394Dll = nullptr;
    }

    // A FireWire record for stand-in camera `index`, set up as the pool
    // would leave it after InitFWCamera (payload 1,024 at S400 unless said).
    void Attach(uint32_t cn, const Qv1394Camera& spec, uint32_t payload = 1024) {
        const int32_t index = fw_.add(&spec);
        ASSERT_GE(index, 0);
        specs_[cn] = spec;
        emu::ResetRecord(cn);
        CameraRecord& r = CP[cn];
        r.CameraKind = kKindFireWire;
        std::snprintf(r.DeviceName, sizeof r.DeviceName, "\\\\.\\Qv1394Cam%d", index);
        r.CamVer = spec.camVer;
        r.FirmwareVersion = spec.firmware;
        r.FBMSize = spec.fbmSizeMB;
        // Slot 0 is the speed, slot 1 the payload per packet and slot 2 the channel, taken from
        // the low six bits of the node address. With payload 1,024 a frame is 1,032 bytes, the 8
        // extra being the CIP header.
        r.IsochState[0] = 4;
        r.IsochState[1] = payload;
        r.IsochState[2] = spec.nodeAddress & 0x3F;
        r.DataSpeed = 50e6;
        hardAdj_[cn] = HardAdj{};
        hardAdj_[cn].word[kHaIsochSpeed] = 4;
        r.pHardAdj = &hardAdj_[cn];
        r.pSetup = &setup_[cn];
        // Register 0x94 holds the payload on the camera's side and has to agree with
        // IsochState[1], as it does after InitFWCamera.
        fw_.setReg(index, 0x94, payload);
        used_.push_back(cn);
        RecountCameras();
    }
    void UseVirtualClock() {
        const FwBackend b{nullptr, nullptr, VirtualClock::Wait, VirtualClock::Now, &clock_};
        SetFwBackend(&b);
    }
    // The offset counts from the start of camera memory, so callers subtract kMemory from an
    // address first.
    std::vector<uint8_t> Expected(uint32_t cn, uint64_t offset, uint32_t length) const {
        return fwtest::Memory(specs_[cn], offset, length);
    }

    StandIn fw_{};
    VirtualClock clock_;
    std::vector<uint32_t> used_;
    Qv1394Camera specs_[kMaxCameras]{};
    HardAdj hardAdj_[4]{};
    ::Setup setup_[4]{};
    fwtest::StandInPath path_;
};

// ---- sizes ----

// The payload by speed setting, HardAdj word 141 and bus speed; at S100 the
// camera's register and the record both keep 1,008.
TEST_F(FwStream, PayloadBySpeeds) {
    struct Row {
        uint32_t setting, word141, bus, payload;
    };
    // With both speeds at 4, the bus alone brings the payload from 2,048 down to 2,016 and 1,008.
    // The payload does not simply grow with the setting: 8 gives 1,024, half of what 4 gives.
    const Row rows[] = {{4, 4, 4, 2048}, {4, 4, 2, 2016}, {4, 4, 1, 1008},
                        {1, 1, 4, 1008}, {8, 8, 4, 1024}, {2, 4, 4, 2048}};
    for (const Row& row : rows) {
        fw_.reset();
        Qv1394Camera spec = CameraSpec(5, 600, 0, 1024);
        spec.busSpeed = row.bus;
        Attach(1, spec);
        hardAdj_[1].word[kHaIsochSpeed] = row.word141;
        EXPECT_EQ(IsochPayloadSize(1, row.setting), row.payload) << row.setting << "/" << row.word141 << "/" << row.bus;
    }
    fw_.reset();
    Qv1394Camera spec = CameraSpec(5, 600, 0, 1024);
    spec.busSpeed = 1;
    Attach(1, spec);
    // Attach put 1,024 into both the register and the record, so finding 1,008 in both shows that
    // InitFWCamera replaced them.
    EXPECT_EQ(InitFWCamera(1), 0);
    EXPECT_EQ(fw_.reg(0, 0x94), 1008u);
    EXPECT_EQ(CP[1].IsochState[1], 1008u);
}

// 10,000 bytes at payload 1,024 (frameBytes 1,032): n = 10.
TEST_F(FwStream, BufferSizeByDriverAndFirmware) {
    struct Row {
        uint32_t kind, firmware, bytes;
    };
    // The sizes can be checked by hand: 10,464 is 10 x 1,040 + 64, where 1,040 is a frame with
    // OHCI's 4-byte header and trailer; 10,352 is 10 x 1,032 + 32; 27,864 is 27 frames and 15,480
    // is 15. An unknown driver gets the largest size, the same as Unibrain.
    const Row rows[] = {{kFwDriverOhci, 600, 10464},     {kFwDriverVaio, 600, 10352},
                        {kFwDriverNone, 600, 27864},     {kFwDriverUnibrain, 600, 27864},
                        {kFwDriverUnibrain, 500, 27864}, {kFwDriverOhci, 500, 15480},
                        {kFwDriverVaio, 500, 15480}};
    Attach(1, CameraSpec(5, 600, 0, 1024));
    for (const Row& row : rows) {
        HostDriverKind = row.kind;
        CP[1].FirmwareVersion = row.firmware;
        EXPECT_EQ(IsochBufferSize(1, 10000, 1032, 1024), row.bytes) << row.kind << "/" << row.firmware;
    }
    // A length near 4 GB does not wrap to a small area.
    HostDriverKind = kFwDriverVaio;
    // This length needs 4,194,300 packets of 1,032 bytes, or 4,328,517,600 bytes. Cut to 32 bits
    // that would be about 33.5 million, far less than the image.
    EXPECT_GT(IsochBufferSize(1, 0xFFFFF000u, 1032, 1024), 0xFFFFF000u);
}

// Neighbouring rows sit on either side of a limit: for version 4, new starts at 172 and newer at
// 180. A high number is not enough by itself, since version 7 with 900 is neither. The transfer
// transcript below shows what the two answers change in the attach block.
TEST(FwFirmware, NewAndNewerAtTheirFirstVersions) {
    struct Row {
        uint32_t camVer, firmware;
        bool isNew, newer;
    };
    const Row rows[] = {{4, 171, false, false}, {4, 172, true, false}, {4, 179, true, false}, {4, 180, true, true},
                        {5, 529, false, false}, {5, 530, true, false}, {6, 589, true, false}, {6, 590, true, true},
                        {7, 900, false, false}};
    for (const Row& r : rows) {
        EXPECT_EQ(FwNewFirmware(r.camVer, r.firmware), r.isNew) << r.camVer << "/" << r.firmware;
        EXPECT_EQ(FwNewerFirmware(r.camVer, r.firmware), r.newer) << r.camVer << "/" << r.firmware;
    }
}

// ---- set-up and one transfer as the driver sees them ----

TEST_F(FwStream, InitWritesTheSetUpRegistersInOrder) {
    Attach(1, CameraSpec(5, 600, 0, 1024));
    SetAt<uint32_t>(setup_[1].bytes, kSetupCfa, 3);
    // Planted so that the check for 0 below proves the set-up clears it. WaitPreviewAvailable sets
    // this slot to 1 when it starts the preview.
    CP[1].IsochState[3] = 1;
    // The zone word follows the camera clock's seconds (the stand-in's
    // clock reads 1,000,003,600 s).
    Time64 clock{};
    ASSERT_EQ(QvGetCameraTime(1, &clock), 0);
    const uint32_t zone = static_cast<uint32_t>(QvfGetTimeZoneDiffLT(clock.seconds));
    // Drops what Attach and the clock reading logged, so that the list below holds the writes of
    // InitFWCamera alone.
    fw_.clearLog();
    EXPECT_EQ(InitFWCamera(1), 0);
    const uint32_t channel = specs_[1].nodeAddress & 0x3F;
    // The values trace back to the preparation: 3 is the CFA code stored in the setup block, 2048
    // the payload for speed 4 on an S400 bus in place of Attach's 1,024, and 8192 the high part
    // 0x2000 of camera memory.
    const std::vector<std::string> want = {
        "write 0 0x88 = 1",    "write 0 0x90 = " + std::to_string(channel), "write 0 0x14 = 0",
        "write 0 0x5c = " + std::to_string(zone), "write 0 0xcc = 3",        "write 0 0x94 = 2048",
        "write 0 0x8c = 4",    "write 0 0x4c = 8192"};
    EXPECT_EQ(fw_.Lines({"write"}), want);
    EXPECT_EQ(CP[1].IsochState[2], channel);
    EXPECT_EQ(CP[1].IsochState[3], 0u);
    EXPECT_EQ(CP[1].CfaCode, 3u);
}

// One transfer: the source address (high part only above 4,096 MB), the
// allocation at speed 2 for a record of speed 1 on an S400 bus, the attach
// block, listen before the length write, stop, free; nothing left held.
TEST_F(FwStream, OneTransferTranscript) {
    struct Row {
        const char* what;
        uint32_t camVer, firmware, memoryMB, recordSpeed, imageSize;
        const char* attachFlags;
        uint32_t synch;
        bool highWritten;
    };
    // Two choices are separated here. Flags 9 needs new firmware and an image above 4,096 bytes,
    // so the third row falls back to 0. Synch 1 needs the newer firmware, whatever the image size;
    // firmware 560 on version 5 is new but not newer and gets 15.
    const Row rows[] = {
        {"newer firmware", 5, 600, 1024, 1, 16384, "flags=9", 1, false},
        {"new firmware", 5, 560, 8192, 4, 16384, "flags=9", 15, true},
        {"image of 4,096", 5, 600, 1024, 4, 4096, "flags=0", 1, false},
        {"old firmware", 4, 150, 1024, 4, 16384, "flags=0", 15, false},
    };
    HostDriverKind = kFwDriverOhci;
    for (const Row& row : rows) {
        fw_.reset();
        Attach(1, CameraSpec(row.camVer, row.firmware, 0, row.memoryMB));
        CP[1].IsochState[0] = row.recordSpeed;
        // In the row with 8,192 MB the high part becomes 0x2001, logged as 8193. The low part
        // 0x4000 is 16384, which happens to equal the transfer length: the write to 0x48 is the
        // address, the one to 0x50 the length.
        const uint64_t address = kMemory | (row.highWritten ? (1ull << 32) : 0) | 0x4000;
        std::vector<uint8_t> out(16384);
        EXPECT_EQ(IsochRead1394(1, out.data(), address, 16384, row.imageSize), 0) << row.what;
        const auto lines = fw_.Lines({"write 0 0x4", "write 0 0x50", "alloc", "open", "attach", "listen", "stop",
                                      "free", "close"});
        std::vector<std::string> want = {"write 0 0x48 = 16384"};
        if (row.highWritten) want.push_back("write 0 0x4c = 8193");
        const uint32_t speed = row.recordSpeed == 1 ? 2 : 4;
        // Taken from the library's own function, so this test shows only that allocation and
        // attach use the same size; BufferSizeByDriverAndFirmware pins down the values.
        const uint32_t size = IsochBufferSize(1, 16384, 1032, 1024);
        want.push_back("alloc 0 speed=" + std::to_string(speed) + " flags=1 channel=" +
                       std::to_string(CP[1].IsochState[2]) + " frame=1032 count=1 size=" + std::to_string(size) +
                       " strip=0");
        want.push_back("open 0");
        want.push_back("attach 0 count=1 " + std::string(row.attachFlags) + " length=" + std::to_string(size) +
                       " frame=1032 synch=" + std::to_string(row.synch) + " tag=0 cycle=0 words=1,1 area=0x77");
        want.push_back("listen 0");
        want.push_back("write 0 0x50 = 16384");
        want.push_back("stop 0");
        want.push_back("close 0");
        want.push_back("free 0");
        EXPECT_EQ(lines, want) << row.what;
        EXPECT_EQ(out, Expected(1, address - kMemory, 16384)) << row.what;
        EXPECT_EQ(fw_.outstanding(), 0u) << row.what;
    }
}

// ---- failures ----

// Each failure gives its code, the resources and device are given back, and
// the next transfer works. One attempt each (IsochReadGeneral).
TEST_F(FwStream, FailuresGiveTheirCodeAndGiveEverythingBack) {
    struct Row {
        const char* what;
        uint32_t fault, value;
        ErrCode expected;
        bool freed;   // a free was asked for
    };
    const Row rows[] = {
        {"allocation", QV1394_FAIL_ALLOCATE, 1, qv::kIsochAllocate, false},
        {"device open", QV1394_FAIL_OPEN, 1, qv::kCannotOpen1394Device, true},
        {"attach block", 0, 0, qv::kNoMemory, true},
        {"attach", QV1394_FAIL_ATTACH, 1, qv::kIsochAttach, true},
        {"no transmission", QV1394_NO_TRANSMISSION, 1, qv::kIsochGetResult, true},
        {"free", QV1394_FAIL_FREE, 1, qv::kIsochFree, true},
        {"DBC jump", QV1394_DBC_JUMP, 3, qv::kIsochDbcContinuity, true},
        {"bad header", QV1394_BAD_HEADER, 4, qv::kIsochCipHeader, true},
        // The rest of the area still holds its 0x77 fill: no packet header.
        {"area cut short", QV1394_CUT_AREA, 3000, qv::kIsochCipHeader, true},
        {"OHCI length below 8", QV1394_SHORT_LENGTH, 2, qv::kIsochCipHeader, true},
    };
    Attach(1, CameraSpec(5, 600, 0, 1024));
    HostDriverKind = kFwDriverOhci;
    for (const Row& row : rows) {
        fw_.clearLog();
        if (row.fault)
            fw_.fault(row.fault, row.value);
        else
            FailNextIsochBlockForTest();
        std::vector<uint8_t> out(8192);
        EXPECT_EQ(IsochReadGeneral(1, out.data(), kMemory, 8192, 8192), row.expected) << row.what;
        // Holds for the row whose free call fails too: the free is asked for exactly once and
        // nothing stays outstanding.
        EXPECT_EQ(fw_.outstanding(), 0u) << row.what;
        EXPECT_EQ(fw_.Lines({"free"}).size(), row.freed ? 1u : 0u) << row.what;
        // Only the allocation row is really tested here: without resources no attach may be tried.
        // For the other rows the second condition is already true.
        EXPECT_TRUE(fw_.Lines({"attach"}).empty() || row.fault != QV1394_FAIL_ALLOCATE) << row.what;
        // The fault is not cleared by hand, so success here also relies on the first read having
        // used it up. A ring slot or device left held by the failure would show up in this read.
        EXPECT_EQ(IsochReadGeneral(1, out.data(), kMemory, 8192, 8192), 0) << "after " << row.what;
        EXPECT_EQ(out, Expected(1, 0, 8192)) << "after " << row.what;
    }
}

// Register pieces that fail a few times are retried 100 ms apart on the
// FireWire clock and the transfer still delivers the image.
TEST_F(FwStream, FailingRegisterPiecesAreRetried) {
    Attach(1, CameraSpec(5, 600, 0, 1024));
    HostDriverKind = kFwDriverOhci;
    UseVirtualClock();
    fw_.fault(QV1394_FAIL_ASYNC, 3);
    std::vector<uint8_t> out(4096);
    EXPECT_EQ(IsochReadGeneral(1, out.data(), kMemory, 4096, 4096), 0);
    // Three planted failures give three pauses and the fourth try succeeds. The whole list is
    // compared, so an extra pause anywhere in the transfer would fail the test.
    EXPECT_EQ(clock_.waits, (std::vector<uint32_t>{100, 100, 100}));
    EXPECT_EQ(out, Expected(1, 0, 4096));
}

// A driver without its allocation call: -2028, nothing attached or freed.
TEST_F(FwStream, MissingDriverFunctionIsReported) {
    Attach(1, CameraSpec(5, 600, 0, 1024));
    UseVirtualClock();
    const HMODULE real = hQv1394Dll;
    Qv1394Loaded = 0;   // the library is gone: every look-up fails
    std::vector<uint8_t> out(4096);
    EXPECT_EQ(IsochReadGeneral(1, out.data(), kMemory, 4096, 4096), qv::kDllFunctionMissing);
    // Both are put back because TearDown releases the library through the handle. The control
    // calls in fw_ were looked up in SetUp and go on working meanwhile.
    Qv1394Loaded = 1;
    hQv1394Dll = real;
    EXPECT_EQ(fw_.outstanding(), 0u);
}

// Five attempts with a stream reset after each: pauses 3 x 300 + 2 x 3,000 ms
// on the FireWire clock, and the ring is free for the next transfer.
// With error boxes on, the stream is reset once more after a 1,000 ms pause.
TEST_F(FwStream, FiveAttemptsWithStreamResets) {
    Attach(1, CameraSpec(5, 600, 0, 1024));
    HostDriverKind = kFwDriverOhci;
    UseVirtualClock();
    const uint32_t messages = EnableDllMessages.load();
    struct Row {
        bool boxes;
        std::vector<uint32_t> pauses;
    };
    const Row rows[] = {{false, {300, 300, 300, 3000, 3000}}, {true, {300, 300, 300, 3000, 3000, 1000}}};
    for (const Row& row : rows) {
        EnableDllMessages = row.boxes ? (messages | kMsgErrorBoxes) : (messages & ~kMsgErrorBoxes);
        clock_.waits.clear();
        fw_.clearLog();
        // Five failures use up exactly the five attempts of one IsochRead1394 call, so the read at
        // the end of the row meets no fault.
        fw_.fault(QV1394_FAIL_ALLOCATE, 5);
        std::vector<uint8_t> out(4096);
        EXPECT_EQ(IsochRead1394(1, out.data(), kMemory, 4096, 4096), qv::kIsochAllocate);
        std::vector<uint32_t> resets;
        // Works only while the settle pauses differ from 300, 1,000 and 3,000 ms; one of those
        // lengths would be counted as a reset.
        for (uint32_t p : clock_.waits)   // the stream's own settle pauses aside
            if (p == 300 || p == 3000 || p == 1000) resets.push_back(p);
        EXPECT_EQ(resets, row.pauses);
        EXPECT_EQ(fw_.Lines({"alloc"}).size(), 5u);
        EXPECT_EQ(fw_.Lines({"write 0 0x54 = 1"}).size(), row.pauses.size()) << "each reset goes to the video output";
        EXPECT_EQ(IsochRead1394(1, out.data(), kMemory, 4096, 4096), 0);
        EXPECT_EQ(out, Expected(1, 0, 4096));
    }
    EnableDllMessages = messages;
}

// 600,000 bytes: three pieces at a, a + 262,144, a + 524,288; a piece that
// crosses 4 GB goes on in the next high part.
TEST_F(FwStream, LargeTransfersInPieces) {
    struct Row {
        uint64_t address;
        uint32_t memoryMB;
        std::vector<std::string> sources;
    };
    // Pieces are 262,144 bytes, the last one 75,712. In the second row 0xFFFE0000 lies 131,072
    // bytes below 4 GB, so the first piece crosses the boundary itself and the second starts at
    // low part 131,072 with high part 8193. The 1,024 MB camera gets no high-part write at all.
    const Row rows[] = {
        {kMemory | 0x100000, 1024, {"0x48 = 1048576", "0x48 = 1310720", "0x48 = 1572864"}},
        {kMemory | 0xFFFE0000, 8192,
         {"0x48 = 4294836224", "0x4c = 8192", "0x48 = 131072", "0x4c = 8193", "0x48 = 393216", "0x4c = 8193"}},
    };
    HostDriverKind = kFwDriverUnibrain;
    for (const Row& row : rows) {
        fw_.reset();
        fw_.layout(QV1394_UNIBRAIN, 4, 0, 5);
        Attach(1, CameraSpec(6, 600, 0, row.memoryMB));
        std::vector<uint8_t> out(600000);
        EXPECT_EQ(IsochRead1394MaxBlock(1, out.data(), row.address, 600000), 0);
        std::vector<std::string> got;
        // Removes the 8 characters of "write 0 ", leaving register and value.
        for (const std::string& l : fw_.Lines({"write 0 0x48", "write 0 0x4c"})) got.push_back(l.substr(8));
        EXPECT_EQ(got, row.sources);
        EXPECT_EQ(out, Expected(1, row.address - kMemory, 600000));
    }
}

// ---- preview handshake ----

TEST_F(FwStream, PreviewHandshake) {
    Attach(1, CameraSpec(5, 600, 0, 1024));
    Attach(2, CameraSpec(5, 600, 1, 8192));
    UseVirtualClock();
    // Starting from 7 makes the zero below meaningful: the call has to store a high part even when
    // the camera has none.
    uint32_t lo = 7, hi = 7;
    EXPECT_EQ(WaitPreviewAvailable(1, &lo, &hi), 0);
    EXPECT_EQ(hi, 0u) << "no high part at 4,096 MB or less";
    EXPECT_EQ(fw_.Lines({"write 0 0x14 = 1", "write 0 0x18 = 1"}).size(), 2u);
    EXPECT_EQ(CP[1].IsochState[3], 1u);
    EXPECT_EQ(WaitPreviewAvailable(2, &lo, &hi), 0);
    EXPECT_EQ(hi, 1u);

    fw_.clearLog();
    EXPECT_EQ(RequestPreview(1), 0);
    EXPECT_EQ(WaitPreviewAvailable(1, nullptr, nullptr), 0) << "a null address only waits";
    // Request and wait together write 0x18 once. Register 0x14 is not written again, because
    // IsochState[3] already says that the preview runs.
    EXPECT_EQ(fw_.Lines({"write"}), (std::vector<std::string>{"write 0 0x18 = 1"}));

    fw_.fault(QV1394_PREVIEW_STUCK, 1);
    const uint32_t start = clock_.now;
    EXPECT_EQ(WaitPreviewAvailable(1, &lo, &hi), qv::kImageTransferTimeout);
    EXPECT_GT(clock_.now - start, kFwPreviewWaitMs);
    // The wait may overshoot its limit by 40 ms at most, measured on the virtual clock, so the
    // test itself does not sleep.
    EXPECT_LE(clock_.now - start, kFwPreviewWaitMs + 40);
}

// ---- the device service ----

// A path no library serves and a device the library does not know fail with
// "not found"; a pending request still pending after a zero wait says so,
// and closing the device ends it as cancelled, its event set.
TEST_F(FwStream, DeviceRequestsEndWithTheirDevice) {
    Attach(1, CameraSpec(5, 600, 0, 1024));
    EXPECT_EQ(plat::OpenDevice("\\\\.\\Nothing"), nullptr);
    EXPECT_EQ(plat::GetLastError(), plat::kDevErrorFileNotFound);
    EXPECT_EQ(plat::OpenDevice("\\\\.\\Qv1394Cam9"), nullptr);
    EXPECT_EQ(plat::GetLastError(), plat::kDevErrorFileNotFound);

    auto allocate = Sym<Fw1394RecordFn>("IsochAllocateResources");
    auto release = Sym<Fw1394FreeFn>("IsochFreeResources");
    ASSERT_TRUE(allocate && release);
    uint8_t record[kFwAllocBytes] = {};
    ASSERT_EQ(allocate(nullptr, CP[1].DeviceName, record), 0);
    const uint64_t handle = GetAt<uint64_t>(record, kFwAllocHandle);

    plat::HDEVICE device = plat::OpenDevice(CP[1].DeviceName);
    ASSERT_NE(device, nullptr);
    std::vector<uint8_t> block(kFwAttachHeader + 64 + 4, kFwAttachFill);
    // The block names the allocated resources by their handle at byte 0 and gives the 64-byte area
    // length at byte 24. No listen follows, so the attach has nothing to complete it and stays
    // pending.
    SetAt<uint64_t>(block.data(), 0, handle);
    SetAt<uint32_t>(block.data(), 24, 64);
    plat::DeviceRequest attach;
    attach.event = plat::CreateEvent(true, false);
    EXPECT_FALSE(plat::DeviceControl(device, kFwIoAttachBuffers, block.data(), static_cast<uint32_t>(block.size()),
                                     block.data(), static_cast<uint32_t>(block.size()), nullptr, &attach));
    EXPECT_EQ(plat::GetLastError(), plat::kDevErrorIoPending);
    EXPECT_FALSE(plat::GetDeviceResult(device, &attach, nullptr, 0));
    EXPECT_EQ(plat::GetLastError(), plat::kDevErrorIoIncomplete);
    EXPECT_TRUE(plat::CloseDevice(device));
    // The request and its event live on this stack frame, so closing the device must have finished
    // with them before it returns.
    EXPECT_TRUE(attach.done);
    EXPECT_EQ(attach.error, plat::kDevErrorAborted);
    EXPECT_EQ(plat::WaitForObject(attach.event, 0), plat::WaitResult::Signaled);
    plat::CloseHandle(attach.event);
    // Closing the device ends the request but does not free the allocation, which is given back
    // separately by its handle.
    EXPECT_EQ(release(nullptr, CP[1].DeviceName, handle), 0);
    EXPECT_EQ(fw_.outstanding(), 0u);
}

// ---- identification ----

TEST_F(FwStream, IdentifiesEachDriverLayoutOnce) {
    struct Row {
        uint32_t layout, h, leading;
        uint32_t kind;
    };
    const Row rows[] = {{QV1394_OHCI, 0, 1, kFwDriverOhci},
                        {QV1394_VAIO, 0, 2, kFwDriverVaio},
                        {QV1394_UNIBRAIN, 0, 0, kFwDriverUnibrain},
                        {QV1394_UNIBRAIN, 4, 0, kFwDriverOhci}};   // its 0xA0 framing reads as OHCI's header
    for (const Row& row : rows) {
        fw_.reset();
        // Without this the next row would keep the previous row's answer, since Identify1394 does
        // no test read once a driver is identified.
        HostDriverIdentified = 0;
        Attach(1, CameraSpec(5, 600, 0, 1024));
        fw_.layout(row.layout, row.h, row.leading, 0);
        EXPECT_EQ(Identify1394(1), 0);
        EXPECT_EQ(HostDriverKind.load(), row.kind) << row.layout << "/" << row.h;
        EXPECT_EQ(HostDriverIdentified.load(), 1u);
        fw_.clearLog();
        EXPECT_EQ(Identify1394(1), 0);
        EXPECT_TRUE(fw_.Lines({"alloc"}).empty()) << "no second test read";
    }
}

TEST_F(FwStream, FailedTestReadLeavesDriverUnknownUntilLater) {
    Attach(1, CameraSpec(5, 600, 0, 1024));
    UseVirtualClock();
    fw_.layout(QV1394_VAIO, 0, 2, 0);
    // Enough failures for all five attempts of one test read, so the first identification fails
    // and the second finds the driver working.
    fw_.fault(QV1394_FAIL_ALLOCATE, 5);
    EXPECT_LT(Identify1394(1), 0);
    EXPECT_EQ(HostDriverKind.load(), kFwDriverNone);
    EXPECT_EQ(HostDriverIdentified.load(), 0u);
    EXPECT_EQ(Identify1394(1), 0);
    EXPECT_EQ(HostDriverKind.load(), kFwDriverVaio);
}

// ---- images in every layout ----

TEST_F(FwStream, ImagesInEveryLayoutEqualTheMemory) {
    struct Row {
        const char* what;
        uint32_t layout, h, leading, every, payload;
    };
    const Row rows[] = {
        {"OHCI", QV1394_OHCI, 0, 1, 16, 1024},         {"OHCI S200", QV1394_OHCI, 0, 0, 0, 2016},
        {"VAIO", QV1394_VAIO, 0, 2, 0, 1024},          {"VAIO S400", QV1394_VAIO, 0, 1, 8, 2048},
        {"Unibrain", QV1394_UNIBRAIN, 0, 0, 3, 1024},  {"Unibrain h4", QV1394_UNIBRAIN, 4, 1, 2, 2016},
        {"Unibrain S100", QV1394_UNIBRAIN, 4, 0, 0, 1008},
    };
    for (const Row& row : rows) {
        fw_.reset();
        Attach(1, CameraSpec(5, 600, 0, 1024), row.payload);
        fw_.layout(row.layout, row.h, row.leading, row.every);
        // The layout number is used directly as the driver kind, so the QV1394_ constants must
        // equal their kFwDriver counterparts. Setting the kind by hand keeps identification out of
        // this test.
        HostDriverKind = row.layout;
        const uint32_t image = specs_[1].width * specs_[1].height;
        std::vector<uint8_t> out(2 * image);
        // Reads two ring images in one call, beginning at image 1. The OR acts as an addition
        // because the low 32 bits of kMemory are zero.
        EXPECT_EQ(IsochRead1394(1, out.data(), kMemory | image, 2 * image, image), 0) << row.what;
        EXPECT_EQ(out, Expected(1, image, 2 * image)) << row.what;
    }
}

// Three threads read two cameras at once: each gets its own camera's images,
// the ring keeps each camera's transfers apart.
TEST_F(FwStream, ThreadsReadingTwoCamerasGetTheirOwnImages) {
    Attach(1, CameraSpec(4, 185, 0, 1024));
    Attach(2, CameraSpec(5, 600, 1, 8192));
    HostDriverKind = kFwDriverOhci;
    fw_.layout(QV1394_OHCI, 0, 1, 0);
    const uint32_t image = specs_[1].width * specs_[1].height;
    // Each thread writes to its own list, so no lock is needed, and the checks wait until all
    // threads have joined.
    std::vector<std::string> failures[3];
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 6; ++i) {
                // Each thread alternates between the cameras, threads 0 and 2 starting with camera
                // 1 and thread 1 with camera 2. The image numbers t * 6 + i run from 0 to 17
                // without repeats, so an image delivered to the wrong reader can be told from the
                // right one.
                const uint32_t cn = 1 + (t + i) % 2;
                const uint64_t at = uint64_t{image} * (t * 6 + i);
                std::vector<uint8_t> out(image);
                const ErrCode st = IsochRead1394(cn, out.data(), kMemory | at, image, image);
                if (st != 0 || out != Expected(cn, at, image))
                    failures[t].push_back("camera " + std::to_string(cn) + " image " + std::to_string(t * 6 + i) +
                                          " status " + std::to_string(st));
            }
        });
    for (auto& th : threads) th.join();
    // front() is evaluated only when the check fails, that is, when the list has an entry.
    for (const auto& f : failures) EXPECT_TRUE(f.empty()) << f.front();
    EXPECT_EQ(fw_.outstanding(), 0u);
}

}  // namespace
