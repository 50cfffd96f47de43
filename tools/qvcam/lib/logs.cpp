// The camera's own log, as support fetches it: "tail" answers the log text
// the camera keeps, "trace" a short trace of its last transfers. The log's
// length is the variable "log.bytes" (default 300), so a test can make it as
// long as it likes; its text is CameraLogText(length) of qvcam.h, followed
// by the CR LF that ends every reply.
#include <algorithm>
#include <string>

#include "extensions.h"

namespace qvcam {

std::string CameraLogText(size_t bytes) {
    std::string text;
    text.reserve(bytes + 32);
    for (uint32_t line = 0; text.size() < bytes; ++line) text += "camera log line " + std::to_string(line) + "\n";
    text.resize(bytes);
    return text;
}

namespace detail {
namespace {

Reply Tail(CameraState& s, Session&, std::string_view) {
    const int64_t bytes = s.model.Int("log.bytes", 300);
    Reply r;
    // A reply ends with CR LF, as every reply does.
    r.text = CameraLogText(static_cast<size_t>(std::clamp<int64_t>(bytes, 0, int64_t{64} << 20))) + "\r\n";
    return r;
}

Reply Trace(CameraState& s, Session&, std::string_view) {
    Reply r;
    r.text = "trace: serial " + s.model.Get("info.serial").value_or("0") + ", last transfer ok\r\n";
    return r;
}

constexpr CommandRow kRows[] = {{"tail", Tail}, {"trace", Trace}};
const bool kRegistered = (AddCommands(kRows), true);

}  // namespace
}  // namespace detail
}  // namespace qvcam
