// The registry lists that restrict which answering cameras join the pool:
// "VisibleCameras" (connect only to these), "IgnoredCameras" (never connect to
// these) and the "DisableVisible" switch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/status_codes.h"

inline constexpr const char kVisibleCamerasValue[] = "VisibleCameras";
inline constexpr const char kIgnoredCamerasValue[] = "IgnoredCameras";
inline constexpr const char kDisableVisibleValue[] = "DisableVisible";
constexpr uint32_t kMaxListedCameras = 63;
constexpr size_t kCameraListTextMax = 2269;   // characters read of a list

// "%08x " per address (host order), the last one too.
std::string FormatCameraList(uint32_t count, const uint32_t* list);
// Splits at " ,:{}\t\r\n\\", reads each piece as hex; at most 63 addresses.
// Returns the count.
uint32_t ParseCameraList(const char* text, uint32_t* list);

// Reads the named list; a failed read gives an empty list and the registry's code.
ErrCode ReadCameraList(const char* valueName, uint32_t* count, uint32_t* list);
// Keeps at most 63, drops an address equal to the one before it; registry code.
ErrCode WriteCameraList(const char* valueName, uint32_t count, const uint32_t* list);

// True when "DisableVisible" begins with '1'; *status (may be null) gets the
// registry code of the read.
bool VisibleDisabled(ErrCode* status = nullptr);
// 1 when the visible list applies, holds addresses and lists this one.
uint32_t IsIpVisible(uint32_t hostOrderIp);
