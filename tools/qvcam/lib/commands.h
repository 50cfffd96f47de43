// The command interpreter: one request line in, one reply out. It knows
// nothing of sockets; what the front end must do besides writing the reply
// (connect a data socket, stream pixels) comes back in the Reply.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model.h"

namespace qvcam::detail {

struct Reply {
    enum class Data { None, ConnectBack, Attach };
    std::string text;          // exact bytes for the command socket
    bool silent = false;       // nothing at all is written
    Data data = Data::None;    // data-socket set-up asked for by the request
    uint16_t dataPort = 0;     // the library's port named in the request
};

// The camera as the interpreter sees it. Guarded by the front end's mutex.
struct CameraState {
    explicit CameraState(const Config& config) : model(config) {}
    Model model;
};

Reply HandleRequest(CameraState& state, std::string_view line);

}  // namespace qvcam::detail
