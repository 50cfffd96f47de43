// A record of the steps that start-up and shut-down take, for tests that
// check their order, and a way to make a step answer a chosen code so the
// merging of the steps' codes can be checked without failing the real thing.
// Off unless a test switches it on; then every step is recorded by name.
#pragma once

#include <iosfwd>
#include <iterator>
#include <string_view>
#include <vector>

#include "qvcon/types.h"

struct step;

// The name of one step of start-up or shut-down. Only `step` below makes
// names; a string literal is taken for one only when it is the text of one of
// them, so a step misspelt where a code is injected or a trace is read does
// not compile.
class StepName {
public:
    consteval StepName(const char* text);   // defined after `step`
    constexpr const char* Text() const { return text_; }

    friend constexpr bool operator==(StepName a, StepName b) { return std::string_view(a.text_) == b.text_; }
    // For finding a name in a recorded trace with text known only at run time.
    friend bool operator==(StepName a, const char* text) { return std::string_view(a.text_) == text; }

private:
    friend struct step;
    struct Defining {};
    constexpr StepName(Defining, const char* text) : text_(text) {}

    const char* text_;
};

// Test output shows the name's text.
std::ostream& operator<<(std::ostream& out, StepName name);

// Every step's name, in the order start-up and shut-down take them. A struct
// rather than a namespace, so that nothing else can make a name.
struct step {
    static constexpr StepName kCheckQvConHeaderVersion{{}, "CheckQvConHeaderVersion"};
    static constexpr StepName kLoadLanguageLibrary{{}, "LoadLanguageLibrary"};
    static constexpr StepName kCreateHiddenWindow{{}, "CreateHiddenWindow"};
    static constexpr StepName kCheckAndSetRepositoryPath{{}, "CheckAndSetRepositoryPath"};
    static constexpr StepName kOpenLog{{}, "OpenLog"};
    static constexpr StepName kReadDebugMaskFile{{}, "ReadDebugMaskFile"};
    static constexpr StepName kDebGetRegistryVal{{}, "DebGetRegistryVal"};
    static constexpr StepName kExecutablePath{{}, "ExecutablePath"};
    static constexpr StepName kLogRegistrationBanner{{}, "LogRegistrationBanner"};
    static constexpr StepName kReadPerCameraAcqParamsOption{{}, "ReadPerCameraAcqParamsOption"};
    static constexpr StepName kInitDefaultCameraRecords{{}, "InitDefaultCameraRecords"};
    static constexpr StepName kLoadLibraryQv1394{{}, "LoadLibrary Qv1394.dll"};
    static constexpr StepName kIsWindow{{}, "IsWindow"};   // at start-up and at shut-down
    static constexpr StepName kInitSock{{}, "InitSock"};
    static constexpr StepName kInitSyncObj{{}, "InitSyncObj"};
    static constexpr StepName kLoadStreamerDll{{}, "LoadStreamerDll"};
    static constexpr StepName kQvStreamerInit{{}, "QvStreamerInit"};
    static constexpr StepName kQvStreamerfEnableMessages{{}, "QvStreamerfEnableMessages"};
    static constexpr StepName kQvStartQvInt{{}, "QvStartQvInt"};
    static constexpr StepName kQvStartQvFileInternal{{}, "QvStartQvFileInternal"};
    static constexpr StepName kQvStartQvSig{{}, "QvStartQvSig"};
    static constexpr StepName kQvStartQvSigV{{}, "QvStartQvSigV"};
    static constexpr StepName kInit10g{{}, "Init10g"};
    static constexpr StepName kRegisterClient{{}, "RegisterClient"};
    static constexpr StepName kQvCreateCameraPool{{}, "QvCreateCameraPool"};
    static constexpr StepName kQvGetPartitions{{}, "QvGetPartitions"};
    static constexpr StepName kQvHasCine{{}, "QvHasCine"};
    static constexpr StepName kQvRecordSignals{{}, "QvRecordSignals"};
    static constexpr StepName kReleaseMutex{{}, "ReleaseMutex"};   // after start-up and after shut-down

