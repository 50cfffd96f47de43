// The outside range-data recorder: starting, finding and stopping the
// program (a small stand-in the build makes), and range data read from the
// packet file for the images of a simulated cine.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "QvInt.h"
#include "acquire/range_recorder.h"
#include "acquire/recording_fixture.h"
#include "acquire/sim_cine_memory.h"
#include "core/block_layout.h"
#include "core/camera_record.h"
#include "core/library_state.h"
#include "core/status_codes.h"
#include "params/cine_params.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "qvcon/acquire.h"

namespace {

constexpr uint32_t kCn = 2;
constexpr uint32_t kWaitMs = 30000;   // generous: a loaded machine starts programs late

bool WaitFor(bool (*done)(), uint32_t boundMs = kWaitMs) {
    const uint64_t until = plat::GetTickCount64() + boundMs;
    while (!done()) {
        if (plat::GetTickCount64() >= until) return false;
        plat::Sleep(5);
    }
    return true;
}
bool Running() { return FindRecorderProcess() != 0; }
bool NotRunning() { return FindRecorderProcess() == 0; }

class RecorderTest : public rectest::RecordingTest {
protected:
    void SetUp() override {
        RecordingTest::SetUp();
        std::memcpy(savedRepo_, RepositoryPath, sizeof savedRepo_);
        const char* root = std::getenv("QVCON_TEST_ROOT");
        std::string base = std::string(root ? root : "/tmp") + "/recorder_XXXXXX";
        std::vector<char> name(base.begin(), base.end());
        name.push_back(0);
        ASSERT_NE(mkdtemp(name.data()), nullptr);
        dir_ = name.data();
        std::snprintf(RepositoryPath, sizeof RepositoryPath, "%s", dir_.c_str());
        // A name of this process's own: tests running side by side never
        // find each other's recorder.
        program_ = "vrv" + std::to_string(getpid());
        SetRecorderProgramForTest(program_);
        emu::ResetRecord(kCn);
        used_.push_back(kCn);
        CP[kCn].CameraKind = kKindEthernet;
        unsetenv("QV_FAKE_RECORDER_IGNORE_TERM");
    }
    void TearDown() override {
        for (int pid : plat::FindProcessesByName(program_)) plat::StopProcess(pid, 100);
        SetRecorderProgramForTest("");
        unsetenv("QV_FAKE_RECORDER_IGNORE_TERM");
        std::memcpy(RepositoryPath, savedRepo_, sizeof savedRepo_);
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
        RecordingTest::TearDown();
    }
    // The stand-in copied into the repository folder under the program's name
    // (a copy, not a link: the program is found by its executable's name).
    void InstallProgram() {
        std::ifstream in(QVCON_FAKE_RECORDER, std::ios::binary);
        ASSERT_TRUE(in.good()) << QVCON_FAKE_RECORDER;
        const std::string path = dir_ + "/" + program_;
        std::ofstream out(path, std::ios::binary);
        out << in.rdbuf();
        out.close();
        ASSERT_EQ(chmod(path.c_str(), 0700), 0);
    }
    void WritePackets(const std::string& path, const std::vector<std::vector<uint32_t>>& packets, size_t extraBytes = 0) {
        std::ofstream out(path, std::ios::binary);
        for (const auto& p : packets) out.write(reinterpret_cast<const char*>(p.data()), 16);
        for (size_t i = 0; i < extraBytes; ++i) out.put('\x7F');
    }
    char savedRepo_[kPathMax] = {};
    std::string dir_, program_;
};

// Start, start again while it runs, stop; a stop with nothing running.
TEST_F(RecorderTest, StartAlreadyRunningStop) {
    InstallProgram();
    EXPECT_EQ(QvStartQelRecorder(kCn), 0);
    ASSERT_TRUE(WaitFor(Running));
    const int pid = FindRecorderProcess();
    EXPECT_EQ(QvStartQelRecorder(kCn), 0);
    EXPECT_EQ(plat::FindProcessesByName(program_).size(), 1u) << "already running: not started twice";

    // Started bare: its name alone on the command line, only the standard
    // descriptors (to /dev/null) open.
    std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::string args((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    EXPECT_EQ(args, dir_ + "/" + program_ + std::string(1, '\0'));
    // Right after the start the program's loader briefly holds the files it
    // maps; a descriptor the library leaked would stay, so the list is taken
    // once it has settled (or the bound has passed).
    const std::string fdDir = "/proc/" + std::to_string(pid) + "/fd";
    const std::vector<int> standard{0, 1, 2};
    std::vector<int> fds;
    const uint64_t until = plat::GetTickCount64() + kWaitMs;
    for (;;) {
        fds.clear();
        if (DIR* d = opendir(fdDir.c_str())) {
            while (dirent* e = readdir(d))
                if (e->d_name[0] != '.') fds.push_back(std::atoi(e->d_name));
            closedir(d);
        }
        std::sort(fds.begin(), fds.end());
        if (fds == standard || plat::GetTickCount64() >= until) break;
        plat::Sleep(5);
    }
    EXPECT_EQ(fds, standard);

    EXPECT_EQ(QvStopQelRecorder(kCn), 0);
    EXPECT_TRUE(WaitFor(NotRunning));
}

// A recorder that ended on its own: the stop finds none (-300), and the
// next start starts it again.
TEST_F(RecorderTest, StopWhenNoneRunsThenStartAgain) {
    InstallProgram();
    ASSERT_EQ(QvStartQelRecorder(kCn), 0);
    ASSERT_TRUE(WaitFor(Running));
    ASSERT_TRUE(plat::StopProcess(FindRecorderProcess(), 100));
    ASSERT_TRUE(WaitFor(NotRunning));
    EXPECT_EQ(QvStopQelRecorder(kCn), qv::kRecorderStop);
    EXPECT_EQ(QvStartQelRecorder(kCn), 0);
    EXPECT_TRUE(WaitFor(Running));
    EXPECT_EQ(QvStopQelRecorder(kCn), 0);
}

// A program that ignores the close request is ended all the same.
TEST_F(RecorderTest, StopEndsARecorderThatIgnoresClose) {
    InstallProgram();
    setenv("QV_FAKE_RECORDER_IGNORE_TERM", "1", 1);
    ASSERT_EQ(QvStartQelRecorder(kCn), 0);
    ASSERT_TRUE(WaitFor(Running));
    // Its handler is in place once the program has run this far.
    const int pid = FindRecorderProcess();
    auto ignoresTerm = [pid] {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("SigIgn:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
        return 0ull;
    };
    const uint64_t until = plat::GetTickCount64() + kWaitMs;
    while (!ignoresTerm() && plat::GetTickCount64() < until) plat::Sleep(5);
    ASSERT_TRUE(ignoresTerm());
    EXPECT_EQ(QvStopQelRecorder(kCn), 0);
    EXPECT_TRUE(WaitFor(NotRunning));
}

// Nothing for simulated records; a missing program is -299.
TEST_F(RecorderTest, SimulatedRecordAndMissingProgram) {
    CP[kCn].CameraKind = kKindSimulated;
    EXPECT_EQ(QvStartQelRecorder(kCn), 0);
    EXPECT_TRUE(NotRunning());
    CP[kCn].CameraKind = kKindEthernet;
    EXPECT_EQ(QvStartQelRecorder(kCn), qv::kRecorderStart);
    EXPECT_EQ(QvStopQelRecorder(kCn), 0) << "nothing started, nothing to stop";
    EXPECT_EQ(QvStartQelRecorder(kMaxCameras), qv::kBadCameraNumber);
}

// ---- packets -------------------------------------------------------------------

// Day 2, 05:07:09.250 of the year.
TEST(RecorderPackets, PacketTime) {
    const uint32_t packet[4] = {0xDEAD, 2u << 23, (7u << 26) | (9u << 20) | (250u << 10), 5};
    const Time64 t = RecorderPacketTime(packet, 1000000);
    EXPECT_EQ(t.seconds, 1000000u + 104829u);
    EXPECT_EQ(t.fractions, (1u << 30) | 3u);
}

// A packet at `offset` seconds into the year (whole milliseconds), carrying id.
std::vector<uint32_t> PacketAt(uint32_t id, double offset) {
    const uint32_t whole = static_cast<uint32_t>(offset);
    const uint32_t ms = static_cast<uint32_t>((offset - whole) * 1000 + 0.5);
    const uint32_t day = whole / 86400 + 1, h = whole % 86400 / 3600, m = whole % 3600 / 60, s = whole % 60;
    return {id, day << 23, (m << 26) | (s << 20) | (ms << 10), h};
}

class QelRangeData : public RecorderTest {
protected:
    // A simulated cine whose image n is at the year begin + 10 days + n
    // periods of its frame rate.
    void SetUp() override {
        RecorderTest::SetUp();
        Sim(kCn, 7001, 1);
        simcine::GiveMemory(kCn);
        yearBegin_ = QvfGetYearBeg(2025);
        AcquiParams& p = CP[kCn].CineParams[1];
        SetRecorded(kCn, 1, 1);
        p.ImCount = 5;
        p.FirstIm = 0;
        p.PTFrames = 5;
        p.FrameRateExact = 1.0;
        p.FrameRate = 1;
        p.TrigTime = Time64{0, yearBegin_ + kStart};
        AcquiParams seen{};
        ASSERT_GE(cvQvGetCineParams(kCn, 1, &seen, nullptr), 0);
        ASSERT_EQ(seen.TrigTime.seconds, yearBegin_ + kStart);
        ASSERT_GT(seen.FrameRateExact, 0.0);
        period_ = 1.0 / seen.FrameRateExact;
        ASSERT_GE(seen.ImCount, 5u);
        ASSERT_LE(seen.ImCount, 100000u);
        first_ = seen.FirstIm;
    }
    static constexpr uint32_t kStart = 10 * 86400;
    uint32_t yearBegin_ = 0;
    double period_ = 1.0;
    int32_t first_ = 0;   // the cine's first image

    // The packet ids the images from the cine's first on get.
    std::vector<uint32_t> Ids(ErrCode* status, uint32_t count = 5) {
        const ImageRange range{first_, count};
        std::vector<uint8_t> buffer(range.Cnt * 16, 0xCC);
        int32_t cine = 1;
        *status = ReadQelRangeData(kCn, &cine, &range, buffer.data());
        std::vector<uint32_t> ids;
        for (uint32_t k = 0; k < range.Cnt; ++k) {
            uint32_t id = 0;
            std::memcpy(&id, &buffer[k * 16], 4);
            ids.push_back(id);
        }
        return ids;
    }
};

struct PacketCase {
    const char* what;
    std::vector<double> at;   // image periods after the cine's first image
    size_t extraBytes;
    ErrCode status;
    std::vector<uint32_t> ids;
};

// Each image gets the last packet not later than it; a packet earlier than
// the one before it ends the read with -298; a short packet ends it quietly.
TEST_F(QelRangeData, PacketsBracketTheImages) {
    const PacketCase cases[] = {
        {"ordered", {-0.5, 1.5, 3.5}, 0, 0, {100, 100, 101, 101, 102}},
        {"out of order", {-0.5, 1.5, 0.5}, 0, qv::kRecorderPacketOrder, {100, 100, 101, 101, 101}},
        {"short last packet", {-0.5, 1.5}, 8, 0, {100, 100, 101, 101, 101}},
        {"one packet", {-2.0}, 0, 0, {100, 100, 100, 100, 100}},
    };
    for (const PacketCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::vector<uint32_t>> packets;
        for (size_t i = 0; i < c.at.size(); ++i)
            packets.push_back(PacketAt(100 + static_cast<uint32_t>(i), kStart + (first_ + c.at[i]) * period_));
        WritePackets(dir_ + "/defaultfile.bin", packets, c.extraBytes);
        ErrCode status = 0;
        EXPECT_EQ(Ids(&status), c.ids);
        EXPECT_EQ(status, c.status);
    }
}

// The file named in the machine settings wins over the default one; an
// empty file is -296, a missing one -301.
TEST_F(QelRangeData, FileFromTheSettingsAndFileFaults) {
    const std::string named = dir_ + "/annotation.bin";
    WritePackets(named, {PacketAt(7, kStart + (first_ - 1) * period_)});
    WritePackets(dir_ + "/defaultfile.bin", {PacketAt(8, kStart + (first_ - 1) * period_)});
    ASSERT_EQ(plat::RegSetValue(plat::Hive::LocalMachine, "Software\\Annotation", "OUTPUTFILE", plat::RegType::String,
                                named.c_str(), named.size() + 1),
              plat::kRegOk);
    ErrCode status = 0;
    EXPECT_EQ(Ids(&status, 2), (std::vector<uint32_t>{7, 7}));
    EXPECT_EQ(status, 0);

    WritePackets(named, {});
    EXPECT_EQ(Ids(&status, 1), (std::vector<uint32_t>{0}));
    EXPECT_EQ(status, qv::kRecorderFirstPacket);

    plat::DeleteFile(named);
    EXPECT_EQ(Ids(&status, 1), (std::vector<uint32_t>{0}));
    EXPECT_EQ(status, qv::kRecorderInputFile);
    plat::RegDeleteValue(plat::Hive::LocalMachine, "Software\\Annotation", "OUTPUTFILE");
}

// A file the recorder keeps open for itself is waited for a bounded time,
// then -301.
TEST_F(QelRangeData, FileHeldByAnotherIsRefusedAfterItsBound) {
    const std::string path = dir_ + "/defaultfile.bin";
    WritePackets(path, {PacketAt(1, kStart + first_ * period_)});
    bool busy = false;
    const int held = plat::OpenExclusiveAppend(path, &busy);
    ASSERT_GE(held, 0);
    ErrCode status = 0;
    Ids(&status, 1);
    EXPECT_EQ(status, qv::kRecorderInputFile);
    plat::CloseFile(held);
    EXPECT_EQ(Ids(&status, 1), (std::vector<uint32_t>{1}));
    EXPECT_EQ(status, 0);
}

}  // namespace
