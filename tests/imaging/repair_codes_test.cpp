// Repair codes and the repair: the codes against a chooser written here from
// the preference tables, the edge rows of the flaw model, the kernels, and
// entries that name pixels outside the image.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "QvInt.h"
#include "core/library_state.h"
#include "imaging/flaw_list.h"
#include "imaging/pixel_repair.h"
#include "imaging/calib_fixture.h"

namespace {

using calib_test::Header;

// ---- A chooser from the tables, by (dx, dy) in picture terms ----
// Neighbours in memory coordinates: x columns, m memory rows (+1 is the row
// above in the picture).
struct Need {
    int dx, dm;
};
// Monochrome and Bayer codes with the neighbours they need, at distance d.
std::vector<Need> NeedsOf(int code, int d) {
    const Need L{-d, 0}, R{d, 0}, U{0, d}, D{0, -d}, UL{-d, d}, UR{d, d}, DL{-d, -d}, DR{d, -d};
    const Need gUL{-1, 1}, gUR{1, 1}, gDL{-1, -1}, gDR{1, -1};
    switch (code) {
    case 0x02: return {L};
    case 0x03: return {R};
    case 0x04: return {U};
    case 0x05: return {D};
    case 0x06: return {U, D};
    case 0x07: return {L, R};
    case 0x08: return {UL, U, UR, DL, D, DR};
    case 0x09: return {UL, UR, L, R, DL, DR};
    case 0x0A: return {U, L, R, D};
    case 0x0B: return {UL, U, UR, L, R, DL, D, DR};
    case 0x12: return {gUL};
    case 0x13: return {gUR};
    case 0x14: return {gDL};
    case 0x15: return {gDR};
    case 0x16: return {gUL, gDR};
    case 0x17: return {gUR, gDL};
    case 0x18: return {gUL, gUR, gDL, gDR};
    // CFA 1, absolute
    case 0xF0: return {{0, -2}, {0, 2}, {-2, 1}, {2, 1}, {-2, -1}, {2, -1}};
    case 0xF1: return {{-2, 1}, {2, 1}, {-2, -1}, {2, -1}};
    case 0xF2: return {{0, -2}, {0, 2}};
    case 0xF3: return {{-2, 1}, {2, -1}};
    case 0xF4: return {{-2, -1}, {2, 1}};
    case 0xF5: return {{0, 2}};
    case 0xF6: return {{0, -2}};
    case 0xF7: return {{-2, 1}};
    case 0xF8: return {{2, 1}};
    case 0xF9: return {{-2, -1}};
    case 0xFA: return {{2, -1}};
    case 0xFB: return {{-1, 0}};
    case 0xFC: return {{1, 0}};
    default: return {};
    }
}

int BruteChoose(int cfa, int w, int h, const std::vector<uint8_t>& bad, int a) {
    const int m = a / w, c = a % w, y = h - 1 - m;
    const bool cfa1 = cfa == 1, bayer = cfa >= 3 && cfa <= 6;
    const int d = bayer ? 2 : 1, e = cfa1 ? 2 : d;
    const bool top = y < e, bottom = !top && y > h - 1 - e, left = c < e, right = !left && c > w - 1 - e;
    std::vector<int> prefs;
    if (cfa1) {
        if (top && left) prefs = {0xFA};
        else if (top && right) prefs = {0xF9};
        else if (top) prefs = {0xF9, 0xFA};
        else if (bottom && left) prefs = {0xF8};
        else if (bottom && right) prefs = {0xF7};
        else if (bottom) prefs = {0xF7, 0xF8};
        else if (left) prefs = {0xF8, 0xFA};
        else if (right) prefs = {0xF7, 0xF9};
        else {
            const int phase = (y & 1) * 4 + (c & 3);
            if (phase == 0 || phase == 6) prefs.push_back(0xFB);
            if (phase == 3 || phase == 5) prefs.push_back(0xFC);
            for (int k = 0xF0; k <= 0xFA; ++k) prefs.push_back(k);
        }
    } else if (top && left) prefs = {0x03, 0x05};
    else if (top && right) prefs = {0x02, 0x05};
    else if (top) prefs = {0x07, 0x05, 0x02, 0x03};
    else if (bottom && left) prefs = {0x03, 0x04};
    else if (bottom && right) prefs = {0x02, 0x04};
    else if (bottom) prefs = {0x07, 0x04, 0x02, 0x03};
    else if (left) prefs = {0x06, 0x03, 0x05, 0x04};
    else if (right) prefs = {0x06, 0x02, 0x05, 0x04};
    else {
        const bool green = bayer && (((cfa == 3 || cfa == 5) ? 0 : 1) ^ ((y & 1) == (c & 1) ? 0 : 1)) == 0;
        if (green) prefs = {0x18, 0x16, 0x17};
        for (int k : {0x0B, 0x09, 0x08, 0x0A, 0x07, 0x06}) prefs.push_back(k);
        if (green)
            for (int k : {0x12, 0x13, 0x14, 0x15}) prefs.push_back(k);
        for (int k : {0x02, 0x03, 0x05, 0x04}) prefs.push_back(k);
    }
    for (int code : prefs) {
        bool ok = true;
        for (const Need n : NeedsOf(code, d)) {
            const int xx = c + n.dx, mm = m + n.dm;
            if (xx < 0 || xx >= w || mm < 0 || mm >= h || bad[mm * w + xx]) ok = false;
        }
        if (ok) return code;
    }
    return 0x01;
}

// Random flaw sets on small images of both height parities: every entry's
// code is the one the tables give.
TEST(RepairCodes, EveryCodeIsTheTablesChoice) {
    uint32_t seed = 7;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (const int cfa : {0, 1, 2, 3, 4, 5, 6})
        for (const auto& [w, h] : {std::pair{12, 8}, std::pair{11, 7}, std::pair{3, 3}, std::pair{16, 9}})
            for (int round = 0; round < 40; ++round) {
                std::vector<uint8_t> bad(size_t(w) * h, 0);
                std::vector<uint32_t> list;
                const int density = 2 + round % 5;
                for (int a = 0; a < w * h; ++a)
                    if (next() % 10 < static_cast<uint32_t>(density)) {
                        bad[a] = 1;
                        list.push_back(static_cast<uint32_t>(a));
                    }
                const IH ih = Header(w, h, 8, 256);
                AssignRepairCodes(&ih, static_cast<uint32_t>(cfa), static_cast<uint32_t>(list.size()), list.data());
                for (uint32_t word : list) {
                    const int a = static_cast<int>(word & 0xFFFFFF);
                    ASSERT_EQ(static_cast<int>(word >> 24), BruteChoose(cfa, w, h, bad, a))
                        << "cfa " << cfa << " " << w << "x" << h << " pixel " << a;
                }
            }
}

struct EdgeCase {
    const char* name;
    uint32_t cfa;
    int w, h;
    std::vector<uint32_t> flaws;
    uint32_t entry;          // the entry looked at
    uint32_t code;
};

TEST(RepairCodes, EdgeRowsOfTheFlawModel) {
    const EdgeCase cases[] = {
        {"mono interior, all good", 0, 5, 5, {12}, 0, 0x0B},
        {"mono horizontal pair", 0, 6, 5, {14, 15}, 0, 0x08},
        {"mono horizontal pair, second", 0, 6, 5, {14, 15}, 1, 0x08},
        // 8 x 8, CFA 3, memory row 3 = picture row 4, column 4: green.
        {"bayer green, diagonals good", 3, 8, 8, {3 * 8 + 4}, 0, 0x18},
        // top left of the picture: memory row 7, column 0; R (column 2) bad.
        {"bayer top left, R bad", 3, 8, 8, {7 * 8 + 0, 7 * 8 + 2}, 0, 0x05},
        {"no good neighbour", 0, 1, 1, {0}, 0, 0x01},
    };
    for (const EdgeCase& c : cases) {
        std::vector<uint32_t> list = c.flaws;
        const IH ih = Header(c.w, c.h, 8, 256);
        AssignRepairCodes(&ih, c.cfa, static_cast<uint32_t>(list.size()), list.data());
        EXPECT_EQ(list[c.entry] >> 24, c.code) << c.name;
    }
}

TEST(PixelRepair, ValuesFollowTheCodes) {
    // Monochrome 5 x 5, pixel i = 10 i; the centre (12) from its eight
    // neighbours: (60+70+80+110+130+160+170+180) / 8 = 120, floor.
    std::vector<uint8_t> px(25);
    for (int i = 0; i < 25; ++i) px[i] = static_cast<uint8_t>(i * 10);
    px[12] = 255;
    uint32_t list[] = {12};
    IH ih = Header(5, 5, 8, 256);
    AssignRepairCodes(&ih, 0, 1, list);
    ASSERT_EQ(QvfRepairPix(&ih, 0, 1, list, px.data()), 0);
    EXPECT_EQ(px[12], 120);

    // A Bayer flaw at the first pixel with no good neighbour: half of 4095.
    std::vector<uint16_t> b(16, 100);
    uint32_t corner[] = {0, 1, 2, 4, 8, 3, 12, 10};
    IH ih16 = Header(4, 4, 16, 4096);
    AssignRepairCodes(&ih16, 3, 8, corner);
    EXPECT_EQ(corner[0] >> 24, 0x01u);
    ASSERT_EQ(QvfRepairPix(&ih16, 3, 8, corner, b.data()), 0);
    EXPECT_EQ(b[0], 2047);

    // A CFA-1 code 0x01 leaves the pixel as it was.
    std::vector<uint8_t> one(16, 50);
    one[0] = 9;
    uint32_t c1[] = {0x01000000u};
    QvfRepairPix(&ih, 1, 1, c1, one.data());
    EXPECT_EQ(one[0], 9);
}

// Entries that name pixels outside the image, or codes whose neighbours lie
// outside it, are left alone: no read or write past the buffer (ASan).
TEST(PixelRepair, EntriesOutsideTheImageAreSkipped) {
    std::vector<uint8_t> px(12, 7);
    const IH ih = Header(4, 3, 8, 256);
    uint32_t list[] = {12u, 0x0B000000u | 0u, 0x03000000u | 11u, 0x05000000u | 1u, 0xFFFFFFFFu, 0x04000000u | 5u};
    ASSERT_EQ(QvfRepairPix(const_cast<IH*>(&ih), 0, 6, list, px.data()), 0);
    EXPECT_EQ(px, std::vector<uint8_t>(12, 7));
    std::vector<uint32_t> codes = {11, 12, 1u << 23};
    AssignRepairCodes(&ih, 3, 3, codes.data());
    EXPECT_EQ(codes[1] >> 24, 0u);
    EXPECT_EQ(codes[2] >> 24, 0u);
}

struct KernelCase {
    int mode;
    std::vector<uint32_t> q;
    uint32_t expected;
};

TEST(RepairKernels, ModesOfTheMultiNeighbourKernels) {
    const KernelCase k4[] = {
        {0, {1, 2, 3, 5}, 3},     // (11 + 2) >> 2
        {1, {10, 0, 100, 12}, 11}, // |10-12| < |0-100|: (10 + 12) >> 1
        {2, {1, 5, 9, 100}, 7},   // (5 + 9) / 2
        {3, {9, 1, 5, 100}, 5},   // second smallest
    };
    for (const KernelCase& c : k4) EXPECT_EQ(qv::Kernel4(c.mode, c.q[0], c.q[1], c.q[2], c.q[3]), c.expected) << c.mode;
    const KernelCase k6[] = {
        {0, {1, 2, 3, 4, 5, 6}, 4},        // (21 + 3) / 6
        {1, {10, 0, 50, 60, 90, 12}, 11},  // A = 2 smallest: (10 + 12) >> 1
        {2, {1, 5, 9, 100, 3, 7}, 8},      // t1 over 1, 5, 9, 100: 7; t2 over 9, 100, 3, 7: 8; over 9, 100, 7, 8: 8
        {3, {6, 5, 4, 3, 2, 1}, 3},        // third smallest
        {9, {1, 5, 9, 100, 3, 7}, 21},     // any mode other than 1 to 3 is mode 0: (125 + 3) / 6
    };
    for (const KernelCase& c : k6) EXPECT_EQ(qv::Kernel6(c.mode, c.q.data()), c.expected) << c.mode;
    const KernelCase k8[] = {
        {0, {1, 2, 3, 4, 5, 6, 7, 8}, 5},            // (36 + 4) >> 3
        {1, {0, 10, 20, 30, 31, 40, 50, 100}, 30},   // (q4, q5) differ least: (30 + 31) >> 1
        {1, {5, 10, 20, 30, 40, 50, 10, 5}, 10},     // no strict minimum: (q2, q7)
        {2, {1, 2, 3, 4, 5, 6, 7, 8}, 5},            // (36 - 8 - 1 + 3) / 6
        {3, {8, 7, 6, 5, 4, 3, 2, 1}, 4},            // fourth smallest
    };
    for (const KernelCase& c : k8) EXPECT_EQ(qv::Kernel8(c.mode, c.q.data()), c.expected) << c.mode;
}

// More candidate flaws than a list holds: the list stops at 40,000 and the
// camera's HardAdj notes the count.
TEST(FlawListFromMaps, StopsAtTheListSize) {
    calib_test::MapsCamera cam(5, 42, 256, 200);
    std::fill(cam.Gains().begin(), cam.Gains().end(), uint16_t{65535});
    const IH ih = Header(256, 200, 8, 256);
    cam.BuildMaps(ih);
    EXPECT_EQ(CP[5].FlawCount, 40000u);
    EXPECT_EQ(cam.Ha().word[kHaFlawCount], 40000u);
    EXPECT_EQ(cam.Flaws()[39999] & 0xFFFFFF, 39999u);   // ascending, from memory row 0
}

}  // namespace
