// Playback on the camera's video output: the frequency of its video system,
// the speed it can play at, the playback control and the image shown, and
// five obsolete calls.
#pragma once

#include <cstdint>

// The exported calls (QvfVideoFrequency, QvfRealVideoPlayFrequency,
// QvVideoPlay, QvGetVideoFrNr and the obsolete five) are declared in
// qvcon/acquire.h.
#include "qvcon/acquire.h"
#include "qvcon/types.h"

// A playback speed as the camera takes it: images advanced per video frame
// (negative backwards, 0 paused) and video frames each image is shown.
struct PlaySpeed {
    int32_t step;
    uint32_t divisor;
};
PlaySpeed SplitPlaySpeed(int32_t speed, uint32_t frequency);
// The video frequency of a video-system code, in mHz.
uint32_t VideoSystemFrequency(uint32_t code);
