// The registry calls of clients and the library's options over the registry
// store: Debug-key DWORDs (preferences, any key and the dictionary are
// exported in qvcon/diag.h).
#pragma once

#include <cstdint>

#include "qvcon/diag.h"

// DebGetRegistryVal and DebSetRegistryVal: a DWORD of the Debug key; the
// registry's code, -200 for a null out (declared in qvcon/diag.h).
