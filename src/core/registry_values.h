// The registry calls of clients and the library's options over the registry
// store: Debug-key DWORDs (preferences, any key and the dictionary are
// exported in qvcon/diag.h).
#pragma once

#include <cstdint>

// A DWORD of the Debug key; the registry's code, -200 for a null out.
long DebGetRegistryVal(const char* valueName, uint32_t* out);
long DebSetRegistryVal(const char* valueName, uint32_t value);   // creates the key
