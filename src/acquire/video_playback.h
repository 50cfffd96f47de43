// Playback on the camera's video output: the frequency of its video system,
// the speed it can play at, the playback control and the image shown, and
// five obsolete calls.
#pragma once

#include <cstdint>

#include "qvcon/acquire.h"
#include "qvcon/types.h"

// Video frame frequency of the camera's video system, in mHz.
QVAPI uint32_t QvfVideoFrequency(uint32_t CN);
// The playback rate the camera can actually give for a requested one (mHz,
// negative backwards).
QVAPI int32_t QvfRealVideoPlayFrequency(uint32_t CN, int32_t rate);
// Plays cine's range at speed mHz (negative backwards, 0 pauses); without a
// range only the speed changes. A cine below 1 with a range is live video.
QVAPI ErrCode QvVideoPlay(uint32_t CN, int32_t cine, const ImageRange* range, int32_t speed);
// *frame := the image on the video output.
QVAPI ErrCode QvGetVideoFrNr(uint32_t CN, uint32_t* frame);
// Obsolete: 0, nothing done.
QVAPI ErrCode QvGetVideoRange(uint32_t CN, ImageRange* range);
QVAPI ErrCode QvSetVideoRange(uint32_t CN, const ImageRange* range);
QVAPI ErrCode QvfRestoreOldResetLineGains(uint32_t CN);
QVAPI ErrCode QvfUpdateResetLineGains(uint32_t CN);
QVAPI ErrCode QvfWithResetLineCorrection(uint32_t CN);

// A playback speed as the camera takes it: images advanced per video frame
// (negative backwards, 0 paused) and video frames each image is shown.
struct PlaySpeed {
    int32_t step;
    uint32_t divisor;
};
PlaySpeed SplitPlaySpeed(int32_t speed, uint32_t frequency);
// The video frequency of a video-system code, in mHz.
uint32_t VideoSystemFrequency(uint32_t code);
