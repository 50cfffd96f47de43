// Port descriptors of simulated cameras and port counts from a feature list.
#pragma once

#include <cstdint>

#include "pool/add_camera.h"

// ---- port descriptors of simulated cameras ----------------------------------
// For the camera versions of the two simulated port sets: port count 6 and
// the set's six descriptors in the record; false (record untouched) for
// other versions.
bool FillSimulatedPortDescriptors(uint32_t cn);

// The port count a features text names: the integer right after the word
// "ports" (0 when absent); values outside 0..20 become 20.
uint32_t PortCountFromFeatures(const char* features);
