// Repair codes and their neighbours as data, the choice of a code for each
// flaw, the kernels and the repair itself; the exported QvfRepairPix and
// QvfShowBadPixels.
#include "imaging/pixel_repair.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <span>
#include <vector>

#include "QvInt.h"
#include "core/library_state.h"
#include "core/status_codes.h"
#include "diag/debug_log.h"
#include "imaging/flaw_list.h"
#include "platform/dialog.h"

namespace qv {
namespace {

// A neighbour in memory coordinates: dx columns, dy memory rows (+1 is the
// row above in the picture). Distance-d neighbours scale by d.
struct Nb {
    int8_t dx, dy;
    bool scaled;   // by the neighbour distance d; the g-neighbours are not
};
constexpr Nb L{-1, 0, true}, R{1, 0, true}, U{0, 1, true}, D{0, -1, true};
constexpr Nb UL{-1, 1, true}, UR{1, 1, true}, DL{-1, -1, true}, DR{1, -1, true};
constexpr Nb gUL{-1, 1, false}, gUR{1, 1, false}, gDL{-1, -1, false}, gDR{1, -1, false};

// How a code's neighbours make the value.
enum class Combine : uint8_t { Copy, Half, Kernel4, Kernel6, Kernel8, Mean6, Quarter, Eighth };

struct CodeDef {
    uint8_t code;
    Combine bayer, mono;        // the value written on Bayer and on monochrome images
    std::span<const Nb> nbs;    // in the order of the kernels' arguments
};

constexpr Nb kL[] = {L}, kR[] = {R}, kU[] = {U}, kD[] = {D}, kUD[] = {U, D}, kLR[] = {L, R};
constexpr Nb k08[] = {DL, UL, D, U, DR, UR};
constexpr Nb k09[] = {UL, UR, L, R, DL, DR};
constexpr Nb k0A[] = {U, R, L, D};
constexpr Nb k0B[] = {UL, U, UR, L, R, DL, D, DR};
constexpr Nb k12[] = {gUL}, k13[] = {gUR}, k14[] = {gDL}, k15[] = {gDR};
constexpr Nb k16[] = {gUL, gDR}, k17[] = {gUR, gDL}, k18[] = {gUL, gUR, gDL, gDR};

// The codes of monochrome and Bayer images (0x01, the last resort, apart).
constexpr CodeDef kCodes[] = {
    {0x02, Combine::Copy, Combine::Copy, kL},         {0x03, Combine::Copy, Combine::Copy, kR},
    {0x04, Combine::Copy, Combine::Copy, kU},         {0x05, Combine::Copy, Combine::Copy, kD},
    {0x06, Combine::Half, Combine::Half, kUD},        {0x07, Combine::Half, Combine::Half, kLR},
    {0x08, Combine::Kernel6, Combine::Mean6, k08},    {0x09, Combine::Kernel6, Combine::Mean6, k09},
    {0x0A, Combine::Kernel4, Combine::Quarter, k0A},  {0x0B, Combine::Kernel8, Combine::Eighth, k0B},
    {0x12, Combine::Copy, Combine::Copy, k12},        {0x13, Combine::Copy, Combine::Copy, k13},
    {0x14, Combine::Copy, Combine::Copy, k14},        {0x15, Combine::Copy, Combine::Copy, k15},
    {0x16, Combine::Half, Combine::Half, k16},        {0x17, Combine::Half, Combine::Half, k17},
    {0x18, Combine::Kernel4, Combine::Kernel4, k18},
};
constexpr uint8_t kLastResort = 0x01;

// The CFA-1 codes: absolute neighbours (the layout repeats every four
// columns), their value the mean or the copy.
constexpr Nb c2D{0, -2, false}, c2U{0, 2, false}, cUL2{-2, 1, false}, cUR2{2, 1, false};
constexpr Nb cDL2{-2, -1, false}, cDR2{2, -1, false}, cLeft{-1, 0, false}, cRight{1, 0, false};
constexpr Nb kF0[] = {c2D, c2U, cUL2, cUR2, cDL2, cDR2}, kF1[] = {cUL2, cUR2, cDL2, cDR2};
constexpr Nb kF2[] = {c2D, c2U}, kF3[] = {cUL2, cDR2}, kF4[] = {cDL2, cUR2};
constexpr Nb kF5[] = {c2U}, kF6[] = {c2D}, kF7[] = {cUL2}, kF8[] = {cUR2}, kF9[] = {cDL2}, kFA[] = {cDR2};
constexpr Nb kFB[] = {cLeft}, kFC[] = {cRight};
constexpr CodeDef kCfa1Codes[] = {
    {0xF0, Combine::Mean6, Combine::Mean6, kF0}, {0xF1, Combine::Quarter, Combine::Quarter, kF1},
    {0xF2, Combine::Half, Combine::Half, kF2},   {0xF3, Combine::Half, Combine::Half, kF3},
    {0xF4, Combine::Half, Combine::Half, kF4},   {0xF5, Combine::Copy, Combine::Copy, kF5},
    {0xF6, Combine::Copy, Combine::Copy, kF6},   {0xF7, Combine::Copy, Combine::Copy, kF7},
    {0xF8, Combine::Copy, Combine::Copy, kF8},   {0xF9, Combine::Copy, Combine::Copy, kF9},
    {0xFA, Combine::Copy, Combine::Copy, kFA},   {0xFB, Combine::Copy, Combine::Copy, kFB},
    {0xFC, Combine::Copy, Combine::Copy, kFC},
};

// Every code byte to its definition (null for codes in neither table).
struct CodeIndex {
    const CodeDef* mono[256] = {};
    const CodeDef* cfa1[256] = {};
    constexpr CodeIndex() {
        for (const CodeDef& d : kCodes) mono[d.code] = &d;
        for (const CodeDef& d : kCfa1Codes) cfa1[d.code] = &d;
    }
};
constexpr CodeIndex kCodeIndex;

const CodeDef* FindCode(std::span<const CodeDef> table, uint8_t code) {
    return table.data() == kCfa1Codes ? kCodeIndex.cfa1[code] : kCodeIndex.mono[code];
}

// ---- Preference lists by position ----
using Prefs = std::span<const uint8_t>;
constexpr uint8_t kTopLeft[] = {0x03, 0x05, 0x01}, kTop[] = {0x07, 0x05, 0x02, 0x03, 0x01},
                  kTopRight[] = {0x02, 0x05, 0x01}, kLeft[] = {0x06, 0x03, 0x05, 0x04, 0x01},
                  kRight[] = {0x06, 0x02, 0x05, 0x04, 0x01}, kBottomLeft[] = {0x03, 0x04, 0x01},
                  kBottom[] = {0x07, 0x04, 0x02, 0x03, 0x01}, kBottomRight[] = {0x02, 0x04, 0x01};
constexpr uint8_t kInteriorMono[] = {0x0B, 0x09, 0x08, 0x0A, 0x07, 0x06, 0x02, 0x03, 0x05, 0x04, 0x01};
constexpr uint8_t kInteriorBayerGreen[] = {0x18, 0x16, 0x17, 0x0B, 0x09, 0x08, 0x0A, 0x07, 0x06,
                                           0x12, 0x13, 0x14, 0x15, 0x02, 0x03, 0x05, 0x04, 0x01};
constexpr uint8_t kInteriorBayer[] = {0x0B, 0x09, 0x08, 0x0A, 0x07, 0x06, 0x02, 0x03, 0x05, 0x04, 0x01};

// [top, middle, bottom][left, middle, right]; the interior is chosen apart.
constexpr Prefs kBorderPrefs[3][3] = {
    {kTopLeft, kTop, kTopRight},
    {kLeft, {}, kRight},
    {kBottomLeft, kBottom, kBottomRight},
};

constexpr uint8_t kCfa1TopLeft[] = {0xFA, 0x01}, kCfa1Top[] = {0xF9, 0xFA, 0x01}, kCfa1TopRight[] = {0xF9, 0x01},
                  kCfa1Left[] = {0xF8, 0xFA, 0x01}, kCfa1Right[] = {0xF7, 0xF9, 0x01},
                  kCfa1BottomLeft[] = {0xF8, 0x01}, kCfa1Bottom[] = {0xF7, 0xF8, 0x01},
                  kCfa1BottomRight[] = {0xF7, 0x01};
constexpr Prefs kCfa1BorderPrefs[3][3] = {
    {kCfa1TopLeft, kCfa1Top, kCfa1TopRight},
    {kCfa1Left, {}, kCfa1Right},
    {kCfa1BottomLeft, kCfa1Bottom, kCfa1BottomRight},
};
constexpr uint8_t kCfa1InteriorLeft[] = {0xFB, 0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5,
                                         0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0x01};
constexpr uint8_t kCfa1InteriorRight[] = {0xFC, 0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5,
                                          0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0x01};
constexpr uint8_t kCfa1Interior[] = {0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0x01};

enum class CfaClass { Mono, Bayer, Cfa1 };
CfaClass ClassOf(uint32_t cfa) {
    const uint32_t c = cfa & 0xFF;
    if (c == 1) return CfaClass::Cfa1;
    return (c >= 3 && c <= 6) ? CfaClass::Bayer : CfaClass::Mono;
}

// Green sites follow the parity of the picture row counted from the top.
bool IsGreenSite(uint32_t cfa, uint32_t y, uint32_t c) {
    const bool same = (y & 1) == (c & 1);
    const uint32_t code = cfa & 0xFF;
    return (code == 3 || code == 5) ? same : !same;
}

// Where a flaw sits: memory row m, column c, picture row y.
struct Site {
    int64_t w, h, m, c, y;
};

// The neighbour's index, or -1 outside the image.
int64_t NeighbourIndex(const Site& s, Nb nb, int d) {
    const int64_t k = nb.scaled ? d : 1;
    const int64_t c = s.c + nb.dx * k, m = s.m + nb.dy * k;
    if (c < 0 || c >= s.w || m < 0 || m >= s.h) return -1;
    return m * s.w + c;
}

bool AllGood(const Site& s, const CodeDef& def, int d, const uint8_t* bad) {
    for (const Nb nb : def.nbs) {
        const int64_t i = NeighbourIndex(s, nb, d);
        if (i < 0 || bad[i]) return false;
    }
    return true;
}

uint8_t FirstGood(const Site& s, Prefs prefs, std::span<const CodeDef> table, int d, const uint8_t* bad) {
    for (const uint8_t code : prefs) {
        if (code == kLastResort) return code;
        const CodeDef* def = FindCode(table, code);
        if (def && AllGood(s, *def, d, bad)) return code;
    }
    return kLastResort;
}

int Band(int64_t v, int64_t n, int d) { return v < d ? 0 : v > n - 1 - d ? 2 : 1; }

int DistanceOf(CfaClass k) { return k == CfaClass::Bayer ? 2 : 1; }

}  // namespace

uint8_t ChooseRepairCode(uint32_t cfa, uint32_t w, uint32_t h, const uint8_t* bad, uint32_t a) {
    if (uint64_t{a} >= uint64_t{w} * h) return 0;
    const Site s{w, h, a / w, a % w, static_cast<int64_t>(h) - 1 - a / w};
    const CfaClass k = ClassOf(cfa);
    if (k == CfaClass::Cfa1) {
        const int row = Band(s.y, s.h, 2), col = Band(s.c, s.w, 2);
        if (row != 1 || col != 1) return FirstGood(s, kCfa1BorderPrefs[row][col], kCfa1Codes, 1, bad);
        const uint32_t phase = static_cast<uint32_t>((s.y & 1) * 4 + (s.c & 3));
        const Prefs prefs = (phase == 0 || phase == 6)   ? Prefs(kCfa1InteriorLeft)
                            : (phase == 3 || phase == 5) ? Prefs(kCfa1InteriorRight)
                                                         : Prefs(kCfa1Interior);
        return FirstGood(s, prefs, kCfa1Codes, 1, bad);
    }
    const int d = DistanceOf(k);
    const int row = Band(s.y, s.h, d), col = Band(s.c, s.w, d);
    if (row != 1 || col != 1) return FirstGood(s, kBorderPrefs[row][col], kCodes, d, bad);
    if (k == CfaClass::Mono) return FirstGood(s, kInteriorMono, kCodes, d, bad);
    const bool green = IsGreenSite(cfa, static_cast<uint32_t>(s.y), static_cast<uint32_t>(s.c));
    return FirstGood(s, green ? Prefs(kInteriorBayerGreen) : Prefs(kInteriorBayer), kCodes, d, bad);
}

// ---- Kernels ----

namespace {

uint32_t Diff(uint32_t a, uint32_t b) { return a > b ? a - b : b - a; }

template <size_t N>
std::array<uint32_t, N> Sorted(const uint32_t* q) {
    std::array<uint32_t, N> s;
    std::copy(q, q + N, s.begin());
    std::sort(s.begin(), s.end());
    return s;
}

// (the four values' sum less the largest and the smallest) / 2
uint32_t Trimmed4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    const uint32_t q[4] = {a, b, c, d};
    const auto s = Sorted<4>(q);
    return (s[1] + s[2]) / 2;
}

}  // namespace

