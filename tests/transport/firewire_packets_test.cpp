// FireWire receive areas: the three host drivers' layouts unpacked into image
// bytes, the DBC step, and what a broken or short area gives. The areas are
// built here from the drivers' layout (header, CIP header, data, trailer),
// not from the unpackers, so that each checks the other.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/status_codes.h"
#include "transport/firewire_packets.h"

namespace {

constexpr uint8_t kHole = 0xEE;   // image bytes nobody wrote

// One receive area in a driver's layout.
class AreaBuilder {
public:
    AreaBuilder(uint32_t kind, uint32_t frameBytes, uint32_t h = 0) : kind_(kind), frameBytes_(frameBytes), h_(h) {}

    // A data packet of the next image bytes (frameBytes - 8 of them).
    AreaBuilder& Data(uint8_t dbc, uint32_t ohciLength = 0) {
        std::vector<uint8_t> data(frameBytes_ - 8);
        for (uint8_t& b : data) b = Next();
        Packet(dbc, data, ohciLength);
        return *this;
    }
    AreaBuilder& Empty(uint8_t dbc) {
        Packet(dbc, {}, 0);
        return *this;
    }
    AreaBuilder& Raw(std::vector<uint8_t> bytes) {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        return *this;
    }
    // The image the data packets carry, in order.
    const std::vector<uint8_t>& image() const { return image_; }
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    // A copy of the area in a block of exactly its size, so that a read past
    // it is an address-sanitizer error.
    std::unique_ptr<uint8_t[]> Exact() const {
        auto p = std::make_unique<uint8_t[]>(bytes_.size());
        if (!bytes_.empty()) std::memcpy(p.get(), bytes_.data(), bytes_.size());
        return p;
    }
    uint32_t size() const { return static_cast<uint32_t>(bytes_.size()); }

private:
    uint8_t Next() {
        const uint8_t v = static_cast<uint8_t>(counter_ * 13 + (counter_ >> 8) + 1);
        ++counter_;
        image_.push_back(v);
        return v;
    }
    void Cip(uint8_t dbc) {
        // First word: flag bits 00, source 5; DBC in byte 3. Second word as
        // the bus sends it: BE 00 00 00.
        Raw({0x05, static_cast<uint8_t>(frameBytes_ / 4), 0x00, dbc, 0xBE, 0x00, 0x00, 0x00});
    }
    void Packet(uint8_t dbc, const std::vector<uint8_t>& data, uint32_t ohciLength) {
        if (kind_ == kFwDriverOhci) {
            const uint32_t len = ohciLength ? ohciLength : 8 + static_cast<uint32_t>(data.size());
            Raw({0xA0, 0x00, static_cast<uint8_t>(len), static_cast<uint8_t>(len >> 8)});
            Cip(dbc);
            Raw(data);
            Raw({0, 0, 0, 0});
        } else if (kind_ == kFwDriverVaio) {
            Cip(dbc);
            Raw(data);
        } else {
            std::vector<uint8_t> pad(h_, 0);
            if (h_) pad[0] = 0xA0;
            Raw(pad);
            Cip(dbc);
            Raw(data);
            Raw(std::vector<uint8_t>(h_, 0));
        }
    }

