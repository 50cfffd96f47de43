#include "frame/registration.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <strings.h>

#include "core/sibling_services.h"
#include "acquire/partitions.h"
#include "acquire/recording.h"
#include "diag/debug_log.h"
#include "diag/registry_store.h"
#include "frame/reports.h"
#include "core/caller_version.h"
#include "core/status_codes.h"
#include "core/library_options.h"
#include "core/library_state.h"
#include "core/pool_lock.h"
#include "frame/pool_update_thread.h"
#include "core/progress.h"
#include "core/repository_path.h"
#include "frame/startup_steps.h"
#include "frame/startup_trace.h"
#include "core/sync_objects.h"
#include "core/sync_wrappers.h"
#include "core/text_copy.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/handle.h"
#include "platform/module.h"
#include "platform/mutex.h"
#include "platform/system.h"
#include "platform/window.h"
#include "pool/camera_pool.h"
#include "core/camera_record.h"
#include "camera/simulated_images.h"
#include "camera/discovery.h"
#include "transport/streamer_bridge.h"
#include "core/record_blocks.h"
#include "settings/stg_file.h"
#include "transport/tengig.h"
#include "pool/record_lifecycle.h"
#include "diag/log_sink.h"
#include "diag/log_format.h"
#include "camera/camera_registry.h"
#include "core/registry_values.h"
#include "core/block_layout.h"
#include "core/model_numbers.h"


