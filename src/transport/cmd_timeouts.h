// Command and data time-outs of a camera, from its base time-out, its
// measured data speed and the registry coefficients.
#pragma once

#include <cstdint>

#include "transport/command_channel.h"

// --- time-outs --------------------------------------------------------------
uint32_t CommandTimeOut(uint32_t cn);             // BaseCmdTimeOut x ComTOCoeff
uint32_t DataTimeOut(uint32_t cn, uint64_t bytes);
uint32_t AdjustCmdTimeOut(uint32_t cn, uint32_t t);
uint32_t FullFrameTimeOut(uint32_t cn);
// The registry coefficients, read once per process.
double ComTOCoeff();
double DataSpCoeff();

// Tests change the registry coefficients between cases: forget the cached ones.
void ResetTimeOutCoefficientsForTest();