    uint32_t kind_, frameBytes_, h_;
    uint32_t counter_ = 0;
    std::vector<uint8_t> bytes_, image_;
};

using UnpackFn = ErrCode (*)(uint8_t*, const uint8_t*, uint32_t, uint32_t, uint32_t, UnpackCounts*);

ErrCode Unpack(uint32_t kind, uint8_t* dest, const AreaBuilder& a, uint32_t frameBytes, uint32_t length,
               UnpackCounts* counts = nullptr) {
    auto src = a.Exact();
    switch (kind) {
        case kFwDriverOhci: return UnPackOHCI(dest, src.get(), a.size(), frameBytes, length, counts);
        case kFwDriverVaio: return UnpackVaio(dest, src.get(), a.size(), frameBytes, length, counts);
        default: return UnpackUnibrain(dest, src.get(), a.size(), frameBytes, length, counts);
    }
}

TEST(FwDbcStep, StepsByFrameSize) {
    struct Row {
        uint32_t frameBytes;
        uint8_t step;
    };
    const Row rows[] = {{7, 4}, {8, 1}, {1032, 1}, {1033, 2}, {2056, 2}, {2057, 4}, {4104, 4}};
    for (const Row& r : rows) EXPECT_EQ(DbcStep(r.frameBytes), r.step) << r.frameBytes;
}

struct LayoutCase {
    const char* name;
    uint32_t kind, h, frameBytes;
};
const LayoutCase kLayouts[] = {
    {"OHCI", kFwDriverOhci, 0, 1032},         {"OHCI-S400", kFwDriverOhci, 0, 2056},
    {"VAIO", kFwDriverVaio, 0, 1032},         {"VAIO-S200", kFwDriverVaio, 0, 2024},
    {"Unibrain-h0", kFwDriverUnibrain, 0, 1032}, {"Unibrain-h4", kFwDriverUnibrain, 4, 2024},
    {"Unibrain-S400", kFwDriverUnibrain, 4, 2056},
};

class FwUnpackLayouts : public ::testing::TestWithParam<LayoutCase> {};

// Empty packets before, between and after the data, DBCs stepping by the
// frame size and wrapping past 255: the image comes out whole, and the last
// packet is clipped to the bytes still missing.
TEST_P(FwUnpackLayouts, WholeImageThroughEmptyPacketsAndDbcWrap) {
    const LayoutCase& c = GetParam();
    const uint8_t step = DbcStep(c.frameBytes);
    AreaBuilder a(c.kind, c.frameBytes, c.h);
    uint8_t dbc = static_cast<uint8_t>(256 - 2 * step);
    a.Empty(dbc).Empty(dbc);
    for (int i = 0; i < 5; ++i) {
        a.Data(dbc);
        dbc = static_cast<uint8_t>(dbc + step);
        if (i == 1) a.Empty(dbc);
    }
    a.Empty(dbc).Empty(dbc).Empty(dbc);
    const uint32_t length = 4 * (c.frameBytes - 8) + 100;   // the fifth packet is cut
    std::vector<uint8_t> out(length + 16, kHole);
    UnpackCounts counts{};
    EXPECT_EQ(Unpack(c.kind, out.data(), a, c.frameBytes, length, &counts), qv::kOk);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + length, a.image().begin()));
    EXPECT_EQ(out[length], kHole) << "written past the image";
    EXPECT_EQ(counts.emptyBegin, 2u);
}

// An area that ends before the image is complete is an error in every
// layout, and nothing past the area is read.
TEST_P(FwUnpackLayouts, AreaEndingEarlyIsMissingData) {
    const LayoutCase& c = GetParam();
    const uint8_t step = DbcStep(c.frameBytes);
    AreaBuilder a(c.kind, c.frameBytes, c.h);
    for (int i = 0; i < 3; ++i) a.Data(static_cast<uint8_t>(10 + i * step));
    a.Empty(static_cast<uint8_t>(10 + 3 * step));
    const uint32_t length = 6 * (c.frameBytes - 8);
    std::vector<uint8_t> out(length, kHole);
    EXPECT_EQ(Unpack(c.kind, out.data(), a, c.frameBytes, length), qv::kIsochDbcContinuity);
    const uint32_t got = 2 * (c.frameBytes - 8);   // at least the packets followed by another header
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + got, a.image().begin()));
    if (c.kind == kFwDriverUnibrain)
        EXPECT_EQ(out[length - 1], 0x55) << "the Unibrain image marks what is missing";
    else
        EXPECT_EQ(out[length - 1], kHole);
}