namespace {

constexpr uint32_t kUnregisterWaitMs = 1000;
constexpr uint32_t kWsDisabled = 0x08000000;
constexpr uint32_t kDefaultCfaCode = 5;
constexpr uint32_t kNewEnumVersion = 769;
constexpr uint32_t kCamerasReportSize = 10000;
constexpr size_t kSimulatedPoolTextMax = 2000;
constexpr unsigned kLangJapanese = 1041;
constexpr unsigned kLangSpanish = 3082;
// File name of the maker's own camera-control application.
constexpr const char kMakerAppName[] = "Quorvan.exe";
constexpr const char kMakerAppNameNative[] = "Quorvan";

using Qv1394ClientFn = int32_t (*)(HWND window);
using StreamerInitFn = int32_t (*)(const char* repository);
using StreamerEnableMessagesFn = int32_t (*)(uint32_t debugOption);
using StreamerStopFn = int32_t (*)();

const char* FileNameOf(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    return name;
}

// Takes the registration mutex. A mutex abandoned by a thread that died is
// now ours: it is taken over like a normal acquisition so that the other
// clients do not hang on it.
ErrCode TakeRegistrationMutex(uint32_t timeoutMs) {
    const ErrCode status = QvfAcquireMutex(hRegisterClientCntMutex, timeoutMs);
    return status == qv::kMutexAbandoned ? qv::kOk : status;
}

ErrCode ReleaseRegistrationMutex() {
    if (plat::ReleaseMutex(hRegisterClientCntMutex)) return StepResult(step::kReleaseMutex, qv::kOk);
    const uint32_t lastError = plat::GetLastError();
    Debprintf("Releasing hRegisterClientCntMutex error = %d GetLastError = %d", qv::kMutexRelease, lastError);
    return StepResult(step::kReleaseMutex, qv::kMutexRelease);
}

bool SimulatedOnly() { return (EnableDllMessages & kMsgSimulatedOnly) != 0; }

Qv1394ClientFn FireWireProc(const char* name) {
    if (!Qv1394Loaded || !hQv1394Dll) return nullptr;
    return reinterpret_cast<Qv1394ClientFn>(plat::GetProcAddress(hQv1394Dll, name));
}

// ---- The steps of start-up ----

// What the steps of one start-up share.
struct StartUpRun {
    HWND window;   // the client's, or null
    const char* stgPathStore;
    ProgressCallback progress;
    uint32_t callerVersion;   // as the client declared it
    ErrCode status = qv::kOk;
};

ErrCode SettleCallerVersion(StartUpRun& run) {
    CallerVersion = CheckQvConHeaderVersion(static_cast<int32_t>(run.callerVersion));
    return qv::kOk;
}

// The library's own resources serve unless the user's language has its own.
ErrCode LoadLanguageResources(StartUpRun&) {
    hResModule = plat::SelfModule();
    const unsigned language = plat::UserDefaultUILanguage();
    if (language != kLangJapanese && language != kLangSpanish) return qv::kOk;
    char name[64];
    std::snprintf(name, sizeof name, "%s\\QvCon%x.dll", language == kLangJapanese ? "ja" : "es", language);
    TraceStep(step::kLoadLanguageLibrary);
    if (HMODULE module = plat::LoadLibrary(plat::NativePath(name).c_str())) hResModule = module;
    return qv::kOk;
}

// A client without a window of its own gets a hidden one.
ErrCode SettleOwnerWindow(StartUpRun& run) {
    HWND owner = run.window;
    if (!owner) {
        TraceStep(step::kCreateHiddenWindow);
        owner = plat::CreateHiddenWindow("edit", kWsDisabled, hResModule);
    }
    NotifyCnt.store(0);
    hOwnerWnd = owner;
    return qv::kOk;
}

// The routine logs its own complaint; the folder always settles somewhere.
ErrCode SettleRepositoryPath(StartUpRun& run) {
    TakeClientRepositoryPath(run.stgPathStore);
    const ErrCode checked = CheckAndSetRepositoryPath();
    std::memcpy(RepositoryPathCopy, RepositoryPath, sizeof RepositoryPathCopy);
    return checked;
}

// The debug key decides the library's own messages and the error boxes; a
// key that cannot be read counts as off, whatever it holds.
ErrCode SettleDebugOption(StartUpRun&) {
    uint32_t debugKey = 0;
    const long keyStatus = StepResult(step::kDebGetRegistryVal, static_cast<ErrCode>(DebGetRegistryVal("", &debugKey)));
    if (keyStatus != 0) {
        LogErr(static_cast<ErrCode>(keyStatus), "DebGetRegistryVal");
        debugKey = 0;
    }
    if (debugKey) {
        EnableDllMessages |= kMsgDebugKey;
        DebugOption = 1;
    } else {
        EnableDllMessages &= ~kMsgDebugKey;
        DebugOption = 0;
    }
    ShowErrorBoxes = DebugOption;
    // Every start-up allows both packed formats again until an option says otherwise.
    PackedFormatsAllowed = 6;
    return qv::kOk;
}

ErrCode SettleClientExecutable(StartUpRun&) {
    CopyBounded(ClientExePath, sizeof ClientExePath, plat::ExecutablePath());
    CopyBounded(ClientExeName, sizeof ClientExeName, FileNameOf(ClientExePath));
    IsMakerApp = (strcasecmp(ClientExeName, kMakerAppName) == 0 || strcasecmp(ClientExeName, kMakerAppNameNative) == 0)
                     ? 1
                     : 0;
    return qv::kOk;
}

bool AnyBannerMaskSet() {
    if (DebugMaskNow()) return true;
    for (int i = 0; i < 5; ++i)   // "quorvan", "qvint", "qvfile", "qvsig", "qvsigv"
        if (ModuleMaskNow(i)) return true;
    return false;
}

// The banner goes to the log when any of six masks is set, the call itself
// when the library's own messages are on.
ErrCode LogRegistration(StartUpRun& run) {
    if (AnyBannerMaskSet()) {
        TraceStep(step::kLogRegistrationBanner);
        LogRegistrationBanner();
    }
    if (DebOn(0)) {
        Debprintf("\n\nQvRegisterClientEx(0x%p, 0x%p\"%s\", 0x%p, %d) pStgPathStore 0x%p\"%s\" EnableDllMessages = 0x%8x",
                  run.window, static_cast<const void*>(run.stgPathStore), run.stgPathStore ? run.stgPathStore : "",
                  reinterpret_cast<void*>(run.progress), run.callerVersion, static_cast<void*>(RepositoryPath),
                  RepositoryPath, EnableDllMessages.load());
        Debprintf("\n[QvCon] GetUserDefaultUILanguage = 0x%x resDllHandle = 0x%p hModule = 0x%p",
                  plat::UserDefaultUILanguage(), hResModule, plat::SelfModule());
    }
    return qv::kOk;
}

ErrCode MakeDefaultCameraRecords(StartUpRun&) {
    InitDefaultCameraRecords(kDefaultSimCamVer, kDefaultCfaCode);
    return qv::kOk;
}

bool FireWireWanted(const StartUpRun&) { return !SimulatedOnly() && !Qv1394Loaded; }

ErrCode LoadFireWireLibrary(StartUpRun&) {
    if (Qv1394Loaded) return qv::kOk;
    hQv1394Dll = plat::LoadLibrary("Qv1394.dll");
    if (hQv1394Dll) {
        Qv1394Loaded = 1;
        if (DebOn(0)) Debprintf("\nRuntime dynamic link: Qv1394.dll library was found and loaded.");
        return qv::kOk;
    }
    if (DebOn(0))
        Debprintf("\nRuntime dynamic link: Qv1394.dll library was not found. The Quorvan firewire cameras will not be visible");
    return qv::kNoFireWireDriver;
}

ErrCode CheckOwnerWindow(StartUpRun&) { return plat::IsWindow(hOwnerWnd) ? qv::kOk : qv::kNotAWindow; }

// From here on the other libraries start; the preview picture lives in the
// folder settled above.
ErrCode StartSyncObjects(StartUpRun&) {
    if (DebOn(0)) Debprintf("\nStart dll's");
    CopyBounded(PreviewBmpPath, sizeof PreviewBmpPath, plat::JoinPath(RepositoryPath, "preview.bmp"));
    return InitSyncObj();
}

// The streamer is optional: its load is only logged, and what it offers is
// started when it is there.
ErrCode StartStreamer(StartUpRun&) {
    const ErrCode loaded = StepResult(step::kLoadStreamerDll, LoadStreamerDll());
    if (DebOn(0)) {
        if (loaded == qv::kStreamerNotFound)
            Debprintf("\nRuntime dynamic link: QvStreamer.dll library was not found.");
        else if (loaded != qv::kOk)
            Debprintf("\nDynamic link: QvStreamer.dll library was not loaded, because the core_api.dll library was not found.");
        else
            Debprintf("\nRuntime dynamic link: QvStreamer.dll library was found and loaded.");
    }
    if (!StreamerLoaded()) return qv::kOk;
    if (auto init = reinterpret_cast<StreamerInitFn>(StreamerProc("QvStreamerInit"))) {
        TraceStep(step::kQvStreamerInit);
        init(RepositoryPath);
    }
    if (auto enable = reinterpret_cast<StreamerEnableMessagesFn>(StreamerProc("QvStreamerfEnableMessages"))) {
        TraceStep(step::kQvStreamerfEnableMessages);
        enable(DebugOption);
    }
    return qv::kOk;
}

bool TenGigWanted(const StartUpRun&) { return !SimulatedOnly(); }

bool FireWireTakesClients(const StartUpRun&) { return FireWireProc("RegisterClient") != nullptr; }

ErrCode RegisterFireWireClient(StartUpRun&) {
    return FireWireProc("RegisterClient")(hOwnerWnd) ? qv::kOk : qv::kCannotRegisterClient;
}

// The pool is enumerated the new way only for a caller that declared a
// version which knows it.
ErrCode CreateCameraPool(StartUpRun& run) {
    bNewEnum.store(run.callerVersion >= kNewEnumVersion ? 1 : 0);
    if (DebOn(0)) Debprintf("\nCalling QvCreateCameraPool from QvRegisterClientEx");
    return QvCreateCameraPool(run.progress);
}

// Signal acquisition is armed for the first camera whose settings ask for it
// and which holds no cine yet.
ErrCode ArmSignalAcquisition(StartUpRun&) {
    for (uint32_t cn = 0; cn < CameraCount && cn < kMaxCameras; ++cn) {
        const Setup* setup = CP[cn].pSetup;
        if (!setup) continue;
        if (GetAt<uint8_t>(setup, kSetupSigEnable) == 0) continue;
        if (GetAt<uint16_t>(setup, kSetupSigChannels) == 0 && GetAt<uint16_t>(setup, kSetupSigChannelsV) == 0)
            continue;
        uint32_t count = 0;
        TraceStep(step::kQvGetPartitions);
        QvGetPartitions(cn, &count, nullptr);
        uint32_t has = 0;
        TraceStep(step::kQvHasCine);
        QvHasCine(cn, &has);
        if (!has) {
            TraceStep(step::kQvRecordSignals);
            QvRecordSignals(cn, CP[cn].pSetup);
        }
        return qv::kOk;
    }
    return qv::kOk;
}

using enum StepCode;

// The first registration starts every part of the library in this order (the
// log needs the folder, the pool needs sockets, sync objects and the other
// libraries); every step runs and the worst merged code is returned.
constexpr StepRow<StartUpRun> kStartUpSteps[] = {
    {step::kCheckQvConHeaderVersion, kAlways, SettleCallerVersion, kNone},
    {step::kLoadLanguageLibrary, kAlways, LoadLanguageResources, kOwnSteps},
    {step::kCreateHiddenWindow, kAlways, SettleOwnerWindow, kOwnSteps},
    {step::kCheckAndSetRepositoryPath, kAlways, SettleRepositoryPath, kLoggedOnly},
    {step::kOpenLog, kAlways, Call<OpenLog>, kNone},
    {step::kReadDebugMaskFile, kAlways, Call<ReadDebugMaskFile>, kNone},
    {step::kDebGetRegistryVal, kAlways, SettleDebugOption, kOwnSteps},
    {step::kExecutablePath, kAlways, SettleClientExecutable, kNone},
    {step::kLogRegistrationBanner, kAlways, LogRegistration, kOwnSteps},
    {step::kReadPerCameraAcqParamsOption, kAlways, Call<ReadPerCameraAcqParamsOption>, kMerged},
    {step::kInitDefaultCameraRecords, kAlways, MakeDefaultCameraRecords, kNone},
    {step::kLoadLibraryQv1394, FireWireWanted, LoadFireWireLibrary, kMerged},
    {step::kIsWindow, kAlways, CheckOwnerWindow, kMerged},
    {step::kInitSock, kAlways, Call<InitSock>, kMerged},
    {step::kInitSyncObj, kAlways, StartSyncObjects, kMerged},
    {step::kLoadStreamerDll, kAlways, StartStreamer, kOwnSteps},
    {step::kQvStartQvInt, kAlways, Call<QvStartQvInt>, kMerged},
    {step::kQvStartQvFileInternal, kAlways, Call<QvStartQvFileInternal>, kMerged},
    {step::kQvStartQvSig, kAlways, Call<QvStartQvSig>, kMerged},
    {step::kQvStartQvSigV, kAlways, Call<QvStartQvSigV>, kMerged},
    {step::kInit10g, TenGigWanted, Call<Init10g>, kNone},
    {step::kRegisterClient, FireWireTakesClients, RegisterFireWireClient, kMerged},
    {step::kQvCreateCameraPool, kAlways, CreateCameraPool, kMerged},
    {step::kQvRecordSignals, kAlways, ArmSignalAcquisition, kOwnSteps},
};

ErrCode StartUp(HWND window, const char* pStgPathStore, ProgressCallback progress, uint32_t callerVersion) {
    StartUpRun run{window, pStgPathStore, progress, callerVersion};
    const ErrCode status = RunSteps(kStartUpSteps, run);
    LibraryStarted.store(true);
    AllowEnumPasses();
    // A period a client gave before it registered starts the thread now.
    StartRequestedEnumThread();
    return status;
}

// ---- The steps of shut-down ----

// What the steps of one shut-down share.
struct ShutDownRun {
    HWND window;         // the client's, or null
    uint32_t count = 0;  // the cameras in the pool, once no pass can change them
    bool allSimulated = true;
    bool keepSimulatedPool = false;
    ErrCode status = qv::kOk;
    // Held from the end of the passes to the end of the shut-down: no build
    // or pass can be inside a record that is freed.
    std::optional<PoolLockHold> pool;
};

// A pool-update pass of a thread that missed its stop must not run into
// what is freed below: the pass ends at its next camera, every thread that
// ran passes is waited for (none may log past the library's end), and the
// pool lock shows that no pass is inside the pool.
ErrCode StopPoolPasses(ShutDownRun& run) {
    LibraryStarted.store(false);
    if (!DrainEnumPasses(kEnumPassDrainMs) && DebOn(0))
        Debprintf("\nQvUnregisterClient: a pool update pass is still running");
    JoinEnumThreads(kEnumPassDrainMs);
    run.pool.emplace(kEnumPassDrainMs);
    run.count = std::min<uint32_t>(CameraCount.load(), kMaxCameras);
    return qv::kOk;
}

bool LibraryMessagesOn(const ShutDownRun&) { return DebOn(0); }

ErrCode LogShutDownReport(ShutDownRun&) {
    std::string report(kCamerasReportSize + 1, '\0');
    TraceStep(step::kQvfCamerasReport);
    QvfCamerasReport(report.data(), kCamerasReportSize);
    Debprintf("\nCameras report:");
    Debputs(report.c_str());
    Debprintf("\nQvUnregisterClient(0x%p)      ", hOwnerWnd);
    TraceStep(step::kLogTimeLine);
    LogTimeLine();
    Debprintf(" Tick from begin Quorvan: %d", MsSinceLoad());
    uint32_t ids[kMaxLogThreads];
    const uint32_t count = LogThreadIds(ids, kMaxLogThreads);
    Debprintf("\nThreads that called  QvSDK functions (Count = %d) : ", count);
    for (uint32_t i = 0; i < count && i < kMaxLogThreads; ++i) Debprintf(" %d", ids[i]);
    TraceStep(step::kLogCameraDictionary);
    LogCameraDictionary();
    return qv::kOk;
}

bool CameraLogsWanted(const ShutDownRun&) { return DebOn(30); }

ErrCode DumpCameraLogs(ShutDownRun& run) {
    Debprintf("\n++++++ DUMP THE LOGS CREATED BY EVERY CONNECTED CAMERA ++++++");
    const std::string logPath = LogFilePath();
    for (uint32_t cn = 0; cn < run.count; ++cn) {
        const CameraRecord& r = CP[cn];
        Debprintf("\nCN=%d Shortest command: %s Duration: %d", cn, r.ShortestCmd.text, r.ShortestCmd.ms);
        Debprintf("\nCN=%d Longest  command: %s Duration: %d", cn, r.LongestCmd.text, r.LongestCmd.ms);
        Debprintf("\n\n++++++ CAMERA: %d Serial: %d\n", cn, r.Serial);
        TraceStep(step::kQvSaveCameraLog);
        QvSaveCameraLog(cn, logPath.c_str());
    }
    Debprintf("\n\n++++++ END OF CAMERAS LOG\n\n");
    return qv::kOk;
}

// Every camera's settings go to "<repository>/<serial>.stg"; the record of
// the default camera stands in when there is none.
ErrCode WriteSettingsFiles(ShutDownRun& run) {
    const uint32_t n = run.count ? run.count : 1;
    for (uint32_t cn = 0; cn < n; ++cn) {
        char path[kPathMax + 16];
        std::snprintf(path, sizeof path, "%s/%d.stg", RepositoryPath, static_cast<int32_t>(CP[cn].Serial));
        TraceStep(step::kQvfWriteStgFile);
        QvfWriteStgFile(cn, path);
        if (CP[cn].CameraKind != kKindSimulated) run.allSimulated = false;
    }
    return qv::kOk;
}

// A preference that cannot be read keeps the stored pool as it is.
ErrCode ReadPoolPersistence(ShutDownRun& run) {
    int32_t persistent = 0;
    if (StepResult(step::kGetSimulatedPoolPersistent, QvfGetRegistryInt("SimulatedPoolPersistent", &persistent)) != 0)
        persistent = 0;
    run.keepSimulatedPool = persistent != 0;
    return qv::kOk;
}

// The simulated pool survives the process only when every camera in it was
// simulated.
bool SimulatedPoolToKeep(const ShutDownRun& run) { return run.keepSimulatedPool && run.allSimulated; }

ErrCode SaveSimulatedPool(ShutDownRun& run) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", run.count);
    if (ErrCode rc = StepResult(step::kSetSimulatedPoolCnt, QvfSetRegistryVal("SimulatedPoolCnt", text)))
        LogErr(rc, "QvfSetRegistryVal");
    std::string pool;
    for (uint32_t cn = 0; cn < run.count; ++cn) {
        char pair[32];
        const int len = std::snprintf(pair, sizeof pair, "%d,%d,", static_cast<int32_t>(CP[cn].CamVer),
                                      static_cast<int32_t>(CP[cn].Serial));
        if (pool.size() + static_cast<size_t>(len) > kSimulatedPoolTextMax + 1) break;   // +1: the comma dropped below
        pool += pair;
    }
    if (!pool.empty()) pool.pop_back();
    if (ErrCode rc = StepResult(step::kSetSimulatedPool, QvfSetRegistryVal("SimulatedPool", pool.c_str())))
        LogErr(rc, "QvfSetRegistryVal");
    return qv::kOk;
}

