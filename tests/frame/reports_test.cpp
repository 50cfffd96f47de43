// Support reports: the operating-system text over version records a test
// gives, the processor and module lines, the report file and its viewer,
// the registration banner, the camera report and table, and the cameras'
// own logs fetched over the command channel.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "diag/debug_log.h"
#include "diag/log_sink.h"
#include "diag/registry_store.h"
#include "frame/reports.h"
#include "platform/system_info.h"
#include "pool/camera_table_log.h"
#include "pool/pool_fixture.h"
#include "qvcam.h"
#include "qvcon/frame.h"

namespace {

// Reads in binary so that "\r\n" reaches the comparisons byte for byte. A file that cannot be
// opened gives an empty string, not an error, so a missing report shows up as a failed text check.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string TestRoot() {
    const char* root = std::getenv("QVCON_TEST_ROOT");
    return root ? root : "/tmp";
}

// One row of the table test: a label for the failure message, the record handed to the library,
// and the expected text without the heading, which the loop puts in front.
struct OsCase {
    const char* what;
    plat::OsVersionRecord record;
    const char* text;   // after "\r\nOperating System Version:\r\n"
};

// Builds a platform 2 record. The fixed build 1234 and structure size 284 are there to be found
// again in the expected text, both in "(Build 1234)" and in the OSVERSIONINFOEX list.
plat::OsVersionRecord Nt(uint32_t major, uint32_t minor, uint8_t product, uint16_t suite, const char* sp) {
    plat::OsVersionRecord v;
    v.platformId = 2;
    v.major = major;
    v.minor = minor;
    v.build = 1234;
    v.servicePack = sp;
    v.extended = true;
    v.structSize = 284;
    v.productType = product;
    v.suiteMask = suite;
    return v;
}

// Builds a platform 1 record, major version 4. Build number and extended fields stay at the
// record's defaults, and the texts expected for these rows contain neither.
plat::OsVersionRecord NineX(uint32_t minor, const char* sp) {
    plat::OsVersionRecord v;
    v.platformId = 1;
    v.major = 4;
    v.minor = minor;
    v.servicePack = sp;
    return v;
}

