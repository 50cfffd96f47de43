// Typed readers and writers of single camera variables over the command
// channel ("get name" / "set name:value"). Each returns the exchange's
// CommandResult; a failed read leaves its output untouched unless noted.
#pragma once

#include <cstdint>

#include "core/status_codes.h"
#include "qvcon/types.h"

// The value text as the camera sent it (after the first colon and its blank,
// the closing CR LF included), cut to outSize - 1; empty for an "ERR" reply.
ErrCode ReadText(uint32_t cn, char* out, uint32_t outSize, const char* name);
ErrCode ReadInt(uint32_t cn, int32_t* out, const char* name);
ErrCode ReadUint(uint32_t cn, uint32_t* out, const char* name);
ErrCode ReadInt64(uint32_t cn, int64_t* out, const char* name);
ErrCode ReadDouble(uint32_t cn, double* out, const char* name);
ErrCode ReadFloat(uint32_t cn, float* out, const char* name);
ErrCode ReadHex(uint32_t cn, uint32_t* out, const char* name);
// The text between the first and the last double quote; null out: -200.
ErrCode ReadString(uint32_t cn, char* out, uint32_t outSize, const char* name);
// Sets *out to 0 first; then seconds and fraction from "secs"/"frac" tokens.
ErrCode ReadTime64(uint32_t cn, Time64* out, const char* name);
ErrCode ReadIPAddress(uint32_t cn, uint32_t* out, const char* name);
constexpr uint32_t kDescriptionSize = 4096;
// Multi-line text: backslash-n pairs come back as CR LF; out holds 4,096 bytes.
ErrCode ReadDescriptionString(uint32_t cn, char* out /*4096*/, const char* name);

ErrCode WriteText(uint32_t cn, const char* value, const char* name);
ErrCode WriteInt(uint32_t cn, int32_t value, const char* name);
ErrCode WriteUint(uint32_t cn, uint32_t value, const char* name);
ErrCode WriteDouble(uint32_t cn, double value, int decimals, const char* name);
// Texts longer than 997 characters are refused with 114.
ErrCode WriteString(uint32_t cn, const char* text, const char* name);
ErrCode WriteIPAddress(uint32_t cn, uint32_t ip, const char* name);
// "set name \"text\"" with line breaks as backslash-n and double quotes as
// apostrophes, cut to fit an 8,192-byte request.
ErrCode WriteDescriptionString(uint32_t cn, const char* text, const char* name);