// Record 0 is removed even when no camera was counted: it answered as the
// simulated camera.
ErrCode RemoveCameras(ShutDownRun& run) {
    NotifyCnt.store(0);
    // A pass still inside the pool keeps what it uses: the records stay
    // rather than be freed under it.
    if (!run.pool || !run.pool->Held()) {
        if (DebOn(0)) Debprintf("\nQvUnregisterClient: the cameras stay, a pool update pass still runs");
        return qv::kOk;
    }
    for (uint32_t cn = 0; cn < (run.count ? run.count : 1); ++cn)
        Merge(run.status, StepResult(step::kRemoveCamera, RemoveCamera(cn)));
    return qv::kOk;
}

bool ClientGaveWindow(const ShutDownRun& run) { return run.window != nullptr; }

ErrCode CheckClientWindow(ShutDownRun& run) { return plat::IsWindow(run.window) ? qv::kOk : qv::kNotAWindow; }

bool FireWireKnowsClient(const ShutDownRun& run) {
    return run.window && FireWireProc("DeRegisterClient") != nullptr;
}

ErrCode DeregisterFireWireClient(ShutDownRun& run) {
    return FireWireProc("DeRegisterClient")(run.window) ? qv::kOk : qv::kCannotUnregisterClient;
}

ErrCode FreeFireWireLibrary(ShutDownRun&) {
    Qv1394Loaded = 0;
    if (!hQv1394Dll || !plat::FreeLibrary(hQv1394Dll)) {
        if (DebOn(0)) Debprintf("\nQv1394.dll was not loaded");
    }
    hQv1394Dll = nullptr;
    return qv::kOk;
}

