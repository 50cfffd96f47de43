// Wire faults: the reply shaping and the switches' rules. The front end
// (camera.cpp) holds the sockets and applies them.
#include "faults.h"

#include "wire.h"

namespace qvcam::detail {

namespace {

bool Matches(const std::string& prefix, std::string_view line) { return !prefix.empty() && StartsWith(line, prefix); }

}  // namespace

void ShapeReply(const WireFaults& faults, std::string_view line, std::string& bytes) {
    if (Matches(faults.nulFirstPrefix, line)) bytes.insert(bytes.begin(), '\0');
}

bool SendsWithoutEnd(const WireFaults& faults, std::string_view line) { return Matches(faults.endlessPrefix, line); }

const std::string& EndlessBlock() {
    static const std::string block(1024, '~');
    return block;
}

}  // namespace qvcam::detail