// Catches a row of the name or edition tables taken for its neighbour, the
// 6a hot-fix rule, and the 9x letters read from the wrong character.
TEST(ReportsText, OperatingSystemTable) {
    // The hot-fix flag changes only the readable part: the expected text says "Service Pack 6a"
    // there, while the raw list in parentheses keeps "Service Pack 6" as given.
    plat::OsVersionRecord sp6 = Nt(4, 0, 1, 0, "Service Pack 6");
    sp6.hotfixQ246009 = true;
    // With the extended fields off and product type 0, the edition has to come from the product
    // type key: "LANMANNT" is expected to read as "Server".
    plat::OsVersionRecord plain = Nt(5, 0, 0, 0, "");
    plain.extended = false;
    plain.productTypeKey = "LANMANNT";
    // The suite mask is set in hexadecimal but printed in decimal as the last number of the list:
    // 0x200 ends as 512, 0x80 as 128 and 0x400 as 1024. An empty service pack leaves two blanks
    // before "(Build" and an empty field in the list.
    const OsCase cases[] = {
        {"10.0", Nt(10, 0, 1, 0, ""),
         "Microsoft Windows 10.0, Professional  (Build 1234)\r\n(OSVERSIONINFOEX: 1234, 10, 0, 284, 2, , 1, 0, 0, 0, 0)"},
        {"6.1 home", Nt(6, 1, 1, 0x200, "Service Pack 1"),
         "Microsoft Windows 7, Home Edition Service Pack 1 (Build 1234)\r\n(OSVERSIONINFOEX: 1234, 6, 1, 284, 2, "
         "Service Pack 1, 1, 0, 0, 0, 512)"},
        {"5.2 datacenter", Nt(5, 2, 3, 0x80, ""),
         "Microsoft Windows Server 2003 family, Datacenter Edition  (Build 1234)\r\n(OSVERSIONINFOEX: 1234, 5, 2, "
         "284, 2, , 3, 0, 0, 0, 128)"},
        {"5.2 web", Nt(5, 2, 3, 0x400, ""),
         "Microsoft Windows Server 2003 family, Web Edition  (Build 1234)\r\n(OSVERSIONINFOEX: 1234, 5, 2, 284, 2, "
         ", 3, 0, 0, 0, 1024)"},
        {"4.0 sp6a", sp6,
         "Microsoft Windows NT Workstation 4.0 Service Pack 6a (Build 1234)\r\n(OSVERSIONINFOEX: 1234, 4, 0, 284, 2, "
         "Service Pack 6, 1, 0, 0, 0, 0)"},
        {"5.0 by key", plain,
         "Microsoft Windows 2000 Server 5.0  (Build 1234)\r\n(OSVERSIONINFOEX: 1234, 5, 0, 284, 2, , 0, 0, 0, 0, 0)"},
        {"95 B", NineX(0, " B"), "Microsoft Windows 95 OSR2 "},
        {"95 A", NineX(0, " A"), "Microsoft Windows 95 "},
        {"98 A", NineX(10, " A"), "Microsoft Windows 98 SE "},
        {"ME", NineX(90, ""), "Microsoft Windows Millennium Edition\r\n"},
    };
    char text[1024];
    for (const OsCase& c : cases) {
        // The provider captures the loop's row by reference, so it must not be used once the loop
        // is over. Each pass replaces it, and it is cleared right after the last one.
        plat::SetOsVersionProviderForTest([&] { return std::optional<plat::OsVersionRecord>(c.record); });
        // Overwrites the previous row's answer, so a call that returns 0 without writing cannot
        // pass on old text.
        std::memset(text, 'x', sizeof text);
        EXPECT_EQ(QvfWindowsVersionInfo(text, sizeof text), 0);
        EXPECT_EQ(std::string(text), std::string("\r\nOperating System Version:\r\n") + c.text) << c.what;
    }
    // No version record: nothing written, 0.
    plat::SetOsVersionProviderForTest({});
    // A known text is needed here because the return value is 0 with or without a version record;
    // only the unchanged buffer tells the two apart.
    std::strcpy(text, "untouched");
    EXPECT_EQ(QvfWindowsVersionInfo(text, sizeof text), 0);
    EXPECT_STREQ(text, "untouched");
    EXPECT_EQ(QvfWindowsVersionInfo(nullptr, 10), qv::kNullPointer);
}

TEST(ReportsText, SimdLines) {
    // Nine names for levels 2 to 10, indexed by level - 2: level 2 is "MMX" and level 10 is
    // "AVX_F16C". A name added at the end moves both the loop's upper bound and the first unknown
    // level, now 11.
    const char* kNames[] = {"MMX", "SSE", "SSE2", "SSE3", "SSSE3 (Supplementary SSE3)", "SSE4.1", "SSE4.2", "AVX",
                            "AVX_F16C"};
    // Levels 0 and 1 share one text, which is why the names start at level 2.
    EXPECT_EQ(SimdLine(0), "\r\r\nProcessor: No SIMD");
    EXPECT_EQ(SimdLine(1), "\r\r\nProcessor: No SIMD");
    for (uint32_t level = 2; level <= 10; ++level)
        EXPECT_EQ(SimdLine(level), std::string("\r\r\nProcessor SIMD extensions: ") + kNames[level - 2]);
    EXPECT_EQ(SimdLine(11), "\r\r\nProcessor SIMD extensions: New, unknown");
}

