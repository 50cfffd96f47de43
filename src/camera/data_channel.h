// A network camera's two connections: the command socket, and the data socket
// in one of the camera's two modes. Cameras whose features name "attach" take
// a data connection that the library opens to their data port and announces
// with "attach {port: %u}"; the others are told with "startdata {port: %u}"
// where to connect back to.
#pragma once

#include <cstdint>

#include "core/status_codes.h"

// Base command time-out and speed for time-outs a newly connected camera starts with.
constexpr uint32_t kNewCameraCmdTimeOutMs = 6000;
constexpr double kNewCameraDataSpeed = 100000.0;
constexpr uint32_t kFeaturesTextMax = 1023;

// Connects record cn's command socket to CamIpAddr and sets up its data
// socket; *camVerOut (may be null) gets the version the camera reported.
// Sockets the record still holds are closed first. On failure nothing stays
// open, and a record that is not Offline becomes free again (kind 0). A
// camera whose command times out is noted as mute for the build or pass
// that runs (camera/mute_cameras.h), and one already noted is not tried.
ErrCode CreateCameraSockets(uint32_t cn, uint32_t* camVerOut = nullptr);
