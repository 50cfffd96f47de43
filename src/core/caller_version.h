// The caller version (the interface version a client was built against) and
// the tables that turn it into the byte counts of the versioned structures.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "qvcon/diag.h"

// Settled once by the first registration; the build's own version is 800.
// This is the copy the version thresholds read.
extern uint32_t CallerVersion;
constexpr uint32_t kBuildVersion = 800;

// The copy of the caller version that the size tables read. It follows
// CallerVersion, except that a client which declared no version (0) gets one
// from the first image parameters it passes (QvSetImageParameters).
uint32_t CallerSizeVersion();
// When the size copy is 0: it becomes `version`, and with alsoThreshold a
// threshold copy of 0 too. At most one call ever changes them; true for it.
bool SettleUndeclaredCallerVersion(uint32_t version, bool alsoThreshold);
// Tests only: the size copy follows CallerVersion again.
void ResetCallerSizeVersionForTest();

// Rows {version, size} in ascending version order.
struct CallerSizeRow {
    uint32_t version;
    uint32_t size;
};

enum class CallerSizeTable { AP, IP, CO, FP, ST, HA };

std::span<const CallerSizeRow> CallerSizeRows(CallerSizeTable table);
// The size of the last row whose version is not above `version`, after
// `version` is clamped into the table's first and last versions.
uint32_t CallerSize(CallerSizeTable table, uint32_t version);
inline uint32_t CallerSize(CallerSizeTable table) { return CallerSize(table, CallerSizeVersion()); }

// The settled caller version: a valid stored choice for this executable wins;
// old or missing declarations (and Ctrl held for old ones) ask the user.
uint32_t CheckQvConHeaderVersion(int32_t declared);
// 0 when a stored choice of this executable (unchanged since) was read into
// *stored, else a registry code or -1.
long ReadStoredHeaderVersion(uint32_t* stored);
void StoreHeaderVersion(uint32_t version);

// Tests run inside their own executable: they may name another file whose
// path and modification time stand for the client's. Empty: the real one.
void SetHeaderVersionExecutableForTest(const std::string& path);

// The first flash cine number the caller sees (101, or 1001 from 769 on).
inline int32_t FirstFlashCine() { return CallerVersion < 769 ? 101 : 1001; }
