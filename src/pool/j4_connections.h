// J4 systems in the pool: each unit paired with its source camera, the
// slices put in slice order, and a virtual camera added for a source with
// two slices or more.
#pragma once

#include <cstdint>

#include "core/status_codes.h"

// Links the J4 units of the pool; once per pool build, after every camera
// was added. 109: a unit's controller is not in the pool (a placeholder
// source stands in); -289: slice positions that do not match the stored
// slice count (the units stay paired, no virtual camera); -258: no record
// left for a placeholder or a virtual camera.
ErrCode FindJ4Connections();

// Adds the virtual camera of a source whose slices are in order, at the
// next camera number. The status of adding it.
ErrCode AddVirtualJ4(uint32_t sourceCn);

// The pairing rule: a unit whose controller reports another version than
// the camera found with its serial still belongs to it when the two are
// known to work together.
bool CameraSlicePairOk(uint32_t unitCamVer, uint32_t foundCamVer);
// The version of the placeholder source a unit gets after a pairing that failed.
uint32_t PlaceholderSourceVersion(uint32_t unitCamVer);