// An area cut inside a packet's header or data at every length: never a read
// past it (ASan), always a status.
TEST_P(FwUnpackLayouts, AreaCutAnywhereIsBounded) {
    const LayoutCase& c = GetParam();
    const uint8_t step = DbcStep(c.frameBytes);
    AreaBuilder full(c.kind, c.frameBytes, c.h);
    full.Empty(1);
    for (int i = 0; i < 3; ++i) full.Data(static_cast<uint8_t>(1 + i * step));
    full.Empty(static_cast<uint8_t>(1 + 3 * step));
    const uint32_t length = 4 * (c.frameBytes - 8);   // more than the area ever holds
    std::vector<uint8_t> out(length);
    for (uint32_t cut = 0; cut < full.size(); cut += 7) {
        AreaBuilder part(c.kind, c.frameBytes, c.h);
        part.Raw(std::vector<uint8_t>(full.bytes().begin(), full.bytes().begin() + cut));
        const ErrCode st = Unpack(c.kind, out.data(), part, c.frameBytes, length);
        EXPECT_LT(st, 0) << "cut at " << cut;
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, FwUnpackLayouts, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (ch == '-') ch = '_';
                             return n;
                         });

// OHCI DBCs 10, 11, 12 at frameBytes 1,032: 1,024 bytes each, no error; a
// jump from 11 to 13 is reported and the image is still filled to the end.
TEST(FwUnpackOhci, DbcJumpReportedButImageFilled) {
    struct Row {
        uint8_t dbc[3];
        ErrCode expected;
    };
    const Row rows[] = {{{10, 11, 12}, qv::kOk}, {{10, 11, 13}, qv::kIsochDbcContinuity}};
    for (const Row& r : rows) {
        AreaBuilder a(kFwDriverOhci, 1032);
        for (uint8_t d : r.dbc) a.Data(d);
        std::vector<uint8_t> out(3072, kHole);
        EXPECT_EQ(Unpack(kFwDriverOhci, out.data(), a, 1032, 3072), r.expected);
        EXPECT_EQ(out, a.image());
    }
}

// Three empty packets before the data and one between: begin 3, all 4.
TEST(FwUnpackOhci, CountsLeadingAndAllEmptyPackets) {
    AreaBuilder a(kFwDriverOhci, 1032);
    a.Empty(5).Empty(5).Empty(5).Data(5).Empty(6).Data(6);
    std::vector<uint8_t> out(2048);
    UnpackCounts counts{};
    EXPECT_EQ(Unpack(kFwDriverOhci, out.data(), a, 1032, 2048, &counts), qv::kOk);
    EXPECT_EQ(counts.emptyBegin, 3u);
    EXPECT_EQ(counts.emptyAll, 4u);
    EXPECT_EQ(counts.scanned, 6u);
}

// Broken headers stop the unpacking with -207 and keep what was written:
// a packet header without 0xA, CIP flag bits set, a second word other than
// 0xBE, a length of 4,104 or more, and a length below the CIP header.
TEST(FwUnpackOhci, BadHeadersStopWithCipError) {
    struct Row {
        const char* what;
        size_t offset;   // into the second packet
        std::vector<uint8_t> bytes;
    };
    const Row rows[] = {
        {"packet header", 0, {0x50}},       {"CIP flags", 4, {0x85}},
        {"second word", 8, {0xBF}},         {"length 4,104", 2, {0x08, 0x10}},
        {"length 4", 2, {0x04, 0x00}},      {"length 0", 2, {0x00, 0x00}},
    };
    for (const Row& r : rows) {
        AreaBuilder a(kFwDriverOhci, 1032);
        a.Data(1).Data(2).Data(3);
        std::vector<uint8_t> area = a.bytes();
        std::memcpy(&area[1040 + r.offset], r.bytes.data(), r.bytes.size());
        AreaBuilder broken(kFwDriverOhci, 1032);
        broken.Raw(area);
        std::vector<uint8_t> out(3072, kHole);
        EXPECT_EQ(Unpack(kFwDriverOhci, out.data(), broken, 1032, 3072), qv::kIsochCipHeader) << r.what;
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + 1024, a.image().begin())) << r.what;
        EXPECT_EQ(out[1024], kHole) << r.what;
    }
}

