// A camera record's lifecycle: what a pool build, adding a camera and
// removing one do to a record's blocks and maps.
#pragma once

#include <cstdint>

#include "core/camera_record.h"

// Fills the default blocks for a model and points every record at them.
void InitDefaultCameraRecords(uint32_t camVer, uint32_t cfaCode);
ErrCode AllocateCameraBuffers(uint32_t cn);
void InitCalibrationMaps(uint32_t cn, uint32_t pixelCount);
// Frees the record's blocks, maps, live cine and sockets and leaves it free
// and cleared whole, so that the next camera put into it inherits nothing of
// this one (address, identity, marks); its synchronisation objects stay.
ErrCode RemoveCamera(uint32_t cn);
// The same without the log line and the recount, for a free record about to
// take a camera: whatever it still holds (the default camera's blocks, the
// address of a camera that failed to connect) is released or cleared.
ErrCode ClearRecordForReuse(uint32_t cn);
ErrCode UpdateConfig(uint32_t cn, Setup* setup, HardAdj* hardAdj);