uint32_t Kernel4(int mode, uint32_t q1, uint32_t q2, uint32_t q3, uint32_t q4) {
    switch (mode) {
    case kRepairPairs: return Diff(q1, q4) < Diff(q2, q3) ? (q1 + q4) >> 1 : (q2 + q3) >> 1;
    case kRepairTrimmed: return Trimmed4(q1, q2, q3, q4);
    case kRepairRank: {
        const uint32_t q[4] = {q1, q2, q3, q4};
        return Sorted<4>(q)[1];
    }
    default: return (q1 + q2 + q3 + q4 + 2) >> 2;
    }
}

uint32_t Kernel6(int mode, const uint32_t q[6]) {
    switch (mode) {
    case kRepairPairs: {
        const uint32_t A = Diff(q[0], q[5]), B = Diff(q[1], q[4]), C = Diff(q[2], q[3]);
        if (B > A && A < C) return (q[0] + q[5]) >> 1;
        if (A > B && B < C) return (q[1] + q[4]) >> 1;
        return (q[2] + q[3]) >> 1;
    }
    case kRepairTrimmed: {
        const uint32_t t1 = Trimmed4(q[0], q[1], q[2], q[3]);
        const uint32_t t2 = Trimmed4(q[2], q[3], q[4], q[5]);
        return Trimmed4(q[2], q[3], t1, t2);
    }
    case kRepairRank: return Sorted<6>(q)[2];
    default: {
        uint32_t sum = 0;
        for (int i = 0; i < 6; ++i) sum += q[i];
        return (sum + 3) / 6;
    }
    }
}

