// Which block a cine number reads and writes: the default, live, RAM and
// flash numbers of each caller version, and no number past the blocks the
// record holds or the cines the camera has.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "core/caller_version.h"
#include "core/camera_record.h"
#include "core/status_codes.h"
#include "params/cine_blocks.h"
#include "params/cine_params.h"

namespace {

constexpr uint32_t kCn = 5;
constexpr uint32_t kBlocks = 64;   // what a client below version 769 sees

// Record kCn: a simulated camera with exactly kBlocks heap blocks, each a
// stored cine marked with its index in a field no repair touches, so that a
// read past them is a heap overflow under AddressSanitizer.
class CineNumbers : public ::testing::Test {
protected:
    void SetUp() override {
        savedCaller_ = CallerVersion;
        std::memcpy(&saved_, &CP[kCn], sizeof saved_);
        std::memset(&CP[kCn], 0, sizeof CP[kCn]);
        blocks_.reset(new AcquiParams[kBlocks]);
        for (uint32_t i = 0; i < kBlocks; ++i) {
            std::memset(&blocks_[i], 0, sizeof blocks_[i]);
            blocks_[i].ShutterOff = i;
            blocks_[i].Recorded = i > 0 ? 1 : 0;
        }
        CameraRecord& r = CP[kCn];
        r.CineParams = blocks_.get();
        r.Caps.maxcines = kBlocks;
        r.PartitionCnt = kBlocks - 1;
        r.FlashCineCount = 2;
    }
    void TearDown() override {
        std::memcpy(&CP[kCn], &saved_, sizeof saved_);
        CallerVersion = savedCaller_;
    }

    std::unique_ptr<AcquiParams[]> blocks_;
    uint32_t savedCaller_ = 0;
    CameraRecord saved_;
};

struct Case {
    uint32_t caller;
    int32_t cine;
    bool read;        // false: -293
    uint32_t entry;   // the block read
};

// Catches cine numbers mapped to the wrong block, and flash or out-of-range
// numbers indexing past the record's blocks (a flash cine 101 on a record of
// 64 blocks reading block 101).
TEST_F(CineNumbers, ACineNumberReadsABlockInsideTheRecord) {
    const Case cases[] = {
        {700, 3, true, 3},
        {700, 63, true, 63},
        {700, 64, false, 0},
        {700, 511, false, 0},
        {700, -1, true, 0},     // the cine being recorded: the live settings
        {700, -2, true, 0},     // the default cine
        {700, -3, false, 0},
        {700, 101, true, 0},    // flash cines of old clients, from their first
        {700, 102, true, 1},
        {700, 103, false, 0},   // beyond the stored flash cines
        {800, 101, false, 0},   // a RAM number past the blocks
        {800, 1001, true, 0},   // flash cines of newer clients
        {800, 1003, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "caller " << c.caller << " cine " << c.cine);
        CallerVersion = c.caller;
        AcquiParams ap;
        std::memset(&ap, 0xEE, sizeof ap);
        const ErrCode st = cvQvGetCineParams(kCn, c.cine, &ap, nullptr);
        if (!c.read) {
            EXPECT_EQ(st, qv::kBadCineNumber);
            continue;
        }
        EXPECT_GE(st, 0);
        EXPECT_EQ(ap.ShutterOff, c.entry);
    }
}

// Catches a camera with fewer partitions than blocks reading a cine it does
// not have: -293 for cine 3 of two partitions.
TEST_F(CineNumbers, OnlyTheCamerasPartitions) {
    CallerVersion = 800;
    CP[kCn].PartitionCnt = 2;
    AcquiParams ap;
    EXPECT_GE(cvQvGetCineParams(kCn, 2, &ap, nullptr), 0);
    EXPECT_EQ(cvQvGetCineParams(kCn, 3, &ap, nullptr), qv::kBadCineNumber);
    EXPECT_EQ(cvQvSetCineParams(kCn, 64, &ap), qv::kBadCineNumber);   // past the state entries
    EXPECT_EQ(cvQvSetCineParams(kCn, -3, &ap), qv::kBadCineNumber);
}

// Catches the shared default blocks, which hold every cine, being cut to the
// caller's view count, and a record without blocks being read.
TEST_F(CineNumbers, DefaultBlocksAndMissingBlocks) {
    CallerVersion = 800;
    CP[kCn].Caps.maxcines = 1;
    CP[kCn].CineParams = DefaultCineParams;
    EXPECT_EQ(CineBlock(kCn, kMaxCines - 1), &DefaultCineParams[kMaxCines - 1]);
    EXPECT_EQ(CineBlock(kCn, kMaxCines), nullptr);
    EXPECT_EQ(CineEntry(kCn, -2), &DefaultCineParams[0]);
    CP[kCn].CineParams = nullptr;
    EXPECT_EQ(CineEntry(kCn, 0), nullptr);
    AcquiParams ap;
    EXPECT_EQ(cvQvGetCineParams(kCn, 1, &ap, nullptr), qv::kBadCineNumber);
    EXPECT_EQ(CineBlock(kMaxCameras, 0), nullptr);
}

}  // namespace
