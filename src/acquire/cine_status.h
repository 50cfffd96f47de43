// The state of every cine of a camera (stored, active, triggered), the
// camera's "cstats" reply, the "DEF" word of a cine's state, the camera's
// live cine handle and the intersection of image ranges.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/cine_state.h"
#include "qvcon/acquire.h"
#include "qvcon/types.h"

// The exported calls (QvGetCineStatus with an array of as many entries as
// the caller sees cines, QvSetDEFAttr, QvGetDEFAttr, QvfGetLiveCH and
// QvfIntersectRanges) are declared in qvcon/acquire.h, which leaves the
// entry's definition here.

// A "cstats" reply parsed into `entries` states (cleared first); *count (may
// be null) := the partitions the reply names.
void ParseCineStates(std::string_view reply, CineStatus* states, uint32_t entries, uint32_t* count);
// The same into the camera's L entries; 0.
ErrCode ParseCineStatus(uint32_t cn, std::string_view reply, CineStatus* states, uint32_t* count);
// The first cine from 1 to L - 1 that is Active, 0 when none.
uint32_t FirstActiveCine(uint32_t cn, const CineStatus* states);
// The camera's cine states read into L entries (QvGetCineStatus); its status
// is merged into *status.
std::vector<CineStatus> ReadAllCineStates(uint32_t cn, ErrCode* status);
// The Stored cines among 1 to the partition count.
uint32_t StoredCines(uint32_t cn, const std::vector<CineStatus>& states);
