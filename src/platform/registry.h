// The registry: an SQLite database per hive. Keys are '\' paths compared
// ignoring case; values are typed. Results are the Windows codes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

enum class Hive { CurrentUser, LocalMachine };
enum class RegType : uint32_t { None = 0, String = 1, Binary = 3, Dword = 4 };

constexpr long kRegOk = 0, kRegNotFound = 2, kRegAccessDenied = 5, kRegMoreData = 234;

long RegGetValue(Hive hive, const std::string& key, const std::string& name, RegType* type,
                 std::vector<uint8_t>* data);
long RegSetValue(Hive hive, const std::string& key, const std::string& name, RegType type,
                 const void* data, size_t size);   // creates the key path when missing
long RegCreateKey(Hive hive, const std::string& key);
long RegKeyExists(Hive hive, const std::string& key);   // kRegOk or kRegNotFound
long RegDeleteValue(Hive hive, const std::string& key, const std::string& name);
// Fails (with a Windows code) when the key still has subkeys.
long RegDeleteKey(Hive hive, const std::string& key);
long RegEnumValues(Hive hive, const std::string& key, std::vector<std::string>* names);

// Tests only: closes both hives' databases; the next call opens the one its
// folder names then, as the first call of a process does.
void CloseRegistryForTest();
// Tests only: opens both hives for reading alone, as when their folder or
// files cannot be written (root writes through a file's mode bits).
void SetRegistryReadOnlyForTest(bool readOnly);

}  // namespace plat
