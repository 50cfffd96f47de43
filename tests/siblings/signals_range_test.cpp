// QvSigV and QvRange stand-ins: arming, preferences and simulated range data.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "QvRange.h"
#include "QvSigV.h"

namespace {

// Checks the answers of both libraries on plain local buffers, where -200 is the result for a
// missing setup, range or negative count.
TEST(QvSigV, ArmingNeedsASetupAndPreferencesAreKept) {
    std::vector<uint8_t> setup(10416, 0);
    EXPECT_EQ(QvRecordSignals(0, reinterpret_cast<::Setup*>(setup.data())), 0);
    EXPECT_EQ(QvRecordSignals(0, nullptr), -200);
    EXPECT_EQ(QvfSignalSetRangeDataDisplayPreferences(5), 0);
    EXPECT_EQ(QvfSignalGetRangeDataDisplayPreferences(), 5);
}

// 16 bytes an image: image number, camera, cine, type; sizes are bounded.
TEST(QvRange, SimulatedRangeDataFollowsItsPattern) {
    // First image and count: -2 and 3 give images -2, -1 and 0, and as an unsigned word -2 reads
    // 0xFFFFFFFE.
    const int32_t range[2] = {-2, 3};
    // Four words for each of three images, plus a guard word that has to keep its value.
    std::vector<uint32_t> out(3 * 4 + 1, 0xDEADBEEF);
    ASSERT_EQ(QvFillSimRangeData(4, 2, 1, range, out.data()), 0);
    const uint32_t expected[12] = {0xFFFFFFFE, 4, 1, 2, 0xFFFFFFFF, 4, 1, 2, 0, 4, 1, 2};
    EXPECT_EQ(0, std::memcmp(out.data(), expected, sizeof expected));
    EXPECT_EQ(out[12], 0xDEADBEEF) << "wrote past the range";
    const int32_t absurd[2] = {0, -1};
    EXPECT_EQ(QvFillSimRangeData(4, 2, 1, absurd, out.data()), -200);
    EXPECT_EQ(QvFillSimRangeData(4, 2, 1, nullptr, out.data()), -200);
}

}  // namespace