// Catches a line that overruns a short buffer, or is not terminated in it.
TEST(ReportsText, ModuleLinesKeepToTheBuffer) {
    char line[1000];
    // A module that is not loaded is still a success: the call returns 0 and the line itself says
    // so.
    ASSERT_EQ(QvfReportDll(line, sizeof line, "QvPy.pyd", nullptr), 0);
    EXPECT_STREQ(line, "\r\nQvPy.pyd       --Not Loaded--");
    ASSERT_EQ(QvfReportDll(line, sizeof line, "QvInt.dll", nullptr), 0);
    const std::string full = line;
    // The path, the two addresses and the size differ from run to run, so the line is matched by
    // pattern. The match covers the whole line, so extra text at either end fails too.
    EXPECT_TRUE(std::regex_match(full, std::regex("\r\nQvInt\\.dll      Version: 0\\.0\\.0\\.0  64-bit From: "
                                                  "/.*libQvInt\\.so[.0-9]* +at:\\[[0-9A-F]{16} [0-9A-F]{16}\\] "
                                                  "Size: [0-9a-f]+")))
        << full;
    // Runs through each size up to the exact fit. At full.size() + 1 the whole line and its
    // terminator fit; at full.size() the last character is lost.
    for (uint32_t size = 0; size <= full.size() + 1; ++size) {
        // Eight spare bytes follow the size the call is told about. They keep their '#' unless the
        // call writes beyond its limit, and buf[size] is the first of them.
        std::vector<char> buf(size + 8, '#');
        ASSERT_EQ(QvfReportDll(buf.data(), size, "QvInt.dll", nullptr), 0);
        // Size 0 leaves no room even for a terminator, so the buffer must stay as it was, and it
        // cannot be read as a string as the other sizes are.
        if (size == 0) {
            EXPECT_EQ(buf[0], '#');
            continue;
        }
        // One byte goes to the terminator: a size of 5 keeps four characters, "\r\nQv".
        const size_t kept = std::min<size_t>(size - 1, full.size());
        EXPECT_EQ(std::string(buf.data()), full.substr(0, kept)) << size;
        EXPECT_EQ(buf[size], '#') << "written past the buffer at size " << size;
    }
    EXPECT_EQ(QvfReportDll(nullptr, 10, "QvInt.dll", nullptr), qv::kNullPointer);
}

// Gives each test a repository folder of its own and a small shell script as the viewer. The
// script records the arguments it was started with, so a test can tell whether the viewer ran and
// what it received.
class ReportFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The blanks and the semicolon would split the path if it went through a shell unquoted.
        // The process id keeps runs side by side out of each other's folder.
        folder_ = TestRoot() + "/report dir; with blanks " + std::to_string(getpid());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        // Copies at most one byte less than the array holds, so its last byte is never written
        // here and can serve as the terminator.
        std::strncpy(RepositoryPath, folder_.c_str(), sizeof RepositoryPath - 1);
        argsFile_ = folder_ + "/viewer-args";
        viewer_ = folder_ + "/viewer.sh";
        // The script writes one argument per line, then its own path, into a temporary file and
        // renames it at the end. The arguments file therefore appears complete or not at all,
        // which lets a test wait for its mere existence.
        std::ofstream(viewer_) << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"$0.tmp\"\necho \"$0\" >> \"$0.tmp\"\n"
                                  "mv \"$0.tmp\" \"" << argsFile_ << "\"\n";
        chmod(viewer_.c_str(), 0755);
        setenv("QVCON_VIEWER", viewer_.c_str(), 1);
    }
    // The viewer variable and the repository path belong to the whole process, so both are undone
    // before the folder they point into is removed.
    void TearDown() override {
        unsetenv("QVCON_VIEWER");
        RepositoryPath[0] = 0;
        std::filesystem::remove_all(folder_);
    }
    std::string folder_, argsFile_, viewer_;
};

