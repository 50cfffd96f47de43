// Whether a camera's clock runs in local time decides every time-zone
// correction of its clock, trigger times and time stamps.
#include <gtest/gtest.h>

#include "core/camera_record.h"
#include "transport/time_records.h"

namespace {

struct LocalTimeCase {
    uint32_t camVer, firmware;
    bool local;
};

// The edges of both rules: the FireWire models 4 to 6 whatever their
// firmware, and firmware releases 1 to 294 on any model (0 is no release).
constexpr LocalTimeCase kLocalTimeCases[] = {
    {4, 0, true},    {6, 900, true},   {3, 0, false},  {7, 0, false},
    {7, 1, true},    {7, 294, true},   {7, 295, false}, {2501, 800, false},
};

// An off-by-one at either edge would shift the clock of a whole family of
// cameras by the host's zone.
TEST(CameraClockZone, LocalTimeByModelAndFirmwareRelease) {
    const CameraRecord saved = CP[5];
    for (const LocalTimeCase& c : kLocalTimeCases) {
        CP[5].CamVer = c.camVer;
        CP[5].FirmwareVersion = c.firmware;
        EXPECT_EQ(CameraKeepsLocalTime(5), c.local) << "version " << c.camVer << ", firmware " << c.firmware;
    }
    CP[5] = saved;
}

// A camera number past the array is never read and never counts as local.
TEST(CameraClockZone, NumberPastTheArrayIsNotLocal) {
    EXPECT_FALSE(CameraKeepsLocalTime(kMaxCameras));
    EXPECT_FALSE(CameraKeepsLocalTime(UINT32_MAX));
}

}  // namespace
