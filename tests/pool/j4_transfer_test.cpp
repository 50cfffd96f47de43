// A J4 system of emulated cameras on 127.0.0.2-6 (source, three slices,
// memory unit) through a real pool build: the virtual camera and its links,
// the requests and batches of a range, every image of a range against the
// single-image read and the slices' own pattern (8, 16 bits and P10), a
// slice cut in the middle of a range and revived, three threads at once;
// and a system of simulated units.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "acquire/image_transfer.h"
#include "camera/j4_system.h"
#include "camera/simulated_images.h"
#include "core/block_layout.h"
#include "core/pool_lock.h"
#include "params/models.h"
#include "pool/j4_connections.h"
#include "pool/pool_fixture.h"
#include "pool/record_lifecycle.h"
#include "pool/simulated_cameras.h"
#include "transport/bit0_log_capture.h"

namespace {

using pooltest::PoolTest;

constexpr uint32_t kSourceSerial = 3000;
constexpr uint32_t kMemorySerial = 3050;
// Slice serials and their positions: found in another order than they sit.
constexpr uint32_t kSliceSerials[] = {3101, 3102, 3103};
constexpr int32_t kSlicePositions[] = {2, 0, 1};
constexpr int32_t kCine = 1;            // every slice holds a recording in cine 1: images -900..99
constexpr uint32_t kWidth = 256, kHeight = 64;

struct Format {
    const char* name;
    uint32_t options;
    uint64_t imageBytes;
};

class J4System : public PoolTest {
protected:
    void SetUp() override {
        PoolTest::SetUp();
        StartUnit("127.0.0.2", kSourceSerial, 91, -1);
        for (int i = 0; i < 3; ++i) StartUnit(("127.0.0." + std::to_string(3 + i)).c_str(), kSliceSerials[i], 31,
                                              kSlicePositions[i]);
        StartUnit("127.0.0.6", kMemorySerial, 13, 0);
        ASSERT_GE(Register(), 0);
        // J4 units are known to the maker's own application only: the pool
        // is built again as that application builds it.
        IsMakerApp = 1;
        QvCreateCameraPool(0);
        source_ = CnOf(kSourceSerial);
        ASSERT_LT(source_, kMaxCameras);
        ASSERT_GE(CP[source_].VirtualCN, 0) << "the pool build made no virtual camera";
        virtual_ = static_cast<uint32_t>(CP[source_].VirtualCN);
        // The recording of cine 1 triggered on slice 1 (the unit at position 1).
        CP[CP[source_].UnitCN[0]].TriggerSlice[kCine] = 1;
        for (auto& c : cams_) c->ClearRequests();
    }

    void StartUnit(const char* address, uint32_t serial, uint32_t model, int32_t position) {
        qvcam::Camera& cam = StartCamera(address, serial, model, 7);
        cam.SetVar("hw.j4cserial", std::to_string(kSourceSerial));
        cam.SetVar("hw.j4cver", "91");
        if (position >= 0) {
            cam.SetVar("hw.j4pos", std::to_string(position));
            cam.SetVar("hw.j4slices", "3");
        }
    }

    uint32_t CnOf(uint32_t serial) const {
        for (uint32_t cn = 0; cn < CameraCount; ++cn)
            if (CP[cn].Serial == serial && CP[cn].CamVer != 310) return cn;
        return kMaxCameras;
    }
    qvcam::Camera& CameraOf(uint32_t serial) {
        for (auto& c : cams_)
            if (c->config().serial == serial) return *c;
        return *cams_.front();
    }

    // The slice serial at a position.
    static uint32_t SerialAt(int32_t position) {
        for (int i = 0; i < 3; ++i)
            if (kSlicePositions[i] == position) return kSliceSerials[i];
        return 0;
    }

