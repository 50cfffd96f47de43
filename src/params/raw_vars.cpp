// Camera variables and commands by their names, for clients that know the
// camera's own vocabulary. Only network cameras have variables; the other
// kinds answer 100 and leave the value alone.
#include <cmath>
#include <cstring>
#include <string>

#include "diag/debug_log.h"
#include "platform/format.h"
#include "core/camera_record.h"
#include "qvcon/params.h"
#include "transport/camera_vars.h"
#include "transport/command_channel.h"

namespace {

constexpr int kDoubleDecimals = 10;

// The checks every raw function makes before it talks to the camera; 0 to go
// on, else the answer.
ErrCode RawGuard(uint32_t cn, const void* a, const void* b) {
    if (ErrCode st = CheckCN(cn)) return st;
    if (!a || !b) return qv::kNullPointer;
    if (!IsNetworkKind(CP[cn].CameraKind)) return qv::kSimulated;
    return 0;
}

}  // namespace

QVAPI ErrCode QvGetS(uint32_t CN, const char* Name, char* Text) {
    if (ErrCode st = RawGuard(CN, Name, Text)) return LogErr(st, "QvGetS");
    return LogErr(ReadString(CN, Text, QV_SEL_TEXT_SIZE, Name), "QvGetS");
}

QVAPI ErrCode QvGetI(uint32_t CN, const char* Name, int32_t* Value) {
    if (ErrCode st = RawGuard(CN, Name, Value)) return LogErr(st, "QvGetI");
    return LogErr(ReadInt(CN, Value, Name), "QvGetI");
}

QVAPI ErrCode QvGetD(uint32_t CN, const char* Name, double* Value) {
    if (ErrCode st = RawGuard(CN, Name, Value)) return LogErr(st, "QvGetD");
    return LogErr(ReadDouble(CN, Value, Name), "QvGetD");
}

QVAPI ErrCode QvSetS(uint32_t CN, const char* Name, const char* Text) {
    if (ErrCode st = RawGuard(CN, Name, Text)) return LogErr(st, "QvSetS");
    return LogErr(WriteString(CN, Text, Name), "QvSetS");
}

QVAPI ErrCode QvSetI(uint32_t CN, const char* Name, int32_t* Value) {
    if (ErrCode st = RawGuard(CN, Name, Value)) return LogErr(st, "QvSetI");
    return LogErr(WriteInt(CN, *Value, Name), "QvSetI");
}

QVAPI ErrCode QvSetD(uint32_t CN, const char* Name, double* Value) {
    if (ErrCode st = RawGuard(CN, Name, Value)) return LogErr(st, "QvSetD");
    const double v = *Value;
    // Whole numbers go as integers, which every camera variable accepts.
    if (std::isfinite(v) && v == std::trunc(v) && v >= -2147483648.0 && v <= 2147483647.0)
        return LogErr(WriteInt(CN, static_cast<int32_t>(v), Name), "QvSetD");
    char text[400];
    plat::Format(text, sizeof text, "%.*f", kDoubleDecimals, v);
    return LogErr(LogErr(WriteText(CN, text, Name), "WriteDouble"), "QvSetD");
}

QVAPI ErrCode QvSendC(uint32_t CN, const char* Command, char* Response, uint32_t Size) {
    if (ErrCode st = RawGuard(CN, Command, Response)) return LogErr(st, "QvSendC");
    // A line break inside the text would make the camera run a second command.
    if (std::strpbrk(Command, "\r\n")) return LogErr(qv::kImproperArg, "QvSendC");
    std::string line(Command);
    line += "\r\n";
    return LogErr(WriteLongCmd(CN, line.c_str(), Response, Size), "QvSendC");
}
