// Asynchronous FireWire access: the piece size a stored block size gives, and
// 48-bit addresses that carry from the low into the high part.
#include <gtest/gtest.h>

#include <vector>

#include "core/camera_record.h"
#include "core/record_blocks.h"
#include "transport/emu_fixture.h"
#include "transport/firewire_registers.h"

namespace {

constexpr uint32_t kCn = 1;

struct Piece {
    uint32_t high, low, length, blockSize;
    bool operator==(const Piece&) const = default;
};

struct Recorder {
    std::vector<Piece> pieces;
    static int32_t Transfer(void* ctx, uint32_t, uint8_t* block) {
        static_cast<Recorder*>(ctx)->pieces.push_back(
            {GetAt<uint16_t>(block, kFwBlockOffAddrHigh), GetAt<uint32_t>(block, kFwBlockOffAddrLow),
             GetAt<uint32_t>(block, kFwBlockOffLength), GetAt<uint32_t>(block, kFwBlockOffBlockSize)});
        return 0;
    }
    static void Pause(void*, uint32_t) {}
    static uint32_t Tick(void*) { return 0; }
};

class FwAsyncPieces : public ::testing::Test {
protected:
    void SetUp() override {
        emu::ResetRecord(kCn);
        CP[kCn].CameraKind = kKindFireWire;
        saved_ = FireWireBlockSize;
        const FwBackend b{Recorder::Transfer, Recorder::Transfer, Recorder::Pause, Recorder::Tick, &rec_};
        SetFwBackend(&b);
    }
    void TearDown() override {
        SetFwBackend(nullptr);
        FireWireBlockSize = saved_;
        emu::ResetRecord(kCn);
    }
    Recorder rec_;
    uint32_t saved_ = 0;
};

// A piece is whole 32-bit words from 4 to 65,536 bytes (0: 64): any other
// size would swap bytes across the camera's words.
TEST_F(FwAsyncPieces, BlockSizeIsWholeWords) {
    struct Row {
        uint32_t stored, piece;
    };
    const Row rows[] = {{0, 64},    {1, 4},         {2, 4},         {4, 4},          {6, 4},
                        {63, 60},   {64, 64},       {100, 100},     {65535, 65532},  {65536, 65536},
                        {70000, 65536}, {0xFFFFFFFFu, 65536}};
    std::vector<uint8_t> buffer(70000);
    for (const Row& r : rows) {
        FireWireBlockSize = r.stored;
        rec_.pieces.clear();
        EXPECT_EQ(Read1394(kCn, buffer.data(), FwRegister(0), 70000), 0);
        ASSERT_FALSE(rec_.pieces.empty());
        EXPECT_EQ(rec_.pieces[0].length, r.piece) << r.stored;
        EXPECT_EQ(rec_.pieces[0].blockSize, r.piece) << r.stored;
        EXPECT_EQ(rec_.pieces[0].length % 4, 0u);
    }
}

// 200 bytes from 64 below 4 GB: the second piece starts at low part 0 of
// the next high part, in both directions.
TEST_F(FwAsyncPieces, AddressesCarryIntoTheHighPart) {
    FireWireBlockSize = 64;
    const std::vector<Piece> want = {
        {0x2000, 0xFFFFFFC0u, 64, 64}, {0x2001, 0x0, 64, 64}, {0x2001, 0x40, 64, 64}, {0x2001, 0x80, 8, 64}};
    std::vector<uint8_t> buffer(200);
    EXPECT_EQ(Read1394(kCn, buffer.data(), 0x2000FFFFFFC0ull, 200), 0);
    EXPECT_EQ(rec_.pieces, want);
    rec_.pieces.clear();
    EXPECT_EQ(Write1394(kCn, buffer.data(), 0x2000FFFFFFC0ull, 200), 0);
    EXPECT_EQ(rec_.pieces, want);
}

}  // namespace
