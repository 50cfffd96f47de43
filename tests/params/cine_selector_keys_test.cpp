// Cine selectors: the key and support tables against the lists and the
// firmware table they were written from, the key goldens, the cine
// numbering by caller version and the active partition's capacity.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/caller_version.h"
#include "core/camera_record.h"
#include "params/cine_selector_keys.h"
#include "qvcon/params.h"
#include "transport/emu_fixture.h"

namespace {

constexpr uint32_t kCn = 1;
constexpr uint32_t kQv16Model = 16001;
constexpr uint32_t kOlderModel = 7;

struct Range {
    uint32_t lo, hi;
};

std::set<uint32_t> Expand(std::initializer_list<Range> ranges) {
    std::set<uint32_t> out;
    for (const Range& r : ranges)
        for (uint32_t s = r.lo; s <= r.hi; ++s) out.insert(s);
    return out;
}

// The cine selectors as the numbering lists them.
const std::set<uint32_t> kCineSelectors =
    Expand({{3002, 3002}, {4097, 4114}, {4120, 4120}, {4200, 4200}, {4210, 4210}, {5001, 5011}, {5100, 5124},
            {5130, 5132}, {5140, 5140}, {5142, 5150}, {5160, 5161}});

class CineKeys : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = CallerVersion;
        CallerVersion = 800;
        emu::ResetRecord(kCn);
    }
    void TearDown() override {
        emu::ResetRecord(kCn);
        CallerVersion = saved_;
    }
    CameraRecord& Camera(uint32_t camVer, uint32_t fw) {
        CameraRecord& r = CP[kCn];
        r.CameraKind = kKindEthernet;
        r.CamVer = camVer;
        r.FirmwareVersion = fw;
        return r;
    }
    static std::string Key(uint32_t cn, int32_t cine, uint32_t sel, uint32_t withCine, ErrCode* st = nullptr,
                           uint32_t size = kCineKeySize) {
        char key[kCineKeySize];
        std::memset(key, 'X', sizeof key);
        const ErrCode s = GetSzCineStr(key, size, cn, cine, sel, withCine);
        if (st) *st = s;
        return std::string(key, strnlen(key, sizeof key));
    }
    uint32_t saved_ = 0;
};

// A transcription slip in the key table would put a selector among the
// cine-only or settable ones (or leave it out) where the lists say
// otherwise; the compound 5100 and 5150 have no variable of their own.
TEST_F(CineKeys, TableSetsEqualTheLists) {
    std::set<uint32_t> inTable;
    for (const CineSelKey& k : CineSelKeyTable()) inTable.insert(k.sel);
    EXPECT_EQ(inTable, kCineSelectors);

    const std::set<uint32_t> notCineOnly = Expand({{3002, 3002}, {4097, 4098}, {4105, 4107}, {4113, 4113},
                                                   {4120, 4120}, {4210, 4210}, {5001, 5011}, {5101, 5124},
                                                   {5130, 5132}, {5149, 5149}});
    const std::set<uint32_t> settable =
        Expand({{3002, 3002}, {4097, 4098}, {4102, 4104}, {4108, 4108}, {4200, 4200}, {5001, 5011},
                {5101, 5115}, {5117, 5124}, {5140, 5140}, {5142, 5149}});
    const std::set<uint32_t> storedSettable = Expand({{3002, 3002}, {4097, 4100}, {5001, 5007}, {5101, 5115},
                                                      {5117, 5124}, {5140, 5140}, {5142, 5149}});
    const std::set<uint32_t> special =
        Expand({{4101, 4101}, {4110, 4112}, {5008, 5011}, {5114, 5114}, {5116, 5116}, {5131, 5131}, {5161, 5161}});
    for (uint32_t sel : kCineSelectors) {
        SCOPED_TRACE(sel);
        if (sel != 5100 && sel != 5150) {
            EXPECT_EQ(IsCineOnlySel(sel), notCineOnly.count(sel) ? 0u : 1u);
        }
        EXPECT_EQ(CineSelSettable(sel), settable.count(sel) ? 1u : 0u);
        EXPECT_EQ(StoredCineSelSettable(sel), storedSettable.count(sel) ? 1u : 0u);
        EXPECT_EQ(IsSpecialCineSel(sel), special.count(sel) ? 1u : 0u);
    }
    for (uint32_t sel : {1025u, 4096u, 4115u, 4119u, 5000u, 5125u, 5141u, 5151u, 9008u})
        EXPECT_EQ(CineSelTypeOf(sel, kCn) + IsCineOnlySel(sel) + CineSelSettable(sel) + IsSpecialCineSel(sel), 0u)
            << sel;
}

