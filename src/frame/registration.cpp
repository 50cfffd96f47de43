#include "frame/registration.h"

#include <cstdio>
#include <cstring>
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
#include "frame/pool_update_thread.h"
#include "core/progress.h"
#include "core/repository_path.h"
#include "frame/startup_trace.h"
#include "core/sync_objects.h"
#include "core/sync_wrappers.h"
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


namespace {

constexpr uint32_t kUnregisterWaitMs = 1000;
constexpr uint32_t kWsDisabled = 0x08000000;
constexpr uint32_t kDefaultCamVer = 16001;
constexpr uint32_t kDefaultCfaCode = 5;
constexpr uint32_t kNewEnumVersion = 769;
constexpr uint32_t kCamerasReportSize = 10000;
constexpr size_t kSimulatedPoolTextMax = 2000;
constexpr unsigned kLangJapanese = 1041;
constexpr unsigned kLangSpanish = 3082;
// File name of the maker's own camera-control application.
constexpr const char kMakerAppName[] = "Quorvan.exe";
constexpr const char kMakerAppNameNative[] = "Quorvan";

// Setup bytes that ask for signal acquisition on a camera.
constexpr size_t kSetupSigEnable = 150;
constexpr size_t kSetupSigChannels = 148;
constexpr size_t kSetupSigChannelsV = 241;

using Qv1394ClientFn = int32_t (*)(HWND window);
using StreamerInitFn = int32_t (*)(const char* repository);
using StreamerEnableMessagesFn = int32_t (*)(uint32_t debugOption);
using StreamerStopFn = int32_t (*)();

void CopyBounded(char* out, size_t size, const std::string& text) {
    const size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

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
    if (plat::ReleaseMutex(hRegisterClientCntMutex)) return StepResult("ReleaseMutex", qv::kOk);
    const uint32_t lastError = plat::GetLastError();
    Debprintf("Releasing hRegisterClientCntMutex error = %d GetLastError = %d", qv::kMutexRelease, lastError);
    return StepResult("ReleaseMutex", qv::kMutexRelease);
}

void LoadLanguageResources() {
    hResModule = plat::SelfModule();
    const unsigned language = plat::UserDefaultUILanguage();
    if (language != kLangJapanese && language != kLangSpanish) return;
    char name[64];
    std::snprintf(name, sizeof name, "%s\\QvCon%x.dll", language == kLangJapanese ? "ja" : "es", language);
    TraceStep("LoadLanguageLibrary");
    if (HMODULE module = plat::LoadLibrary(plat::NativePath(name).c_str())) hResModule = module;
}

void SettleClientExecutable() {
    TraceStep("ExecutablePath");
    CopyBounded(ClientExePath, sizeof ClientExePath, plat::ExecutablePath());
    CopyBounded(ClientExeName, sizeof ClientExeName, FileNameOf(ClientExePath));
    IsMakerApp = (strcasecmp(ClientExeName, kMakerAppName) == 0 || strcasecmp(ClientExeName, kMakerAppNameNative) == 0)
                     ? 1
                     : 0;
}

bool AnyBannerMaskSet() {
    if (DebugMaskNow()) return true;
    for (int i = 0; i < 5; ++i)   // "quorvan", "qvint", "qvfile", "qvsig", "qvsigv"
        if (ModuleMaskNow(i)) return true;
    return false;
}

ErrCode LoadFireWireLibrary() {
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

Qv1394ClientFn FireWireProc(const char* name) {
    if (!Qv1394Loaded || !hQv1394Dll) return nullptr;
    return reinterpret_cast<Qv1394ClientFn>(plat::GetProcAddress(hQv1394Dll, name));
}

void StartStreamer() {
    const ErrCode loaded = StepResult("LoadStreamerDll", LoadStreamerDll());
    if (DebOn(0)) {
        if (loaded == qv::kStreamerNotFound)
            Debprintf("\nRuntime dynamic link: QvStreamer.dll library was not found.");
        else if (loaded != qv::kOk)
            Debprintf("\nDynamic link: QvStreamer.dll library was not loaded, because the core_api.dll library was not found.");
        else
            Debprintf("\nRuntime dynamic link: QvStreamer.dll library was found and loaded.");
    }
    if (!StreamerLoaded()) return;
    if (auto init = reinterpret_cast<StreamerInitFn>(StreamerProc("QvStreamerInit"))) {
        TraceStep("QvStreamerInit");
        init(RepositoryPath);
    }
    if (auto enable = reinterpret_cast<StreamerEnableMessagesFn>(StreamerProc("QvStreamerfEnableMessages"))) {
        TraceStep("QvStreamerfEnableMessages");
        enable(DebugOption);
    }
}

// Signal acquisition is armed for the first camera whose settings ask for it
// and which holds no cine yet.
void ArmSignalAcquisition() {
    for (uint32_t cn = 0; cn < CameraCount && cn < kMaxCameras; ++cn) {
        const Setup* setup = CP[cn].pSetup;
        if (!setup) continue;
        if (GetAt<uint8_t>(setup, kSetupSigEnable) == 0) continue;
        if (GetAt<uint16_t>(setup, kSetupSigChannels) == 0 && GetAt<uint16_t>(setup, kSetupSigChannelsV) == 0)
            continue;
        uint32_t count = 0;
        TraceStep("QvGetPartitions");
        QvGetPartitions(cn, &count, nullptr);
        uint32_t has = 0;
        TraceStep("QvHasCine");
        QvHasCine(cn, &has);
        if (!has) {
            TraceStep("QvRecordSignals");
            QvRecordSignals(cn, CP[cn].pSetup);
        }
        return;
    }
}

// The first registration starts every part of the library in a fixed order;
// every step runs and the worst code is returned.
ErrCode StartUp(HWND window, const char* pStgPathStore, ProgressCallback progress, uint32_t callerVersion) {
    ErrCode status = qv::kOk;

    TraceStep("CheckQvConHeaderVersion");
    CallerVersion = CheckQvConHeaderVersion(static_cast<int32_t>(callerVersion));

    LoadLanguageResources();

    HWND owner = window;
    if (!window) {
        TraceStep("CreateHiddenWindow");
        owner = plat::CreateHiddenWindow("edit", kWsDisabled, hResModule);
    }
    NotifyCnt.store(0);
    hOwnerWnd = owner;

    TakeClientRepositoryPath(pStgPathStore);
    const ErrCode repository = StepResult("CheckAndSetRepositoryPath", CheckAndSetRepositoryPath());
    (void)repository;   // logged by the routine itself; the folder always settles somewhere
    std::memcpy(RepositoryPathCopy, RepositoryPath, sizeof RepositoryPathCopy);

    TraceStep("OpenLog");
    OpenLog();
    TraceStep("ReadDebugMaskFile");
    ReadDebugMaskFile();

    uint32_t debugKey = 0;
    const long keyStatus = StepResult("DebGetRegistryVal", static_cast<ErrCode>(DebGetRegistryVal("", &debugKey)));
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
    PackedFormatsAllowed = 6;

    SettleClientExecutable();

    if (AnyBannerMaskSet()) {
        TraceStep("LogRegistrationBanner");
        LogRegistrationBanner();
    }
    if (DebOn(0)) {
        Debprintf("\n\nQvRegisterClientEx(0x%p, 0x%p\"%s\", 0x%p, %d) pStgPathStore 0x%p\"%s\" EnableDllMessages = 0x%8x",
                  window, static_cast<const void*>(pStgPathStore), pStgPathStore ? pStgPathStore : "",
                  reinterpret_cast<void*>(progress), callerVersion, static_cast<void*>(RepositoryPath), RepositoryPath,
                  EnableDllMessages);
        Debprintf("\n[QvCon] GetUserDefaultUILanguage = 0x%x resDllHandle = 0x%p hModule = 0x%p",
                  plat::UserDefaultUILanguage(), hResModule, plat::SelfModule());
    }

    Merge(status, StepResult("ReadPerCameraAcqParamsOption", ReadPerCameraAcqParamsOption()));

    TraceStep("InitDefaultCameraRecords");
    InitDefaultCameraRecords(kDefaultCamVer, kDefaultCfaCode);

    if (!(EnableDllMessages & kMsgSimulatedOnly) && !Qv1394Loaded)
        Merge(status, StepResult("LoadLibrary Qv1394.dll", LoadFireWireLibrary()));

    Merge(status, StepResult("IsWindow", plat::IsWindow(hOwnerWnd) ? qv::kOk : qv::kNotAWindow));
    Merge(status, StepResult("InitSock", InitSock()));

    if (DebOn(0)) Debprintf("\nStart dll's");
    CopyBounded(PreviewBmpPath, sizeof PreviewBmpPath, plat::JoinPath(RepositoryPath, "preview.bmp"));

    Merge(status, StepResult("InitSyncObj", InitSyncObj()));

    StartStreamer();

    Merge(status, StepResult("QvStartQvInt", QvStartQvInt()));
    Merge(status, StepResult("QvStartQvFileInternal", QvStartQvFileInternal()));
    Merge(status, StepResult("QvStartQvSig", QvStartQvSig()));
    Merge(status, StepResult("QvStartQvSigV", QvStartQvSigV()));

    if (!(EnableDllMessages & kMsgSimulatedOnly)) {
        TraceStep("Init10g");
        Init10g();
    }

    if (Qv1394ClientFn registerClient = FireWireProc("RegisterClient"))
        Merge(status, StepResult("RegisterClient", registerClient(hOwnerWnd) ? qv::kOk : qv::kCannotRegisterClient));

    bNewEnum.store(callerVersion >= kNewEnumVersion ? 1 : 0);

    if (DebOn(0)) Debprintf("\nCalling QvCreateCameraPool from QvRegisterClientEx");
    Merge(status, StepResult("QvCreateCameraPool", QvCreateCameraPool(progress)));
    ArmSignalAcquisition();

    LibraryStarted.store(true);
    AllowEnumPasses();
    return status;
}

void LogShutDownReport() {
    std::string report(kCamerasReportSize + 1, '\0');
    TraceStep("QvfCamerasReport");
    QvfCamerasReport(report.data(), kCamerasReportSize);
    Debprintf("\nCameras report:");
    Debputs(report.c_str());
    Debprintf("\nQvUnregisterClient(0x%p)      ", hOwnerWnd);
    TraceStep("LogTimeLine");
    LogTimeLine();
    Debprintf(" Tick from begin Quorvan: %d", MsSinceLoad());
    uint32_t ids[kMaxLogThreads];
    const uint32_t count = LogThreadIds(ids, kMaxLogThreads);
    Debprintf("\nThreads that called  QvSDK functions (Count = %d) : ", count);
    for (uint32_t i = 0; i < count && i < kMaxLogThreads; ++i) Debprintf(" %d", ids[i]);
    TraceStep("LogCameraDictionary");
    LogCameraDictionary();
}

void DumpCameraLogs(uint32_t count) {
    Debprintf("\n++++++ DUMP THE LOGS CREATED BY EVERY CONNECTED CAMERA ++++++");
    const std::string logPath = LogFilePath();
    for (uint32_t cn = 0; cn < count; ++cn) {
        const CameraRecord& r = CP[cn];
        Debprintf("\nCN=%d Shortest command: %s Duration: %d", cn, r.ShortestCmd.text, r.ShortestCmd.ms);
        Debprintf("\nCN=%d Longest  command: %s Duration: %d", cn, r.LongestCmd.text, r.LongestCmd.ms);
        Debprintf("\n\n++++++ CAMERA: %d Serial: %d\n", cn, r.Serial);
        TraceStep("QvSaveCameraLog");
        QvSaveCameraLog(cn, logPath.c_str());
    }
    Debprintf("\n\n++++++ END OF CAMERAS LOG\n\n");
}

// Every camera's settings go to "<repository>/<serial>.stg"; the record of
// the default camera stands in when there is none. True when all were simulated.
bool WriteSettingsFiles(uint32_t count) {
    bool allSimulated = true;
    const uint32_t n = count ? count : 1;
    for (uint32_t cn = 0; cn < n; ++cn) {
        char path[kPathMax + 16];
        std::snprintf(path, sizeof path, "%s/%d.stg", RepositoryPath, static_cast<int32_t>(CP[cn].Serial));
        TraceStep("QvfWriteStgFile");
        QvfWriteStgFile(cn, path);
        if (CP[cn].CameraKind != kKindSimulated) allSimulated = false;
    }
    return allSimulated;
}

void SaveSimulatedPool(uint32_t count) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", count);
    if (ErrCode rc = StepResult("QvfSetRegistryVal SimulatedPoolCnt", QvfSetRegistryVal("SimulatedPoolCnt", text)))
        LogErr(rc, "QvfSetRegistryVal");
    std::string pool;
    for (uint32_t cn = 0; cn < count; ++cn) {
        char pair[32];
        const int len = std::snprintf(pair, sizeof pair, "%d,%d,", static_cast<int32_t>(CP[cn].CamVer),
                                      static_cast<int32_t>(CP[cn].Serial));
        if (pool.size() + static_cast<size_t>(len) > kSimulatedPoolTextMax + 1) break;   // +1: the comma dropped below
        pool += pair;
    }
    if (!pool.empty()) pool.pop_back();
    if (ErrCode rc = StepResult("QvfSetRegistryVal SimulatedPool", QvfSetRegistryVal("SimulatedPool", pool.c_str())))
        LogErr(rc, "QvfSetRegistryVal");
}

// The last unregistration stops every part in the reverse of start-up.
ErrCode ShutDown(HWND window) {
    ErrCode status = qv::kOk;

    // A pool-update pass of a thread that missed its stop must not run into
    // what is freed below.
    TraceStep("DrainEnumPasses");
    LibraryStarted.store(false);
    if (!DrainEnumPasses(kEnumPassDrainMs) && DebOn(0))
        Debprintf("\nQvUnregisterClient: a pool update pass is still running");

    const uint32_t count = std::min<uint32_t>(CameraCount.load(), kMaxCameras);
    if (DebOn(0)) LogShutDownReport();
    if (DebOn(30)) DumpCameraLogs(count);

    const bool allSimulated = WriteSettingsFiles(count);
    int32_t persistent = 0;
    if (StepResult("QvfGetRegistryInt SimulatedPoolPersistent", QvfGetRegistryInt("SimulatedPoolPersistent", &persistent)) != 0)
        persistent = 0;
    if (persistent && allSimulated) SaveSimulatedPool(count);

    NotifyCnt.store(0);
    for (uint32_t cn = 0; cn < (count ? count : 1); ++cn) Merge(status, StepResult("RemoveCamera", RemoveCamera(cn)));

    if (window) Merge(status, StepResult("IsWindow", plat::IsWindow(window) ? qv::kOk : qv::kNotAWindow));

    TraceStep("UnloadIpHelper");
    UnloadIpHelper();
    if (ErrCode sock = StepResult("CloseSock", CloseSock())) Merge(status, LogErr(sock, "CloseSock"));

    if (window)
        if (Qv1394ClientFn deregister = FireWireProc("DeRegisterClient"))
            Merge(status, StepResult("DeRegisterClient", deregister(window) ? qv::kOk : qv::kCannotUnregisterClient));

    TraceStep("FreeLibrary Qv1394.dll");
    Qv1394Loaded = 0;
    if (!hQv1394Dll || !plat::FreeLibrary(hQv1394Dll)) {
        if (DebOn(0)) Debprintf("\nQv1394.dll was not loaded");
    }
    hQv1394Dll = nullptr;

    if (StreamerLoaded())
        if (auto stop = reinterpret_cast<StreamerStopFn>(StreamerProc("QvStreamerStop"))) {
            TraceStep("QvStreamerStop");
            stop();
        }

    TraceStep("QvStopQvInt");
    QvStopQvInt();
    TraceStep("QvStopQvFileInternal");
    QvStopQvFileInternal();
    TraceStep("QvStopQvSig");
    QvStopQvSig();
    TraceStep("QvStopQvSigV");
    QvStopQvSigV();

    if (Qv10gPresent || HavePacketDll) {
        TraceStep("Close10g");
        Close10g();
    }

    TraceStep("CloseSyncObj");
    CloseSyncObj();
    hOwnerWnd = nullptr;
    // The next first registration makes a new simulated-image frame cache.
    TraceStep("FreeSimFrameCache");
    FreeSimFrameCache();
    return status;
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

    TraceStep("StopEnumThread");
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
    TraceStep("CloseLog");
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