TEST_F(ReportFile, WrittenThenShownByTheViewerWithThePathAsOneArgument) {
    ASSERT_EQ(QvfReport(nullptr), 0);
    const std::string report = ReadFile(folder_ + "/QvReport.txt");
    EXPECT_EQ(report.rfind("Quorvan Report\r\n==============\r\n\r\n", 0), 0u) << report.substr(0, 80);
    // The repository path is the very end of the report, with no line end after it, so the tail is
    // compared exactly.
    const std::string tail = "\r\n\r\nSTG&LOG Repository Path: " + folder_;
    ASSERT_GE(report.size(), tail.size());
    EXPECT_EQ(report.substr(report.size() - tail.size()), tail);
    EXPECT_NE(report.find("\r\n\r\nNo camera connected\r\n\r\nQuorvan Files:\r\n"), std::string::npos);
    EXPECT_NE(report.find("\r\nQvInt.dll      Version: 0.0.0.0"), std::string::npos);
    // The viewer is a process of its own and may still be running when QvfReport returns, hence
    // the wait before its file is read.
    ASSERT_TRUE(pooltest::WaitUntil([&] { return std::filesystem::exists(argsFile_); }));
    // Two lines prove that the path came as a single argument; split at its blanks, it would fill
    // several.
    EXPECT_EQ(ReadFile(argsFile_), folder_ + "/QvReport.txt\n" + viewer_ + "\n");
}

TEST_F(ReportFile, UnwritableFolderGivesAnErrorAndNoViewer) {
    // A plain file stands where the folder should be, so no file can be created beneath it. Unlike
    // a permission bit, this also holds when the tests run as root.
    const std::string notAFolder = folder_ + "/plain-file";
    std::ofstream(notAFolder) << "x";
    std::strncpy(RepositoryPath, notAFolder.c_str(), sizeof RepositoryPath - 1);
    EXPECT_EQ(QvfReport(nullptr), qv::kCannotWriteFile);
    // The viewer would have been started before the call returned.
    EXPECT_FALSE(std::filesystem::exists(argsFile_));
}

// Adds the log to the pool fixture: tests set the debugging masks, register, and look for text in
// QvCon.log in the fixture's repository.
class Reports : public pooltest::PoolTest {
protected:
    std::string LogText() { return ReadFile(repo_ + "/QvCon.log"); }
    // Call this before Register, so the masks are in place when the library starts. Removing the
    // old log first ensures that any text found comes from this run. The 0x20 for qvint is a
    // marker the banner test looks for.
    void OpenLogWithMask(uint32_t qvcon, uint32_t toram = 0) {
        std::filesystem::remove(repo_ + "/QvCon.log");
        DebSetRegistryVal("qvcon", qvcon);
        DebSetRegistryVal("qvint", 0x20);
        DebSetRegistryVal("toram", toram);
    }
    // The masks are registry values that outlive the fixture, so they go back to 0, after the pool
    // has been torn down.
    void TearDown() override {
        PoolTest::TearDown();
        DebSetRegistryVal("qvcon", 0);
        DebSetRegistryVal("qvint", 0);
        DebSetRegistryVal("toram", 0);
    }
};

TEST_F(Reports, RegistrationBannerAndSystemReport) {
    OpenLogWithMask(1);
    ASSERT_GE(Register(), 0);
    // The client unregisters before the log is read; the other tests that search the log keep the
    // same order.
    QvUnregisterClient(nullptr);
    const std::string log = LogText();
    EXPECT_NE(log.find("\n \n       ==============================================\n       New register to "
                       "QvCon.dll, Version: 13,6,800,0\n       =============================================="),
              std::string::npos);
    EXPECT_NE(log.find("\nDebugging masks: QvCon:0x1  Quorvan: 0x0 QvInt:0x20  QvFile:0x0  QvSig:0x0  QvSigV:0x0  "
                       "QvRange:0x0  QvStreamer:0x0  QvPy:0x0"),
              std::string::npos);
    EXPECT_NE(log.find("\r\n\r\nSystem Report"), std::string::npos);
    EXPECT_NE(log.find("\nDlls:"), std::string::npos);
    EXPECT_TRUE(std::regex_search(log, std::regex("\r\nQvCon\\.dll      Version: 0\\.0\\.0\\.0  64-bit From: /")));
    EXPECT_NE(log.find("\r\nQvPy.pyd       --Not Loaded--"), std::string::npos);
    EXPECT_NE(log.find("\nTotal Physical Memory: "), std::string::npos);
    EXPECT_NE(log.find("\nCurrent computer time: "), std::string::npos);
}

