// The settings store under "Software\Kalvorin\": debug DWORDs, typed
// preferences with their defaults, any key, the camera dictionary, the
// per-camera status history and save counter. Every function returns the
// registry's own code (0, 2 not found, 5 access denied, 234 more data).
#pragma once

#include <cstdint>
#include <string>

#include "qvcon/diag.h"
#include "qvcon/types.h"

struct CameraIDInfo;   // pool/discovery.h

// Key paths under the current user.
inline constexpr const char kRegDebugKey[] = "Software\\Kalvorin\\Debug";
inline constexpr const char kRegPreferencesKey[] = "Software\\Kalvorin\\User Preferences";
inline constexpr const char kRegDictionaryKey[] = "Software\\Kalvorin\\Camera Dictionary";
inline constexpr const char kRegStatusKey[] = "Software\\Kalvorin\\Camera Status";

// Debug values: the out value is 0 unless the DWORD is read. An empty name is
// the key's default (unnamed) value.
long DebGetRegistryVal(const char* valueName, uint32_t* out);
long DebSetRegistryVal(const char* valueName, uint32_t value);   // creates the key

// "a\b\c" names the value c of the key a\b under "User Preferences"; a name
// without backslash is a value of "User Preferences" itself.
void SplitPreferenceName(const char* name, std::string* keyPath, std::string* valueName);

// One value per record of the "Camera Dictionary"; the worst code.
ErrCode UpdateCameraDictionary(uint32_t count, const CameraIDInfo* records);
// The dictionary's list in the log (bit 0), at the last unregistration.
void LogCameraDictionary();

// The save counter mirrored by serial number ("CamSaveCount\Serial%u").
// ReadCamSaveCount: a missing value is written from *count; below 1 gives 1.
ErrCode ReadCamSaveCount(uint32_t cn, uint32_t* count);
ErrCode WriteCamSaveCount(uint32_t cn, uint32_t count);   // stores at least 1
