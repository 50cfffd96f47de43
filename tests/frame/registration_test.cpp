// Client registration: the order of start-up and shut-down, the counting of
// later clients, the merging of the steps' codes and the failures that must
// leave the library unregistered.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "diag/debug_log.h"
#include "diag/registry_store.h"
#include "core/caller_version.h"
#include "core/status_codes.h"
#include "core/library_state.h"
#include "frame/pool_update_thread.h"
#include "frame/registration.h"
#include "frame/startup_trace.h"
#include "core/sync_wrappers.h"
#include "platform/module.h"
#include "platform/mutex.h"
#include "platform/socket.h"
#include "qvcon/diag.h"
#include "platform/window.h"
#include "core/camera_record.h"
#include "core/record_blocks.h"
#include "pool/record_lifecycle.h"
#include "camera/camera_registry.h"
#include "core/registry_values.h"

namespace {

std::string TestRoot() {
    const char* root = std::getenv("QVCON_TEST_ROOT");
    return root ? root : "/tmp";
}

class Registration : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("LC_ALL", "C", 1);
        repo_ = TestRoot() + "/registration_repo";
        EnableDllMessages = 0;
        for (const char* name : kMaskValueNames) DebSetRegistryVal(name, 0);
        ClearInjectedStepCodes();
        ClearStartupTrace();
        StartupTraceEnable(true);
    }
    void TearDown() override {
        while (registerClientCnt > 0) QvUnregisterClient(nullptr);
        StartupTraceEnable(false);
        ClearInjectedStepCodes();
        EnableDllMessages = 0;
    }
    std::vector<StepName> TraceAndClear() {
        auto t = StartupTrace();
        ClearStartupTrace();
        return t;
    }
    std::string repo_;
};

// What signal arming adds when the default camera's settings ask for it.
std::vector<StepName> SignalSteps() {
    const Setup* s = CP[0].pSetup;
    if (!s || !GetAt<uint8_t>(s, 150) || (!GetAt<uint16_t>(s, 148) && !GetAt<uint16_t>(s, 241))) return {};
    return {step::kQvGetPartitions, step::kQvHasCine, step::kQvRecordSignals};
}

