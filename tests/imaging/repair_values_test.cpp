// The value each repair code writes, for every code of the monochrome,
// Bayer and CFA-1 tables, 8- and 16-bit: a list of many flaws with the codes
// given (not chosen), apart from each other so that each reads good pixels,
// against values worked out here from the code tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "QvCon.h"
#include "imaging/calib_fixture.h"
#include "imaging/pixel_repair.h"

namespace {

using calib_test::Header;

// How the listed neighbours make the value (mode 0, no debug keys).
enum class Value { Copy, Half, Round4, Round6, Round8, Floor4, Floor6, Floor8, Unchanged };

struct RefCode {
    uint8_t code;
    std::vector<std::pair<int, int>> nbs;   // (columns, memory rows), + = right and the row above in the picture
    Value bayer, mono;
};

// Neighbours at distance d (2 on Bayer images, 1 on monochrome ones) and the
// diagonal green neighbours, which are always one away.
std::vector<RefCode> Codes(int d) {
    const std::pair<int, int> L{-d, 0}, R{d, 0}, U{0, d}, D{0, -d}, UL{-d, d}, UR{d, d}, DL{-d, -d}, DR{d, -d};
    const std::pair<int, int> gUL{-1, 1}, gUR{1, 1}, gDL{-1, -1}, gDR{1, -1};
    return {
        {0x01, {L}, Value::Copy, Value::Copy},   // the last resort away from the sides: L
        {0x02, {L}, Value::Copy, Value::Copy},
        {0x03, {R}, Value::Copy, Value::Copy},
        {0x04, {U}, Value::Copy, Value::Copy},
        {0x05, {D}, Value::Copy, Value::Copy},
        {0x06, {U, D}, Value::Half, Value::Half},
        {0x07, {L, R}, Value::Half, Value::Half},
        {0x08, {UL, U, UR, DL, D, DR}, Value::Round6, Value::Floor6},
        {0x09, {UL, UR, L, R, DL, DR}, Value::Round6, Value::Floor6},
        {0x0A, {U, L, R, D}, Value::Round4, Value::Floor4},
        {0x0B, {UL, U, UR, L, R, DL, D, DR}, Value::Round8, Value::Floor8},
        {0x12, {gUL}, Value::Copy, Value::Copy},
        {0x13, {gUR}, Value::Copy, Value::Copy},
        {0x14, {gDL}, Value::Copy, Value::Copy},
        {0x15, {gDR}, Value::Copy, Value::Copy},
        {0x16, {gUL, gDR}, Value::Half, Value::Half},
        {0x17, {gUR, gDL}, Value::Half, Value::Half},
        {0x18, {gUL, gUR, gDL, gDR}, Value::Round4, Value::Round4},
        {0x3C, {}, Value::Unchanged, Value::Unchanged},   // in no table
    };
}

std::vector<RefCode> Cfa1Codes() {
    const std::pair<int, int> D2{0, -2}, U2{0, 2}, UL{-2, 1}, UR{2, 1}, DL{-2, -1}, DR{2, -1};
    return {
        {0xF0, {D2, U2, UL, UR, DL, DR}, Value::Floor6, Value::Floor6},
        {0xF1, {UL, UR, DL, DR}, Value::Floor4, Value::Floor4},
        {0xF2, {D2, U2}, Value::Half, Value::Half},
        {0xF3, {UL, DR}, Value::Half, Value::Half},
        {0xF4, {DL, UR}, Value::Half, Value::Half},
        {0xF5, {U2}, Value::Copy, Value::Copy},
        {0xF6, {D2}, Value::Copy, Value::Copy},
        {0xF7, {UL}, Value::Copy, Value::Copy},
        {0xF8, {UR}, Value::Copy, Value::Copy},
        {0xF9, {DL}, Value::Copy, Value::Copy},
        {0xFA, {DR}, Value::Copy, Value::Copy},
        {0xFB, {{-1, 0}}, Value::Copy, Value::Copy},
        {0xFC, {{1, 0}}, Value::Copy, Value::Copy},
        {0x01, {}, Value::Unchanged, Value::Unchanged},
    };
}

uint32_t Expected(Value how, const std::vector<uint32_t>& v, uint32_t self) {
    uint32_t sum = 0;
    for (uint32_t x : v) sum += x;
    switch (how) {
    case Value::Copy: return v[0];
    case Value::Half: return sum >> 1;
    case Value::Round4: return (sum + 2) >> 2;
    case Value::Round6: return (sum + 3) / 6;
    case Value::Round8: return (sum + 4) >> 3;
    case Value::Floor4: return sum >> 2;
    case Value::Floor6: return sum / 6;
    case Value::Floor8: return sum >> 3;
    case Value::Unchanged: return self;
    }
    return self;
}

struct RepairCase {
    const char* name;
    uint32_t cfa;
    uint16_t bits;
};

template <typename T>
void Check(const RepairCase& c) {
    const int w = 97, h = 83;   // odd sizes: rows do not line up with the flaws' spacing
    const bool bayer = c.cfa != 0;
    std::vector<RefCode> codes = c.cfa == 1 ? Cfa1Codes() : Codes(c.cfa >= 3 && c.cfa <= 6 ? 2 : 1);
    // The green-site codes belong to Bayer images; monochrome lists never hold them.
    if (c.cfa == 0) std::erase_if(codes, [](const RefCode& r) { return r.code >= 0x12 && r.code <= 0x18; });
    const uint32_t top = c.bits == 8 ? 255 : 4095;
    std::vector<T> px(size_t(w) * h);
    uint32_t seed = 7 + c.cfa;
    for (T& v : px) v = static_cast<T>((seed = seed * 1103515245u + 12345u) >> 8) % (top + 1);
    const std::vector<T> original = px;
    // Every code several times on a lattice seven apart, in ascending order.
    std::vector<uint32_t> list;
    std::vector<uint32_t> want;
    size_t k = 0;
    for (int m = 3; m + 3 < h; m += 7)
        for (int col = 3; col + 3 < w; col += 7, ++k) {
            const RefCode& rc = codes[k % codes.size()];
            const uint32_t a = static_cast<uint32_t>(m * w + col);
            std::vector<uint32_t> v;
            for (const auto& [dx, dy] : rc.nbs) v.push_back(original[size_t((m + dy) * w + col + dx)]);
            list.push_back((uint32_t{rc.code} << 24) | a);
            want.push_back(Expected(bayer ? rc.bayer : rc.mono, v, original[a]));
        }
    ASSERT_GT(list.size(), 2 * codes.size());
    IH ih = Header(w, h, c.bits, c.bits == 8 ? 256 : 4096);
    ASSERT_EQ(QvfRepairPix(&ih, c.cfa, static_cast<uint32_t>(list.size()), list.data(), px.data()), 0);
    for (size_t e = 0; e < list.size(); ++e)
        EXPECT_EQ(px[list[e] & 0xFFFFFF], want[e]) << c.name << " code 0x" << std::hex << (list[e] >> 24);
    // Nothing but the listed pixels changes.
    for (size_t e = 0; e < list.size(); ++e) px[list[e] & 0xFFFFFF] = original[list[e] & 0xFFFFFF];
    EXPECT_TRUE(px == original) << c.name;
}

TEST(PixelRepair, EveryCodeWritesItsTablesValue) {
    const RepairCase cases[] = {
        {"monochrome 8-bit", 0, 8}, {"monochrome 16-bit", 0, 16}, {"Bayer 8-bit", 3, 8},
        {"Bayer 16-bit", 4, 16},    {"CFA 1, 8-bit", 1, 8},       {"CFA 1, 16-bit", 1, 16},
    };
    for (const RepairCase& c : cases) {
        if (c.bits == 8)
            Check<uint8_t>(c);
        else
            Check<uint16_t>(c);
    }
}

}  // namespace