    // A range read of the virtual camera.
    ErrCode ReadRange(int32_t first, uint32_t count, const Format& f, std::vector<uint8_t>& out, IH* header = nullptr) {
        out.assign(f.imageBytes * count, 0xEE);
        IH ih{};
        int32_t cine = kCine, fmt = 0;
        const ImageRange range{first, count};
        const ErrCode st = GetIpImage(virtual_, &cine, &ih, 0, f.options, &fmt, &range, out.data(), out.size(), 0);
        if (header) *header = ih;
        return st;
    }
    // The single-image read of a virtual image (the path that maps it to its slice).
    ErrCode ReadOne(uint32_t cn, int32_t image, const Format& f, std::vector<uint8_t>& out) {
        out.assign(f.imageBytes, 0xEE);
        IH ih{};
        int32_t cine = kCine, fmt = 0;
        const ImageRange range{image, 1};
        return GetIpImage(cn, &cine, &ih, 0, f.options, &fmt, &range, out.data(), out.size(), 0);
    }

    // Virtual image n, 8 bits, bottom-up: slice (1 + n) mod 3 sends its image
    // floor(n / 3) with its serial added to the pattern.
    static std::vector<uint8_t> Expected8(int32_t n) {
        const int64_t position = ((1 + int64_t{n}) % 3 + 3) % 3;
        const int64_t image = n >= 0 ? n / 3 : -((-int64_t{n} + 2) / 3);
        const uint32_t serial = SerialAt(static_cast<int32_t>(position));
        std::vector<uint8_t> px(kWidth * kHeight);
        for (uint32_t r = 0; r < kHeight; ++r)
            for (uint32_t c = 0; c < kWidth; ++c)
                px[(kHeight - 1 - r) * kWidth + c] =
                    static_cast<uint8_t>(static_cast<uint32_t>(image) * 7u + r * 3u + c + serial);
        return px;
    }

    void TearDown() override {
        PoolTest::TearDown();
        IsMakerApp = 0;
    }

