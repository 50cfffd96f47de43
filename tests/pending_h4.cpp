// Temporary stand-ins for platform services that the registration code
// calls but whose owner has not landed them yet; weak, so the real ones win.
#include <string>

#include "platform/files.h"
#include "platform/module.h"
#include "platform/system.h"
#include "platform/window.h"

#define WEAK __attribute__((weak))

namespace plat {
WEAK HMODULE LoadLibrary(const char*) { return nullptr; }
WEAK void* GetProcAddress(HMODULE, const char*) { return nullptr; }
WEAK bool FreeLibrary(HMODULE) { return false; }
WEAK HMODULE SelfModule() { return nullptr; }
WEAK unsigned UserDefaultUILanguage() { return 1033; }
WEAK std::string CurrentDirectory() { return "."; }
WEAK std::string NativePath(const std::string& path) { return path; }
WEAK HWND CreateHiddenWindow(const char*, uint32_t, HMODULE) { return nullptr; }
WEAK bool IsWindow(HWND) { return false; }
WEAK bool DestroyWindow(HWND) { return false; }
}  // namespace plat
