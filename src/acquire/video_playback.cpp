// Video output of the camera: the frequencies of its video systems.
#include "acquire/video_playback.h"

#include "diag/not_built.h"

QVAPI uint32_t QvfVideoFrequency(uint32_t CN) {
    QV_NOT_BUILT();
    // No video system known yet: no frequency.
    return 0;
}
