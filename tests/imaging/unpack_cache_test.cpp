// The library's own unpack caches: one per (camera, cine), reloaded when
// invalidated, tables following the format, and repacking back to the
// transfer format.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "imaging/unpack_cache.h"
#include "packed_reference.h"
#include "core/camera_record.h"

using namespace packed_test;

namespace {


// Camera 0 with its own parameter blocks; cine k's CFA is given per test.
class UnpackCaches : public ::testing::Test {
protected:
    void SetUp() override {
        blocks_ = std::make_unique<AcquiParams[]>(kMaxCines);
        std::memset(blocks_.get(), 0, sizeof(AcquiParams) * kMaxCines);
        saved_ = CP[0].CineParams;
        savedPartitions_ = CP[0].PartitionCnt;
        CP[0].CineParams = blocks_.get();
        CP[0].PartitionCnt = 2;
    }
    void TearDown() override {
        CP[0].CineParams = saved_;
        CP[0].PartitionCnt = savedPartitions_;
    }
    // A stored cine keeps its own colour filter (one without a recording
    // takes the live settings).
    void SetCfa(int32_t cine, uint32_t cfa) {
        blocks_[cine].CFA = cfa;
        blocks_[cine].Recorded = 1;
    }

    // A 4 x 2 P10 image whose camera-order pixel `flaw` (or none) is 1020.
    static std::vector<uint16_t> Image(int flaw) {
        std::vector<uint16_t> codes(8, 600);
        if (flaw >= 0) codes[flaw] = 1020;
        std::vector<uint16_t> buf(8);
        const std::vector<uint8_t> packed = ReferencePack(kP10, codes);
        std::memcpy(buf.data(), packed.data(), packed.size());
        return buf;
    }
    static uint32_t FlawCount(int32_t cine) {
        qv::UnpackCacheLock lock(0, cine);
        return lock.Cache().FlawCount;
    }

