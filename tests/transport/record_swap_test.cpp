// Several client threads exchanging commands with two cameras, before and
// after their records are swapped whole. Built with ThreadSanitizer this
// shows that each record's command mutex guards that record's socket and
// statistics: a swap that left a lock behind, or two records sharing one,
// shows up as a race on the statistics written under the mutex (debug bit 0).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "diag/debug_log.h"
#include "core/camera_record.h"
#include "transport/camera_vars.h"
#include "transport/command_channel.h"
#include "transport/emu_fixture.h"

namespace {

class RecordSwap : public emu::EmuTest {
protected:
    void SetUp() override {
        EmuTest::SetUp();
        Attach(1, StartCamera("127.0.0.4", 31001));
        Attach(2, StartCamera("127.0.0.5", 31002));
        savedMask_ = DebugMaskNow();
        SetDebugMask(savedMask_ | 1u);   // statistics are kept under bit 0
    }
    void TearDown() override {
        SetDebugMask(savedMask_);
        EmuTest::TearDown();
    }

    // Threads read "info.serial" on both cameras; returns how many answers
    // came from the wrong camera or failed.
    int Hammer(uint32_t serialOf1, uint32_t serialOf2) {
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < 40; ++i) {
                    const uint32_t cn = (i + t) % 2 ? 1 : 2;
                    int32_t serial = 0;
                    if (ReadInt(cn, &serial, "info.serial") != 0 ||
                        static_cast<uint32_t>(serial) != (cn == 1 ? serialOf1 : serialOf2))
                        ++wrong;
                }
            });
        }
        for (auto& th : threads) th.join();
        return wrong.load();
    }
    uint32_t savedMask_ = 0;
};

TEST_F(RecordSwap, LocksTravelWithRecords) {
    EXPECT_EQ(Hammer(31001, 31002), 0);
    const HANDLE m1 = CP[1].hCmdMutex, m2 = CP[2].hCmdMutex;
    ASSERT_NE(m1, m2);

    SwapCameraRecords(1, 2);
    EXPECT_EQ(CP[1].hCmdMutex, m2);
    EXPECT_EQ(CP[2].hCmdMutex, m1);
    EXPECT_EQ(Hammer(31002, 31001), 0) << "a camera number answered for the other camera";

    // Both records kept their statistics, each under its own lock.
    for (uint32_t cn : {1u, 2u}) {
        EXPECT_TRUE(CP[cn].ShortestCmd.valid);
        EXPECT_TRUE(CP[cn].LongestCmd.valid);
        EXPECT_STREQ(CP[cn].LongestCmd.text, "get info.serial");
    }
}

}  // namespace
