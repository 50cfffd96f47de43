// Building the camera pool and keeping it current.
#pragma once

#include "qvcon/types.h"

// (Re)builds the pool; the progress argument goes to every camera added.
QVAPI ErrCode QvCreateCameraPool(ProgressCallback progress);
// One pass of the pool-update thread over network and streamer cameras.
QVAPI ErrCode QvUpdateCameraPool(void);
QVAPI ErrCode QvStreamerUpdateCameraPool(void);
