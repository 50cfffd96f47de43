// The cine-parameter read of a record's cached blocks: which block a cine
// number reads, and that no number reads past the blocks the record holds.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "core/caller_version.h"
#include "core/status_codes.h"
#include "params/cine_params.h"
#include "core/camera_record.h"

namespace {

constexpr uint32_t kCn = 5;
constexpr uint32_t kBlocks = 64;   // what a client below version 769 sees

// Record kCn with exactly kBlocks heap blocks, each marked with its index, so
// that a read past them is a heap overflow under AddressSanitizer.
class CineParamsStubTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedCaller_ = CallerVersion;
        std::memcpy(&saved_, &CP[kCn], sizeof saved_);
        std::memset(&CP[kCn], 0, sizeof CP[kCn]);
        blocks_.reset(new AcquiParams[kBlocks]);
        for (uint32_t i = 0; i < kBlocks; ++i) {
            std::memset(&blocks_[i], 0, sizeof blocks_[i]);
            blocks_[i].Width = i;
        }
        CameraRecord& r = CP[kCn];
        r.CineParams = blocks_.get();
        r.Caps.maxcines = kBlocks;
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
    ErrCode status;
    uint32_t entry;   // the block read when status is 0
};

// Catches cine numbers mapped to the wrong block, and flash or out-of-range
// numbers indexing past the record's blocks (a flash cine 101 on a record of
// 64 blocks read block 101).
TEST_F(CineParamsStubTest, CineNumberPicksABlockInsideTheRecord) {
    const Case cases[] = {
        {700, 3, 0, 3},
        {700, 63, 0, 63},
        {700, 64, qv::kBadCineNumber, 0},
        {700, 511, qv::kBadCineNumber, 0},
        {700, -1, 0, 0},                      // live cine
        {700, -2, 0, 0},                      // default cine
        {700, -3, qv::kBadCineNumber, 0},
        {700, 101, 0, 0},                     // flash cines of old clients
        {700, 102, 0, 0},
        {700, 103, qv::kBadCineNumber, 0},    // beyond the stored flash cines
        {800, 101, qv::kBadCineNumber, 0},    // a RAM number past the blocks
        {800, 1001, 0, 0},                    // flash cines of newer clients
        {800, 1003, qv::kBadCineNumber, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "caller " << c.caller << " cine " << c.cine);
        CallerVersion = c.caller;
        AcquiParams ap;
        std::memset(&ap, 0xEE, sizeof ap);
        const ErrCode st = cvQvGetCineParams(kCn, c.cine, &ap, nullptr);
        EXPECT_EQ(st, c.status);
        if (st == 0) {
            EXPECT_EQ(ap.Width, c.entry);
        }
    }
}

// Catches the shared default blocks, which hold every cine, being cut to the
// caller's view count, and a record without blocks being read.
TEST_F(CineParamsStubTest, DefaultBlocksAndMissingBlocks) {
    CallerVersion = 800;
    CP[kCn].Caps.maxcines = 1;
    CP[kCn].CineParams = DefaultCineParams;
    AcquiParams ap;
    EXPECT_EQ(cvQvGetCineParams(kCn, static_cast<int32_t>(kMaxCines) - 1, &ap, nullptr), 0);
    EXPECT_EQ(cvQvGetCineParams(kCn, static_cast<int32_t>(kMaxCines), &ap, nullptr), qv::kBadCineNumber);
    CP[kCn].CineParams = nullptr;
    EXPECT_EQ(cvQvGetCineParams(kCn, 1, &ap, nullptr), qv::kNotAvailable);
}

}  // namespace