    static constexpr StepName kStopEnumThread{{}, "StopEnumThread"};
    static constexpr StepName kDrainEnumPasses{{}, "DrainEnumPasses"};
    static constexpr StepName kQvfCamerasReport{{}, "QvfCamerasReport"};
    static constexpr StepName kLogTimeLine{{}, "LogTimeLine"};
    static constexpr StepName kLogCameraDictionary{{}, "LogCameraDictionary"};
    static constexpr StepName kQvSaveCameraLog{{}, "QvSaveCameraLog"};
    static constexpr StepName kQvfWriteStgFile{{}, "QvfWriteStgFile"};
    static constexpr StepName kGetSimulatedPoolPersistent{{}, "QvfGetRegistryInt SimulatedPoolPersistent"};
    static constexpr StepName kSetSimulatedPoolCnt{{}, "QvfSetRegistryVal SimulatedPoolCnt"};
    static constexpr StepName kSetSimulatedPool{{}, "QvfSetRegistryVal SimulatedPool"};
    static constexpr StepName kRemoveCamera{{}, "RemoveCamera"};
    static constexpr StepName kUnloadIpHelper{{}, "UnloadIpHelper"};
    static constexpr StepName kCloseSock{{}, "CloseSock"};
    static constexpr StepName kDeRegisterClient{{}, "DeRegisterClient"};
    static constexpr StepName kFreeLibraryQv1394{{}, "FreeLibrary Qv1394.dll"};
    static constexpr StepName kQvStreamerStop{{}, "QvStreamerStop"};
    static constexpr StepName kQvStopQvInt{{}, "QvStopQvInt"};
    static constexpr StepName kQvStopQvFileInternal{{}, "QvStopQvFileInternal"};
    static constexpr StepName kQvStopQvSig{{}, "QvStopQvSig"};
    static constexpr StepName kQvStopQvSigV{{}, "QvStopQvSigV"};
    static constexpr StepName kClose10g{{}, "Close10g"};
    static constexpr StepName kCloseSyncObj{{}, "CloseSyncObj"};
    static constexpr StepName kFreeSimFrameCache{{}, "FreeSimFrameCache"};
    static constexpr StepName kCloseLog{{}, "CloseLog"};

    // Not a step of the library: the pool-update tests mark the end of a
    // held pass with it, to see that shut-down waited for the pass.
    static constexpr StepName kPassEnded{{}, "PassEnded"};

    // The names a string literal may stand for.
    static constexpr StepName kAll[] = {
        kCheckQvConHeaderVersion, kLoadLanguageLibrary, kCreateHiddenWindow, kCheckAndSetRepositoryPath,
        kOpenLog, kReadDebugMaskFile, kDebGetRegistryVal, kExecutablePath, kLogRegistrationBanner,
        kReadPerCameraAcqParamsOption, kInitDefaultCameraRecords, kLoadLibraryQv1394, kIsWindow, kInitSock,
        kInitSyncObj, kLoadStreamerDll, kQvStreamerInit, kQvStreamerfEnableMessages, kQvStartQvInt,
        kQvStartQvFileInternal, kQvStartQvSig, kQvStartQvSigV, kInit10g, kRegisterClient, kQvCreateCameraPool,
        kQvGetPartitions, kQvHasCine, kQvRecordSignals, kReleaseMutex, kStopEnumThread, kDrainEnumPasses,
        kQvfCamerasReport, kLogTimeLine, kLogCameraDictionary, kQvSaveCameraLog, kQvfWriteStgFile,
        kGetSimulatedPoolPersistent, kSetSimulatedPoolCnt, kSetSimulatedPool, kRemoveCamera, kUnloadIpHelper,
        kCloseSock, kDeRegisterClient, kFreeLibraryQv1394, kQvStreamerStop, kQvStopQvInt, kQvStopQvFileInternal,
        kQvStopQvSig, kQvStopQvSigV, kClose10g, kCloseSyncObj, kFreeSimFrameCache, kCloseLog, kPassEnded,
    };
};

// Two steps under one text would share an injected code and be told apart
// in no trace.
consteval bool StepNamesAreDistinct() {
    for (const StepName& a : step::kAll)
        for (const StepName* b = &a + 1; b != std::end(step::kAll); ++b)
            if (a == *b) return false;
    return true;
}
static_assert(StepNamesAreDistinct());

consteval StepName::StepName(const char* text) : text_(text) {
    for (StepName known : step::kAll)
        if (known == *this) return;
    throw "no step of start-up or shut-down has this name";
}

void StartupTraceEnable(bool on);
bool StartupTraceOn();
// Records a step (when on). Safe from any thread.
void TraceStep(StepName name);
std::vector<StepName> StartupTrace();
void ClearStartupTrace();

// Records the step and returns its code, or the code injected for it.
ErrCode StepResult(StepName name, ErrCode actual);
void InjectStepCode(StepName name, ErrCode code);
void ClearInjectedStepCodes();
