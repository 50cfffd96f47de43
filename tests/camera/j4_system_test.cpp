// J4 systems over hand-made records: the slice and slice image of each
// virtual image, the merge of the slices' cine parameters, and the fields
// each block copy keeps as the unit had them.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "camera/j4_system.h"
#include "core/block_layout.h"
#include "core/camera_record.h"

namespace {

constexpr uint32_t kVirtual = 10, kSource = 11;
constexpr uint32_t kSlices[] = {20, 21, 22};
constexpr int32_t kCine = 3;

// A source at 11 with three slices 20, 21, 22 and its virtual camera at 10;
// the recording of cine 3 triggered on slice 1.
class J4Records : public ::testing::Test {
protected:
    void SetUp() override {
        for (uint32_t cn : {kVirtual, kSource, kSlices[0], kSlices[1], kSlices[2]}) std::memset(&CP[cn], 0, sizeof CP[cn]);
        CameraRecord& s = CP[kSource];
        s.SliceCnt = 3;
        s.MemExtCnt = 3;
        for (uint32_t i = 0; i < 3; ++i) s.UnitCN[i] = kSlices[i];
        s.VirtualCN = static_cast<int32_t>(kVirtual);
        CameraRecord& v = CP[kVirtual];
        v.CamVer = 310;
        v.SourceCN = kSource;
        v.SliceCnt = 3;
        v.MemExtCnt = 3;
        CP[kSlices[0]].TriggerSlice[kCine] = 1;
    }
    void TearDown() override {
        for (uint32_t cn : {kVirtual, kSource, kSlices[0], kSlices[1], kSlices[2]}) std::memset(&CP[cn], 0, sizeof CP[cn]);
    }
};

struct SliceCase {
    int32_t cine;
    int32_t image;
    uint32_t entry;          // UnitCN entry of the source
    int32_t sliceImage;
};

// Catches a remainder taken with the sign of a negative image number (which
// would index before the unit table) and a division that rounds toward zero
// (which would give two virtual images the same slice image).
TEST_F(J4Records, EveryVirtualImageHasOneSliceImage) {
    const SliceCase cases[] = {
        {kCine, -2, 2, -1}, {kCine, -1, 0, -1}, {kCine, 0, 1, 0}, {kCine, 1, 2, 0}, {kCine, 2, 0, 0},
        {kCine, -4, 0, -2}, {kCine, 5, 0, 1},   {kCine, 6, 1, 2},
        // Live and the preview cine: the first slice's image 0, whatever the number.
        {0, 7, 0, 0},       {-1, -5, 0, 0},     {-2, 100, 0, 0},
    };
    for (const SliceCase& c : cases) {
        uint32_t slice = 99;
        int32_t image = 99;
        ASSERT_EQ(GetSliceImgNr(kVirtual, c.cine, c.image, &slice, &image), 0) << c.cine << " " << c.image;
        EXPECT_EQ(slice, kSlices[c.entry]) << "cine " << c.cine << " image " << c.image;
        EXPECT_EQ(image, c.sliceImage) << "cine " << c.cine << " image " << c.image;
    }
}

// Catches the trigger slice and image number added in 32 bits (signed
// overflow) at the ends of their range: the result is still one of the
// three slices, and the slice image floor(n / 3).
TEST_F(J4Records, ExtremeNumbersStayInsideTheSystem) {
    const int32_t values[] = {INT_MIN, INT_MIN + 1, -1, 0, 1, INT_MAX - 1, INT_MAX};
    for (int32_t trig : values) {
        CP[kSlices[0]].TriggerSlice[kCine] = trig;
        for (int32_t n : values) {
            uint32_t slice = 99;
            int32_t image = 0;
            ASSERT_EQ(GetSliceImgNr(kVirtual, kCine, n, &slice, &image), 0);
            const int64_t k = ((int64_t{trig} + n) % 3 + 3) % 3;
            EXPECT_EQ(slice, kSlices[k]) << trig << " " << n;
            const int64_t floor = n >= 0 ? n / 3 : -((-int64_t{n} + 2) / 3);
            EXPECT_EQ(image, floor) << trig << " " << n;
        }
    }
}

// Catches links used without checking that they name records: each broken
// link answers with a status and writes nothing.
TEST_F(J4Records, BrokenLinksAreRefused) {
    struct Case {
        const char* what;
        void (*breakIt)();
        uint32_t cn;
        int32_t cine;
        ErrCode expected;
    };
    const Case cases[] = {
        {"cine past the trigger-slice entries", [] {}, kVirtual, 512, -293},
        {"source beyond the records", [] { CP[kVirtual].SourceCN = 63; }, kVirtual, kCine, -292},
        {"no slices", [] { CP[kSource].SliceCnt = 0; }, kVirtual, kCine, -292},
        {"seventeen slices", [] { CP[kSource].SliceCnt = 17; }, kVirtual, kCine, -292},
        {"first unit beyond the records", [] { CP[kSource].UnitCN[0] = 63; }, kVirtual, kCine, -292},
        // Image 0 of cine 3 lives on unit entry 1 (trigger slice 1).
        {"the unit of the image beyond the records", [] { CP[kSource].UnitCN[1] = 200; }, kVirtual, kCine, -292},
        {"virtual camera number beyond the records", [] {}, 63, kCine, -292},
    };
    for (const Case& c : cases) {
        SetUp();
        c.breakIt();
        uint32_t slice = 77;
        int32_t image = 77;
        EXPECT_EQ(GetSliceImgNr(c.cn, c.cine, 0, &slice, &image), c.expected) << c.what;
        EXPECT_EQ(slice, 77u) << c.what;
        EXPECT_EQ(image, 77) << c.what;
    }
}

// ---- the merge of the slices' cine parameters ----

AcquiParams Slice(int32_t first, uint32_t count, double rate = 1000.0, uint32_t trigSeconds = 0) {
    AcquiParams p;
    std::memset(&p, 0, sizeof p);
    p.FirstIm = first;
    p.RecordedCount = count;
    p.ImCount = count;
    p.FrameRateExact = rate;
    p.FrameRate = static_cast<uint32_t>(rate);
    p.TrigTime.seconds = trigSeconds;
    p.Width = 256;
    return p;
}

struct MergeCase {
    const char* what;
    std::vector<AcquiParams> slices;
    int32_t first;
    uint32_t count;
    uint32_t ptFrames;
};

// Catches a merged range that includes images some slice does not hold
// (the virtual camera would read past a slice's recording), and a range
// kept from slice 0 when another slice is empty.
TEST_F(J4Records, TheVirtualRangeIsWhatEverySliceHolds) {
    const MergeCase cases[] = {
        // [-100, 99] and [-50, 49]: [-50, 49], 100 images a slice.
        {"overlapping", {Slice(-100, 200), Slice(-50, 100)}, -100, 200, 100},
        // [0, 9] and [20, 24] miss each other: none, first 2 x 20, post-trigger 2 x max(20 + 0, 1).
        {"disjoint", {Slice(0, 10), Slice(20, 5)}, 40, 0, 40},
        // A negative first image of the last slice: post-trigger 2 x max(-30 + 0, 1).
        {"disjoint, negative", {Slice(0, 10), Slice(-30, 5)}, -60, 0, 2},
        // The empty middle slice leaves nothing: 3 x 0, post-trigger 3 x max(0, 1).
        {"one empty slice", {Slice(0, 10), Slice(0, 0), Slice(0, 10)}, 0, 0, 3},
        // Three overlapping: [-10, 89] [-5, 94] [-20, 79]: [-5, 79], 85 images.
        {"three overlapping", {Slice(-10, 100), Slice(-5, 100), Slice(-20, 100)}, -15, 255, 240},
        {"one slice", {Slice(-7, 20)}, -7, 20, 13},
    };
    for (const MergeCase& c : cases) {
        AcquiParams out;
        std::memset(&out, 0xCD, sizeof out);
        VirtualFromSliceParams(kVirtual, kCine, c.slices.data(), static_cast<uint32_t>(c.slices.size()), &out);
        EXPECT_EQ(out.FirstIm, c.first) << c.what;
        EXPECT_EQ(out.RecordedCount, c.count) << c.what;
        EXPECT_EQ(out.ImCount, c.count) << c.what;
        EXPECT_EQ(out.PTFrames, c.ptFrames) << c.what;
        EXPECT_EQ(out.Width, 256u) << c.what << ": the rest is slice 0's";
    }
}

// Catches the system rate left at one slice's rate, and a trigger time
// taken from slice 0 although the recording triggered on another slice.
TEST_F(J4Records, RateTimesSlicesAndTheTriggerSlicesTime) {
    const std::vector<AcquiParams> slices = {Slice(0, 10, 1000.5, 100), Slice(0, 10, 1000.5, 101),
                                             Slice(0, 10, 1000.5, 102)};
    struct Case {
        int32_t trig;
        int32_t cine;
        uint32_t seconds;
    };
    const Case cases[] = {
        {2, kCine, 102},
        {1, kCine, 101},
        {7, kCine, 100},      // a trigger slice past the slices: slice 0's
        {-1, kCine, 100},
        {2, 600, 100},        // a cine past the trigger-slice entries: slice 0's
    };
    for (const Case& c : cases) {
        CP[kSlices[0]].TriggerSlice[kCine] = c.trig;
        AcquiParams out{};
        VirtualFromSliceParams(kVirtual, c.cine, slices.data(), 3, &out);
        EXPECT_DOUBLE_EQ(out.FrameRateExact, 3001.5);
        EXPECT_EQ(out.FrameRate, 3002u);
        EXPECT_EQ(out.TrigTime.seconds, c.seconds) << c.trig << " " << c.cine;
    }
    // The live entry (cine -1) takes cine 0's trigger slice.
    CP[kSlices[0]].TriggerSlice[0] = 1;
    AcquiParams live{};
    VirtualFromSliceParams(kVirtual, -1, slices.data(), 3, &live);
    EXPECT_EQ(live.TrigTime.seconds, 101u);
}

// ---- block copies ----

// Catches a copy that overwrites the unit's own memory and signal boards, or
// keeps anything else of the unit: every byte is the source's except the
// named fields.
TEST(J4BlockCopies, KeepExactlyTheUnitsOwnFields) {
    Capabilities dst{}, src{};
    std::memset(&dst, 0xAA, sizeof dst);
    std::memset(&src, 0x55, sizeof src);
    CopyCapabilitiesKeep(&dst, &src);
    EXPECT_EQ(dst.maxcines, 0xAAAAAAAAu);
    EXPECT_EQ(dst.kernsz, 0xAAAAAAAAu);
    EXPECT_EQ(dst.membpp, 0xAAAAAAAAu);
    EXPECT_EQ(dst.framround, 0xAAAAAAAAu);
    EXPECT_EQ(dst.maxheads, 0xAAAAAAAAu);
    EXPECT_EQ(dst.xmax, 0x55555555u);
    EXPECT_EQ(dst.mdepths, 0x55555555u);
    EXPECT_EQ(dst.lineps, 0x55555555u);

    struct Kept {
        const char* what;
        size_t blockSize;
        void (*copy)(void*, const void*);
        std::vector<std::pair<size_t, size_t>> fields;   // offset, bytes
    };
    const Kept blocks[] = {
        {"Capabilities", sizeof(Capabilities),
         [](void* d, const void* s) { CopyCapabilitiesKeep(static_cast<Capabilities*>(d), static_cast<const Capabilities*>(s)); },
         {{0, 4}, {4, 4}, {8, 4}, {12, 4}, {offsetof(Capabilities, maxheads), 4}}},
        {"Setup", sizeof(::Setup),
         [](void* d, const void* s) { CopySetupKeep(static_cast<::Setup*>(d), static_cast<const ::Setup*>(s)); },
         {{148, 2}, {150, 1}, {241, 2}}},
        {"HardAdj", sizeof(HardAdj),
         [](void* d, const void* s) { CopyHardAdjKeep(static_cast<HardAdj*>(d), static_cast<const HardAdj*>(s)); },
         {{134 * 4, 4}}},
    };
    for (const Kept& b : blocks) {
        std::vector<uint8_t> d(b.blockSize, 0xAA), s(b.blockSize, 0x55);
        b.copy(d.data(), s.data());
        std::vector<uint8_t> expected(b.blockSize, 0x55);
        for (auto [offset, bytes] : b.fields) std::memset(expected.data() + offset, 0xAA, bytes);
        EXPECT_EQ(d, expected) << b.what;
    }
    // The tables say the same.
    EXPECT_EQ(CapabilitiesKeptFields().size(), 5u);
    EXPECT_EQ(SetupKeptFields().size(), 3u);
    ASSERT_EQ(HardAdjKeptFields().size(), 1u);
    EXPECT_EQ(HardAdjKeptFields()[0].offset, 536u);

    // A block copied onto itself or from nothing stays as it is.
    ::Setup one{};
    one.bytes[10] = 7;
    CopySetupKeep(&one, &one);
    CopySetupKeep(&one, nullptr);
    CopySetupKeep(nullptr, &one);
    EXPECT_EQ(one.bytes[10], 7);
}

}  // namespace
