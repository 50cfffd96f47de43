// The black and white levels of images returned as the camera sent them.
#include <gtest/gtest.h>

#include <cstring>

#include "core/status_codes.h"
#include "core/camera_record.h"
#include "settings/setup_conversions.h"

namespace {

constexpr uint32_t kCn = 7;

struct LevelCase {
    uint32_t bits;
    int32_t mode;
    uint32_t floor;
    uint32_t firmware;
    int32_t black, white;
};

// Catches the packed modes taking the bit-depth rule, the black floor applied
// to old firmware or without the record's flag, and a depth outside 8..16
// shifting the levels out of range.
TEST(DefaultBWLevels, PackedModesDepthAndBlackFloor) {
    const LevelCase cases[] = {
        {10, 1, 1, 700, 64, 1014},     {12, 2, 0, 100, 64, 4064},   {8, 0, 0, 700, 0, 254},
        {12, 0, 1, 575, 64, 4064},     {12, 0, 1, 574, 0, 4064},    {12, 0, 0, 700, 0, 4064},
        {16, 0, 1, 700, 1024, 65024},  {40, 0, 1, 700, 4, 254},
    };
    const uint32_t savedFloor = CP[kCn].BlackLevelFloor, savedFirmware = CP[kCn].FirmwareVersion;
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "bits " << c.bits << " mode " << c.mode << " fw " << c.firmware);
        CP[kCn].BlackLevelFloor = c.floor;
        CP[kCn].FirmwareVersion = c.firmware;
        int32_t black = -1, white = -1;
        EXPECT_EQ(DefaultBWLevels(kCn, c.bits, c.mode, &black, &white), qv::kOk);
        EXPECT_EQ(black, c.black);
        EXPECT_EQ(white, c.white);
    }
    CP[kCn].BlackLevelFloor = savedFloor;
    CP[kCn].FirmwareVersion = savedFirmware;
}

}  // namespace