uint32_t Kernel8(int mode, const uint32_t q[8]) {
    uint32_t sum = 0;
    for (int i = 0; i < 8; ++i) sum += q[i];
    switch (mode) {
    case kRepairPairs: {
        // Pairs through the centre: (q1, q8), (q3, q6), (q4, q5), (q2, q7).
        const int pairs[4][2] = {{0, 7}, {2, 5}, {3, 4}, {1, 6}};
        uint32_t diff[4];
        for (int p = 0; p < 4; ++p) diff[p] = Diff(q[pairs[p][0]], q[pairs[p][1]]);
        for (int p = 0; p < 3; ++p) {
            bool smallest = true;
            for (int o = 0; o < 4; ++o)
                if (o != p && diff[p] >= diff[o]) smallest = false;
            if (smallest) return (q[pairs[p][0]] + q[pairs[p][1]]) >> 1;
        }
        return (q[1] + q[6]) >> 1;
    }
    case kRepairTrimmed: {
        const auto s = Sorted<8>(q);
        return (sum - s[7] - s[0] + 3) / 6;
    }
    case kRepairRank: return Sorted<8>(q)[3];
    default: return (sum + 4) >> 3;
    }
}

namespace {

// The value of mode 0, the one used unless the debug keys choose another,
// from the first neighbour and the sum of all n. The repair loop sums the
// neighbours as it reads them: read back from an array of just-stored words,
// the sum would wait on each store in turn.
inline uint32_t MeanValue(Combine how, uint32_t first, uint32_t sum, size_t n) {
    switch (how) {
    case Combine::Copy: return first;
    case Combine::Half: return sum >> 1;
    case Combine::Kernel4: return (sum + 2) >> 2;
    case Combine::Kernel6: return (sum + 3) / 6;
    case Combine::Kernel8: return n == 8 ? (sum + 4) >> 3 : 0;
    case Combine::Mean6: return sum / 6;
    case Combine::Quarter: return sum >> 2;
    case Combine::Eighth: return sum >> 3;
    }
    return 0;
}

uint32_t Combined(Combine how, const uint32_t* v, size_t n, int mode) {
    switch (how) {
    case Combine::Kernel4: return Kernel4(mode, v[0], v[1], v[2], v[3]);
    case Combine::Kernel6: return Kernel6(mode, v);
    case Combine::Kernel8: return n == 8 ? Kernel8(mode, v) : 0;
    default: break;   // the plain copies, halves and means know no modes
    }
    uint32_t sum = 0;
    for (size_t i = 0; i < n; ++i) sum += v[i];
    return MeanValue(how, v[0], sum, n);
}

// The last resort's value; false to leave the pixel as it is.
template <typename T>
bool LastResort(CfaClass k, const Site& s, const T* p, uint32_t halfMax, uint32_t* out) {
    const int64_t a = s.m * s.w + s.c;
    switch (k) {
    case CfaClass::Cfa1: return false;
    case CfaClass::Bayer:
        *out = s.c >= 2 ? p[a - 2] : s.m >= 2 ? p[a - 2 * s.w] : halfMax;
        return true;
    case CfaClass::Mono:
        *out = a == 0 ? halfMax : s.c != 0 ? p[a - 1] : p[a - s.w];
        return true;
    }
    return false;
}

template <typename T>
void RepairAll(const IH* h, uint32_t cfa, uint32_t count, const uint32_t* list, T* p, int mode) {
    const int64_t w = h->biWidth, rows = h->biHeight;
    const CfaClass k = ClassOf(cfa);
    const std::span<const CodeDef> table = k == CfaClass::Cfa1 ? std::span<const CodeDef>(kCfa1Codes)
                                                               : std::span<const CodeDef>(kCodes);
    const int d = k == CfaClass::Cfa1 ? 1 : DistanceOf(k);
    const uint32_t halfMax = QvfMaxPixDIB(h) / 2;
    // Monochrome images use the plain sums and means; Bayer images the kernels.
    const bool bayer = k != CfaClass::Mono;
    // Each code's neighbours as index offsets and how far they reach, worked
    // out once a call: a flaw whose neighbours all lie inside by that reach
    // reads them without a bounds check each.
    struct Reach {
        int64_t off[8];
        int64_t dx, dy;
        uint32_t count;   // neighbours; 0 for codes in no table and the last resort
        Combine how;
    };
    std::array<Reach, 256> reach{};
    for (const CodeDef& def : table) {
        Reach& r = reach[def.code];
        r.count = static_cast<uint32_t>(def.nbs.size());
        r.how = bayer ? def.bayer : def.mono;
        size_t i = 0;
        for (const Nb nb : def.nbs) {
            const int64_t kk = nb.scaled ? d : 1;
            r.off[i++] = nb.dy * kk * w + nb.dx * kk;
            r.dx = std::max<int64_t>(r.dx, std::abs(nb.dx * kk));
            r.dy = std::max<int64_t>(r.dy, std::abs(nb.dy * kk));
        }
    }
    // Lists are in ascending order as a rule: the row is followed, not
    // divided out, for each flaw.
    int64_t row = 0, rowStart = 0;
    const int64_t n = w * rows;
    for (uint32_t e = 0; e < count; ++e) {
        const uint32_t a = FlawIndex(list[e]);
        const uint8_t code = static_cast<uint8_t>(FlawCode(list[e]));
        if (a >= n) continue;
        if (a < rowStart || a >= rowStart + 4 * w) {
            row = a / w;
            rowStart = row * w;
        }
        while (a >= rowStart + w) {
            ++row;
            rowStart += w;
        }
        // The common case first: a code whose neighbours all lie inside by
        // its reach, repaired with the plain means.
        const int64_t c = a - rowStart;
        const Reach& r = reach[code];
        if (mode == kRepairMean && r.count && c >= r.dx && c < w - r.dx && row >= r.dy && row < rows - r.dy) {
            uint32_t sum = 0;
            for (uint32_t i = 0; i < r.count; ++i) sum += p[a + r.off[i]];
            p[a] = static_cast<T>(MeanValue(r.how, p[a + r.off[0]], sum, r.count));
            continue;
        }
        const Site s{w, rows, row, c, rows - 1 - row};
        uint32_t value = 0;
        if (code == kLastResort) {
            if (!LastResort(k, s, p, halfMax, &value)) continue;
        } else {
            const CodeDef* def = FindCode(table, code);
            if (!def) continue;
            uint32_t v[8];
            size_t got = 0;
            for (const Nb nb : def->nbs) {
                const int64_t i = NeighbourIndex(s, nb, d);
                if (i < 0) break;
                v[got++] = p[i];
            }
            if (got < def->nbs.size()) continue;   // a neighbour outside: the pixel stays
            value = Combined(r.how, v, got, mode);
        }
        p[a] = static_cast<T>(value);
    }
}

std::atomic<uint32_t> ShowCalls{0};

constexpr int kVkControl = 0x11, kVkMenu = 0x12, kVkLShift = 0xA0, kVkRShift = 0xA1;

}  // namespace

