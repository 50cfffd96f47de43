// The per-camera settings file ("<repository>/<serial>.stg").
#pragma once

#include <cstdint>

#include "qvcon/types.h"

QVAPI ErrCode QvfWriteStgFile(uint32_t CN, const char* path);
