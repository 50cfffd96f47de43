// The files of a camera's file-system storage: the list ("cfls"), byte ranges
// of one file ("cfread", the bytes on the data socket) and removal ("cfrm").
#include "acquire/camera_files.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

#include "QvInt.h"
#include "core/camera_record.h"
#include "core/library_state.h"
#include "core/status_codes.h"
#include "diag/debug_log.h"
#include "platform/clock.h"
#include "qvcon/acquire.h"
#include "qvcon/frame.h"
#include "qvcon/params.h"
#include "transport/cmd_timeouts.h"
#include "transport/command_channel.h"
#include "transport/image_queue.h"

namespace {

constexpr ErrCode kListMalformed = qv::kDiskDirectoryRead;
constexpr ErrCode kReadMalformed = qv::kDiskDataRead;
constexpr ErrCode kNoCameraFiles = qv::kFileFormatNotSupported;
constexpr ErrCode kRemoveRefused = qv::kCameraFileNotRemoved;
constexpr int64_t kFrameHeaderOffset = 876;   // the 16 bytes of a cine file's sensor record
constexpr int32_t kFrameHeaderBytes = 16;
constexpr int64_t kTriggerTimeOffset = 36;   // a cine file's trigger time
constexpr int32_t kTriggerTimeBytes = 8;
constexpr size_t kDateTextMax = 63;

// Tests bit 30 of the camera version, which lets QvRemoveCameraFile proceed even when
// HasCameraFiles says no.
bool StreamerCamera(uint32_t cn) { return (CP[cn].CamVer & (1u << 30)) != 0; }

// A signed 64-bit decimal number after optional blanks, saturating; false
// when no digit follows.
bool ParseI64(std::string_view text, int64_t* out) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
    uint64_t v = 0;
    // The negative range reaches one further, so INT64_MIN can be read exactly.
    const uint64_t limit = negative ? uint64_t{INT64_MAX} + 1 : uint64_t{INT64_MAX};
    // Stops at the first character that is not a digit, so text following the number is ignored.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
        // Tests for overflow before multiplying. With v = 922337203685477580, a digit 7 gives
        // exactly INT64_MAX, while an 8 saturates. Once at the limit, v stays there for the
        // remaining digits.
        v = v > (limit - digit) / 10 ? limit : v * 10 + digit;
    }
    *out = negative ? (v == uint64_t{INT64_MAX} + 1 ? INT64_MIN : -static_cast<int64_t>(v)) : static_cast<int64_t>(v);
    return true;
}