// The support table as the firmware table states it, in a small language of
// its own: "qv16", "!qv16", ">n", ">=n", "qv16|>=n", "qv16:>=a;>b", "cap n",
// "1", "0", combined with " & ".
struct ProseRow {
    Range sels;
    const char* cine;
    const char* live;
};
constexpr ProseRow kProse[] = {
    {{3002, 3002}, "!qv16 & >580", "!qv16 & >=428"},
    {{4097, 4097}, "!qv16 & >580", "!qv16 & >366"},
    {{4098, 4098}, ">550", ">550"},
    {{4099, 4100}, ">546", "0"},
    {{4101, 4101}, "1", "0"},
    {{4109, 4109}, "1", "0"},
    {{4102, 4102}, ">667", ">667"},
    {{4103, 4104}, "cap 8199", "cap 8199"},
    {{4105, 4107}, ">=654", ">=654"},
    {{4108, 4108}, "cap 8200", "cap 8200"},
    {{4110, 4110}, ">=698", "0"},
    {{4111, 4112}, ">=529", "0"},
    {{4113, 4113}, "cap 8211", "cap 8211"},
    {{4114, 4114}, "qv16|>=716", "qv16|>=716"},
    {{4120, 4120}, ">=593", ">=593"},
    {{4200, 4200}, "qv16", "qv16"},
    {{4210, 4210}, ">529", ">410"},
    {{5001, 5001}, "qv16:>=10416;>583", "cap 9007"},
    {{5003, 5003}, "qv16:>=10416;>583", "cap 9007"},
    {{5002, 5002}, "!qv16 & >583", "!qv16 & >322"},
    {{5004, 5007}, "!qv16 & >580", "!qv16 & >366"},
    {{5008, 5011}, "!qv16 & >580", "!qv16 & >=428"},
    {{5101, 5104}, ">583", ">322"},
    {{5105, 5105}, ">583", ">440"},
    {{5106, 5108}, ">583", ">366"},
    {{5109, 5110}, ">583", ">=524"},
    {{5149, 5149}, ">583", ">=524"},
    {{5111, 5111}, ">675", ">675"},
    {{5112, 5112}, ">583", ">379"},
    {{5113, 5113}, ">580", ">366"},
    {{5114, 5115}, ">580", ">=428"},
    {{5116, 5122}, "qv16", "qv16"},
    {{5123, 5123}, "cap 9004", "cap 9004"},
    {{5124, 5124}, "cap 9005", "cap 9005"},
    {{5130, 5132}, "1", "1"},
    {{5140, 5140}, ">=708", "0"},
    {{5142, 5148}, ">=708", "0"},
    {{5160, 5161}, "1", "0"},
};

std::vector<std::string> Terms(const std::string& prose) {
    std::vector<std::string> out;
    std::stringstream in(prose);
    std::string t;
    while (std::getline(in, t, '&')) {
        while (!t.empty() && t.front() == ' ') t.erase(t.begin());
        while (!t.empty() && t.back() == ' ') t.pop_back();
        out.push_back(t);
    }
    return out;
}

bool Eval(const std::string& term, bool qv16, uint32_t fw) {
    if (term == "1") return true;
    if (term == "0") return false;
    if (term == "qv16") return qv16;
    if (term == "!qv16") return !qv16;
    if (term.rfind(">=", 0) == 0) return fw >= std::stoul(term.substr(2));
    if (term.rfind(">", 0) == 0) return fw > std::stoul(term.substr(1));
    if (term.rfind("qv16|", 0) == 0) return qv16 || Eval(term.substr(5), qv16, fw);
    if (term.rfind("qv16:", 0) == 0) {
        const size_t semi = term.find(';');
        return qv16 ? Eval(term.substr(5, semi - 5), qv16, fw) : Eval(term.substr(semi + 1), qv16, fw);
    }
    ADD_FAILURE() << "no rule for " << term;
    return false;
}

// The firmware numbers a rule turns on, each tried one below, at and one
// above.
std::vector<uint32_t> Thresholds(const std::string& prose) {
    std::vector<uint32_t> out = {0, 100000};
    for (size_t i = 0; i < prose.size(); ++i)
        if (std::isdigit(static_cast<unsigned char>(prose[i])) && (i == 0 || !std::isdigit(static_cast<unsigned char>(prose[i - 1])))) {
            const uint32_t n = static_cast<uint32_t>(std::stoul(prose.substr(i)));
            out.insert(out.end(), {n - 1, n, n + 1});
        }
    return out;
}

