// Typed readers and writers of single camera variables over the command
// channel ("get name" / "set name:value"). Each returns the exchange's
// CommandResult; a failed read leaves its output untouched unless noted.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/status_codes.h"
#include "qvcon/types.h"

// A name or value goes into one request line: a CR, LF or NUL in it would end
// the line early (the rest runs as a command of its own), and a backslash at
// the end of a name or of the line makes the camera wait for a continuation.
// Every request built here is checked once: 0, or 114 with nothing sent.
ErrCode CheckVarName(std::string_view name);
// endsRequest: the value is the last text of the request line.
ErrCode CheckVarValue(std::string_view value, bool endsRequest);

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

// ---- the conversions of a received reply -------------------------------------
// Each reader above is its exchange followed by these, so what a camera may
// answer can be checked without one. A reply is a terminated text; null
// reads as empty.
// The value text (after the first colon and its blank, empty for an "ERR"
// reply or one without a colon) cut to 99 characters into text[100].
void NumberValueText(const char* reply, char* text /*100*/);
int32_t IntFromText(const char* text);     // atoi
uint32_t UintFromText(const char* text);   // "%u"
int64_t Int64FromText(const char* text);   // "%I64d"
double DoubleFromText(const char* text);   // atof in the C locale
uint32_t HexFromText(const char* text);    // "%x"
// ReadString's text: between the first and the last double quote of the
// value, the reply considered up to 260 characters; cut to outSize - 1.
void StringFromReply(const char* reply, char* out, uint32_t outSize);
// ReadTime64's value: "secs" and "frac" tokens; 0 for an "ERR" reply.
Time64 Time64FromReply(const char* reply);
// "%d.%d.%d.%d" with the first number in the top byte.
uint32_t IpFromText(const char* text);
// ReadDescriptionString's text into out (4,096 bytes, always terminated).
void DescriptionFromReply(const char* reply, char* out /*4096*/);