void RepairPixels(const IH* h, uint32_t cfa, uint32_t count, const uint32_t* list, void* pixels, int mode) {
    if (!h || !list || !pixels || count == 0 || h->biWidth <= 0 || h->biHeight <= 0) return;
    count = std::min(count, kMaxFlaws);
    if (h->biBitCount == 16)
        RepairAll(h, cfa, count, list, static_cast<uint16_t*>(pixels), mode);
    else if (h->biBitCount == 8)
        RepairAll(h, cfa, count, list, static_cast<uint8_t*>(pixels), mode);
}

}  // namespace qv

void AssignRepairCodes(const IH* h, uint32_t cfa, uint32_t count, uint32_t* list) {
    if (!h || !list || count == 0 || h->biWidth <= 0 || h->biHeight <= 0) return;
    count = std::min(count, qv::kMaxFlaws);
    const uint32_t w = static_cast<uint32_t>(h->biWidth), rows = static_cast<uint32_t>(h->biHeight);
    const uint64_t n = uint64_t{w} * rows;
    std::vector<uint8_t> bad(n, 0);
    for (uint32_t e = 0; e < count; ++e)
        if (const uint32_t a = qv::FlawIndex(list[e]); a < n) bad[a] = 1;
    // Each entry gets the code of its own pixel, so a list out of index order
    // still pairs every flaw with its code.
    for (uint32_t e = 0; e < count; ++e) {
        const uint32_t a = qv::FlawIndex(list[e]);
        list[e] = (uint32_t{qv::ChooseRepairCode(cfa, w, rows, bad.data(), a)} << qv::kFlawIndexBits) | a;
    }
}

