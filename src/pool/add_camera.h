// Adding a camera: the identity caches of its record, its buffers, its
// settings file or flash copy, factory data, option checks, clock and the
// cached parameters of every cine.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/status_codes.h"
#include "qvcon/types.h"

// The serial a record keeps for the one a camera reports: the FireWire
// heads keep theirs in the factory form (0 stays 0).
uint32_t FactorySerial(uint32_t camVer, uint32_t serial);

// Turns the record the pool prepared (kind, address, socket or device set)
// into a usable camera. A non-zero keepBuffers leaves the record's blocks in
// place. A fatal step removes the camera again and its status is returned.
ErrCode AddCamera(uint32_t cn, ProgressCallback progress, uint32_t keepBuffers);

// FillCacheIDs, the buffers unless keepBuffers is set, then the partitions.
ErrCode InitCamera(uint32_t cn, uint32_t keepBuffers);

// Fills the record's identity caches by interface kind; a simulated or free
// record takes them from its Setup (status 100).
ErrCode FillCacheIDs(uint32_t cn);

// The cine-parameter array of the record: from the Setup for simulated
// cameras (100), from the camera for the others.
ErrCode FillCineParamsCaches(uint32_t cn);

// Qv16 cameras: sets a clock whose year is more than 5 years off the
// computer's. The status of the lock-flag read merged with selector 1120's.
ErrCode CheckCameraTime(uint32_t cn);
