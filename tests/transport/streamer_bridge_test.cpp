// The streamer library bridge: when the library is loaded at all, the
// exported pass-throughs that hand their arguments to it untouched, and what
// a streamer library without them still does.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/library_state.h"
#include "core/status_codes.h"
#include "qvcon/frame.h"
#include "qvcon/streamer.h"
#include "transport/streamer_bridge.h"
#include "transport/streamer_fixture.h"

namespace {

using streamer_test::LinesStarting;
using streamer_test::StandIn;
using streamer_test::StreamerFixture;

// Arguments that would show a width cut, a sign extension or two arguments
// swapped: every 32-bit value has its top bit set and differs from the
// others, every pointer lies above 4 GB.
constexpr int32_t I(uint32_t k) { return static_cast<int32_t>(0x80000010u + k); }
inline void* P(uint32_t k) { return reinterpret_cast<void*>(uintptr_t{0x0000123400000000ull} + k * 0x100u); }

std::string Hex32(uint32_t k) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<uint32_t>(I(k)));
    return text;
}
std::string HexP(uint32_t k) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%016llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(P(k))));
    return text;
}

struct ForwardCase {
    const char* target;                   // the streamer library's function
    std::function<ErrCode()> call;        // the export with arguments 1, 2, ...
    std::vector<std::string> arguments;   // as the stand-in logs them
};

const std::vector<ForwardCase>& ForwardCases() {
    static const std::vector<ForwardCase> cases = {
        {"QvStreamerGetMeasuredFramerate", [] { return QvStreamer_GetMeasuredFramerate(I(1), P(2)); },
         {Hex32(1), HexP(2)}},
        {"QvStreamerGetIrigCameraTime", [] { return QvStreamer_GetIrigCameraTime(I(1), P(2)); }, {Hex32(1), HexP(2)}},
        {"QvStreamerGetLocalCameraTime", [] { return QvStreamer_GetLocalCameraTime(I(1), P(2), I(3)); },
         {Hex32(1), HexP(2), Hex32(3)}},
        {"QvStreamerEraseDvrFiles", [] { return QvStreamer_EraseDvrFiles(I(1), I(2)); }, {Hex32(1), Hex32(2)}},
        {"QvStreamerEraseDvrFile", [] { return QvStreamer_EraseDvrFile(I(1), P(2)); }, {Hex32(1), HexP(2)}},
        {"QvStreamerEraseDvr", [] { return QvStreamer_EraseDvr(I(1), I(2)); }, {Hex32(1), Hex32(2)}},
        {"QvStreamerDvrFileSize", [] { return QvStreamer_DvrFileSize(I(1), P(2), P(3)); },
         {Hex32(1), HexP(2), HexP(3)}},
        {"QvStreamerDvrFileList", [] { return QvStreamer_DvrFileList(I(1), I(2), P(3), P(4), P(5), P(6)); },
         {Hex32(1), Hex32(2), HexP(3), HexP(4), HexP(5), HexP(6)}},
        {"QvStreamerCameraDvrInfo", [] { return QvStreamer_CameraDvrInfo(I(1), I(2), P(3)); },
         {Hex32(1), Hex32(2), HexP(3)}},
        {"QvStreamerDvrInfo", [] { return QvStreamer_DvrInfo(I(1), P(2)); }, {Hex32(1), HexP(2)}},
        {"QvStreamerFormatDrive", [] { return QvStreamer_FormatDrive(I(1), I(2), I(3), I(4)); },
         {Hex32(1), Hex32(2), Hex32(3), Hex32(4)}},
        {"QvStreamerClearDvrSynchronization", [] { return QvStreamer_ClearDvrSynchronization(I(1), I(2), I(3)); },
         {Hex32(1), Hex32(2), Hex32(3)}},
        {"QvStreamerIsDvrControlDisabled", [] { return QvStreamer_IsDvrControlDisabled(P(1), P(2)); },
         {HexP(1), HexP(2)}},
        {"QvStreamerGetRegisterSettings", [] { return QvStreamer_GetRegisterSettings(I(1), P(2), P(3)); },
         {Hex32(1), HexP(2), HexP(3)}},
        {"QvStreamerGetXmlFile", [] { return QvStreamer_GetXmlFile(I(1), P(2)); }, {Hex32(1), HexP(2)}},
        {"QvStreamerSetQvfwVersion", [] { return QvStreamer_SetQvfwVersion(I(1), I(2)); }, {Hex32(1), Hex32(2)}},
        {"QvStreamerWriteCxpRegister", [] { return QvStreamer_WriteCxpRegister(I(1), I(2), I(3)); },
         {Hex32(1), Hex32(2), Hex32(3)}},
        {"QvStreamerReadCxpRegister", [] { return QvStreamer_ReadCxpRegister(I(1), I(2), P(3)); },
         {Hex32(1), Hex32(2), HexP(3)}},
        {"QvStreamerWriteSerialPort", [] { return QvStreamer_WriteSerialPort(I(1), P(2), I(3)); },
         {Hex32(1), HexP(2), Hex32(3)}},
        {"QvStreamerReadSerialPort", [] { return QvStreamer_ReadSerialPort(I(1), P(2), I(3), P(4), I(5), I(6)); },
         {Hex32(1), HexP(2), Hex32(3), HexP(4), Hex32(5), Hex32(6)}},
        {"QvStreamerDoLoadFPGA", [] { return QvStreamer_DoLoadFPGA(I(1), P(2)); }, {Hex32(1), HexP(2)}},
        {"QvStreamerDoLoadCPU", [] { return QvStreamer_DoLoadCPU(I(1), P(2)); }, {Hex32(1), HexP(2)}},
    };
    return cases;
}