// Catches a firmware gate off by one ("above" taken for "at least"), a
// Qv16 rule applied to the other generation, or a row that gates the live
// form like the per-cine one.
TEST_F(CineKeys, SupportFollowsTheFirmwareTable) {
    for (const ProseRow& row : kProse) {
        for (const bool live : {false, true}) {
            const std::string prose = live ? row.live : row.cine;
            if (prose.rfind("cap", 0) == 0) continue;   // capability rows: below
            for (const bool qv16 : {false, true}) {
                for (uint32_t fw : Thresholds(prose)) {
                    Camera(qv16 ? kQv16Model : kOlderModel, fw);
                    bool expected = true;
                    for (const std::string& t : Terms(prose)) expected = expected && Eval(t, qv16, fw);
                    for (uint32_t sel = row.sels.lo; sel <= row.sels.hi; ++sel) {
                        const uint32_t got = live ? LiveSelSupported(kCn, sel) : CineSelSupported(kCn, sel);
                        EXPECT_EQ(got, expected ? 1u : 0u) << sel << (live ? " live" : " cine") << " fw " << fw
                                                           << (qv16 ? " Qv16" : " older");
                    }
                }
            }
        }
    }
    // Every other selector exists in neither form.
    Camera(kQv16Model, 100000);
    for (uint32_t sel : {5100u, 5150u, 4115u, 5141u, 9008u}) {
        EXPECT_EQ(CineSelSupported(kCn, sel), 0u) << sel;
        EXPECT_EQ(LiveSelSupported(kCn, sel), 0u) << sel;
    }
}

// Burst (8199) and log (9005) follow the camera's feature words, in both
// forms, whatever the firmware.
TEST_F(CineKeys, CapabilityRowsFollowTheCapability) {
    struct Case {
        const char* features;
        uint32_t sel;
        uint32_t expected;
    };
    constexpr Case kCases[] = {
        {"burst", 4103, 1}, {"", 4103, 0}, {"burst", 4104, 1}, {"log", 5124, 1}, {"", 5124, 0},
    };
    for (const Case& c : kCases) {
        CameraRecord& r = Camera(kOlderModel, 800);
        std::snprintf(r.Features, sizeof r.Features, "%s", c.features);
        EXPECT_EQ(CineSelSupported(kCn, c.sel), c.expected) << c.sel << " " << c.features;
        EXPECT_EQ(LiveSelSupported(kCn, c.sel), c.expected) << c.sel << " " << c.features;
    }
}

// The key goldens: cine prefixes, live prefixes, generation suffixes, the
// position's live variable; a cine that has no prefix and a buffer that is
// too small give 114 and no key.
TEST_F(CineKeys, KeyGoldens) {
    struct Case {
        uint32_t camVer;
        uint32_t caller;
        int32_t cine;
        uint32_t sel;
        uint32_t withCine;
        const char* key;
    };
    constexpr Case kCases[] = {
        {kQv16Model, 800, 2, 5003, 1, "c2.adj.wbblue"},
        {kOlderModel, 800, 2, 5003, 0, "video.adj.blue"},
        {kQv16Model, 800, 2, 5003, 0, "video.adj.wbblue"},
        {kOlderModel, 800, 2, 5001, 1, "c2.adj.red"},
        {kOlderModel, 800, 0, 4113, 0, "irig.gps"},
        {kOlderModel, 800, -2, 4113, 1, "defc.meta.gps"},
        {kOlderModel, 800, 3, 4102, 0, "defc.hqenable"},
        {kOlderModel, 800, 3, 5132, 0, "info.name"},
        {kOlderModel, 800, 3, 5149, 1, "c3.adj"},
        {kOlderModel, 800, 0, 5100, 1, "c0."},       // no variable: the prefix alone
        {kOlderModel, 700, 101, 4098, 1, "fc0.meta.name"},
        {kOlderModel, 700, 103, 4098, 1, "fc2.meta.name"},
        {kOlderModel, 800, 101, 4098, 1, "c101.meta.name"},
        {kOlderModel, 800, 1001, 4098, 1, "fc0.meta.name"},
    };
    for (const Case& c : kCases) {
        Camera(c.camVer, 800);
        CallerVersion = c.caller;
        ErrCode st = -1;
        EXPECT_EQ(Key(kCn, c.cine, c.sel, c.withCine, &st), c.key) << c.sel << " cine " << c.cine;
        EXPECT_EQ(st, 0);
    }
    CallerVersion = 800;
    ErrCode st = 0;
    EXPECT_EQ(Key(kCn, -1, 4098, 1, &st), "");
    EXPECT_EQ(st, qv::kImproperArg);
    EXPECT_EQ(Key(kCn, -3, 4098, 1, &st), "");
    EXPECT_EQ(st, qv::kImproperArg);
    // "c2.meta.name" and its end take 13 bytes.
    EXPECT_EQ(Key(kCn, 2, 4098, 1, &st, 12), "");
    EXPECT_EQ(st, qv::kImproperArg);
    EXPECT_EQ(Key(kCn, 2, 4098, 1, &st, 13), "c2.meta.name");
    EXPECT_EQ(st, 0);
}

