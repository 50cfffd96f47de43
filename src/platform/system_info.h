// What the support reports say about the machine: the modules loaded in the
// process, memory, and the operating system's version record.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace plat {

struct LoadedModule {
    std::string path;     // the file it was loaded from
    uintptr_t base = 0;   // lowest mapped address
    uintptr_t size = 0;   // bytes from base to the end of its last segment
};
// The loaded module whose file name is `fileName` ("libQvInt.so", also as
// "libQvInt.so.13"), or the one holding `address`.
std::optional<LoadedModule> FindLoadedModule(const char* fileName);
std::optional<LoadedModule> ModuleHolding(const void* address);
// The module a handle of LoadLibrary (or of the executable) stands for.
std::optional<LoadedModule> ModuleOfHandle(void* handle);
// The program this process runs.
std::optional<LoadedModule> ExecutableModule();

struct MemoryStatus {
    uint64_t totalPhysical = 0;   // bytes
    uint64_t totalVirtual = 0;    // RAM and swap
    uint64_t availableVirtual = 0;
};
MemoryStatus GetMemoryStatus();

// The version record of a Windows system, as the report prints it.
struct OsVersionRecord {
    uint32_t platformId = 0;      // 0 Win32s, 1 the 9x line, 2 NT
    uint32_t major = 0, minor = 0, build = 0;
    std::string servicePack;      // "Service Pack 6", or the 9x letter text
    bool extended = false;        // the extended record is at hand
    uint32_t structSize = 0;
    uint16_t servicePackMajor = 0, servicePackMinor = 0;
    uint16_t suiteMask = 0;
    uint8_t productType = 0;      // 1 workstation, 2 domain controller, 3 server
    uint8_t reserved = 0;
    std::string productTypeKey;   // "ProductType" of the product options key, without the extended record
    bool hotfixQ246009 = false;   // the Service Pack 6a hot-fix key is present
};
// The version record, when the system gives one. On Linux there is none;
// tests put their own provider in its place (null restores the default).
std::optional<OsVersionRecord> GetOsVersionRecord();
void SetOsVersionProviderForTest(std::function<std::optional<OsVersionRecord>()> provider);

}  // namespace plat
