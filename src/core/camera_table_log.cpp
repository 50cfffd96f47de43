#include "core/camera_table_log.h"

#include "diag/not_built.h"

// No camera table in the log yet.
void DebPrCameraList(uint32_t firstCn) { QV_NOT_BUILT(); }
