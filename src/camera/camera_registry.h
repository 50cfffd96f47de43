// The camera dictionary and save counts kept in the registry.
#pragma once

#include <cstdint>

#include "diag/registry_store.h"

// One value per record of the "Camera Dictionary"; the worst code.
ErrCode UpdateCameraDictionary(uint32_t count, const CameraIDInfo* records);
// The dictionary's list in the log (bit 0), at the last unregistration.
void LogCameraDictionary();

// The save counter mirrored by serial number ("CamSaveCount\Serial%u").
// ReadCamSaveCount: a missing value is written from *count; below 1 gives 1.
ErrCode ReadCamSaveCount(uint32_t cn, uint32_t* count);
ErrCode WriteCamSaveCount(uint32_t cn, uint32_t count);   // stores at least 1