bool StreamerCanStop(const ShutDownRun&) { return StreamerLoaded() && StreamerProc("QvStreamerStop") != nullptr; }

ErrCode StopStreamer(ShutDownRun&) {
    reinterpret_cast<StreamerStopFn>(StreamerProc("QvStreamerStop"))();
    return qv::kOk;
}

bool TenGigInUse(const ShutDownRun&) { return Qv10gPresent || HavePacketDll; }

ErrCode CloseSyncObjects(ShutDownRun&) {
    CloseSyncObj();
    hOwnerWnd = nullptr;
    return qv::kOk;
}

// The last unregistration stops every part in the reverse of start-up.
constexpr StepRow<ShutDownRun> kShutDownSteps[] = {
    {step::kDrainEnumPasses, kAlways, StopPoolPasses, kNone},
    {step::kQvfCamerasReport, LibraryMessagesOn, LogShutDownReport, kOwnSteps},
    {step::kQvSaveCameraLog, CameraLogsWanted, DumpCameraLogs, kOwnSteps},
    {step::kQvfWriteStgFile, kAlways, WriteSettingsFiles, kOwnSteps},
    {step::kGetSimulatedPoolPersistent, kAlways, ReadPoolPersistence, kOwnSteps},
    {step::kSetSimulatedPoolCnt, SimulatedPoolToKeep, SaveSimulatedPool, kOwnSteps},
    {step::kRemoveCamera, kAlways, RemoveCameras, kOwnSteps},
    {step::kIsWindow, ClientGaveWindow, CheckClientWindow, kMerged},
    {step::kUnloadIpHelper, kAlways, Call<UnloadIpHelper>, kNone},
    {step::kCloseSock, kAlways, Call<CloseSock>, kMergedAndLogged},
    {step::kDeRegisterClient, FireWireKnowsClient, DeregisterFireWireClient, kMerged},
    {step::kFreeLibraryQv1394, kAlways, FreeFireWireLibrary, kNone},
    {step::kQvStreamerStop, StreamerCanStop, StopStreamer, kNone},
    {step::kQvStopQvInt, kAlways, Call<QvStopQvInt>, kNone},
    {step::kQvStopQvFileInternal, kAlways, Call<QvStopQvFileInternal>, kNone},
    {step::kQvStopQvSig, kAlways, Call<QvStopQvSig>, kNone},
    {step::kQvStopQvSigV, kAlways, Call<QvStopQvSigV>, kNone},
    {step::kClose10g, TenGigInUse, Call<Close10g>, kNone},
    {step::kCloseSyncObj, kAlways, CloseSyncObjects, kNone},
    // The next first registration makes a new simulated-image frame cache.
    {step::kFreeSimFrameCache, kAlways, Call<FreeSimFrameCache>, kNone},
};

