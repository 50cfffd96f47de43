// The selector tables as data: shape checks that catch transcription slips
// no single example would (a selector in two rows, a range without a name
// for each selector), the documented lists of read-only and unsupported
// selectors of each kind, and the gates' comparisons.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "params/selector_tables.h"
#include "selectors_fixture.h"

namespace {

struct Range {
    uint32_t lo, hi;
};
using Ranges = std::vector<Range>;

std::set<uint32_t> Expand(const Ranges& ranges) {
    std::set<uint32_t> out;
    for (const Range& r : ranges)
        for (uint32_t s = r.lo; s <= r.hi; ++s) out.insert(s);
    return out;
}

struct Named {
    const char* name;
    const SelTable& table;
};
const Named kTables[] = {{"network get", EthGetTable()}, {"network set", EthSetTable()},
                         {"simulated get", SimGetTable()}, {"simulated set", SimSetTable()},
                         {"FireWire get", FwGetTable()},   {"FireWire set", FwSetTable()}};

bool NeedsNames(SelAct a) {
    switch (a) {
        case SelAct::Feature:
        case SelAct::Probe:
        case SelAct::ReadInt:
        case SelAct::ReadUint:
        case SelAct::ReadInt64:
        case SelAct::ReadDouble:
        case SelAct::ReadFloat:
        case SelAct::ReadString:
        case SelAct::WriteInt:
        case SelAct::WriteUint:
        case SelAct::WriteString:
            return true;
        default:
            return false;
    }
}

// A selector in two rows hides the later row; a row whose range has more
// selectors than names reads a null variable; a handler row without its
// function would crash.
TEST(SelectorTables, RowsAreWellFormed) {
    for (const Named& t : kTables) {
        SCOPED_TRACE(t.name);
        std::set<uint32_t> seen;
        for (std::span<const SelRow> part : t.table.parts)
            for (const SelRow& row : part) {
                ASSERT_LE(row.lo, row.hi);
                for (uint32_t s = row.lo; s <= row.hi; ++s) {
                    EXPECT_TRUE(seen.insert(s).second) << "selector " << s;
                }
                if (NeedsNames(row.act)) {
                    ASSERT_LE(row.hi - row.lo + 1, kSelNames) << row.lo;
                    for (uint32_t s = row.lo; s <= row.hi; ++s) {
                        EXPECT_NE(row.vars[s - row.lo], nullptr) << "selector " << s;
                        if (row.oldVars[0]) {
                            EXPECT_NE(row.oldVars[s - row.lo], nullptr) << "selector " << s;
                        }
                    }
                }
                if (row.act == SelAct::Handler) {
                    EXPECT_NE(row.fn, nullptr) << row.lo;
                }
                if (row.capTest != CapTest::None) {
                    EXPECT_NE(row.capSel, 0u) << row.lo;
                }
            }
    }
}

// The text selectors the interface header documents are exactly the
// network rows of text form (the typed wrappers and the buffer sizes rely
// on these forms).
TEST(SelectorTables, TextFormsAreTheDocumentedOnes) {
    const std::set<uint32_t> documented =
        Expand({{1055, 1058}, {1062, 1062}, {1066, 1066}, {1069, 1070}, {1087, 1087}, {1093, 1096}, {3004, 3004}, {9003, 9003}});
    std::set<uint32_t> text;
    for (std::span<const SelRow> part : EthGetTable().parts)
        for (const SelRow& row : part)
            if (row.form == SelForm::Text)
                for (uint32_t s = row.lo; s <= row.hi; ++s) text.insert(s);
    EXPECT_EQ(text, documented);
}

std::set<uint32_t> StatusSelectors(const SelTable& table, ErrCode status, uint32_t lo, uint32_t hi) {
    std::set<uint32_t> out;
    for (uint32_t s = lo; s <= hi; ++s) {
        const SelRow* row = FindSelRow(table, s);
        const ErrCode st = row ? (row->act == SelAct::Status ? row->status : 0) : table.fallback;
        if (st == status && (row || status == table.fallback)) out.insert(s);
    }
    return out;
}

// The capability flags no kind can set, as the writing rules list them.
const Ranges kFlagsReadOnly = {{8000, 8004}, {8006, 8006}, {8193, 8203}, {8206, 8206},
                               {8208, 8210}, {8212, 8219}, {8222, 8229}};

Ranges Plus(Ranges a, const Ranges& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The read-only (134) and unsupported (136) selectors of each kind's set
// table against the lists of the writing rules.
TEST(SelectorTables, DocumentedSetLists) {
    struct Case {
        const char* name;
        const SelTable& table;
        ErrCode status;
        Ranges expected;
    };
    const Case cases[] = {
        {"network read only", EthSetTable(), 134,
         Plus({{1025, 1027}, {1040, 1040}, {1050, 1051}, {1069, 1071}, {1075, 1075}, {1087, 1087}, {1091, 1091},
               {1096, 1096}, {1104, 1105}, {1120, 1121}, {2000, 2002}, {3000, 3001}, {3004, 3004}, {9000, 9024}},
              kFlagsReadOnly)},
        {"simulated read only", SimSetTable(), 134,
         Plus({{1025, 1027}, {1040, 1040}, {1050, 1051}, {1069, 1071}, {1075, 1075}, {1087, 1087}, {1091, 1091},
               {1104, 1105}, {1120, 1121}, {2000, 2002}, {3000, 3001}, {3004, 3004}, {9000, 9018}, {9020, 9024}},
              kFlagsReadOnly)},
        {"simulated not supported", SimSetTable(), 136,
         {{1031, 1032}, {1035, 1036}, {1047, 1047}, {1055, 1060}, {1065, 1065}, {1068, 1068}, {1072, 1073},
          {1076, 1078}, {1093, 1096}, {1130, 1130}, {1136, 1136}, {3007, 3011}}},
        {"FireWire read only", FwSetTable(), 134,
         Plus({{1025, 1027}, {1040, 1040}, {1050, 1051}, {1069, 1071}, {1075, 1075}, {2000, 2002}, {3000, 3001},
               {3004, 3004}, {9000, 9018}, {9020, 9024}},
              kFlagsReadOnly)},
        {"FireWire not supported", FwSetTable(), 136,
         {{1031, 1032}, {1035, 1036}, {1041, 1045}, {1047, 1047}, {1055, 1060}, {1065, 1065}, {1068, 1068},
          {1072, 1074}, {1076, 1078}, {1081, 1083}, {1085, 1085}, {1087, 1088}, {1090, 1091}, {1093, 1096},
          {1100, 1110}, {1120, 1121}, {1130, 1130}, {1136, 1136}, {3007, 3011}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StatusSelectors(c.table, c.status, 1000, 10100), Expand(c.expected));
    }
}

// "From release n" passes at n, "above release n" only after it, and
// "from n, else 0" answers 0 without 136 below n.
TEST(SelectorTables, FirmwareGateComparisons) {
    seltest::ValueBuffer b;
    CameraRecord& r = CP[2];
    emu::ResetRecord(2);
    r.CameraKind = kKindEthernet;
    r.CamVer = 16001;
    struct Case {
        FwGate gate;
        uint32_t fw;
        bool pass;
        ErrCode status;
    };
    const Case cases[] = {{FwGate::From, 499, false, 136},        {FwGate::From, 500, true, 0},
                          {FwGate::Above, 500, false, 136},       {FwGate::Above, 501, true, 0},
                          {FwGate::FromElseZero, 499, false, 0},  {FwGate::FromElseZero, 500, true, 0}};
    for (const Case& c : cases) {
        SelRow row{.lo = 1, .hi = 1, .act = SelAct::Fixed, .fwGate = c.gate, .fw = 500};
        r.FirmwareVersion = c.fw;
        ErrCode st = 99;
        uint32_t v = 7;
        EXPECT_EQ(PassSelGates(row, 2, &v, true, &st), c.pass) << static_cast<int>(c.gate) << " " << c.fw;
        EXPECT_EQ(st, c.status);
        if (c.gate == FwGate::FromElseZero && !c.pass) {
            EXPECT_EQ(v, 0u);
        }
    }
    emu::ResetRecord(2);
}

}  // namespace
