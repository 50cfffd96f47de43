// Non-volatile memory: what each storage is sent for status, erase, erase
// cine, save, save clip, save range, restore and the continuous-recording
// flags (emulated cameras and a FireWire register script); the progress of
// a long operation under a clock that only moves when waited on; the
// format suffix; simulated counts; and a save-and-restore run end to end.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "QvInt.h"
#include "acquire/nvm.h"
#include "acquire/nvm_fixture.h"
#include "core/progress.h"
#include "qvcon/acquire.h"
#include "qvcon/params.h"

namespace {

using nvmtest::kFileModel;
using nvmtest::kFlashModel;
using nvmtest::kMagazineModel;
using nvmtest::NvmRequests;
using rectest::FwScript;
using Lines = std::vector<std::string>;

constexpr uint32_t kCn = 1;

// ---- progress -----------------------------------------------------------

struct ProgressCase {
    const char* what;
    std::vector<uint32_t> workLeft;   // what the command register reads, in turn (the last for ever)
    size_t stopAt;                    // the callback answers 0 from this report on (0: never)
    ErrCode status;
    std::vector<uint32_t> percents;
    size_t waits;   // 500 ms waits: one before the first read, one after each report that goes on
};

const ProgressCase kProgressCases[] = {
    {"counts down", {400, 300, 100, 0}, 0, 0, {0, 25, 75, 100}, 5},
    {"done at the first read", {0}, 0, 0, {100}, 1},
    {"failure mark", {0xFFFFFFFFu}, 0, qv::kNvmError, {}, 1},
    {"failure mark later", {400, 200, 0xFFFFFFFFu}, 0, qv::kNvmError, {0, 50}, 3},
    {"above the start reads 0 %", {400, 500, 100, 0}, 0, 0, {0, 0, 75, 100}, 5},
    // 64-bit percent: (start - left) * 100 overflows 32 bits here.
    {"large work", {4000000000u, 1000000000u, 0}, 0, 0, {0, 75, 100}, 4},
    {"cancelled", {400, 300, 200, 100, 0}, 2, qv::kUserInterrupt, {0, 25}, 2},
};

class NvmProgress : public nvmtest::NvmTest {};

// Catches a percent worked out in 32 bits or backwards, a failure mark taken
// for work left, a first read of 0 followed further, a cancel that goes on,
// and waits that are not the 500 ms polls.
TEST_F(NvmProgress, WorkLeftBecomesPercentsUntilDoneFailedOrCancelled) {
    for (const ProgressCase& c : kProgressCases) {
        SCOPED_TRACE(c.what);
        FwScript fw;
        FireWire(kCn, fw);
        fw.sequence[kFwRegNvmCommand] = c.workLeft;
        reports_ = {};
        reports_.stopAt = c.stopAt;
        clock_ = {};
        EXPECT_EQ(NVMProgressTrack(kCn, nvmtest::Callback()), c.status);
        EXPECT_EQ(reports_.percents, c.percents);
        EXPECT_EQ(clock_.waits, std::vector<uint32_t>(c.waits, kNvmPollMs));
    }
}

// A camera whose work left stops falling is given up after a minute with
// -285, without being marked lost; one that keeps falling slowly is
// followed however long it takes, up to the four-hour bound.
TEST_F(NvmProgress, StalledOperationEndsAfterAMinuteWithoutLosingTheCamera) {
    FwScript fw;
    FireWire(kCn, fw);
    fw.sequence[kFwRegNvmCommand] = {300, 299};
    EXPECT_EQ(NVMProgressTrack(kCn, nvmtest::Callback()), qv::kCmdTimeout);
    EXPECT_EQ(CP[kCn].Offline, 0u);
    // Falling at 299 -> stalled from the second read on: about 120 polls.
    EXPECT_GE(clock_.now, kNvmStallMs);
    EXPECT_LE(clock_.now, kNvmStallMs + 2 * kNvmPollMs);

    std::vector<uint32_t> slow;
    for (uint32_t left = 40000; left > 0; --left) slow.push_back(left);
    slow.push_back(0);
    fw.sequence[kFwRegNvmCommand] = slow;
    clock_ = {};
    reports_ = {};
    EXPECT_EQ(NVMProgressTrack(kCn, 0), qv::kCmdTimeout);   // 40,000 polls are more than four hours
    EXPECT_GE(clock_.now, kNvmLongestMs);
    EXPECT_LE(clock_.now, kNvmLongestMs + 2 * kNvmPollMs);
}

// A slot-style progress is stopped by clearing the continue flag, which the
// stop then sets again.
TEST_F(NvmProgress, ClearedContinueFlagCancelsOnceThroughASlot) {
    FwScript fw;
    FireWire(kCn, fw);
    fw.sequence[kFwRegNvmCommand] = {400, 300, 0};
    ContinueFlag = 0;
    EXPECT_EQ(NVMProgressTrack(kCn, 3), qv::kUserInterrupt);
    EXPECT_EQ(ContinueFlag, 1u);
    EXPECT_EQ(ProgressTable[3], 0u);
}

// ---- the format suffix --------------------------------------------------

struct SuffixCase {
    uint32_t bits;
    bool selfCalibrating, leftAligned, qv16;
    const char* suffix;
};
const SuffixCase kSuffixCases[] = {
    {12, true, false, false, ", format:16 }"},   // rounded up to whole bytes, blank letter
    {10, false, false, false, ", format:16R}"},
    {14, false, true, false, ", format:P16R}"},   // left-aligned 16-bit pixels
    {12, true, true, false, ", format:P16 }"},
    {8, false, true, false, ", format:8R}"},   // left alignment only marks 16-bit pixels
    {8, true, false, false, ", format:8 }"},
    {16, false, false, false, ", format:16R}"},
    {12, false, true, true, "}"},   // the Qv16 generation takes no suffix
};

TEST(NvmFormatSuffix, BitsLetterAndAlignment) {
    for (const SuffixCase& c : kSuffixCases) {
        SCOPED_TRACE(c.suffix);
        EXPECT_EQ(FlashFormatSuffix(c.bits, c.selfCalibrating, c.leftAligned, c.qv16), c.suffix);
    }
}

// ---- fstat ----------------------------------------------------------------

TEST(NvmFlashStatus, SixKeysAnyOrderOthersSkipped) {
    FlashStatus fs;
    ParseFlashStatus(0,
                     "{ num_cines : 3, junk : 7, inst_mem : 8589934592, free_mem : 4294967296, block_size : 65536,"
                     " bad_blocks : 2, in_progress : -1 }",
                     &fs);
    EXPECT_EQ(fs.inst_mem, 8589934592u);
    EXPECT_EQ(fs.free_mem, 4294967296u);
    EXPECT_EQ(fs.block_size, 65536u);
    EXPECT_EQ(fs.bad_blocks, 2u);
    EXPECT_EQ(fs.num_cines, 3u);
    EXPECT_EQ(fs.in_progress, kNvmFailed);
    // A key at the very end has no value: it stays 0, and nothing before it
    // is lost.
    ParseFlashStatus(0, "num_cines : 2, in_progress", &fs);
    EXPECT_EQ(fs.num_cines, 2u);
    EXPECT_EQ(fs.in_progress, 0u);
    EXPECT_EQ(fs.inst_mem, 0u);
}

// ---- transcripts per storage ----------------------------------------------

Lines Join(const std::vector<Lines>& parts) {
    Lines out;
    for (const Lines& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The requests of an NVM size read and of a status read, per storage.
const Lines kMagazineSize = {"get mag.size", "get mag.state"};
const Lines kMagazineStatus = Join(
    {kMagazineSize, {"get mag.size", "get mag.used", "get mag.takes", "get mag.progress", "get mag.state"}});
const Lines kFilesSize = {"get cf.size", "get cf.state"};
const Lines kFilesStatus = Join(
    {kFilesSize, {"get cf.size", "get cf.used", "get cf.progress", "get cf.state", "cfls"}});

struct Step {
    const char* what;
    std::function<ErrCode()> call;
    ErrCode status;
    Lines requests;
};

class NvmStorage : public nvmtest::NvmTest {
protected:
    void Run(qvcam::Camera& cam, const std::vector<Step>& steps) {
        for (const Step& s : steps) {
            SCOPED_TRACE(s.what);
            cam.ClearRequests();
            EXPECT_EQ(s.call(), s.status);
            EXPECT_EQ(NvmRequests(cam), s.requests);
        }
    }
};

TEST_F(NvmStorage, InternalFlashOfModel7) {
    qvcam::Camera& cam = Camera(kCn, kFlashModel);
    uint32_t count = 4, times[4] = {}, freeKiB = 0;
    ImageRange range{-10, 5};
    uint32_t saving = 9, oldFlags = 9, newFlags = 5;
    cam.SetVar("auto.flashsave", "1");
    cam.SetVar("auto.videoplay", "1");
    Run(cam, {
                 {"status, empty", [&] { return QvNVMGetStatus(kCn, &count, times, &freeKiB); }, 0, {"fstat"}},
                 {"set the save range",
                  [&] { return QvNVMSetSaveRange(kCn, &range); },
                  0,
                  {"set auto.firstframe:-10", "set auto.lastframe:-6"}},
                 {"save",
                  [&] { return QvNVMSave(kCn, 1, nvmtest::Callback()); },
                  0,
                  {"get auto.firstframe", "get auto.lastframe",
                   "fsave {cine:1, firstframe:-10, lastframe:-6, format:16R}", "fstat", "fstat"}},
                 {"status, one cine",
                  [&] {
                      count = 4;
                      return QvNVMGetStatus(kCn, &count, times, &freeKiB);
                  },
                  0,
                  {"fstat", "get fc0.trigtime.secs"}},
                 {"erase a cine: no file system",
                  [&] { return QvNVMEraseCine(kCn, 1001); },
                  qv::kFileFormatNotSupported,
                  {}},
                 {"restore", [&] { return QvNVMRestore(kCn, 0, 0); }, 0, {"fstat"}},
                 {"restore an index not held", [&] { return QvNVMRestore(kCn, 1, 0); }, qv::kBadCineNumber, {"fstat"}},
                 {"continuous recording",
                  [&] { return QvNVMContRec(kCn, &saving, &oldFlags, &newFlags); },
                  0,
                  {"get auto.flashsave", "get auto.videoplay", "get auto.acqrestart", "set auto.flashsave:1",
                   "set auto.videoplay:0", "set auto.acqrestart:1",
                   "set auto.format:" + std::to_string(QvfGetDefaultFlashFormatCodeForBpp(kCn, 8))}},
                 {"erase", [&] { return QvNVMErase(kCn, 0); }, 0, {"ferase", "fstat", "fstat"}},
             });
    EXPECT_EQ(CP[kCn].FlashRedirectCine, 1001u);   // the index not held changed nothing
    EXPECT_EQ(oldFlags, 6u);                       // flash save without restart, video play
    EXPECT_EQ(saving, 0u);
    EXPECT_EQ(cam.GetVar("auto.flashsave"), "1");
    EXPECT_EQ(cam.GetVar("auto.videoplay"), "0");
    EXPECT_EQ(cam.GetVar("auto.acqrestart"), "1");
    EXPECT_EQ(CP[kCn].FlashCineCount, 0u);
    EXPECT_EQ(reports_.percents, std::vector<uint32_t>{100});
}

TEST_F(NvmStorage, MagazineOf16001) {
    qvcam::Camera& cam = Camera(kCn, kMagazineModel);
    cam.SetVar("auto.firstframe", "-20");
    cam.SetVar("auto.lastframe", "-11");
    cam.SetVar("emu.nvm.work", "300");
    cam.SetVar("emu.nvm.step", "100");
    uint32_t count = 2, times[2] = {}, freeKiB = 0;
    const Lines& size = kMagazineSize;
    const Lines& status = kMagazineStatus;
    Run(cam, {
                 {"status, empty", [&] { return QvNVMGetStatus(kCn, &count, times, &freeKiB); }, 0, status},
                 {"save", [&] { return QvNVMSave(kCn, 1, nvmtest::Callback()); }, 0,
                  Join({size,
                        {"get auto.firstframe", "get auto.lastframe", "fsave {cine:1, firstframe:-20, lastframe:-11}",
                         "get mag.progress", "get mag.progress", "get mag.progress", "get mag.progress"},
                        status})},
                 {"status, one cine",
                  [&] {
                      count = 2;
                      return QvNVMGetStatus(kCn, &count, times, &freeKiB);
                  },
                  0, Join({status, {"get fc0.trigtime.secs"}})},
                 {"save a clip of 16-bit images",
                  [&] {
                      ImageRange clip{-5, 3};
                      return QvNVMSaveClip(kCn, 1, &clip, kSaveClip16Bit, 0);
                  },
                  0,
                  Join({size,
                        {"fsave {cine:1, firstframe:-5, lastframe:-3}", "get mag.progress", "get mag.progress",
                         "get mag.progress", "get mag.progress"},
                        status})},
                 {"save range",
                  [&] {
                      ImageRange r{};
                      return QvNVMGetSaveRange(kCn, &r);
                  },
                  0,
                  {"get auto.firstframe", "get auto.lastframe"}},
                 {"erase a cine: no file system",
                  [&] { return QvNVMEraseCine(kCn, 1001); },
                  qv::kFileFormatNotSupported,
                  {}},
                 {"restore the clip", [&] { return QvNVMRestore(kCn, 1, 0); }, 0, Join({size, status})},
                 {"continuous recording, read only",
                  [&] {
                      uint32_t saving = 9, oldFlags = 9;
                      const ErrCode st = QvNVMContRec(kCn, &saving, &oldFlags, nullptr);
                      EXPECT_EQ(oldFlags, 0u);
                      EXPECT_EQ(saving, 0u);
                      return st;
                  },
                  0,
                  {"get auto.flashsave", "get auto.videoplay", "get auto.acqrestart"}},
                 {"erase", [&] { return QvNVMErase(kCn, 0); }, 0,
                  Join({size,
                        {"ferase", "get mag.progress", "get mag.progress", "get mag.progress", "get mag.progress"},
                        status})},
             });
    EXPECT_EQ(reports_.percents, (std::vector<uint32_t>{0, 33, 66, 100}));
    EXPECT_EQ(CP[kCn].FlashRedirectCine, 1002u);
    EXPECT_EQ(cam.GetVar("fc1.frcount"), "3");
    EXPECT_EQ(CP[kCn].FlashCineCount, 0u);
    EXPECT_EQ(freeKiB, (1073741824u - 10 * 1024u) / 1024u);   // one cine of 10 images of 1 KiB each
}

TEST_F(NvmStorage, FileSystemOf7001) {
    qvcam::Camera& cam = Camera(kCn, kFileModel);
    cam.SetVar("auto.firstframe", "-20");
    cam.SetVar("auto.lastframe", "-11");
    uint32_t count = 2, times[2] = {}, freeKiB = 0;
    const Lines& size = kFilesSize;
    const Lines& status = kFilesStatus;
    Run(cam,
        {
            {"status, empty", [&] { return QvNVMGetStatus(kCn, &count, times, &freeKiB); }, 0, status},
            {"save", [&] { return QvNVMSave(kCn, 1, 0); }, 0,
             Join({size,
                   {"get auto.firstframe", "get auto.lastframe", "cfsave {cine:1, firstframe:-20, lastframe:-11}",
                    "get cf.progress"},
                   status})},
            {"save a clip",
             [&] {
                 ImageRange clip{-5, 3};
                 return QvNVMSaveClip(kCn, 1, &clip, 0, 0);
             },
             0, Join({size, {"cfsave {cine:1, firstframe:-5, lastframe:-3}", "get cf.progress"}, status})},
            {"status, two files",
             [&] {
                 count = 2;
                 return QvNVMGetStatus(kCn, &count, times, &freeKiB);
             },
             0, status},
            {"set the save range",
             [&] {
                 ImageRange r{-30, 5};
                 return QvNVMSetSaveRange(kCn, &r);
             },
             0,
             {"set auto.firstframe:-30", "set auto.lastframe:-26"}},
            {"restore the second", [&] { return QvNVMRestore(kCn, 1, 0); }, 0, Join({size, status})},
            {"erase the first", [&] { return QvNVMEraseCine(kCn, 1000); }, qv::kBadCineNumber, size},
            {"erase one beyond", [&] { return QvNVMEraseCine(kCn, 1003); }, qv::kBadCineNumber, Join({size, {"cfls"}})},
            {"erase the second", [&] { return QvNVMEraseCine(kCn, 1002); }, 0,
             Join({size, {"cfls", "cfrm {filename: \"QvEmu_0002.cine\"}"}, status})},
            {"erase", [&] { return QvNVMErase(kCn, 0); }, 0,
             Join({size, {"cfformat", "get cf.progress", "get cf.progress"}, status})},
        });
    EXPECT_EQ(count, 2u);                    // as the two-file status left it
    EXPECT_EQ(CP[kCn].FlashCineCount, 1u);   // the format left the files (the emulator only runs it)
    EXPECT_EQ(times[0], 1767225600u);        // the first file's date, 2026-01-01 00:00:00
    EXPECT_EQ(CP[kCn].FlashRedirectCine, 1002u);
}

TEST_F(NvmStorage, FireWireRegisters) {
    FwScript fw;
    FireWire(kCn, fw);
    auto writesAndNvmReads = [&] {
        Lines out;
        for (const std::string& l : fw.log)
            if (l.rfind("w ", 0) == 0 || l == "r 0x60" || l == "r 0x64" || l == "r 0x68" || l == "r 0x2c")
                out.push_back(l);
        return out;
    };
    struct FwStep {
        const char* what;
        std::vector<uint32_t> commandReads;
        std::function<ErrCode()> call;
        ErrCode status;
        Lines log;
    };
    uint32_t count = 2, times[2] = {}, freeKiB = 0;
    ImageRange range{};
    uint32_t saving = 0, oldFlags = 0, newFlags = 5;
    fw.words[kFwRegNvmCines] = 2;
    fw.words[kFwRegContRec] = 1;
    fw.words[0x2C] = 0;
    const std::vector<FwStep> steps = {
        {"status",
         {1700000000, 1700000100, 0x80000000u | 2048},
         [&] { return QvNVMGetStatus(kCn, &count, times, &freeKiB); },
         0,
         {"r 0x64", "w 0x60=262144", "r 0x60", "w 0x60=262145", "r 0x60", "w 0x60=83886080", "r 0x60"}},
        {"free space never ready",
         {1, 2, 3},
         [&] {
             count = 0;
             return QvNVMGetStatus(kCn, &count, nullptr, &freeKiB);
         },
         qv::kCmdTimeout,
         {"r 0x64", "w 0x60=83886080", "r 0x60", "r 0x60", "r 0x60", "r 0x60", "r 0x60", "r 0x60", "r 0x60", "r 0x60",
          "r 0x60", "r 0x60"}},
        {"save range",
         {0xFFFFF6, 0xFFFFFA},
         [&] { return QvNVMGetSaveRange(kCn, &range); },
         0,
         {"w 0x60=50331648", "r 0x60", "w 0x60=67108864", "r 0x60"}},
        {"save", {200, 0}, [&] { return QvNVMSave(kCn, 1, 0); }, 0, {"w 0x60=65536", "r 0x60", "r 0x60", "r 0x64"}},
        {"restore", {0}, [&] { return QvNVMRestore(kCn, 1, 0); }, 0, {"r 0x64", "w 0x60=131073", "r 0x60"}},
        {"restore beyond", {0}, [&] { return QvNVMRestore(kCn, 2, 0); }, qv::kBadCineNumber, {"r 0x64"}},
        {"erase", {0}, [&] { return QvNVMErase(kCn, 0); }, 0, {"w 0x60=196608", "r 0x60", "r 0x64"}},
        {"erase cine", {}, [&] { return QvNVMEraseCine(kCn, 1001); }, qv::kFileFormatNotSupported, {}},
        {"continuous recording",
         {},
         [&] { return QvNVMContRec(kCn, &saving, &oldFlags, &newFlags); },
         0,
         {"r 0x68", "w 0x68=5", "r 0x68", "r 0x2c"}},
    };
    for (const FwStep& s : steps) {
        SCOPED_TRACE(s.what);
        fw.log.clear();
        fw.sequence[kFwRegNvmCommand] = s.commandReads;
        EXPECT_EQ(s.call(), s.status);
        EXPECT_EQ(writesAndNvmReads(), s.log);
        if (std::string(s.what) == "status") {
            EXPECT_EQ(count, 2u);
            EXPECT_EQ(times[0], 1700000000u + static_cast<uint32_t>(QvfGetTimeZoneDiffLT(1700000000)));
            EXPECT_EQ(freeKiB, 2048u);
        }
        if (std::string(s.what) == "free space never ready") {
            EXPECT_EQ(freeKiB, 0u);
        }
        if (std::string(s.what) == "save range") {
            EXPECT_EQ((std::pair{range.First, range.Cnt}), (std::pair{-10, 5u}));
        }
    }
    EXPECT_EQ(oldFlags, 1u);
    // Flags 5: bit 0 would report a save while nothing records, but bit 2
    // has the last word: bit 8 of the flags, clear here.
    EXPECT_EQ(saving, 0u);
}

// A range the 24-bit registers cannot carry reaches the caller as the
// preset whole range; an empty or reversed read-back is no range.
TEST_F(NvmStorage, FireWireSaveRangeOutsideTheRegisters) {
    FwScript fw;
    FireWire(kCn, fw);
    const ImageRange invalid[] = {{0, 0}, {-8388609, 10}, {8388600, 10}};
    for (ImageRange r : invalid) {
        SCOPED_TRACE(r.First);
        QvNVMSetSaveRange(kCn, &r);
        EXPECT_EQ(r.First, kFwSaveRangeFirst);
        EXPECT_EQ(r.Cnt, kFwSaveRangeCount);
    }
    ImageRange ok{-10, 5};
    QvNVMSetSaveRange(kCn, &ok);
    EXPECT_EQ((std::pair{ok.First, ok.Cnt}), (std::pair{-10, 5u}));

    fw.sequence[kFwRegNvmCommand] = {5, 2};
    ImageRange back{};
    EXPECT_EQ(QvNVMGetSaveRange(kCn, &back), 0);
    EXPECT_EQ(back.First, INT32_MIN);
    EXPECT_EQ(back.Cnt, 0xFFFFFFFFu);
    EXPECT_EQ(QvNVMGetSaveRange(kCn, nullptr), qv::kNullPointer);
}

// ---- simulated cameras ------------------------------------------------------

TEST_F(NvmStorage, SimulatedCamerasOnlyCount) {
    Simulated(kCn, 1024);
    uint32_t count = 0, freeKiB = 0;
    EXPECT_EQ(QvNVMGetStatus(kCn, &count, nullptr, &freeKiB), qv::kSimulated);
    EXPECT_EQ(count, 1u);   // a simulated flash always holds a cine
    EXPECT_EQ(freeKiB, 1024u);
    EXPECT_EQ(QvNVMSave(kCn, 1, 0), qv::kSimulated);
    EXPECT_EQ(QvNVMSave(kCn, 1, 0), qv::kSimulated);
    count = 0;
    EXPECT_EQ(QvNVMGetStatus(kCn, &count, nullptr, nullptr), qv::kSimulated);
    EXPECT_EQ(count, 3u);
    ImageRange r{-50, 20};
    EXPECT_EQ(QvNVMSetSaveRange(kCn, &r), qv::kSimulated);
    ImageRange back{};
    EXPECT_EQ(QvNVMGetSaveRange(kCn, &back), qv::kSimulated);
    EXPECT_EQ((std::pair{back.First, back.Cnt}), (std::pair{-50, 20u}));
    EXPECT_EQ(QvNVMErase(kCn, 0), qv::kSimulated);
    EXPECT_EQ(QvNVMRestore(kCn, 0, 0), qv::kSimulated);

    // Without NVM: nothing to save or erase, and no cine held.
    Simulated(kCn, 0);
    EXPECT_EQ(QvNVMSave(kCn, 1, 0), qv::kNoNvm);
    EXPECT_EQ(QvNVMErase(kCn, 0), qv::kNoNvm);
    EXPECT_EQ(QvNVMRestore(kCn, 0, 0), qv::kNoNvm);
    count = 5;
    EXPECT_EQ(QvNVMGetStatus(kCn, &count, nullptr, nullptr), 0);
    EXPECT_EQ(count, 0u);
    uint32_t ram = 0, nvm = 7;
    EXPECT_EQ(QvMemorySize(kCn, &ram, &nvm), qv::kSimulated);
    EXPECT_EQ(nvm, 0u);
}

// Optional outputs stay untouched when not given, so a cine count that
// passes no free-space pointer works; a bad camera number is refused.
TEST_F(NvmStorage, NullOutputsAndCameraNumbers) {
    qvcam::Camera& cam = Camera(kCn, kFlashModel);
    (void)cam;
    EXPECT_EQ(QvNVMGetStatus(kCn, nullptr, nullptr, nullptr), 0);
    uint32_t ram = 0, nvm = 0;
    EXPECT_EQ(QvGetCineCount(kCn, &ram, &nvm), 0);
    EXPECT_EQ(nvm, 0u);
    for (auto call : std::vector<std::function<ErrCode()>>{
             [] { return QvNVMGetStatus(kMaxCameras, nullptr, nullptr, nullptr); },
             [] { return QvNVMErase(kMaxCameras, 0); }, [] { return QvNVMSave(kMaxCameras, 1, 0); },
             [] { return QvMemorySize(kMaxCameras, nullptr, nullptr); },
             [] { return QvNVMContRec(kMaxCameras, nullptr, nullptr, nullptr); }})
        EXPECT_EQ(call(), qv::kBadCameraNumber);
}

// A clip that misses the cine saves nothing and returns the status of the
// cine's parameter read.
TEST_F(NvmStorage, ClipOutsideTheCineSavesNothing) {
    qvcam::Camera& cam = Camera(kCn, kFlashModel);
    ImageRange clip{500, 10};   // cine 1 holds images -900 to 99
    EXPECT_GE(QvNVMSaveClip(kCn, 1, &clip, 0, 0), 0);
    EXPECT_EQ(clip.Cnt, 0u);
    EXPECT_EQ(NvmRequests(cam), Lines{});
}

// ---- end to end ---------------------------------------------------------------

// Three recordings saved one after the other into the magazine; the NVM
// holds three; restoring index 2 makes RAM cine 1 read flash cine 1003,
// and the next image request of cine 1 names that flash cine, which the
// camera serves.
TEST_F(NvmStorage, ThreeRecordingsSavedAndTheThirdRestored) {
    qvcam::Camera& cam = Camera(kCn, kMagazineModel);
    SetCineSize(cam, kCn, 1, 64, 32);
    cam.SetVar("auto.firstframe", "-9");
    cam.SetVar("auto.lastframe", "0");
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(QvRecordCine(kCn), 0);
        ASSERT_EQ(QvSendSoftwareTrigger(kCn), 0);
        ASSERT_EQ(QvNVMSave(kCn, 1, 0), 0);
    }
    uint32_t count = 0;
    EXPECT_EQ(QvNVMGetStatus(kCn, &count, nullptr, nullptr), 0);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(QvNVMRestore(kCn, 2, 0), 0);
    EXPECT_EQ(CP[kCn].FlashRedirectCine, 1003u);

    cam.ClearRequests();
    std::vector<uint8_t> pixels(16u << 20);
    int32_t cine = 1;
    const ImageRange one{-5, 1};
    EXPECT_EQ(QvGetImage(kCn, &cine, &one, 0, pixels.data()), 0);
    const Lines images = ImageRequests(cam);
    ASSERT_FALSE(images.empty());
    EXPECT_EQ(images.front(), "img {cine:2, start:-5, cnt:1, from:mag}");
}

}   // namespace
