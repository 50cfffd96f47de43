// The emulated camera's 10-Gigabit sender: where its raw frames go.
#pragma once

#include <functional>
#include <string>

#include "commands.h"

namespace qvcam::detail {

// Takes one raw frame; set by the test (an in-process frame queue).
void SetTenGigSink(CameraState& state, std::function<void(const std::string&)> sink);
// Sends the frames also out of an AF_PACKET socket on the interface, from
// its hardware address; false (with the reason) when it cannot be opened.
bool SetTenGigInterface(CameraState& state, const std::string& ifName, std::string* error);

}  // namespace qvcam::detail
