// Texts that describe the system for support: the registration banner and
// the system report in the log, the time line of unregistration, the report
// file and its pieces, the camera report.
#pragma once

#include <cstdint>
#include <string>

#include "qvcon/types.h"

// The banner of a first registration, then the system report.
void LogRegistrationBanner();
void LogSystemReport();
// "\nCurrent computer time: %s Computer tick: %u"
void LogTimeLine();
// The processor line for a SIMD level of the image-processing library.
std::string SimdLine(uint32_t level);