TEST_F(Reports, CameraReportAndTable) {
    ASSERT_GE(Register(), 0);
    char text[10240];
    ASSERT_EQ(QvfCamerasReport(text, sizeof text), 0);
    EXPECT_STREQ(text, "\r\n\r\nNo camera connected\r\n\r\n");
    ASSERT_GE(QvAddSimulatedCamera(7001, 77), 0);
    char model[QV_MODEL_NAME_SIZE + 1] = {};
    QvGetCameraModel(7001, model);
    char row[256];
    // Builds the expected row with fixed widths: the model is right-aligned in 20 characters and
    // the serial in 5, so 77 appears as "   77".
    std::snprintf(row, sizeof row, "#00, Version: 7001, Model: %20s, Serial:   77, ", model);
    ASSERT_EQ(QvfCamerasReport(text, sizeof text), 0);
    const std::string report = text;
    EXPECT_EQ(report.rfind("\r\n\r\nQuorvan cameras connected: 1\r\n" + std::string(row), 0), 0u) << report;
    EXPECT_EQ(report.find("Images statistics"), std::string::npos);
    EXPECT_EQ(report.substr(report.size() - 4), "\r\n\r\n");
    // Every buffer size keeps to size - 1 characters.
    for (uint32_t size = 0; size <= report.size() + 1; ++size) {
        // Four guard bytes follow the stated size. For size 0 the check on buf[size] looks at the
        // first byte, so it also proves that nothing was written.
        std::vector<char> buf(size + 4, '#');
        ASSERT_EQ(QvfCamerasReport(buf.data(), size), 0);
        if (size) {
            EXPECT_EQ(std::string(buf.data()), report.substr(0, std::min<size_t>(size - 1, report.size())));
        }
        EXPECT_EQ(buf[size], '#') << size;
    }
    EXPECT_EQ(QvfCamerasReport(nullptr, 10), qv::kNullPointer);
}

// Rows of emulated cameras of both generations: the address from the
// camera's factory data, the newest generation's firmware package, the
// older one's four versions, the name within its field.
TEST_F(Reports, CameraReportRowsOfNetworkCameras) {
    StartCamera("127.0.0.3", 31002, 16001);
    StartCamera("127.0.0.4", 31003, 7, 7);
    ASSERT_GE(Register(), 0);
    // Cameras are counted as they are found, so the test waits for both. Which one becomes camera
    // 0 is left open, and the patterns accept "#00" or "#01" for either row.
    ASSERT_TRUE(pooltest::WaitUntil([] { return CameraCount.load() == 2; }));
    char text[10240];
    ASSERT_EQ(QvfCamerasReport(text, sizeof text), 0);
    const std::string report = text;
    EXPECT_TRUE(std::regex_search(report, std::regex("#0[01], Version: 16001, Model: +[^,]+, Serial:31002, IP: 127\\.  "
                                                     "0\\.  0\\.  3      , QvFW version: +[0-9]+, CFA: [0-9], Name: "
                                                     "\"Cam31002\"\r\n")))
        << report;
    EXPECT_TRUE(std::regex_search(report, std::regex("#0[01], Version:   7, Model: +[^,]+, Serial:31003, IP: 127\\.  "
                                                     "0\\.  0\\.  4      , Firmware: 700, FPGA: +[0-9]+, Kernel: "
                                                     "+[0-9]+, Magazine: +[0-9]+, CFA: [0-9], Name: \"Cam31003\"\r\n")))
        << report;
}

