// The command interpreter: one request in, one reply out. It knows nothing
// of sockets; what the front end must do besides writing the reply (set up
// the data socket, stream pixels, restart) comes back in the Reply.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <typeindex>
#include <typeinfo>
#include <optional>
#include <string>
#include <string_view>

#include "images.h"
#include "model.h"
#include "qvcam.h"

namespace qvcam::detail {

struct Reply {
    enum class Data { None, ConnectBack, Attach };
    std::string text;              // exact bytes for the command socket
    Data data = Data::None;        // data-socket set-up asked for by the request
    uint16_t dataPort = 0;         // the library's port named in the request
    std::optional<ImageSpec> image;  // pixels to stream on the data socket after the reply
    bool changesParams = false;    // other connections' next "clean" answers "ERR: not clean"
    bool restart = false;          // the camera restarts after this reply
};

// What one command connection remembers between requests.
struct Session {
    bool notClean = false;         // parameters changed by another connection
    bool console = false;          // "console 5" mode
};

// The camera as the interpreter sees it. Guarded by the front end's mutex.
struct CameraState {
    explicit CameraState(const Config& config) : model(config) {}
    Model model;
    std::string address;           // the camera's own address ("ifconfig")
    bool fullNameReplies = false;  // reply keys carry the whole variable name
    ImageFault imageFault = ImageFault::None;
    FlashFault flashFault = FlashFault::None;
    std::string focusState = "idle";
    int focusPosition = 500;
    // The last transfers made, shared by the data senders and the 10-Gigabit
    // sender. It has its own lock: the data senders use it without the front
    // end's mutex.
    ImageCache imageCache;

    // A feature's own state, made on first use (features keep theirs in a
    // struct of their own file instead of adding fields here).
    template <typename T>
    T& Ext() {
        auto& slot = extensions[std::type_index(typeid(T))];
        if (!slot) slot = std::make_shared<T>();
        return *static_cast<T*>(slot.get());
    }
    std::map<std::type_index, std::shared_ptr<void>> extensions;
};

Reply HandleRequest(CameraState& state, Session& session, std::string_view request);

}  // namespace qvcam::detail
