// Run-time loading of libraries: "Name.dll" is looked up as libName.so, first
// beside libQvCon.so, then in QVCON_PLUGIN_PATH, then on the normal search path.
#pragma once

#include <string>

#include "qvcon/types.h"

namespace plat {

HMODULE LoadLibrary(const char* dllName);   // null when not found
void* GetProcAddress(HMODULE module, const char* name);
bool FreeLibrary(HMODULE module);
// Where the module search would find the plain "Name.dll" beside libQvCon.so
// or in QVCON_PLUGIN_PATH, without loading it; empty when it is in neither.
std::string FindLibraryFile(const char* dllName);
HMODULE SelfModule();                       // the module of libQvCon.so itself
// The .so file name a "Name.dll" maps to ("libName.so"); folders are kept.
std::string SharedObjectName(const char* dllName);

}  // namespace plat
