// A camera record's lifecycle: what a pool build, adding a camera and
// removing one do to a record's blocks and maps.
#pragma once

#include <cstdint>

#include "core/camera_record.h"

// Fills the default blocks for a model and points every record at them.
void InitDefaultCameraRecords(uint32_t camVer, uint32_t cfaCode);
ErrCode AllocateCameraBuffers(uint32_t cn);
void InitCalibrationMaps(uint32_t cn, uint32_t pixelCount);
ErrCode RemoveCamera(uint32_t cn);
ErrCode UpdateConfig(uint32_t cn, Setup* setup, HardAdj* hardAdj);