QVAPI ErrCode QvfRepairPix(IH* h, uint32_t cfa, uint32_t count, uint32_t* list, void* pixels) {
    if (count == 0) return qv::kOk;
    if (!h || !list || !pixels) return LogErr(qv::kNullPointer, "QvfRepairPix");
    int mode = qv::kRepairMean;
    const uint32_t code = cfa & 0xFF;
    if (DebugOption && code >= 3 && code <= 6) {
        const bool ctrl = plat::KeyPressed(qv::kVkControl), alt = plat::KeyPressed(qv::kVkMenu);
        mode = ctrl && alt ? qv::kRepairRank : alt ? qv::kRepairTrimmed : ctrl ? qv::kRepairPairs : qv::kRepairMean;
    }
    qv::RepairPixels(h, cfa, count, list, pixels, mode);
    return qv::kOk;
}

QVAPI void QvfShowBadPixels(IH* h, uint32_t count, uint32_t* list, void* pixels) {
    const uint32_t calls = qv::ShowCalls.fetch_add(1);
    if (!DebugOption || !h || !list || !pixels || h->biWidth <= 0 || h->biHeight <= 0) return;
    const bool right = plat::KeyPressed(qv::kVkRShift), left = plat::KeyPressed(qv::kVkLShift);
    if (!right && !left) return;
    const uint32_t white = QvfMaxPixDIB(h);
    const uint32_t paint = right && !left ? white : right && left ? ((calls % 8) < 4 ? 0 : white) : 0;
    const bool wide = QvfIs16BitDIB(h) != 0;
    const uint32_t samples = QvfIsColorDIB(h) ? 3 : 1;
    const uint64_t n = uint64_t{static_cast<uint32_t>(h->biWidth)} * static_cast<uint32_t>(h->biHeight);
    count = std::min(count, qv::kMaxFlaws);
    for (uint32_t e = 0; e < count; ++e) {
        const uint64_t a = qv::FlawIndex(list[e]);
        if (a >= n) continue;
        for (uint32_t k = 0; k < samples; ++k) {
            if (wide)
                static_cast<uint16_t*>(pixels)[a * samples + k] = static_cast<uint16_t>(paint);
            else
                static_cast<uint8_t*>(pixels)[a * samples + k] = static_cast<uint8_t>(paint);
        }
    }
}
