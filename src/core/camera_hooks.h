// What lower layers ask of the layers that add cameras and build the pool:
// re-reading a camera after its sensor mode changed or after it reported
// changed parameters, partitioning it again after its memory changed. The pool sets these when the library is loaded; until
// then each answers 121 and does nothing.
#pragma once

#include <cstdint>

#include "core/status_codes.h"

struct CameraHooks {
    ErrCode (*fillCacheIds)(uint32_t cn);
    ErrCode (*initCamera)(uint32_t cn, uint32_t keepBuffers);
    ErrCode (*fillCineParamsCaches)(uint32_t cn);
    ErrCode (*buildLiveCine)(uint32_t cn);
    // A camera whose memory changed is partitioned again, into one cine.
    ErrCode (*repartitionOneCine)(uint32_t cn);
};

void SetCameraHooks(const CameraHooks& hooks);
const CameraHooks& UpperCameraHooks();