TEST_F(Reports, CameraTableInTheLog) {
    OpenLogWithMask(1);
    ASSERT_GE(Register(), 0);
    ASSERT_GE(QvAddSimulatedCamera(7001, 77), 0);
    DebPrCameraList(0);
    QvUnregisterClient(nullptr);
    const std::string log = LogText();
    EXPECT_NE(log.find("\n\nThis is the call to QvNotifyDeviceChange with the number "), std::string::npos);
    EXPECT_NE(log.find("\nList of 1 cameras connected\n\n\nCN Vers.                 Model Serial Firmware   Fpga CFA  "
                       "Mag            Name         CameraIP           LocalIP  SockC SockD PortD\n 0  7001"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("\n\nInternal structures:\n\n\nCamera #0:\nSetup (address: 0x"), std::string::npos);
}

// Starts one emulated camera but leaves registration to each test, because some must set the
// debugging masks first. The pointer refers to the camera StartCamera returned, and nothing here
// deletes it.
class CameraLogs : public Reports {
protected:
    void SetUp() override {
        Reports::SetUp();
        cam_ = &StartCamera("127.0.0.2", 31001);
    }
    qvcam::Camera* cam_ = nullptr;
};

TEST_F(CameraLogs, AppendedToAFile) {
    ASSERT_GE(Register(), 0);
    ASSERT_TRUE(pooltest::WaitUntil([] { return CameraCount.load() == 1; }));
    // Sets how many bytes of log the camera returns; the expected text is generated with the same
    // length.
    cam_->SetVar("log.bytes", "5000");
    const std::string file = repo_ + "/camera.log";
    std::filesystem::remove(file);
    ASSERT_EQ(QvSaveCameraLog(0, file.c_str()), 0);
    ASSERT_EQ(QvSaveCameraLog(0, file.c_str()), 0);
    // Each save writes the log and a line end, so two saves must give exactly two such copies: the
    // second call appends and does not overwrite.
    const std::string once = qvcam::CameraLogText(5000) + "\r\n";
    EXPECT_EQ(ReadFile(file), once + once);
}

// A log longer than the reply buffer is cut inside it, terminated, and the
// camera answers the next command.
TEST_F(CameraLogs, LongLogIsCutAtOneMebibyte) {
    ASSERT_GE(Register(), 0);
    ASSERT_TRUE(pooltest::WaitUntil([] { return CameraCount.load() == 1; }));
    // 2u << 20 is 2097152 bytes, twice the 1048576 the file must stay below, so the cut is certain
    // to happen.
    cam_->SetVar("log.bytes", std::to_string(2u << 20));
    const std::string file = repo_ + "/long.log";
    std::filesystem::remove(file);
    QvSaveCameraLog(0, file.c_str());
    const std::string got = ReadFile(file);
    // The kept part, then the blank and line end the reader puts after a cut.
    ASSERT_GT(got.size(), 3u);
    EXPECT_LT(got.size(), 1u << 20);
    EXPECT_EQ(got.substr(got.size() - 3), " \r\n");
    // The exact cut position is not fixed by the test. It takes the length that was kept, without
    // the three closing characters, and expects the log's beginning at that length.
    EXPECT_EQ(got.substr(0, got.size() - 3), qvcam::CameraLogText(got.size() - 3));
    uint32_t v = 0;
    EXPECT_EQ(QvGetVersion(0, 2, &v), 0);
}

TEST_F(CameraLogs, IntoTheLogItselfAlsoInRamMode) {
    // Each pass is a full cycle from a fresh log file to unregistering, so the second pass cannot
    // find the text written by the first.
    for (uint32_t toram : {0u, 1u}) {
        OpenLogWithMask(1, toram);
        ASSERT_GE(Register(), 0);
        ASSERT_TRUE(pooltest::WaitUntil([] { return CameraCount.load() == 1; }));
        cam_->SetVar("log.bytes", "700");
        const std::string path = LogFilePath();
        ASSERT_FALSE(path.empty());
        std::string upper = path;
        // The cast to unsigned char is needed because toupper is undefined for negative values,
        // which a plain char can hold in a path with non-ASCII bytes.
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // The log's own path, in other letter case, still names the log.
        ASSERT_EQ(QvSaveCameraLog(0, upper == path ? path.c_str() : upper.c_str()), 0);
        // The file is searched only after unregistering, in RAM mode as well, so what counts is
        // that the text has reached the file by then.
        QvUnregisterClient(nullptr);
        EXPECT_NE(LogText().find(qvcam::CameraLogText(700)), std::string::npos) << "toram " << toram;
    }
}

// Cameras without the command get 121 and are sent nothing.
TEST_F(CameraLogs, CamerasWithoutTheCommand) {
    ASSERT_GE(Register(), 0);
    ASSERT_TRUE(pooltest::WaitUntil([] { return CameraCount.load() == 1; }));
    struct Case {
        uint32_t camVer, firmware;
        bool tail, trace;   // sent
    };
    // Version 16001 gets the tail command from firmware 314 and the trace from 348; the rows at
    // 313 and 347 sit just below each limit. Versions 5 and 310 get neither, even at firmware 700.
    const Case cases[] = {
        {5, 700, false, false}, {310, 700, false, false}, {16001, 313, false, false},
        {16001, 314, true, false}, {16001, 347, true, false}, {16001, 348, true, true},
    };
    // The cases overwrite the live record instead of starting a camera for each, so the real
    // values are kept here and put back at the end. The loop uses EXPECT, not ASSERT, so a failed
    // case cannot return before that.
    const uint32_t camVer = CP[0].CamVer, firmware = CP[0].FirmwareVersion;
    const std::string file = repo_ + "/gate.log";
    for (const Case& c : cases) {
        CP[0].CamVer = c.camVer;
        CP[0].FirmwareVersion = c.firmware;
        // Drops earlier traffic, so the list read after the two calls holds only what this case
        // sent.
        cam_->ClearRequests();
        const ErrCode tail = QvSaveCameraLog(0, file.c_str());
        const ErrCode trace = QvfGetTraceDump(0);
        const std::vector<std::string> sent = cam_->Requests();
        // Looks for a request that begins with the verb. The return code alone would not show
        // whether a refused command had still gone out to the camera.
        auto sentVerb = [&](const char* verb) {
            for (const std::string& r : sent)
                if (r.rfind(verb, 0) == 0) return true;
            return false;
        };
        EXPECT_EQ(tail, c.tail ? 0 : qv::kNotAvailable) << c.camVer << " fw " << c.firmware;
        EXPECT_EQ(trace, c.trace ? 0 : qv::kNotAvailable) << c.camVer << " fw " << c.firmware;
        EXPECT_EQ(sentVerb("tail"), c.tail) << c.camVer << " fw " << c.firmware;
        EXPECT_EQ(sentVerb("trace"), c.trace) << c.camVer << " fw " << c.firmware;
    }
    CP[0].CamVer = camVer;
    CP[0].FirmwareVersion = firmware;
}

TEST_F(CameraLogs, TraceDumpInItsOrder) {
    OpenLogWithMask(1);
    ASSERT_GE(Register(), 0);
    ASSERT_TRUE(pooltest::WaitUntil([] { return CameraCount.load() == 1; }));
    cam_->SetVar("log.bytes", "100");
    ASSERT_EQ(QvfGetTraceDump(0), 0);
    QvUnregisterClient(nullptr);
    const std::string log = LogText();
    // Each search starts where the previous text was found, so the five parts must appear in this
    // order. If one is missing, its position is npos and the later searches fail as well; the
    // first failing check names the missing part.
    const size_t a = log.find("\n+++++ trace command to the camera serial 31001");
    const size_t b = log.find("trace: serial 31001", a);
    const size_t c = log.find("\nThe camera log for 31001 collected until this time: \n\n\n", b);
    const size_t d = log.find(qvcam::CameraLogText(100), c);
    const size_t e = log.find("\n+++++++++++++++++++++++++++++++++++++++++++\n\n\n", d);
    EXPECT_NE(a, std::string::npos);
    EXPECT_NE(b, std::string::npos);
    EXPECT_NE(c, std::string::npos);
    EXPECT_NE(d, std::string::npos);
    EXPECT_NE(e, std::string::npos);
}

}  // namespace
