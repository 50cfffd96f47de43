// Window handles: the library's hidden windows are entries of a table, and
// IsWindow is true only for those.
#pragma once

#include "qvcon/types.h"

namespace plat {

HWND CreateHiddenWindow(const char* className, uint32_t style, HMODULE instance);
bool IsWindow(HWND window);
bool DestroyWindow(HWND window);

}  // namespace plat
