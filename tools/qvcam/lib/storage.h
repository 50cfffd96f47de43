// The emulated camera's non-volatile storage as the image command sees it.
#pragma once

#include <string>
#include <vector>

#include "commands.h"

namespace qvcam::detail {

// "img {cine:N, start:S, cnt:C, from:mag}" (or "fmt:flash"): images of saved
// flash cine N as P10, "OK! {fcine : N, res : WxH, fmt : 266}"; "ERR: no
// flash cine" for a flash cine not saved, "ERR: range" outside its images.
Reply FlashCineImage(CameraState& state, const std::vector<std::string>& tokens);

}   // namespace qvcam::detail