ErrCode ShutDown(HWND window) {
    ShutDownRun run{window};
    return RunSteps(kShutDownSteps, run);
}

}  // namespace

QVAPI ErrCode QvRegisterClientEx(HWND window, const char* pStgPathStore, ProgressCallback progress,
                                 uint32_t callerVersion) {
    if (DllMainStatus < 0) return DllMainStatus;
    ErrCode status = TakeRegistrationMutex(kWaitForever);
    if (status != qv::kOk) return status;

    // Only a start-up that ran makes a registered library; a later client
    // only counts.
    if (registerClientCnt == 0) status = StartUp(window, pStgPathStore, progress, callerVersion);
    if (LibraryStarted.load()) ++registerClientCnt;
    if (DebOn(0))
        Debprintf("\nQvRegisterClientEx called by thread %d, registerClientCnt after incrementing = %d",
                  plat::GetCurrentThreadId(), registerClientCnt);

    Merge(status, ReleaseRegistrationMutex());
    if (DebOn(0))
        Debprintf("\nQvRegisterClientEx called by thread %d exits and returns %d", plat::GetCurrentThreadId(), status);
    return LogErr(status, "QvRegisterClientEx");
}

QVAPI ErrCode QvRegisterClientCB(HWND window, const char* pStgPathStore, ProgressCallback progress) {
    return QvRegisterClientEx(window, pStgPathStore, progress, 0);
}