// "%d-%d-%d %d:%d:%d" as seconds since 1970; 0 when the date does not read.
uint32_t FileTime(std::string_view date) {
    char text[kDateTextMax + 1];
    // The view points into the reply and has no terminator of its own, so sscanf needs a bounded
    // copy.
    const size_t n = std::min(date.size(), kDateTextMax);
    std::memcpy(text, date.data(), n);
    text[n] = 0;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    // All six numbers must read; text after them does not matter. A date that fails gives 0 and so
    // sorts to the head of the list.
    if (std::sscanf(text, "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) != 6) return 0;
    return QvfGetSecondsFrom1970(y, mo, d, h, mi, s);
}

void LogList(const CameraFileEntry* entries, uint32_t count, ErrCode status) {
    if (!DebOn(0)) return;
    Debprintf("\nParseFileList returns file cnt: %d hRetAcc=%d", static_cast<int>(count), status);
    for (uint32_t i = 0; i < count; ++i)
        Debprintf("\n%s , %lld , %d", entries[i].name, static_cast<long long>(entries[i].size),
                  static_cast<int>(entries[i].time));
}

bool StartsWithOk(const char* reply) { return std::strncmp(reply, "Ok!", 3) == 0; }

// The camera answered the command (perhaps with an error text), as against
// a lost connection or a busy channel, which keep their own codes.
bool Answered(ErrCode command) {
    return command >= 0 || command == qv::kCmdErrReply || command == qv::kCmdUnknown || command == qv::kCmdBusy;
}

}   // namespace

// A camera that answered, but not "Ok!", refused the removal; a lost
// connection keeps its own code.
ErrCode RemovalStatus(ErrCode command, const char* reply) {
    if (!Answered(command)) return command;
    return StartsWithOk(reply) ? command : kRemoveRefused;
}

namespace {}   // namespace

// The name is placed unescaped between quotes inside a braced command, so characters that could
// end either one early are refused. Callers measure at most kCameraFileNameMax + 1 characters,
// which is enough for an overlong name to fail the size test.
bool CameraFileNameSendable(std::string_view name) {
    if (name.size() > kCameraFileNameMax) return false;
    for (char c : name) {
        // Without the cast, bytes from 0x80 up could be negative and would be refused as control
        // characters.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '"' || c == '\\' || c == '}') return false;
    }
    return true;
}

bool HasCameraFiles(uint32_t cn) {
    if (cn >= kMaxCameras) return false;
    uint32_t value = 0;
    // A failed query counts as no file storage, the same as a value of 0.
    return QvGet(cn, kSelCameraFiles, &value) >= 0 && value != 0;
}

// Positional, as the camera lays the list out: per file an opening brace,
// the name in double quotes, ", ", the size, ", ", the date in double quotes
// and a closing brace, the files separated by "," CR LF. Every position is
// checked against the text's end and against the positions before it.
ErrCode ParseFileList(std::string_view text, CameraFileEntry* entries, uint32_t* count) {
    text = text.substr(0, text.find('\0'));
    *count = 0;
    // A text without the opening brace is reported as malformed but still scanned from position 0,
    // so files that can be read are returned anyway.
    ErrCode status = !text.empty() && text[0] == '{' ? 0 : kListMalformed;
    size_t pos = status == 0 ? 1 : 0;
    const size_t end = text.size();
    uint32_t n = 0;
    while (pos < end) {
        // The caller's array must hold kCameraFileListMax entries; files beyond that are dropped
        // without changing the status.
        if (n == kCameraFileListMax) break;
        const size_t c1 = text.find(',', pos);
        if (c1 == std::string_view::npos) {
            if (text.find('}', pos) == std::string_view::npos) status = kListMalformed;
            break;
        }
        // The name lies between the quote at pos and the quote before c1.
        if (c1 < pos + 2 || c1 - pos - 2 > kCameraFileNameMax) {
            status = kListMalformed;
            break;
        }
        // In {"a.cine", 12, "2020-1-2 3:4:5"} pos is 1 and c1 is 9, so the name has 9 - 1 - 2 = 6
        // characters. The test above keeps this subtraction from wrapping and the name within its
        // field.
        const std::string_view name = text.substr(pos + 1, c1 - pos - 2);
        const size_t c2 = text.find(',', c1 + 1);
        if (c2 == std::string_view::npos) {
            status = kListMalformed;
            break;
        }
        int64_t size = 0;
        // A size that does not parse stays 0 and the file is kept.
        ParseI64(text.substr(c1 + 1, c2 - c1 - 1), &size);
        size_t c3 = c2 + 2 <= end ? text.find(',', c2 + 2) : std::string_view::npos;
        // The last file has no comma after it, so its closing brace marks the end instead.
        if (c3 == std::string_view::npos && c2 + 2 <= end) c3 = text.find('}', c2 + 2);
        if (c3 == std::string_view::npos || c3 < c2 + 3) {
            status = kListMalformed;
            break;
        }
        CameraFileEntry& e = entries[n++];
        // The cut still includes the closing quote, and the brace when another file follows;
        // FileTime ignores both.
        e.time = FileTime(text.substr(c2 + 3, c3 - c2 - 3));
        e.size = static_cast<uint64_t>(size);
        std::memcpy(e.name, name.data(), name.size());
        e.name[name.size()] = 0;
        // Steps over the comma, CR, LF and opening brace to the next file's opening quote. After
        // the last file this lands past its closing brace and the loop ends.
        pos = c3 + 4;
    }
    // Oldest first, with equal times left in the camera's order. The index passed to
    // QvfReadCFFileList refers to this order.
    std::stable_sort(entries, entries + n,
                     [](const CameraFileEntry& a, const CameraFileEntry& b) { return a.time < b.time; });
    *count = n;
    LogList(entries, n, status);
    return status;
}

ErrCode ReadCameraFileList(uint32_t cn, CameraFileEntry* entries, uint32_t* count) {
    *count = 0;
    std::vector<char> reply(kCameraFileListReplyBytes);
    const ErrCode status = WriteLongCmd(cn, "cfls\r\n", reply.data(), static_cast<uint32_t>(reply.size()));
    // Guarantees a terminator inside the buffer before the reply is measured as a string.
    reply.back() = 0;
    const ErrCode parsed = ParseFileList(std::string_view(reply.data()), entries, count);
    if (parsed != 0 && DebOn(1)) Debprintf("\nReadCameraFileList: list reply malformed (%d)", parsed);
    // Returns the command's status only: a malformed list is logged, and the entries read before
    // the fault still count.
    return status;
}

QVAPI ErrCode QvfReadCFFileList(uint32_t CN, uint32_t* count, uint32_t* times, int32_t index, uint64_t* size,
                                char* name) {
    if (!count) return 0;
    // On entry count is the room in times, on return the number of files listed: with room for 10
    // and 25 files, 10 times are written and count becomes 25. The name buffer needs
    // kCameraFileNameMax + 1 bytes.
    const uint32_t room = *count;
    if (!HasCameraFiles(CN)) return LogErr(kNoCameraFiles, "QvfReadCFFileList");
    if (name) name[0] = 0;
    if (size) *size = 0;
    if (CP[CN].CameraKind == kKindSimulated) {
        *count = 0;
        return qv::kSimulated;
    }
    std::vector<CameraFileEntry> entries(kCameraFileListMax);
    uint32_t n = 0;
    const ErrCode status = ReadCameraFileList(CN, entries.data(), &n);
    *count = n;
    if (times)
        for (uint32_t i = 0; i < std::min(room, n); ++i) times[i] = entries[i].time;
    if (index >= 0 && static_cast<uint32_t>(index) < n) {
        if (name) {
            const size_t len = strnlen(entries[index].name, kCameraFileNameMax);
            std::memcpy(name, entries[index].name, len);
            name[len] = 0;
        }
        if (size) *size = entries[index].size;
    }
    return LogErr(status, "QvfReadCFFileList");
}

QVAPI ErrCode QvfReadCFFile(uint32_t CN, const char* name, uint8_t* destination, int64_t offset, int32_t count) {
    if (!HasCameraFiles(CN)) return LogErr(kNoCameraFiles, "QvfReadCFFile");
    if (!name || (!destination && count != 0)) return LogErr(qv::kNullPointer, "QvfReadCFFile");
    if (count < 0 || offset < 0 ||
        !CameraFileNameSendable(std::string_view(name, strnlen(name, kCameraFileNameMax + 1))))
        return LogErr(qv::kImproperArg, "QvfReadCFFile");
    if (count == 0) return 0;
    // An offline camera is refused at once, except on the enumeration thread.
    if (std::atomic_ref<uint32_t>(CP[CN].Offline).load() != 0 && plat::GetCurrentThreadId() != EnumThreadID.load())
        return LogErr(qv::kImageTransferTimeout, "QvfReadCFFile");
    // From here on the image request is held, so the loop below leaves by break and not by return,
    // to reach the release after it.
    if (ErrCode sem = BeginRegisterImageRequestFlash(CN)) return LogErr(sem, "QvfReadCFFile");

    ErrCode status = 0;
    std::vector<char> buffer(kCmdBufferSize);
    int64_t at = offset;
    int32_t left = count;
    uint8_t* out = destination;
    // Each pass asks for all that is left, and the camera may grant less. For 1000 bytes with 600
    // granted, the next command asks for 400 at offset + 600.
    while (left > 0) {
        std::snprintf(buffer.data(), buffer.size(), "cfread {filename: \"%s\", offset:%lld, count:%d}", name,
                      static_cast<long long>(at), left);
        // The reply replaces the command in the same buffer, which is why the command is formatted
        // anew on each pass.
        const ErrCode cmd = WriteCmdGR(CN, buffer.data());
        buffer.back() = 0;
        if (!Answered(cmd)) {
            status = cmd;
            break;
        }
        // Only positive codes are merged here; an error reply from the camera fails the check
        // below and becomes kReadMalformed.
        if (cmd > 0) Merge(status, cmd);
        const char* colon = std::strchr(buffer.data(), ':');
        int64_t n = 0;
        // The granted byte count follows the first colon. A count of 0 would make no progress, and
        // one above left would overrun the destination.
        if (!StartsWithOk(buffer.data()) || !colon || !ParseI64(colon + 1, &n) || n <= 0 || n > left) {
            if (DebOn(1)) Debprintf("\nQvfReadCFFile: refused read reply: %.100s", buffer.data());
            status = kReadMalformed;
            break;
        }
        const int64_t got = DataRecvl(CN, out, static_cast<uint64_t>(n), DataTimeOut(CN, static_cast<uint64_t>(n)));
        if (got < n) {
            // The rest of this chunk may still arrive later and would be
            // taken for the next transfer's bytes: the connection is gone.
            MarkCameraLost(CN, true);
            status = qv::kImageTransferTimeout;
            break;
        }
        out += n;
        at += n;
        left -= static_cast<int32_t>(n);
    }
    Merge(status, QvfReleaseSemaphore(CP[CN].ImgReq.hImgOrTimeSemaphore, 1, nullptr));
    if (DebOn(0))
        Debprintf("\nQvfReadCFFile returns CN = %d szCamFN = %s, SeekPos = %llu, Size = %d hRetAcc = %d",
                  static_cast<int>(CN), name, static_cast<unsigned long long>(offset), static_cast<int>(count), status);
    return LogErr(status, "QvfReadCFFile");
}

QVAPI ErrCode QvfReadCFSR(uint32_t CN, const char* name, uint8_t* destination) {
    if (!destination) return LogErr(qv::kNullPointer, "QvfReadCFSR");
    // The destination must have room for 16 bytes, file positions 876 to 891; the name is checked
    // by QvfReadCFFile.
    return QvfReadCFFile(CN, name, destination, kFrameHeaderOffset, kFrameHeaderBytes);
}

QVAPI ErrCode QvfReadTriggerTime(uint32_t CN, const char* name, uint8_t* destination) {
    if (!destination) return LogErr(qv::kNullPointer, "QvfReadTriggerTime");
    // Delivers the 8 bytes at positions 36 to 43 as the file stores them, with no zone conversion.
    return QvfReadCFFile(CN, name, destination, kTriggerTimeOffset, kTriggerTimeBytes);
}

QVAPI ErrCode QvRemoveCameraFile(uint32_t CN, const char* name) {
    // CN is range-checked again because HasCameraFiles also answers false for a number beyond the
    // pool, which must not index CP.
    if (!HasCameraFiles(CN) && !(CN < kMaxCameras && StreamerCamera(CN)))
        return LogErr(kNoCameraFiles, "QvRemoveCameraFile");
    if (!name) return LogErr(qv::kNullPointer, "QvRemoveCameraFile");
    if (!CameraFileNameSendable(std::string_view(name, strnlen(name, kCameraFileNameMax + 1))))
        return LogErr(qv::kImproperArg, "QvRemoveCameraFile");
    std::vector<char> buffer(kCmdBufferSize);
    std::snprintf(buffer.data(), buffer.size(), "cfrm {filename: \"%s\"}", name);
    const ErrCode command = WriteCmdGR(CN, buffer.data());
    // The buffer now holds the reply, which RemovalStatus reads as a string.
    buffer.back() = 0;
    const ErrCode status = RemovalStatus(command, buffer.data());
    return LogErr(status, "QvRemoveCameraFile");
}