    std::unique_ptr<AcquiParams[]> blocks_;
    AcquiParams* saved_ = nullptr;
    uint32_t savedPartitions_ = 0;
};

// The first P10 image of a cine loads its CFA and finds its flaws; the next
// image of the same cine reuses both; another cine has its own cache.
TEST_F(UnpackCaches, EachCineHasItsOwnCacheAndSearchesOnce) {
    SetCfa(1, 4);
    SetCfa(2, 0);
    IH ih = PackedHeader(4, 2, qv::kCompressionP10);
    std::vector<uint16_t> px = Image(1);
    qv::PrepareUnpack(0, 1, &ih, qv::kPixFmtP10, px.data());
    {
        qv::UnpackCacheLock lock(0, 1);
        EXPECT_EQ(lock.Cache().CFA, 4u);
        EXPECT_EQ(lock.Cache().Bits, 14u);
        EXPECT_EQ(lock.Cache().FlawCount, 1u);
        EXPECT_EQ(lock.Cache().FlawList[0] & 0xFFFFFF, 5u);   // camera row 0 col 1 -> bitmap 1 x 4 + 1
    }
    EXPECT_EQ(ih.biClrImportant, 16384u);

    IH ih2 = PackedHeader(4, 2, qv::kCompressionP10);
    std::vector<uint16_t> px2 = Image(-1);
    qv::PrepareUnpack(0, 1, &ih2, qv::kPixFmtP10, px2.data());
    EXPECT_EQ(FlawCount(1), 1u) << "the second image of the cine searched again";

    IH ih3 = PackedHeader(4, 2, qv::kCompressionP10);
    std::vector<uint16_t> px3 = Image(-1);
    qv::PrepareUnpack(0, 2, &ih3, qv::kPixFmtP10, px3.data());
    EXPECT_EQ(FlawCount(2), 0u);
    EXPECT_EQ(FlawCount(1), 1u) << "another cine changed this cine's cache";
}

// After an invalidation (white balance changed) the next image reloads the
// cine's settings and searches its flaws again.
TEST_F(UnpackCaches, InvalidationReloadsTheCine) {
    SetCfa(1, 3);
    IH ih = PackedHeader(4, 2, qv::kCompressionP10);
    std::vector<uint16_t> px = Image(-1);
    qv::PrepareUnpack(0, 1, &ih, qv::kPixFmtP10, px.data());
    SetCfa(1, 6);
    qv::InvalidateUnpackCaches(0);
    IH ih2 = PackedHeader(4, 2, qv::kCompressionP10);
    std::vector<uint16_t> px2 = Image(2);
    qv::PrepareUnpack(0, 1, &ih2, qv::kPixFmtP10, px2.data());
    qv::UnpackCacheLock lock(0, 1);
    EXPECT_EQ(lock.Cache().CFA, 6u);
    EXPECT_EQ(lock.Cache().FlawCount, 1u);
}

// An image of another format in between marks the cache ready without
// tables; the next P10 image must still build its tables and search flaws.
TEST_F(UnpackCaches, P10AfterAnotherFormatRebuildsTables) {
    IH plain = PackedHeader(4, 2, 0);
    std::vector<uint16_t> raw(8, 7);
    qv::PrepareUnpack(0, 3, &plain, 16, raw.data());
    EXPECT_EQ(raw, std::vector<uint16_t>(8, 7)) << "a plain image was changed";
    IH ih = PackedHeader(4, 2, qv::kCompressionP10);
    std::vector<uint16_t> px = Image(0);
    {
        qv::UnpackCacheLock lock(0, 3);
        lock.Cache().TableMode = 2;
    }
    qv::PrepareUnpack(0, 3, &ih, qv::kPixFmtP10, px.data());
    qv::UnpackCacheLock lock(0, 3);
    EXPECT_EQ(lock.Cache().FlawCount, 1u);
    // Code 600 decoded through a built table, not left as a code.
    EXPECT_EQ(px[0], lock.Cache().LUT[600]);
    EXPECT_GT(px[0], 600);
}

// Repacking to P12L turns the rows back to camera order before packing.
TEST_F(UnpackCaches, RepackToP12LRestoresCameraOrder) {
    IH ih = PackedHeader(2, 2, 0);
    std::vector<uint16_t> px = {0, 65535, 32768, 16384};   // memory row 0 = bottom
    qv::UnpackCacheLock lock(0, 4);
    qv::RepackToPixFmt(lock, &ih, qv::kPixFmtP12L, px.data());
    std::vector<uint16_t> codes(4);
    qv::UnpackP12LStream(reinterpret_cast<const uint8_t*>(px.data()), codes.data(), 4, qv::P12LOutput::Codes);
    EXPECT_EQ(codes, (std::vector<uint16_t>{2064, 1064, 64, 4064}));
    EXPECT_EQ(ih.biCompression, 1024u);
}

// Two threads on two cines of a camera run side by side: neither cache
// lock waits for the other, and each thread's images stay its own.
TEST_F(UnpackCaches, CinesOfOneCameraUnpackConcurrently) {
    auto worker = [](int32_t cine, int flaw, bool* ok) {
        for (int k = 0; k < 50; ++k) {
            IH ih = PackedHeader(4, 2, qv::kCompressionP10);
            std::vector<uint16_t> px = Image(flaw);
            qv::PrepareUnpack(0, cine, &ih, qv::kPixFmtP10, px.data());
            if (ih.biCompression != 0) *ok = false;
        }
    };
    bool ok5 = true, ok6 = true;
    qv::UnpackCacheLock held(0, 7);   // a third cine held throughout blocks neither
    std::thread a(worker, 5, 0, &ok5), b(worker, 6, 3, &ok6);
    a.join();
    b.join();
    EXPECT_TRUE(ok5);
    EXPECT_TRUE(ok6);
    EXPECT_EQ(FlawCount(5), 1u);
    EXPECT_EQ(FlawCount(6), 1u);
}

}  // namespace
