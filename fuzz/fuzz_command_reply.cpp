// Command-reply framing and the mapping of a reply to a status: whatever a
// camera sends on its command socket (continuation lines, error prefixes,
// lone CR or LF, replies longer than the buffer) is read by the library's own
// response reader into a buffer of the size given, then mapped to its code.
// The camera is the other end of a local socket pair: no network.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>

#include "core/status_messages.h"
#include "fuzz_support.h"
#include "transport/socket_io.h"

namespace {

constexpr uint32_t kReadTimeOutMs = 2000;   // never waited for: the camera's end is closed

// What a camera sent and the library's reader made of it.
void CheckResponse(std::string_view sent, const char* buffer, uint32_t size, bool console, ErrCode status) {
    FUZZ_CHECK(status == 0 || status == qv::kCmdTimeout || status == qv::kImproperArg || status < -10000);
    if (status == qv::kImproperArg) return;
    FUZZ_CHECK(Terminated(buffer, size));
    const size_t length = std::strlen(buffer);
    // At most the cap and the blank, CR and LF that mark a cut reply.
    FUZZ_CHECK(length <= size - 10 + 3);
    // What the reader kept is what the camera sent, up to the marks of a cut.
    const size_t kept = length >= 3 && buffer[length - 3] == ' ' && buffer[length - 2] == '\r' &&
                                buffer[length - 1] == '\n' && length - 3 <= sent.size()
                            ? length - 3
                            : length;
    // A NUL the camera sent may stand as a blank in the text.
    FUZZ_CHECK(kept <= sent.size());
    for (size_t i = 0; i < kept; ++i) FUZZ_CHECK(buffer[i] == sent[i] || (sent[i] == 0 && buffer[i] == ' '));
    // A NUL left among the camera's bytes ends the text early for every reader.
    const bool cutByNul = length < sent.size() && sent[length] == 0;
    if (status == 0 && !cutByNul) {
        // A reply that was taken ends with CR LF (also a cut one, after its
        // blank), on the console also with LF CR.
        FUZZ_CHECK(length >= 2);
        const bool crlf = buffer[length - 2] == '\r' && buffer[length - 1] == '\n';
        const bool lfcr = console && buffer[length - 2] == '\n' && buffer[length - 1] == '\r';
        FUZZ_CHECK(crlf || lfcr);
    }

    // A whole reply that fits is taken as it came: it ends with a CR LF (on
    // the console also LF CR) that no backslash continues.
    const size_t cap = console ? std::min<size_t>(19990, size - 10) : size - 10;
    const size_t n = sent.size();
    const bool ends = n >= 2 && ((sent[n - 2] == '\r' && sent[n - 1] == '\n') ||
                                 (console && sent[n - 2] == '\n' && sent[n - 1] == '\r'));
    if (ends && (n == 2 || sent[n - 3] != '\\') && n <= cap && !std::memchr(sent.data(), 0, n)) {
        FUZZ_CHECK(status == 0);
        FUZZ_CHECK(length == n && std::memcmp(buffer, sent.data(), n) == 0);
    }

    const ErrCode code = CheckResponseErr(buffer);
    FUZZ_CHECK(code == 0 || code == qv::kCmdNotClean || code == qv::kCmdEmpty || code == qv::kCmdErrReply ||
               code == qv::kCmdBusy || code == qv::kCmdUnknown);
    FUZZ_CHECK((code == qv::kCmdEmpty) == (buffer[0] == 0));
    FUZZ_CHECK((code == 0 || code == qv::kCmdEmpty) == (std::strncmp(buffer, "ERR", 3) != 0));
    FUZZ_CHECK(Terminated(LastCamErrText, kErrTextSize));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const bool console = in.TakeBool();
    // The caller's buffer: any size up to a little past the normal 20,000.
    const uint32_t bufferSize = console ? kCmdBufferSize : in.TakeBelow(kCmdBufferSize + 2000);
    const std::string_view reply = in.Rest();

    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 0;
    fcntl(pair[1], F_SETFL, O_NONBLOCK);
    size_t sent = 0;
    while (sent < reply.size()) {
        const ssize_t n = send(pair[1], reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;   // the pair's buffer is full: the camera sent this much
        sent += static_cast<size_t>(n);
    }
    close(pair[1]);   // the camera is done: the reader meets the end, never a wait

    std::unique_ptr<char[]> buffer(new char[bufferSize ? bufferSize : 1]);
    std::memset(buffer.get(), 0x5A, bufferSize ? bufferSize : 1);
    const ErrCode status = console ? GetResponseSockConsole_5(pair[0], buffer.get(), kReadTimeOutMs)
                                   : GetResponseSock(pair[0], buffer.get(), bufferSize, kReadTimeOutMs);
    close(pair[0]);
    if (bufferSize < 20) {
        FUZZ_CHECK(status == qv::kImproperArg);
        return 0;
    }
    CheckResponse(reply.substr(0, sent), buffer.get(), bufferSize, console, status);
    return 0;
}
