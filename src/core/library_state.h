// Library-wide state of client registration: what process attach sets up,
// what the first registration settles and what every later call reads.
// A word that one thread may change while another reads it is atomic; the
// others say which lock or which moment keeps them apart.
#pragma once

#include <atomic>
#include <cstdint>

#include "qvcon/types.h"

constexpr uint32_t kPathMax = 260;

// 0, or -5000 when the registration mutex could not be made at attach.
extern int32_t DllMainStatus;
// Serialises registration and unregistration, from attach to detach.
extern HANDLE hRegisterClientCntMutex;
// Registered clients; start-up runs at 0, shut-down when it falls to 0.
// Read and written only under hRegisterClientCntMutex.
extern uint32_t registerClientCnt;

// Option word: bit 0 error boxes, 28 no previous-log dialog, 29 no IP camera
// enumeration, 30 simulated cameras only, 31 the Debug key's default value.
extern std::atomic<uint32_t> EnableDllMessages;
constexpr uint32_t kMsgErrorBoxes = 1u << 0;
constexpr uint32_t kMsgNoPrevLogDialog = 1u << 28;
constexpr uint32_t kMsgNoIpEnum = 1u << 29;
constexpr uint32_t kMsgSimulatedOnly = 1u << 30;
constexpr uint32_t kMsgDebugKey = 1u << 31;

// The Debug key's switch: settled by the first start-up, read by client
// calls and the pool-update thread.
extern std::atomic<uint32_t> DebugOption;
// Written by start-up and by client calls that change the option word; the
// library itself never reads it back.
extern uint32_t ShowErrorBoxes;
// Packed image formats a client may ask for (option 10): any client may set
// it while others fetch images.
extern std::atomic<uint32_t> PackedFormatsAllowed;
// CallerVersion lives in frame/caller_version.h.

extern HMODULE hResModule;
extern HWND hOwnerWnd;
extern HWND hLVWnd;

// Repository folder (no trailing separator) and the copy that the
// calibration-file and maintenance code reads.
extern char RepositoryPath[kPathMax];
extern char RepositoryPathCopy[kPathMax];
extern char PreviewBmpPath[kPathMax];
extern char ClientExePath[kPathMax];
extern char ClientExeName[kPathMax];
// The client is the maker's own application: settled by the first start-up,
// read by client calls.
extern std::atomic<uint32_t> IsMakerApp;

// FireWire driver interface library. Start-up stores the handle before it
// sets Qv1394Loaded, so a thread that sees the flag set sees the handle too;
// the last shut-down clears both when no client is left.
extern HMODULE hQv1394Dll;
extern std::atomic<uint32_t> Qv1394Loaded;

// Pool-update thread: its id (0 none), the stop request (set by a stopper,
// cleared by the thread when it ends), its period in ms.
extern std::atomic<uint32_t> EnumThreadID;
extern std::atomic<uint32_t> EnumStopFlag;
extern std::atomic<uint32_t> EnumPeriod;
extern std::atomic<uint32_t> bNewEnum;
// Number of pool builds since the first registration.
extern std::atomic<uint32_t> NotifyCnt;
// Number of pool-update passes: counted by the passes, read by client calls.
extern std::atomic<uint32_t> UpdatePoolCnt;

extern uint32_t SimdLevel;
extern uint64_t DebugValue;


// True from the end of a first start-up to the start of the last shut-down.
extern std::atomic<bool> LibraryStarted;