QVAPI ErrCode QvRegisterClient(HWND window, const char* pStgPathStore) {
    return QvRegisterClientEx(window, pStgPathStore, 0, 0);
}

QVAPI ErrCode QvUnregisterClient(HWND window) {
    if (DebOn(0)) Debprintf("\nQvUnregisterClient hWnd=%p EnumThreadID=%d", window, EnumThreadID.load());
    ErrCode status = TakeRegistrationMutex(kUnregisterWaitMs);
    if (status != qv::kOk) return status;

    TraceStep(step::kStopEnumThread);
    StopEnumThread(EnumStopWaitMs());

    if (registerClientCnt > 0) {
        --registerClientCnt;
        if (registerClientCnt == 0) status = ShutDown(window);
    }

    // The log session is taken while the mutex is held: a first registration
    // that slips in after the release keeps the log it opens.
    const uint64_t session = LogSession();
    Merge(status, ReleaseRegistrationMutex());
    if (DebOn(0)) Debprintf("\nQvUnregisterClient return, logging will stop.\n\n\n");
    TraceStep(step::kCloseLog);
    CloseLog(session);
    return LogErr(status, "QvUnregisterClient");
}

QVAPI ErrCode QvLVRegisterClientEx(const char* pStgPathStore, ProgressCallback progress, uint32_t callerVersion) {
    // One hidden window serves every registration of this kind.
    if (!hLVWnd || !plat::IsWindow(hLVWnd)) hLVWnd = plat::CreateHiddenWindow("edit", kWsDisabled, plat::SelfModule());
    QvfSetFileLVCallback(FileProgressToSlot);
    return QvRegisterClientEx(hLVWnd, pStgPathStore, progress, callerVersion);
}

QVAPI ErrCode QvLVUnregisterClient(void) {
    const ErrCode status = QvUnregisterClient(hLVWnd);
    if (hLVWnd) plat::DestroyWindow(hLVWnd);
    hLVWnd = nullptr;
    return status;
}