    uint32_t source_ = kMaxCameras;
    uint32_t virtual_ = kMaxCameras;
};

const Format kEight{"8", 0, kWidth * kHeight};
const Format kSixteen{"16", QV_IMG_16BIT, kWidth * kHeight * 2};
const Format kP10{"P10", QV_IMG_P10, kWidth * kHeight * 5 / 4};

// Catches a virtual camera at the wrong number or with links that do not
// name its slices in position order: it comes after every camera of the
// pool, with the source's slices and memory unit.
TEST_F(J4System, TheVirtualCameraJoinsTheGroup) {
    EXPECT_EQ(virtual_, CameraCount - 1);
    const CameraRecord& v = CP[virtual_];
    EXPECT_EQ(v.CamVer, 310u);
    EXPECT_EQ(v.SourceCN, source_);
    EXPECT_EQ(v.SliceCnt, 3u);
    EXPECT_EQ(v.MemExtCnt, 4u);
    for (int32_t p = 0; p < 3; ++p) {
        EXPECT_EQ(v.UnitCN[p], CnOf(SerialAt(p))) << p;
        EXPECT_EQ(CP[v.UnitCN[p]].SliceNr, static_cast<uint32_t>(p));
        EXPECT_EQ(CP[v.UnitCN[p]].SourceCN, source_);
    }
    EXPECT_EQ(v.UnitCN[3], CnOf(kMemorySerial));
    uint32_t value = 0;
    ASSERT_EQ(QvGetJ4Info(source_, kJ4InfoVirtual, &value), 0);
    EXPECT_EQ(value, virtual_);
    ASSERT_EQ(QvGetJ4Info(virtual_, kJ4InfoSliceCount, &value), 0);
    EXPECT_EQ(value, 3u);
}

// Catches requests of the wrong size or to the wrong slice: seven images
// from virtual image 0 (trigger slice 1) ask position 1 for slice images 0-2
// (virtual 0, 3, 6), position 2 for 0-1 (1, 4) and position 0 for 0-1 (2, 5);
// the images come in batches of three, three and one.
TEST_F(J4System, ASevenImageRangeAsksEachSliceForItsShare) {
    struct Want {
        int32_t position;
        int32_t start;
        uint32_t count;
    };
    const Want wants[] = {{1, 0, 3}, {2, 0, 2}, {0, 0, 2}};
    // The batches show in the log's image-request traces (bit 16).
    LogCapture capture(1u << 16);
    std::vector<uint8_t> out;
    const ErrCode st = ReadRange(0, 7, kEight, out);
    const std::string log = capture.Text();
    ASSERT_GE(st, 0);
    for (int32_t n = 0; n < 7; ++n)
        EXPECT_EQ(std::memcmp(out.data() + n * kEight.imageBytes, Expected8(n).data(), kEight.imageBytes), 0) << n;
    EXPECT_NE(log.find("GetMultiSliceImageParallel: im=0 cnt:3 cine=1 size:256x64"), std::string::npos) << log;
    EXPECT_NE(log.find("GetMultiSliceImageParallel: im=3 cnt:3 cine=1 size:256x64"), std::string::npos);
    EXPECT_NE(log.find("GetMultiSliceImageParallel, rem: im=6 cnt:1 cine=1 size:256x64"), std::string::npos);
    EXPECT_EQ(log.find("im=9"), std::string::npos) << "no fourth batch";
    for (const Want& w : wants) {
        std::vector<std::string> imgs;
        for (const std::string& line : CameraOf(SerialAt(w.position)).Requests())
            if (line.rfind("img", 0) == 0) imgs.push_back(line);
        ASSERT_EQ(imgs.size(), 1u) << "position " << w.position;
        const std::string start = "start:" + std::to_string(w.start) + ",";
        const std::string count = "cnt:" + std::to_string(w.count) + ",";
        EXPECT_NE(imgs[0].find(start), std::string::npos) << imgs[0];
        EXPECT_NE(imgs[0].find(count), std::string::npos) << imgs[0];
    }
    EXPECT_TRUE(CameraOf(kMemorySerial).Requests().empty() || [&] {
        for (const std::string& l : CameraOf(kMemorySerial).Requests())
            if (l.rfind("img", 0) == 0) return false;
        return true;
    }()) << "the memory unit holds no images";
}

// Catches a range whose images land in the wrong place, come from the wrong
// slice image, keep their rows top-down, or lose a packed byte: every image
// of a range equals the single-image read of the same virtual number, for
// ranges that start before, at and after the trigger and that do and do
// not fill the last batch.
TEST_F(J4System, EveryImageOfARangeIsTheSingleImage) {
    struct RangeCase {
        int32_t first;
        uint32_t count;
    };
    const RangeCase ranges[] = {{-7, 7}, {-2, 5}, {0, 2}, {5, 9}, {-300, 4}};
    for (const Format* f : {&kEight, &kSixteen, &kP10}) {
        for (const RangeCase& rc : ranges) {
            std::vector<uint8_t> range;
            IH ih{};
            ASSERT_GE(ReadRange(rc.first, rc.count, *f, range, &ih), 0) << f->name << " " << rc.first;
            EXPECT_EQ(ih.biWidth, static_cast<int32_t>(kWidth));
            EXPECT_EQ(ih.biHeight, static_cast<int32_t>(kHeight));
            for (uint32_t k = 0; k < rc.count; ++k) {
                const int32_t n = rc.first + static_cast<int32_t>(k);
                std::vector<uint8_t> one;
                ASSERT_GE(ReadOne(virtual_, n, *f, one), 0) << f->name << " " << n;
                EXPECT_EQ(std::memcmp(range.data() + k * f->imageBytes, one.data(), f->imageBytes), 0)
                    << f->name << " image " << n;
                if (f == &kEight) {
                    EXPECT_EQ(std::memcmp(one.data(), Expected8(n).data(), f->imageBytes), 0) << "image " << n;
                }
            }
        }
    }
}

// Catches replies that would not fit the caller's buffer being received
// anyway, a live range sent to one slice twice, and a range that leaves a
// slice's data path out of step: -308 and -307, nothing written, and the
// next range is right.
TEST_F(J4System, ARangeLargerThanTheBufferIsRefusedBeforeAByteIsRead) {
    std::vector<uint8_t> small(kEight.imageBytes * 7 - 1, 0x5A);
    IH ih{};
    int32_t cine = kCine, fmt = 0;
    const ImageRange range{0, 7};
    EXPECT_EQ(GetIpImage(virtual_, &cine, &ih, 0, 0, &fmt, &range, small.data(), small.size(), 0), -308);
    EXPECT_TRUE(std::all_of(small.begin(), small.end(), [](uint8_t b) { return b == 0x5A; }));
    // The live cine is one image of the first slice: no range of it.
    std::vector<uint8_t> live(kEight.imageBytes * 2, 0x5A);
    cine = -1;
    EXPECT_EQ(GetIpImage(virtual_, &cine, &ih, 0, 0, &fmt, &range, live.data(), live.size(), 0), -307);
    EXPECT_EQ(cine, 0);
    std::vector<uint8_t> out;
    ASSERT_GE(ReadRange(0, 7, kEight, out), 0);
    for (int32_t n = 0; n < 7; ++n)
        EXPECT_EQ(std::memcmp(out.data() + n * kEight.imageBytes, Expected8(n).data(), kEight.imageBytes), 0) << n;
}

// Catches a short batch reported as success or a slice left holding the
// rest of its images: a slice cut in the middle of a range gives -217 and
// is marked lost; once a pool-update pass revives it the next range is right.
TEST_F(J4System, ASliceCutInTheMiddleIsLostAndComesBack) {
    const uint32_t cutSerial = SerialAt(2);
    const uint32_t cut = CnOf(cutSerial);
    CameraOf(cutSerial).SetImageFault(qvcam::ImageFault::Cut);
    std::vector<uint8_t> out;
    // Position 2 sends slice images 0-2 of this range: half of them, then it closes.
    EXPECT_EQ(ReadRange(-1, 9, kEight, out), -217);
    EXPECT_NE(CP[cut].Offline, 0u);
    for (int32_t p : {0, 1}) EXPECT_EQ(CP[CnOf(SerialAt(p))].Offline, 0u) << p;

    CameraOf(cutSerial).ClearFaults();
    ASSERT_TRUE(pooltest::WaitUntil([&] {
        pooltest::RunPass();
        return CP[cut].Offline == 0;
    })) << "the slice was not revived";
    ASSERT_GE(ReadRange(-1, 9, kEight, out), 0);
    for (int32_t n = -1; n < 8; ++n)
        EXPECT_EQ(std::memcmp(out.data() + (n + 1) * kEight.imageBytes, Expected8(n).data(), kEight.imageBytes), 0)
            << n;
}

// Catches the images of slices that were asked before another slice
// refused its request staying on their data paths (the next range would
// read them as its own), and a refused request left in a slice ring: the
// range fails, no slice is lost, and the next ranges are right.
TEST_F(J4System, ARefusedSliceRequestLeavesTheOthersInStep) {
    // Requests go out in increasing camera number: the last one refuses.
    uint32_t last = 0;
    for (int32_t p = 0; p < 3; ++p) last = std::max(last, CP[virtual_].UnitCN[p]);
    qvcam::Camera& refusing = CameraOf(CP[last].Serial);
    refusing.SetErrorReply("img", "ERR: range");
    std::vector<uint8_t> out;
    EXPECT_LT(ReadRange(0, 6, kEight, out), 0);
    for (int32_t p = 0; p < 3; ++p) EXPECT_EQ(CP[CP[virtual_].UnitCN[p]].Offline, 0u) << p;
    refusing.ClearErrorReplies();
    // Read on another thread: a latch the failed range kept would hold it up.
    std::thread([&] {
        for (int32_t first : {0, 6}) {
            ASSERT_GE(ReadRange(first, 6, kEight, out), 0);
            for (int32_t k = 0; k < 6; ++k)
                EXPECT_EQ(
                    std::memcmp(out.data() + k * kEight.imageBytes, Expected8(first + k).data(), kEight.imageBytes), 0)
                    << first + k;
        }
    }).join();
}

// Catches two transfers waiting for each other across slices, or a range
// and a direct read of a slice mixing their data: two threads reading
// ranges of the virtual camera and a third reading a slice all get their
// own images.
TEST_F(J4System, RangesAndADirectSliceReadRunTogether) {
    constexpr int kRounds = 12;
    std::atomic<int> wrong{0}, failed{0};
    auto ranges = [&](int32_t first) {
        for (int i = 0; i < kRounds; ++i) {
            std::vector<uint8_t> out;
            const int32_t f = first + i;
            if (ReadRange(f, 5, kEight, out) < 0) {
                ++failed;
                continue;
            }
            for (int32_t k = 0; k < 5; ++k)
                if (std::memcmp(out.data() + k * kEight.imageBytes, Expected8(f + k).data(), kEight.imageBytes) != 0)
                    ++wrong;
        }
    };
    const uint32_t direct = CnOf(SerialAt(0));
    auto single = [&] {
        for (int i = 0; i < kRounds; ++i) {
            // Position 0 holds virtual image 3m + 2 as its image m.
            std::vector<uint8_t> out;
            if (ReadOne(direct, i, kEight, out) < 0) {
                ++failed;
                continue;
            }
            if (std::memcmp(out.data(), Expected8(3 * i + 2).data(), kEight.imageBytes) != 0) ++wrong;
        }
    };
    std::thread a(ranges, -20), b(ranges, 10), c(single);
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
}

// ---- simulated units ----

class J4Simulated : public PoolTest {
protected:
    void SetUp() override {
        PoolTest::SetUp();
        QvfSetRegistryVal(kSimPoolPersistentValue, "0");
        ASSERT_GE(Register(), 0);
        IsMakerApp = 1;   // J4 units are known to the maker's own application only
        savedImage_ = SimImage;
        SimImage.noStamp = true;   // stamps count frames: the same image twice would differ
        SimImage.source = kSimSourceMovingBar;   // each image number its own picture
        const PoolLockHold pool(plat::kInfinite);
        for (uint32_t cn = 0; cn < kMaxCameras; ++cn) RemoveCamera(cn);
        ASSERT_GE(AddSimulatedCamera(0, 91, kSourceSerial, CfaForVersion(91)), 0);
        for (uint32_t i = 0; i < 2; ++i) {
            ASSERT_GE(AddSimulatedCamera(1 + i, 31, 3101 + i, CfaForVersion(31)), 0);
            CP[1 + i].Options.SourceCamSer = kSourceSerial;
        }
        // As the pool build runs it: the records are being changed.
        PoolValid = 0;
        const ErrCode linked = FindJ4Connections();
        PoolValid = 1;
        ASSERT_GE(linked, 0);
        ASSERT_GE(CP[0].VirtualCN, 0);
        virtual_ = static_cast<uint32_t>(CP[0].VirtualCN);
        for (uint32_t cn : {1u, 2u}) CP[cn].PartitionCnt = 1;   // cine 1 holds the recording
        CP[CP[0].UnitCN[0]].TriggerSlice[kCine] = 1;
    }
    void TearDown() override {
        SimImage = savedImage_;
        IsMakerApp = 0;
        PoolTest::TearDown();
    }
    uint32_t virtual_ = kMaxCameras;
    SimImageSettings savedImage_{};
};

// Catches the simulated branch reading sockets or taking the wrong slice
// image: a range of the virtual camera is each slice's own simulated images.
TEST_F(J4Simulated, ARangeIsTheSlicesOwnImages) {
    for (uint32_t options : {0u, QV_IMG_16BIT}) {
        const ImageRange range{-3, 6};
        std::vector<uint8_t> out(1u << 24, 0xEE);
        IH ih{};
        int32_t cine = kCine, fmt = 0;
        ASSERT_GE(GetIpImage(virtual_, &cine, &ih, 0, options, &fmt, &range, out.data(), out.size(), 0), 0);
        const uint64_t size = static_cast<uint64_t>(ih.biWidth) * ih.biHeight * (options ? 2 : 1);
        ASSERT_GT(size, 0u);
        for (int32_t k = 0; k < 6; ++k) {
            const int32_t n = -3 + k;
            uint32_t slice = 0;
            int32_t image = 0;
            ASSERT_EQ(GetSliceImgNr(virtual_, kCine, n, &slice, &image), 0);
            std::vector<uint8_t> own(size, 0x11);
            IH oh{};
            int32_t c = kCine, f = 0;
            const ImageRange one{image, 1};
            ASSERT_GE(GetIpImage(slice, &c, &oh, 0, options, &f, &one, own.data(), own.size(), 0), 0);
            EXPECT_EQ(std::memcmp(out.data() + k * size, own.data(), size), 0) << "image " << n;
        }
        // Virtual images -3 and 2 are slice images -2 and 1: the range is not one picture over and over.
        EXPECT_NE(std::memcmp(out.data(), out.data() + 5 * size, size), 0);
    }
}

}  // namespace
