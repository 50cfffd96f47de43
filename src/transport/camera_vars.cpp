// Typed camera variables over the command channel: "get name" answered by
// "name : value", and "set name:value".
#include "transport/camera_vars.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "diag/debug_log.h"
#include "core/text_copy.h"
#include "platform/format.h"
#include "transport/command_channel.h"
#include "transport/cmd_timeouts.h"

namespace {

constexpr uint32_t kNumberText = 100;          // numeric values: at most 99 characters
constexpr size_t kStringReplyConsidered = 260;
constexpr size_t kQuotedValueSize = 1000;      // quote, at most 997 characters, quote, NUL
constexpr size_t kMaxStringText = kQuotedValueSize - 3;
constexpr uint32_t kDescriptionReply = 8192;
constexpr size_t kDescriptionRequestCap = 8182;

bool StartsWithErr(std::string_view reply) { return reply.substr(0, 3) == "ERR"; }

// The value text of a reply: after the first colon and one more character
// (the blank); empty for an "ERR" reply or a reply without a colon.
std::string_view ValueText(std::string_view reply) {
    if (StartsWithErr(reply)) return {};
    size_t colon = reply.find(':');
    if (colon == std::string_view::npos) return {};
    return reply.substr(std::min(colon + 2, reply.size()));
}

// "get name" through the command channel with the command time-out; the reply
// stays in the thread's buffer.
ErrCode GetVariable(uint32_t cn, const char* name, const char** reply) {
    static thread_local char buffer[kCmdBufferSize];
    buffer[0] = 0;
    *reply = buffer;
    if (!name) return qv::kNullPointer;
    if (ErrCode st = CheckVarName(name)) return LogErr(st, "GetVariable");
    plat::Format(buffer, sizeof buffer, "get %s", name);
    return LogErr(WriteCmdGRTimeOut(cn, buffer, AdjustCmdTimeOut(cn, 0)), "WriteCmdGR");
}

// The value text of "get name", cut to 99 characters, into text[100].
ErrCode GetNumberText(uint32_t cn, const char* name, char* text) {
    const char* reply = nullptr;
    ErrCode status = GetVariable(cn, name, &reply);
    NumberValueText(reply, text);
    return status;
}

template <typename T, typename Convert>
ErrCode ReadNumber(uint32_t cn, T* out, const char* name, const char* who, Convert convert) {
    if (!out) return qv::kNullPointer;
    char text[kNumberText];
    ErrCode status = GetNumberText(cn, name, text);
    if (status == 0) *out = convert(text);
    return LogErr(status, who);
}

// Separators of the camera's structured replies.
constexpr std::string_view kSeparators = " ,:{}\t\r\n\\";

// The next token of `rest` (advanced past it); empty at the end.
std::string_view NextToken(std::string_view& rest) {
    size_t b = rest.find_first_not_of(kSeparators);
    if (b == std::string_view::npos) {
        rest = {};
        return {};
    }
    size_t e = rest.find_first_of(kSeparators, b);
    if (e == std::string_view::npos) e = rest.size();
    std::string_view tok = rest.substr(b, e - b);
    rest = rest.substr(e);
    return tok;
}

int32_t TokenInt(std::string_view tok) {
    char text[32];
    CopyBounded(text, sizeof text, tok);
    int32_t v = 0;
    std::sscanf(text, "%" SCNd32, &v);
    return v;
}

}  // namespace

// ---- the conversions of a received reply ----------------------------------

void NumberValueText(const char* reply, char* text) {
    CopyBounded(text, kNumberText, ValueText(reply ? reply : ""));
}

int32_t IntFromText(const char* text) { return static_cast<int32_t>(std::atoi(text)); }

uint32_t UintFromText(const char* text) {
    uint32_t v = 0;
    std::sscanf(text, "%" SCNu32, &v);
    return v;
}

int64_t Int64FromText(const char* text) {
    int64_t v = 0;
    std::sscanf(text, "%" SCNd64, &v);
    return v;
}

double DoubleFromText(const char* text) { return plat::ParseDouble(text); }

uint32_t HexFromText(const char* text) {
    unsigned int v = 0;
    std::sscanf(text, "%x", &v);
    return static_cast<uint32_t>(v);
}

void StringFromReply(const char* reply, char* out, uint32_t outSize) {
    if (!out || outSize == 0) return;
    if (!reply) reply = "";
    std::string_view value = ValueText(std::string_view(reply, strnlen(reply, kStringReplyConsidered)));
    size_t q1 = value.find('"');
    size_t q2 = value.rfind('"');
    if (q1 == std::string_view::npos || q2 == q1)
        out[0] = 0;
    else
        CopyBounded(out, outSize, value.substr(q1 + 1, q2 - q1 - 1));
}

