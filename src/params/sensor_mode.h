// The sensor mode of a network camera: reading it, changing it and waiting
// for the camera to restart in the new mode.
#pragma once

#include <cstdint>

#include "params/selectors.h"
#include "params/eth_selectors_write.h"

// ---- sensor modes -----------------------------------------------------------------
// Selector 1088 read (with the refresh of the record's caches when the
// camera changed its mode) and write (the mode change and the wait for the
// camera's restart).
ErrCode ReadSensorMode(uint32_t cn, uint32_t* value);
ErrCode ChangeSensorMode(uint32_t cn, uint32_t mode);

// The writer selector 1136 points at.
ErrCode IpSetSensorMode(uint32_t cn, uint32_t sel, void* pVal);