std::string Joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : ", ") + p;
    return out;
}

class StreamerBridge : public StreamerFixture {};

// Without the outside capture library the streamer library is not even
// looked for: 182, nothing loaded, and every export answers -2028 instead
// of calling through a null function.
TEST_F(StreamerBridge, WithoutTheCaptureLibraryNothingIsLoaded) {
    PointSearchAt(false, &full_);
    EXPECT_EQ(LoadStreamerDll(), qv::kStreamerHostMissing);
    EXPECT_FALSE(StreamerLoaded());
    EXPECT_EQ(QvStreamer_DllIsLoaded(), 0);
    EXPECT_EQ(StreamerProc("QvStreamerCommand"), nullptr);
    EXPECT_EQ(HaveStreamerCalSettings(21001), qv::kDllFunctionMissing);
    for (const ForwardCase& c : ForwardCases()) EXPECT_EQ(c.call(), qv::kDllFunctionMissing) << c.target;
    EXPECT_TRUE(full_.Log().empty());
}

struct LoadCase {
    const char* what;
    bool presence;
    bool library;
    ErrCode expected;
};

// The presence file is only tested for; the library is what is loaded.
TEST_F(StreamerBridge, LoadsOnlyWithBothTheCaptureLibraryAndTheStreamerLibrary) {
    const LoadCase cases[] = {
        {"neither", false, false, qv::kStreamerHostMissing},
        {"the streamer library alone", false, true, qv::kStreamerHostMissing},
        {"the capture library alone", true, false, qv::kStreamerNotFound},
        {"both", true, true, qv::kOk},
    };
    for (const LoadCase& c : cases) {
        ResetStreamerBridgeForTest();
        PointSearchAt(c.presence, c.library ? &full_ : nullptr);
        EXPECT_EQ(LoadStreamerDll(), c.expected) << c.what;
        EXPECT_EQ(QvStreamer_DllIsLoaded(), c.expected == qv::kOk ? 1 : 0) << c.what;
    }
    // Loaded once, it stays what it is: a second load finds it loaded and
    // the lite library later in the search changes nothing.
    PointSearchAt(true, &lite_);
    EXPECT_EQ(LoadStreamerDll(), qv::kOk);
    EXPECT_NE(StreamerProc("QvStreamerDvrInfo"), nullptr);
}