Time64 Time64FromReply(const char* reply) {
    Time64 out{};
    std::string_view rest(reply ? reply : "");
    if (StartsWithErr(rest)) return out;
    NextToken(rest);   // the variable name
    for (std::string_view tok = NextToken(rest); !tok.empty(); tok = NextToken(rest)) {
        if (tok == "secs") {
            out.seconds = static_cast<uint32_t>(TokenInt(NextToken(rest)));
        } else if (tok == "frac") {
            // Microseconds to units of 2^-32 s; both event-flag bits set.
            int64_t us = std::clamp<int64_t>(TokenInt(NextToken(rest)), 0, 999999);
            uint64_t f = static_cast<uint64_t>(std::llround(static_cast<double>(us) / 1e6 * 4294967296.0));
            out.fractions = static_cast<uint32_t>(std::min<uint64_t>(f, 0xFFFFFFFFu)) | 3u;
        }
    }
    return out;
}

uint32_t IpFromText(const char* text) {
    int a = 0, b = 0, c = 0, d = 0;
    std::sscanf(text, "%d.%d.%d.%d", &a, &b, &c, &d);
    return (static_cast<uint32_t>(a & 0xFF) << 24) | (static_cast<uint32_t>(b & 0xFF) << 16) |
           (static_cast<uint32_t>(c & 0xFF) << 8) | static_cast<uint32_t>(d & 0xFF);
}

void DescriptionFromReply(const char* reply, char* out) {
    if (!out) return;
    std::string_view v = ValueText(reply ? reply : "");
    if (!v.empty() && v.front() == '"') v.remove_prefix(1);
    v.remove_suffix(std::min<size_t>(3, v.size()));   // closing quote, CR, LF
    size_t o = 0;
    for (size_t i = 0; i < v.size() && o < kDescriptionSize - 1; ++i) {
        if (v[i] == '\\' && i + 1 < v.size() && v[i + 1] == 'n') {
            if (o + 2 > kDescriptionSize - 1) break;
            out[o++] = '\r';
            out[o++] = '\n';
            ++i;
        } else {
            out[o++] = v[i];
        }
    }
    out[o] = 0;
}

// ---- readers ----------------------------------------------------------------

ErrCode CheckVarValue(std::string_view value, bool endsRequest) {
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) return qv::kImproperArg;
    if (endsRequest && !value.empty() && value.back() == '\\') return qv::kImproperArg;
    return 0;
}

ErrCode CheckVarName(std::string_view name) { return CheckVarValue(name, true); }

ErrCode ReadText(uint32_t cn, char* out, uint32_t outSize, const char* name) {
    if (!out || outSize == 0) return qv::kNullPointer;
    const char* reply = nullptr;
    ErrCode status = GetVariable(cn, name, &reply);
    if (StartsWithErr(reply))
        out[0] = 0;
    else if (status == 0)
        CopyBounded(out, outSize, ValueText(reply));
    return LogErr(status, "ReadText");
}

ErrCode ReadInt(uint32_t cn, int32_t* out, const char* name) {
    return ReadNumber(cn, out, name, "ReadInt", IntFromText);
}

ErrCode ReadUint(uint32_t cn, uint32_t* out, const char* name) {
    return ReadNumber(cn, out, name, "ReadUint", UintFromText);
}

ErrCode ReadInt64(uint32_t cn, int64_t* out, const char* name) {
    return ReadNumber(cn, out, name, "ReadInt64", Int64FromText);
}

ErrCode ReadDouble(uint32_t cn, double* out, const char* name) {
    return ReadNumber(cn, out, name, "ReadDouble", DoubleFromText);
}

ErrCode ReadFloat(uint32_t cn, float* out, const char* name) {
    if (!out) return qv::kNullPointer;
    double v = 0;
    ErrCode status = ReadDouble(cn, &v, name);
    if (status == 0) *out = static_cast<float>(v);
    return status;
}

ErrCode ReadHex(uint32_t cn, uint32_t* out, const char* name) {
    return ReadNumber(cn, out, name, "ReadHex", HexFromText);
}

ErrCode ReadString(uint32_t cn, char* out, uint32_t outSize, const char* name) {
    if (!out || outSize == 0) return qv::kNullPointer;
    const char* reply = nullptr;
    ErrCode status = GetVariable(cn, name, &reply);
    if (status == 0) StringFromReply(reply, out, outSize);
    return LogErr(status, "ReadString");
}

ErrCode ReadTime64(uint32_t cn, Time64* out, const char* name) {
    if (!out) return qv::kNullPointer;
    out->fractions = 0;
    out->seconds = 0;
    const char* reply = nullptr;
    ErrCode status = GetVariable(cn, name, &reply);
    *out = Time64FromReply(reply);
    return LogErr(status, "ReadTime64");
}

ErrCode ReadIPAddress(uint32_t cn, uint32_t* out, const char* name) {
    if (!out) return qv::kNullPointer;
    char text[kStringReplyConsidered + 1];
    ErrCode status = ReadString(cn, text, sizeof text, name);
    if (status == 0) *out = IpFromText(text);
    return status;
}