// Types by generation and the 8-byte forms the typed cine functions read.
TEST_F(CineKeys, TypesAndValueSizes) {
    struct Case {
        uint32_t sel, older, qv16;
        bool fits8;
    };
    constexpr Case kCases[] = {
        {5001, kCineInt, kCineFloat, true},       {5101, kCineInt, kCineFloat, true},
        {5149, kCineGammaInt, kCineGammaFloat, false}, {5124, kCineUint, kCineUint, true},
        {4109, kCineTime, kCineTime, true},      {4110, kCineText, kCineText, true},
        {4210, kCineLongText, kCineLongText, false}, {5131, kCineSpecial, kCineSpecial, true},
        {5100, kCineNoType, kCineNoType, true},  {5150, kCineNoType, kCineNoType, false},
        {5113, kCineText, kCineText, false},     {4098, kCineText, kCineText, false},
    };
    for (const Case& c : kCases) {
        Camera(kOlderModel, 700);
        EXPECT_EQ(CineSelTypeOf(c.sel, kCn), c.older) << c.sel;
        Camera(kQv16Model, 700);
        EXPECT_EQ(CineSelTypeOf(c.sel, kCn), c.qv16) << c.sel;
        EXPECT_EQ(CineValueFits8(c.sel), c.fits8) << c.sel;
    }
    EXPECT_FALSE(CineValueFits8(9999));
}

// Flash cines start at 101 below 769 and at 1001 from 769; the visible cine
// count is 16 below 640, 64 below 769 and the camera's own from 769 (at most
// 512, and 1 for a camera number past the records).
TEST_F(CineKeys, NumberingByCallerVersion) {
    struct Case {
        uint32_t caller, firstFlash, maxCines;
    };
    constexpr Case kCases[] = {{551, 101, 16}, {639, 101, 16}, {640, 101, 64}, {650, 101, 64},
                               {700, 101, 64}, {768, 101, 64}, {769, 1001, 200}, {800, 1001, 200}};
    for (const Case& c : kCases) {
        CallerVersion = c.caller;
        Camera(kOlderModel, 700).Caps.maxcines = 200;
        EXPECT_EQ(QvFirstFlashCine(), c.firstFlash) << c.caller;
        EXPECT_EQ(QvMaxCineCnt(kCn), c.maxCines) << c.caller;
    }
    CallerVersion = 800;
    CP[kCn].Caps.maxcines = 100000;
    EXPECT_EQ(QvMaxCineCnt(kCn), 512u);
    EXPECT_EQ(QvMaxCineCnt(63), 1u);
    EXPECT_EQ(QvMaxCineCnt(0xFFFFFFFFu), 1u);
    CallerVersion = 650;
    EXPECT_EQ(QvMaxCineCnt(63), 64u);
}

// A cine number is checked before it indexes the state array or the
// record's blocks.
TEST_F(CineKeys, CineNumbersThatNameNothing) {
    CameraRecord& r = Camera(kOlderModel, 700);
    r.PartitionCnt = 2;
    r.FlashCineCount = 2;
    r.Caps.maxcines = 16;
    struct Case {
        uint32_t caller;
        int32_t cine;
        ErrCode status;
    };
    constexpr Case kCases[] = {
        {800, -2, 0},   {800, -1, 0},      {800, 0, 0},      {800, 2, 0},    {800, 3, -293}, {800, -3, -293},
        {800, 1001, 0}, {800, 1002, 0},    {800, 1003, -293}, {800, 101, -293}, {700, 101, 0},  {700, 103, -293},
    };
    for (const Case& c : kCases) {
        CallerVersion = c.caller;
        EXPECT_EQ(CheckCineNumber(kCn, c.cine), c.status) << c.cine << " for " << c.caller;
    }
    // More partitions than the caller sees cines: the ones past the state
    // array name nothing.
    CallerVersion = 800;
    r.PartitionCnt = 40;
    EXPECT_EQ(CheckCineNumber(kCn, 15), 0);
    EXPECT_EQ(CheckCineNumber(kCn, 16), -293);
}

}  // namespace
