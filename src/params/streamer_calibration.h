// Reading the calibration (offsets and gains) of a streamer camera that is
// new to this computer: asked for, read by a worker into maps of its own
// under a progress window, and put into the record only when it finished in
// time and well. PrepareNewStreamerCamera is declared in
// transport/streamer_bridge.h, where its callers find the streamer library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// The expected reading time of a camera version, in seconds.
uint32_t StreamerCalSeconds(uint32_t camVer);
// The reading mode the streamer library is given for a camera version in a
// sensor mode.
uint32_t StreamerCalMode(uint32_t camVer, uint32_t sensorMode);

// Puts maps a reading made into the record in one step, under the camera's
// map lock; the imaging layer installs it at load. bytes: of each map.
using StreamerMapsInstaller = void (*)(uint32_t cn, const uint16_t* offsets, const uint16_t* gains, size_t bytes);
void SetStreamerMapsInstaller(StreamerMapsInstaller installer);

// The clock of the wait: how many real milliseconds step `step` of a reading
// expected to take `total` seconds may wait for the worker (1,000 until a
// test sets another), with the progress window's text.
using StreamerCalClock = std::function<uint32_t(const char* progressText, uint32_t total, uint32_t step)>;
void SetStreamerCalClockForTest(StreamerCalClock clock);   // empty: the real clock again
// Workers that have not yet returned, those given up on included.
uint32_t StreamerCalWorkersRunning();
