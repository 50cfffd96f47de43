// Reading and writing one cine parameter by cine selector (QvCineGet and
// QvCineSet, declared in qvcon/params.h): the checks and the cine-state read
// they share, and the camera path that assembles the compound selectors
// (white balance, tone curve, colour matrices, image-processing fields) from
// several camera variables.
#pragma once

#include <cstdint>

// The name given to a custom colour matrix written without one.
constexpr const char kDefaultCustomMatrixName[] = "userMatrix";
// The name of the calibration colour matrix when written without one.
constexpr const char kCalibMatrixName[] = "calibMatrix";
// The name of a tone curve written without one (Qv16 cameras).
constexpr const char kDefaultToneName[] = "tone";
