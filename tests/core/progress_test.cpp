// Progress slots, the client's stop request and client functions.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/progress.h"

namespace {

class Progress : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(ProgressTable, 0, sizeof ProgressTable);
        ContinueFlag = 1;
    }
};

// "No progress" must neither stop the operation nor write into a slot.
TEST_F(Progress, NoneGoesOnAndTouchesNothing) {
    EXPECT_EQ(ReportProgress(0, 5, 77), 1u);
    for (uint32_t v : ProgressTable) EXPECT_EQ(v, 0u);
    EXPECT_EQ(ContinueFlag, 1u);
}

// A stop request stops exactly one report; the operation after it goes on.
TEST_F(Progress, SlotReportPollAndStopOnce) {
    EXPECT_NE(ReportProgress(3, 0, 40), 0u);
    uint32_t percent = 0;
    EXPECT_EQ(QvLVProgress(3, &percent, 1), 0);
    EXPECT_EQ(percent, 40u);

    EXPECT_EQ(QvLVProgress(3, &percent, 0), 0);
    EXPECT_EQ(ReportProgress(3, 0, 50), 0u);
    EXPECT_NE(ReportProgress(3, 0, 60), 0u);
    EXPECT_EQ(QvLVProgress(3, &percent, 1), 0);
    EXPECT_EQ(percent, 60u);
    EXPECT_EQ(ProgressTable[2], 0u);   // other slots stay apart
}

std::vector<std::pair<uint32_t, uint32_t>> gCalls;
int32_t StopAtSixty(uint32_t cn, uint32_t percent) {
    gCalls.emplace_back(cn, percent);
    return percent >= 60 ? 0 : 1;
}

// A client function sees the camera number and the percentage, and its
// zero answer reaches the operation.
TEST_F(Progress, ClientFunctionAnswers) {
    gCalls.clear();
    const auto cb = reinterpret_cast<ProgressCallback>(&StopAtSixty);
    EXPECT_NE(ReportProgress(cb, 7, 30), 0u);
    EXPECT_EQ(ReportProgress(cb, 7, 60), 0u);
    ASSERT_EQ(gCalls.size(), 2u);
    EXPECT_EQ(gCalls[1], std::make_pair(7u, 60u));
    for (uint32_t v : ProgressTable) EXPECT_EQ(v, 0u);
}

// Only slots 0..15 exist: a larger slot is refused and changes nothing.
TEST_F(Progress, SlotAboveFifteenTouchesNothing) {
    ProgressTable[15] = 9;
    uint32_t percent = 1234;
    EXPECT_EQ(QvLVProgress(16, &percent, 0), 114);
    EXPECT_EQ(QvLVProgress(0xFFFFFFFFu, &percent, 0), 114);
    EXPECT_EQ(percent, 1234u);
    EXPECT_EQ(ContinueFlag, 1u);
    EXPECT_EQ(QvLVProgress(15, &percent, 1), 0);
    EXPECT_EQ(percent, 9u);
    EXPECT_EQ(QvLVProgress(15, nullptr, 0), -200);
    EXPECT_EQ(ContinueFlag, 1u);
}

// The cine-file library's slot reports follow the same stop rule.
TEST_F(Progress, FileProgressWritesTheSlot) {
    EXPECT_NE(FileProgressToSlot(55, 2), 0u);
    EXPECT_EQ(ProgressTable[2], 55u);
    ContinueFlag = 0;
    EXPECT_EQ(FileProgressToSlot(56, 2), 0u);
    EXPECT_EQ(ContinueFlag, 1u);
    EXPECT_NE(FileProgressToSlot(57, 16), 0u);   // not a slot: ignored
}

}  // namespace
