// The cameras' own logs, fetched for support with "tail" and "trace".
#pragma once

#include <cstdint>

#include "qvcon/types.h"

constexpr uint32_t kCameraLogReplySize = 1u << 20;   // "tail": the last byte is always a terminator
constexpr uint32_t kTraceReplySize = 1000;
