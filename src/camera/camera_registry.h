// The camera dictionary and save counts kept in the registry.
#pragma once

#include <cstdint>

#include "diag/registry_store.h"

#include "qvcon/diag.h"

// UpdateCameraDictionary, LogCameraDictionary, ReadCamSaveCount and
// WriteCamSaveCount are exported: qvcon/diag.h declares them.
