// Simulated cameras: records of kind 0 that no hardware backs, the default
// simulated camera at CN 0, the simulated pool kept in the registry, and the
// "Add simulated camera" dialog.
#pragma once

#include <cstdint>

#include "core/status_codes.h"

inline constexpr const char kSimPoolPersistentValue[] = "SimulatedPoolPersistent";
inline constexpr const char kSimPoolCntValue[] = "SimulatedPoolCnt";
inline constexpr const char kSimPoolValue[] = "SimulatedPool";
constexpr uint32_t kSimPoolTextMax = 2000;

// Makes record cn a simulated camera of the version (client-visible ones
// only: else -216 and nothing changes), serial and colour-filter code.
// cn 63 and above: -258.
ErrCode AddSimulatedCamera(uint32_t cn, uint32_t camVer, uint32_t serial, uint32_t cfa);

// Camera version stored in a settings file; 0 when the file is missing, short,
// oversized or holds no known version.
uint32_t CamVerFromStg(const char* path);

// One pair of the stored simulated pool.
struct SimulatedPair {
    uint32_t camVer;
    uint32_t serial;
};
// Reads numbers separated by " ,:{}\t\r\n\\" in pairs; at most max pairs.
uint32_t ParseSimulatedPool(const char* text, SimulatedPair* out, uint32_t max);

// Pool build on an empty pool: adds the stored simulated pool when it is
// kept ("SimulatedPoolPersistent" non-zero), at the next camera numbers,
// stopping at the first version that is not a known one.
ErrCode AddPersistentSimulatedPool();

// Answers the "Add simulated camera" dialog takes (its controls). A version
// or a serial travels in the low 28 bits of its answer.
constexpr int kSimDlgClose = 2;
constexpr int kSimDlgAdd = 1001;
constexpr int kSimDlgRestoreLast = 1002;
constexpr int kSimDlgPersistent = 1003;          // toggles the check box
constexpr int kSimDlgSelectVersion = 0x10000000; // | version
constexpr int kSimDlgSetSerial = 0x20000000;     // | serial
constexpr int kSimDlgValueMask = 0x0FFFFFFF;
inline constexpr const char kSimDlgName[] = "Add simulated camera";
// A dialog that is never closed ends after this many answers.
constexpr uint32_t kSimDlgMaxRounds = 1000;
// Tests only: the dialog proposes its first version and serial again, as it
// does in a process that never opened it.
void ResetSimulatedDialogForTest();