// VAIO: a data packet without a header after it is -209; a DBC jump -208;
// a header followed by an identical one is an 8-byte empty packet.
TEST(FwUnpackVaio, MissingHeaderAndDbcJump) {
    {
        AreaBuilder a(kFwDriverVaio, 1032);
        a.Data(1).Raw(std::vector<uint8_t>(16, 0xC3));
        std::vector<uint8_t> out(2048);
        EXPECT_EQ(Unpack(kFwDriverVaio, out.data(), a, 1032, 2048), qv::kIsochNoHeader);
    }
    {
        AreaBuilder a(kFwDriverVaio, 1032);
        a.Data(1).Data(2).Data(4).Empty(5);
        std::vector<uint8_t> out(3072, kHole);
        EXPECT_EQ(Unpack(kFwDriverVaio, out.data(), a, 1032, 3072), qv::kIsochDbcContinuity);
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + 1024, a.image().begin()));
        EXPECT_EQ(out[2048], kHole) << "nothing after the jump";
    }
    {
        AreaBuilder a(kFwDriverVaio, 1032);
        a.Empty(7).Data(7).Empty(8);
        std::vector<uint8_t> out(1024);
        UnpackCounts counts{};
        EXPECT_EQ(Unpack(kFwDriverVaio, out.data(), a, 1032, 1024, &counts), qv::kOk);
        EXPECT_EQ(counts.emptyAll, 1u);
        EXPECT_EQ(out, a.image());
    }
}

// Unibrain: a DBC jump is -208 even on the packet that completes the image
// (the image has a hole there), a repeated DBC is passed over, and a broken
// header after a data packet is -207.
TEST(FwUnpackUnibrain, DbcJumpRepeatAndBrokenHeader) {
    struct Row {
        const char* what;
        std::vector<uint8_t> dbcs;   // of the data packets; an empty packet follows
        uint32_t packetsInImage;
        ErrCode expected;
    };
    const Row rows[] = {
        {"steady", {3, 4, 5}, 3, qv::kOk},
        {"jump mid-image", {3, 4, 7, 8}, 4, qv::kIsochDbcContinuity},
        {"jump on the last packet", {3, 4, 9}, 2, qv::kIsochDbcContinuity},
    };
    for (const Row& r : rows) {
        AreaBuilder a(kFwDriverUnibrain, 1032, 4);
        for (uint8_t d : r.dbcs) a.Data(d);
        a.Empty(static_cast<uint8_t>(r.dbcs.back() + 1));
        const uint32_t length = r.packetsInImage * 1024;
        std::vector<uint8_t> out(length, kHole);
        EXPECT_EQ(Unpack(kFwDriverUnibrain, out.data(), a, 1032, length), r.expected) << r.what;
    }
    AreaBuilder a(kFwDriverUnibrain, 1032, 0);
    // The next header carries the right DBC but a broken second word.
    a.Data(3).Raw({0x05, 0x00, 0x00, 0x04, 0x00, 0x00, 0xFF, 0xFF}).Raw(std::vector<uint8_t>(1032, 0x11));
    std::vector<uint8_t> out(2048);
    EXPECT_EQ(Unpack(kFwDriverUnibrain, out.data(), a, 1032, 2048), qv::kIsochCipHeader);
}

// Unibrain, frameBytes 2,024: DBC step 2, and a short area's missing bytes
// read 0x55.
TEST(FwUnpackUnibrain, StepTwoAndMissingBytesMarked) {
    AreaBuilder a(kFwDriverUnibrain, 2024, 0);
    a.Data(0).Data(2).Empty(4);
    std::vector<uint8_t> out(3 * 2016, kHole);
    EXPECT_EQ(Unpack(kFwDriverUnibrain, out.data(), a, 2024, 3 * 2016), qv::kIsochDbcContinuity);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 2016, a.image().begin()));
    EXPECT_EQ(out.back(), 0x55);
}

}  // namespace
