/*
 * Gives the library's shared registration state its storage and tells the log code where the log
 * belongs. The log code receives a function rather than values, so folder, dialog option and owner
 * window are read at the moment it asks, not as they stood at load.
 */
#include "core/library_state.h"

#include "diag/debug_log.h"
#include "platform/clock.h"

int32_t DllMainStatus;
HANDLE hRegisterClientCntMutex;
uint32_t registerClientCnt;

std::atomic<uint32_t> EnableDllMessages;
std::atomic<uint32_t> DebugOption{0};
uint32_t ShowErrorBoxes;
std::atomic<uint32_t> PackedFormatsAllowed{0};

HMODULE hResModule;
HWND hOwnerWnd;
HWND hLVWnd;

char RepositoryPath[kPathMax];
char RepositoryPathCopy[kPathMax];
char PreviewBmpPath[kPathMax];
char ClientExePath[kPathMax];
char ClientExeName[kPathMax];
std::atomic<uint32_t> IsMakerApp{0};

HMODULE hQv1394Dll;
std::atomic<uint32_t> Qv1394Loaded{0};

std::atomic<uint32_t> EnumThreadID{0};
std::atomic<uint32_t> EnumStopFlag{0};
std::atomic<uint32_t> EnumPeriod{3000};
std::atomic<uint32_t> bNewEnum{0};
std::atomic<uint32_t> NotifyCnt{0};
std::atomic<uint32_t> UpdatePoolCnt{0};
std::atomic<bool> LibraryStarted{false};

uint32_t SimdLevel;
uint64_t DebugValue;

namespace {

LogPlace LogPlaceOfLibrary() {
    return LogPlace{RepositoryPath, !(EnableDllMessages & kMsgNoPrevLogDialog), hOwnerWnd};
}
// Makes the call while globals are initialised; the constant exists only to carry it.
const bool kLogPlaceSet = (SetLogPlaceSource(LogPlaceOfLibrary), true);

}  // namespace
