// Maintenance operations on a camera: its identifiers, flash format, the
// system date and the loader information file over SSH.
#pragma once

#include <cstdint>

#include "qvcon/types.h"

// address: IPv4, first octet in the top byte. time: seconds since 1970, UTC.
QVAPI ErrCode QvfSetDate(uint32_t address, uint32_t time);
// The camera's "date" output into text (size bytes, terminated).
QVAPI ErrCode QvfGetDate(uint32_t address, char* text, uint32_t size);
// Mode 1 records a dead battery in the camera's loader information file.
QVAPI ErrCode QvfUpdateBatteryStatus(uint32_t address, uint32_t mode);