ErrCode ReadDescriptionString(uint32_t cn, char* out, const char* name) {
    if (!out) return qv::kNullPointer;
    if (!name) return qv::kNullPointer;
    if (ErrCode st = CheckVarName(name)) return LogErr(st, "ReadDescriptionString");
    char request[kCmdBufferSize];
    plat::Format(request, sizeof request, "get %s\r\n", name);
    static thread_local char reply[kDescriptionReply];
    reply[0] = 0;
    ErrCode status = WriteLongCmd(cn, request, reply, sizeof reply);
    if (status == 0) DescriptionFromReply(reply, out);
    return LogErr(status, "ReadDescriptionString");
}

ErrCode WriteText(uint32_t cn, const char* value, const char* name) {
    if (!value || !name) return qv::kNullPointer;
    if (ErrCode st = MergeStatus(CheckVarName(name), CheckVarValue(value, true))) return LogErr(st, "WriteText");
    static thread_local char request[kCmdBufferSize];
    plat::Format(request, sizeof request, "set %s:%s", name, value);
    return LogErr(WriteCommand(cn, request), "WriteText");
}

ErrCode WriteInt(uint32_t cn, int32_t value, const char* name) {
    char text[16];
    plat::Format(text, sizeof text, "%d", value);
    return WriteText(cn, text, name);
}

ErrCode WriteUint(uint32_t cn, uint32_t value, const char* name) {
    char text[16];
    plat::Format(text, sizeof text, "%u", value);
    return WriteText(cn, text, name);
}

ErrCode WriteDouble(uint32_t cn, double value, int decimals, const char* name) {
    char text[kNumberText];
    // A large value with many decimals still fits: the text is cut, never overrun.
    plat::Format(text, sizeof text, "%.*f", std::clamp(decimals, 0, 20), value);
    return WriteText(cn, text, name);
}

ErrCode WriteString(uint32_t cn, const char* text, const char* name) {
    if (!text) return qv::kNullPointer;
    const size_t len = strnlen(text, kMaxStringText + 1);
    if (len > kMaxStringText) return LogErr(qv::kImproperArg, "WriteString");
    char quoted[kQuotedValueSize];
    quoted[0] = '"';
    for (size_t i = 0; i < len; ++i) quoted[1 + i] = (text[i] == '\r' || text[i] == '\n') ? ' ' : text[i];
    quoted[1 + len] = '"';
    quoted[2 + len] = 0;
    return WriteText(cn, quoted, name);
}

ErrCode WriteIPAddress(uint32_t cn, uint32_t ip, const char* name) {
    char text[16] = "";
    if (ip != 0)
        plat::Format(text, sizeof text, "%d.%d.%d.%d", static_cast<int>(ip >> 24), static_cast<int>((ip >> 16) & 0xFF),
                     static_cast<int>((ip >> 8) & 0xFF), static_cast<int>(ip & 0xFF));
    return WriteString(cn, text, name);
}

ErrCode WriteDescriptionString(uint32_t cn, const char* text, const char* name) {
    if (!text || !name) return qv::kNullPointer;
    // The text's line breaks travel escaped; only the name needs the check.
    if (ErrCode st = CheckVarName(name)) return LogErr(st, "WriteDescriptionString");
    static thread_local char request[kDescriptionReply];
    int head = plat::Format(request, sizeof request, "set %s \"", name);
    if (head < 0 || static_cast<size_t>(head) >= kDescriptionRequestCap) return LogErr(qv::kImproperArg, "WriteDescriptionString");
    size_t o = static_cast<size_t>(head);
    for (size_t i = 0; text[i] && o < kDescriptionRequestCap; ++i) {
        const char c = text[i];
        const bool escaped = i > 0 && text[i - 1] == '\\';
        if (o + 2 > kDescriptionRequestCap && (c == '\r' || c == '\n')) break;
        if (c == '\r' && text[i + 1] == '\n') {
            // A backslash before the line break continues the request on the
            // wire; any other line break travels as backslash and n.
            request[o++] = escaped ? '\r' : '\\';
            request[o++] = escaped ? '\n' : 'n';
            ++i;
        } else if (c == '\r' || c == '\n') {
            // A bare CR or LF would end the request early on the camera's
            // side, and the rest would run as a command of its own.
            request[o++] = '\\';
            request[o++] = 'n';
        } else if (c == '"') {
            request[o++] = '\'';
        } else {
            request[o++] = c;
        }
    }
    request[o++] = '"';
    request[o++] = '\r';
    request[o++] = '\n';
    request[o] = 0;
    static thread_local char reply[kDescriptionReply];
    return LogErr(WriteLongCmd(cn, request, reply, sizeof reply), "WriteDescriptionString");
}
