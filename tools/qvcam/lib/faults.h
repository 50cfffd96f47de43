// Faults of a camera that misbehaves on the wire: it stops reading its
// command socket, never stops sending after a reply, or puts a NUL byte
// before a reply. The front end asks these between a request and the socket;
// the state lives in the camera's CameraState, under the front end's mutex.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "commands.h"

namespace qvcam::detail {

struct WireFaults {
    bool stopReading = false;       // requests stay unread in the socket
    std::string endlessPrefix;      // "": off
    std::string nulFirstPrefix;     // "": off
};

inline WireFaults& WireFaultsOf(CameraState& state) { return state.Ext<WireFaults>(); }

// The reply to a request line as this camera sends it.
void ShapeReply(const WireFaults& faults, std::string_view line, std::string& bytes);
// After its reply to this line the camera sends EndlessBlock() without end.
bool SendsWithoutEnd(const WireFaults& faults, std::string_view line);
// One block of what a camera that never stops sends: no line end in it, so no
// reply the library reads from it is ever complete.
const std::string& EndlessBlock();
// The reply itself goes out whole: the first block follows it after a pause
// (a reader that takes the reply at once sees it complete), then one block
// every kEndlessPauseMs, a steady stream rather than a flood that starves
// the host.
constexpr uint32_t kEndlessFirstPauseMs = 250;
constexpr uint32_t kEndlessPauseMs = 2;
// How often a camera that stopped reading looks whether it reads again.
constexpr uint32_t kStopReadingPollMs = 5;

}  // namespace qvcam::detail
