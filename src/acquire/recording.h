// Recording into camera memory: the record calls, the software trigger, the
// count of stored cines, and the FireWire image stream's switch between the
// bus and the video output.
#pragma once

#include <cstdint>

// Its calls are all exported: QvRecordCine, QvRecordCineNoDel,
// QvRecordSpecificCine, QvSendSoftwareTrigger, QvHasCine, QvGetCineCount,
// QvStreamToVideo and QvStreamTo1394, declared in qvcon/acquire.h.
#include "qvcon/acquire.h"
#include "qvcon/types.h"
