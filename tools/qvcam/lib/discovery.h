// The camera's answer to the discovery request.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qvcam::detail {

// The request every camera answers: "quorvan?" (the library adds a NUL).
inline constexpr std::string_view kDiscoveryRequest = "quorvan?";

struct Identity {
    int generation;        // 7 or 16
    uint16_t commandPort;
    uint32_t version;      // "info.hwver"
    uint32_t serial;       // "info.serial"
    std::string name;      // "info.name" without its quotes
};

// The reply for a request datagram, or none when it is not the request.
// Generation 7: "QV7 <port>". Generation 16:
// "QV16 <port> <version> <serial> \"<name>\"".
std::optional<std::string> DiscoveryReply(std::string_view request, const Identity& id);

}  // namespace qvcam::detail
