/*
 * Answers a datagram that begins with the request, so a trailing NUL does no harm; generation 7
 * gets the short form, any other the long.
 */
#include "discovery.h"

#include "wire.h"

namespace qvcam::detail {

std::optional<std::string> DiscoveryReply(std::string_view request, const Identity& id) {
    if (!StartsWith(request, kDiscoveryRequest)) return std::nullopt;
    if (id.generation == 7) return "QV7 " + std::to_string(id.commandPort);
    return "QV16 " + std::to_string(id.commandPort) + " " + std::to_string(id.version) + " " +
           std::to_string(id.serial) + " \"" + id.name + "\"";
}

}  // namespace qvcam::detail