// The copy beside the client program is taken before the one the module
// search would find, as the client ships it.
TEST_F(StreamerBridge, TheClientProgramsOwnCopyComesFirst) {
    const std::string clientDir = streamer_test::TestRoot() + "/streamer_client";
    std::filesystem::create_directories(clientDir);
    std::filesystem::copy_file(full_.Folder() + "/libQvStreamer.so", clientDir + "/libQvStreamer.so",
                               std::filesystem::copy_options::overwrite_existing);
    const std::string program = clientDir + "/client";
    std::snprintf(ClientExePath, sizeof ClientExePath, "%s", program.c_str());
    PointSearchAt(true, &full_);
    ASSERT_EQ(LoadStreamerDll(), qv::kOk);
    void* used = StreamerProc("QvStreamerTestLog");
    ASSERT_NE(used, nullptr);
    EXPECT_NE(used, full_.Get<void*>("QvStreamerTestLog")) << "the module search's copy was taken";
}

// Registration starts the library with the repository folder and the
// message switch, the last unregistration stops it, and a second client
// neither loads nor starts it again.
TEST_F(StreamerBridge, RegistrationStartsAndTheLastUnregistrationStops) {
    PointSearchAt(true, &full_);
    const std::string repo = streamer_test::TestRoot() + "/streamer_repo";
    ASSERT_GE(QvRegisterClientEx(nullptr, repo.c_str(), 0, 800), 0);
    EXPECT_EQ(QvStreamer_DllIsLoaded(), 1);
    const std::vector<std::string> started = full_.Log();
    ASSERT_GE(started.size(), 2u);
    EXPECT_EQ(started[0], "QvStreamerInit(\"" + std::string(RepositoryPath) + "\") = 0");
    char enable[64];
    std::snprintf(enable, sizeof enable, "QvStreamerfEnableMessages(0x%08X) = 0", DebugOption.load());
    EXPECT_EQ(started[1], enable);

    full_.ClearLog();
    ASSERT_GE(QvRegisterClientEx(nullptr, repo.c_str(), 0, 800), 0);
    EXPECT_TRUE(LinesStarting(full_.Log(), "QvStreamerInit").empty());
    EXPECT_EQ(QvUnregisterClient(nullptr), 0);
    EXPECT_TRUE(LinesStarting(full_.Log(), "QvStreamerStop").empty()) << "stopped while a client is left";
    EXPECT_EQ(QvUnregisterClient(nullptr), 0);
    const std::vector<std::string> stopped = full_.Log();
    ASSERT_FALSE(stopped.empty());
    EXPECT_EQ(stopped.back(), "QvStreamerStop() = 0");
    EXPECT_EQ(QvStreamer_DllIsLoaded(), 1) << "the library stays for the rest of the process";
}

// Every export reaches its own target with its arguments in order and at
// their full width, and gives back what the target answered.
TEST_F(StreamerBridge, ExportsPassArgumentsAndAnswersThroughUnchanged) {
    PointSearchAt(true, &full_);
    ASSERT_EQ(LoadStreamerDll(), qv::kOk);
    int32_t answer = -7000;
    for (const ForwardCase& c : ForwardCases()) full_.SetResult(c.target, answer--);
    answer = -7000;
    for (const ForwardCase& c : ForwardCases()) {
        full_.ClearLog();
        EXPECT_EQ(c.call(), answer) << c.target;
        EXPECT_EQ(full_.Log(), std::vector<std::string>{std::string(c.target) + "(" + Joined(c.arguments) +
                                                        ") = " + std::to_string(answer)});
        --answer;
    }
    full_.SetResult("QvStreamerDvrInfo", 0x7FFFFFFF);
    EXPECT_EQ(QvStreamer_DvrInfo(0, nullptr), 0x7FFFFFFF);
}

// A streamer library without the targets: each export answers -2028 while
// what the library itself uses still works.
TEST_F(StreamerBridge, LibraryWithoutTheTargetsAnswersMissingForEach) {
    PointSearchAt(true, &lite_);
    ASSERT_EQ(LoadStreamerDll(), qv::kOk);
    EXPECT_EQ(QvStreamer_DllIsLoaded(), 1);
    for (const ForwardCase& c : ForwardCases()) EXPECT_EQ(c.call(), qv::kDllFunctionMissing) << c.target;
    EXPECT_TRUE(lite_.Log().empty());
    lite_.AddCamera(500001, 0x400001FF, "Lite");
    lite_.SetHaveCal(500001, 0);
    EXPECT_EQ(HaveStreamerCalSettings(500001), 0);
    EXPECT_NE(StreamerProc("QvStreamerCommand"), nullptr);
}

}  // namespace
