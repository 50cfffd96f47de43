// Recording into camera memory: the record calls, the software trigger, the
// count of stored cines, and the FireWire image stream's switch between the
// bus and the video output.
#pragma once

#include <cstdint>

#include "qvcon/types.h"

// Deletes the stored cines and records into cine 1.
QVAPI ErrCode QvRecordCine(uint32_t CN);
// Records into the camera's next free partition, deleting nothing.
QVAPI ErrCode QvRecordCineNoDel(uint32_t CN);
// Deletes the cine and records into it.
QVAPI ErrCode QvRecordSpecificCine(uint32_t CN, int32_t cine);
// Triggers the recording in progress.
QVAPI ErrCode QvSendSoftwareTrigger(uint32_t CN);
// *has := 1 when any partition holds a stored cine.
QVAPI ErrCode QvHasCine(uint32_t CN, uint32_t* has);
// Stored cines in camera memory and in non-volatile memory; either pointer
// may be null, not both.
QVAPI ErrCode QvGetCineCount(uint32_t CN, uint32_t* ramCount, uint32_t* nvmCount);
// FireWire cameras: the image stream to the video output, and back to the bus.
QVAPI ErrCode QvStreamToVideo(uint32_t CN);
QVAPI ErrCode QvStreamTo1394(uint32_t CN);