std::vector<StepName> Cat(std::vector<StepName> a, const std::vector<StepName>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct OrderCase {
    const char* mask;   // Debug value set before registration, or null
    uint32_t value;
    bool banner;        // the registration banner is written
    bool report;        // the camera report is logged at shut-down (qvcon bit 0)
};

// The parts of the library depend on each other in this order (the log
// needs the folder, the pool needs sockets, sync objects and the siblings);
// a step moved or lost breaks a later one. The banner depends on six of the
// nine masks only.
TEST_F(Registration, StartUpAndShutDownFollowTheFixedOrder) {
    const OrderCase cases[] = {
        {nullptr, 0, false, false},
        {"qvcon", 1, true, true},
        {"qvsigv", 2, true, false},
        {"qvrange", 4, false, false},
        {"qvstreamer", 1, false, false},
    };
    for (const OrderCase& c : cases) {
        for (const char* name : kMaskValueNames) DebSetRegistryVal(name, 0);
        if (c.mask) DebSetRegistryVal(c.mask, c.value);
        ClearStartupTrace();

        const ErrCode rc = QvRegisterClientEx(nullptr, repo_.c_str(), 0, 800);
        EXPECT_GE(rc, 0);
        std::vector<StepName> startUp = {step::kCheckQvConHeaderVersion, step::kCreateHiddenWindow,
                                         step::kCheckAndSetRepositoryPath,  step::kOpenLog,
                                         step::kReadDebugMaskFile,          step::kDebGetRegistryVal,
                                         step::kExecutablePath};
        if (c.banner) startUp.push_back(step::kLogRegistrationBanner);
        startUp = Cat(startUp, {step::kReadPerCameraAcqParamsOption, step::kInitDefaultCameraRecords,
                                step::kLoadLibraryQv1394, step::kIsWindow, step::kInitSock, step::kInitSyncObj,
                                step::kLoadStreamerDll, step::kQvStartQvInt, step::kQvStartQvFileInternal,
                                step::kQvStartQvSig, step::kQvStartQvSigV, step::kInit10g, step::kQvCreateCameraPool});
        startUp = Cat(Cat(startUp, SignalSteps()), {step::kReleaseMutex});
        EXPECT_EQ(TraceAndClear(), startUp) << (c.mask ? c.mask : "no mask");
        EXPECT_EQ(registerClientCnt, 1u);
        EXPECT_TRUE(plat::IsWindow(hOwnerWnd));
        EXPECT_TRUE(LibraryStarted.load());
        EXPECT_EQ(PackedFormatsAllowed, 6u);

        // With no camera found, CN 0 answers as the simulated camera without
        // being counted; shut-down then still writes and removes record 0.
        const uint32_t cameras = CameraCount > 0 ? CameraCount.load() : 1u;
        EXPECT_EQ(QvUnregisterClient(nullptr), 0);
        std::vector<StepName> shutDown = {step::kStopEnumThread, step::kDrainEnumPasses};
        if (c.report)
            shutDown = Cat(shutDown, {step::kQvfCamerasReport, step::kLogTimeLine, step::kLogCameraDictionary});
        for (uint32_t i = 0; i < cameras; ++i) shutDown.push_back(step::kQvfWriteStgFile);
        shutDown.push_back(step::kGetSimulatedPoolPersistent);
        for (uint32_t i = 0; i < cameras; ++i) shutDown.push_back(step::kRemoveCamera);
        shutDown = Cat(shutDown, {step::kUnloadIpHelper, step::kCloseSock, step::kFreeLibraryQv1394,
                                  step::kQvStopQvInt, step::kQvStopQvFileInternal, step::kQvStopQvSig,
                                  step::kQvStopQvSigV, step::kCloseSyncObj, step::kFreeSimFrameCache,
                                  step::kReleaseMutex, step::kCloseLog});
        EXPECT_EQ(TraceAndClear(), shutDown) << (c.mask ? c.mask : "no mask");
        EXPECT_EQ(registerClientCnt, 0u);
        EXPECT_EQ(hOwnerWnd, nullptr);
        EXPECT_FALSE(LibraryStarted.load());
        EXPECT_EQ(CP[0].hCmdMutex, nullptr);   // sync objects closed
    }
    for (const char* name : kMaskValueNames) DebSetRegistryVal(name, 0);
}

// Japanese and Spanish users get the language resources looked for right
// after the version is settled; without them the library's own stay in use.
TEST_F(Registration, LanguageResourcesForJapaneseAndSpanish) {
    for (const char* lang : {"ja_JP.UTF-8", "es_ES.UTF-8", "de_DE.UTF-8"}) {
        setenv("LC_ALL", lang, 1);
        ClearStartupTrace();
        ASSERT_GE(QvRegisterClientEx(nullptr, repo_.c_str(), 0, 800), 0);
        const auto trace = TraceAndClear();
        const bool looked = trace.size() > 1 && trace[1] == step::kLoadLanguageLibrary;
        EXPECT_EQ(looked, lang[0] != 'd') << lang;
        EXPECT_EQ(hResModule, plat::SelfModule()) << lang;
        QvUnregisterClient(nullptr);
    }
    setenv("LC_ALL", "C", 1);
}

std::string Preference(const char* name) {
    char text[2100] = {};
    QvfGetRegistryVal(name, text, sizeof text);
    return text;
}

// The simulated pool survives the process only when every camera in it was
// simulated; one real camera keeps the stored pool as it was.
TEST_F(Registration, SimulatedPoolIsStoredOnlyWhenAllAreSimulated) {
    struct PoolCase {
        const char* what;
        uint32_t secondKind;
        const char* count;
        const char* pool;
    };
    const PoolCase cases[] = {
        {"two simulated cameras", kKindSimulated, "2", "16001,1234,4001,77"},
        {"an Ethernet camera among them", kKindEthernet, "old", "old"},
    };
    for (const PoolCase& c : cases) {
        QvfSetRegistryVal("SimulatedPoolPersistent", "1");
        QvfSetRegistryVal("SimulatedPoolCnt", "old");
        QvfSetRegistryVal("SimulatedPool", "old");
        ASSERT_GE(QvRegisterClientEx(nullptr, repo_.c_str(), 0, 800), 0);
        CP[0].CamVer = 16001;
        CP[0].Serial = 1234;
        CP[0].SlotInUse = 1;
        CP[1].CamVer = 4001;
        CP[1].Serial = 77;
        CP[1].CameraKind = c.secondKind;
        CP[1].SlotInUse = 1;
        CP[1].ComSock = CP[1].DataSock = plat::kInvalidSocket;
        RecountCameras();
        ASSERT_EQ(CameraCount, 2u);
        EXPECT_EQ(QvUnregisterClient(nullptr), 0) << c.what;
        EXPECT_EQ(Preference("SimulatedPoolCnt"), c.count) << c.what;
        EXPECT_EQ(Preference("SimulatedPool"), c.pool) << c.what;
        EXPECT_EQ(CameraCount, 0u) << c.what;   // every camera removed
    }
    QvfSetRegistryVal("SimulatedPoolPersistent", "0");
}

// A later client must not re-run start-up nor change what the first one set.
TEST_F(Registration, LaterClientsOnlyCount) {
    ASSERT_GE(QvRegisterClientEx(nullptr, repo_.c_str(), 0, 800), 0);
    const HWND owner = hOwnerWnd;
    const std::string folder = RepositoryPath;
    const uint32_t version = CallerVersion;
    TraceAndClear();

    const std::string other = TestRoot() + "/other";
    HWND window = plat::CreateHiddenWindow("edit", 0, nullptr);
    EXPECT_EQ(QvRegisterClientEx(window, other.c_str(), 0, 700), 0);
    EXPECT_EQ(TraceAndClear(), std::vector<StepName>{step::kReleaseMutex});
    EXPECT_EQ(registerClientCnt, 2u);
    EXPECT_EQ(hOwnerWnd, owner);
    EXPECT_EQ(folder, RepositoryPath);
    EXPECT_EQ(version, CallerVersion);

    // One of two leaving stops the pool-update thread and the log only.
    SetEnumHooksForTest([](uint32_t) { std::this_thread::yield(); }, [] {});
    EXPECT_EQ(QvConfigPoolUpdate(60000), 0);
    EXPECT_NE(EnumThreadID.load(), 0u);
    EXPECT_EQ(QvUnregisterClient(window), 0);
    EXPECT_EQ(TraceAndClear(), (std::vector<StepName>{step::kStopEnumThread, step::kReleaseMutex, step::kCloseLog}));
    EXPECT_EQ(EnumThreadID.load(), 0u);
    EXPECT_EQ(registerClientCnt, 1u);
    EXPECT_TRUE(LibraryStarted.load());
    EXPECT_NE(CP[0].hCmdMutex, nullptr);
    SetEnumHooksForTest(nullptr, nullptr);
    plat::DestroyWindow(window);
}

// Unregistering with nobody registered changes nothing, and the next
// registration still does the whole start-up.
TEST_F(Registration, UnregisterWithoutClientKeepsCountAtZero) {
    EXPECT_EQ(QvUnregisterClient(nullptr), 0);
    EXPECT_EQ(registerClientCnt, 0u);
    ClearStartupTrace();
    ASSERT_GE(QvRegisterClientEx(nullptr, repo_.c_str(), 0, 800), 0);
    EXPECT_EQ(StartupTrace().front(), step::kCheckQvConHeaderVersion);
}

// A registration whose start-up never ran must not count, or the next client
// would be told 0 with nothing started.
TEST_F(Registration, FailedFirstRegistrationDoesNotCount) {
    const int32_t saved = DllMainStatus;
    DllMainStatus = qv::kMutexNotCreated;
    EXPECT_EQ(QvRegisterClientEx(nullptr, repo_.c_str(), 0, 800), qv::kMutexNotCreated);
    DllMainStatus = saved;
    EXPECT_EQ(registerClientCnt, 0u);

    HANDLE mutex = hRegisterClientCntMutex;
    hRegisterClientCntMutex = nullptr;   // the wait fails
    EXPECT_EQ(QvRegisterClientEx(nullptr, repo_.c_str(), 0, 800), qv::kMutexFailed);
    EXPECT_EQ(QvUnregisterClient(nullptr), qv::kMutexFailed);
    hRegisterClientCntMutex = mutex;
    EXPECT_EQ(registerClientCnt, 0u);
    EXPECT_TRUE(StartupTrace().empty());
    EXPECT_FALSE(LibraryStarted.load());

    ASSERT_GE(QvRegisterClientEx(nullptr, repo_.c_str(), 0, 800), 0);
    EXPECT_EQ(StartupTrace().front(), step::kCheckQvConHeaderVersion);
    EXPECT_EQ(registerClientCnt, 1u);
}

// A client thread that died holding the registration mutex must not lock
// every other client out.
TEST_F(Registration, AbandonedMutexIsTakenOver) {
    std::thread([] { ASSERT_EQ(QvfAcquireMutex(hRegisterClientCntMutex, 1000), 0); }).join();
    EXPECT_GE(QvRegisterClientEx(nullptr, repo_.c_str(), 0, 800), 0);
    EXPECT_EQ(registerClientCnt, 1u);
    ErrCode other = -1;
    std::thread([&] { other = QvRegisterClientEx(nullptr, repo_.c_str(), 0, 800); }).join();
    EXPECT_EQ(other, 0);
    EXPECT_EQ(registerClientCnt, 2u);

    std::thread([] { ASSERT_EQ(QvfAcquireMutex(hRegisterClientCntMutex, 1000), 0); }).join();
    EXPECT_EQ(QvUnregisterClient(nullptr), 0);
    EXPECT_EQ(registerClientCnt, 1u);
}

struct InjectedCase {
    const char* what;
    std::vector<std::pair<StepName, ErrCode>> codes;
    ErrCode expected;
};

// Every merged step answers 0 unless the case says otherwise, so the result
// shows the merging alone.
constexpr StepName kMergedSteps[] = {step::kReadPerCameraAcqParamsOption, step::kLoadLibraryQv1394, step::kIsWindow,
                                     step::kInitSock, step::kInitSyncObj, step::kQvStartQvInt,
                                     step::kQvStartQvFileInternal, step::kQvStartQvSig, step::kQvStartQvSigV,
                                     step::kQvCreateCameraPool, step::kReleaseMutex};

// A step whose code is dropped, or merged although it is only logged, or an
// early error hidden by a later warning, each shows up in one row.
TEST_F(Registration, InjectedStepCodesMerge) {
    const InjectedCase cases[] = {
        {"all steps succeed", {}, 0},
        {"no FireWire library", {{step::kLoadLibraryQv1394, 122}}, 122},
        {"an error is not hidden by a later warning",
         {{step::kInitSock, -10093}, {step::kQvStartQvSigV, 114}},
         -10093},
        {"a later warning replaces an earlier one", {{step::kQvStartQvInt, 100}, {step::kQvStartQvSig, 114}}, 114},
        {"a later error replaces an earlier one",
         {{step::kIsWindow, -202}, {step::kQvCreateCameraPool, -258}},
         -258},
        {"an error beats an earlier warning",
         {{step::kLoadLibraryQv1394, 122}, {step::kInitSyncObj, -5000}},
         -5000},
        {"the release failure comes last", {{step::kInitSyncObj, -5000}, {step::kReleaseMutex, -5004}}, -5004},
        {"the option read is merged", {{step::kReadPerCameraAcqParamsOption, 2}}, 2},
        {"logged-only steps are not merged",
         {{step::kCheckAndSetRepositoryPath, 114}, {step::kLoadStreamerDll, 180}, {step::kDebGetRegistryVal, 2}},
         0},
    };
    for (const InjectedCase& c : cases) {
        ClearInjectedStepCodes();
        for (StepName name : kMergedSteps) InjectStepCode(name, 0);
        for (const auto& [step, code] : c.codes) InjectStepCode(step, code);
        EXPECT_EQ(QvRegisterClientEx(nullptr, repo_.c_str(), 0, 800), c.expected) << c.what;
        // A start-up that ran counts even when it merged errors.
        EXPECT_EQ(registerClientCnt, 1u) << c.what;
        ClearInjectedStepCodes();
        QvUnregisterClient(nullptr);
        ASSERT_EQ(registerClientCnt, 0u);
    }
}

// Simulated-only mode must neither look for FireWire nor set up 10-Gigabit
// adapters nor run a pool-update thread; no-IP mode runs no thread either.
TEST_F(Registration, SimulatedOnlyAndNoIpModes) {
    EXPECT_EQ(QvEnableMessages(kMsgSimulatedOnly), 0);
    ASSERT_GE(QvRegisterClientEx(nullptr, repo_.c_str(), 0, 800), 0);
    const auto trace = TraceAndClear();
    for (StepName absent : {step::kLoadLibraryQv1394, step::kInit10g})
        EXPECT_EQ(std::find(trace.begin(), trace.end(), absent), trace.end()) << absent;
    struct Mode {
        uint32_t bits;
    };
    for (Mode m : {Mode{kMsgSimulatedOnly}, Mode{kMsgNoIpEnum}, Mode{kMsgNoIpEnum | kMsgSimulatedOnly}}) {
        EXPECT_EQ(QvEnableMessages(m.bits), 0);
        bNewEnum = 0;
        EXPECT_EQ(QvConfigPoolUpdate(1000), 0);
        EXPECT_EQ(EnumThreadID.load(), 0u) << m.bits;
        EXPECT_EQ(bNewEnum.load(), 0u) << m.bits;   // no effect at all
    }
    EXPECT_EQ(QvEnableMessages(0), 0);
}

// The new enumeration mode follows the version the caller declared, not
// the one a header-version question may have settled.
TEST_F(Registration, NewEnumerationFollowsTheDeclaredVersion) {
    for (auto [declared, expected] : {std::pair{768u, 0u}, std::pair{769u, 1u}, std::pair{800u, 1u}}) {
        ASSERT_GE(QvRegisterClientEx(nullptr, repo_.c_str(), 0, declared), 0);
        EXPECT_EQ(bNewEnum.load(), expected) << declared;
        QvUnregisterClient(nullptr);
    }
}

// The repository folder, its copy and the preview path agree after start-up.
TEST_F(Registration, RepositoryCopiesAgree) {
    ASSERT_GE(QvRegisterClientEx(nullptr, (repo_ + "/").c_str(), 0, 800), 0);
    EXPECT_STREQ(RepositoryPath, repo_.c_str());
    EXPECT_STREQ(RepositoryPathCopy, repo_.c_str());
    EXPECT_EQ(std::string(PreviewBmpPath), repo_ + "/preview.bmp");
}

// A window that is not one is reported at both ends, but does not stop
// start-up or shut-down.
TEST_F(Registration, NotAWindowIsMergedBothWays) {
    int fake = 0;
    HWND notAWindow = &fake;
    for (StepName name : kMergedSteps)
        if (name != step::kIsWindow) InjectStepCode(name, 0);
    InjectStepCode(step::kCloseSock, 0);
    EXPECT_EQ(QvRegisterClientEx(notAWindow, repo_.c_str(), 0, 800), -202);
    EXPECT_EQ(registerClientCnt, 1u);
    EXPECT_EQ(QvUnregisterClient(notAWindow), -202);
    EXPECT_EQ(registerClientCnt, 0u);
}

// Hosts without a window get one hidden window, destroyed when they leave.
TEST_F(Registration, HiddenWindowClients) {
    ASSERT_GE(QvLVRegisterClientEx(repo_.c_str(), 0, 800), 0);
    const HWND window = hLVWnd;
    EXPECT_TRUE(plat::IsWindow(window));
    EXPECT_EQ(QvfGetAnOwner(), window);
    EXPECT_EQ(QvLVUnregisterClient(), 0);
    EXPECT_FALSE(plat::IsWindow(window));
    EXPECT_EQ(hLVWnd, nullptr);
    EXPECT_EQ(QvfGetAnOwner(), nullptr);
}

TEST_F(Registration, TransferDebInfoChecksItsArguments) {
    const uint64_t value = 0x1122334455667788ull;
    EXPECT_EQ(QvfTransferDebInfo(0, &value), 0);
    EXPECT_EQ(DebugValue, value);
    EXPECT_EQ(QvfTransferDebInfo(0, nullptr), -200);
    EXPECT_EQ(QvfTransferDebInfo(kMaxCameras, &value), -292);
}

}  // namespace
