// The settings store under "Software\Kalvorin\": debug DWORDs, typed
// preferences with their defaults, any key, the camera dictionary, the
// per-camera status history and save counter. Every function returns the
// registry's own code (0, 2 not found, 5 access denied, 234 more data).
#pragma once

#include <cstdint>
#include <string>

#include "platform/registry.h"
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
// A DWORD of the Debug key (out must not be null); the registry's code.
long ReadDebugDword(const char* valueName, uint32_t* out);
long WriteDebugDword(const char* valueName, uint32_t value);   // creates the key

// "a\b\c" names the value c of the key a\b under "User Preferences"; a name
// without backslash is a value of "User Preferences" itself.
void SplitPreferenceName(const char* name, std::string* keyPath, std::string* valueName);

// The preferences key, with a key path below it.
std::string PreferenceKey(const std::string& keyPath);
// Reads a value as text into buf (size bytes): a longer value is cut to
// size - 1 characters and gives 234. *returned gets the stored length.
long RegReadText(plat::Hive hive, const std::string& key, const std::string& name, char* buf, uint32_t size,
                 uint32_t* returned);
long RegWriteText(plat::Hive hive, const std::string& key, const std::string& name, const char* text);
// The text to log for a value: "****" when any part of its name says it is a secret.
const char* Loggable(const std::string& name, const char* text);
