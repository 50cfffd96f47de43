// The camera dictionary's value format and the lookup by address.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "camera/camera_dictionary.h"
#include "qvcon/diag.h"
#include "qvcon/pool.h"

namespace {

CameraIDInfo Info(uint32_t serial, uint32_t cfa, uint32_t maxcines, uint32_t hwver, const char* model,
                  const char* name) {
    CameraIDInfo info;
    memset(&info, 0, sizeof info);
    info.serial = serial;
    info.cfa = cfa;
    info.maxcines = maxcines;
    info.hwver = hwver;
    snprintf(info.model, sizeof info.model, "%s", model);
    snprintf(info.name, sizeof info.name, "%s", name);
    return info;
}

struct ParseCase {
    const char* label;
    const char* text;
    int fields;
    uint32_t serial, cfa, maxcines, hwver;
    const char* model;
    const char* name;   // "keep" when the name field is not reached
};

// What the reader makes of stored values: the comma rule, the empty-model
// stop and the cuts. A field that is not reached keeps the "keep" marker.
const ParseCase kParseCases[] = {
    {"plain", "12345,3,16,7001,Model A,Lab cam", 6, 12345, 3, 16, 7001, "Model A", "Lab cam"},
    {"comma in the name ends it", "7,1,2,16001,Qv Pro,Lab, north", 6, 7, 1, 2, 16001, "Qv Pro", "Lab"},
    {"comma in the model shifts its tail into the name", "7,1,2,16001,Qv,Pro,Lab", 6, 7, 1, 2, 16001, "Qv", "Pro"},
    {"empty model ends before the name", "7,1,2,16001,,Lab", 4, 7, 1, 2, 16001, "keep", "keep"},
    {"empty name", "7,1,2,16001,Qv Pro,", 5, 7, 1, 2, 16001, "Qv Pro", "keep"},
    {"numbers only", "7,1,2,16001", 4, 7, 1, 2, 16001, "keep", "keep"},
    {"broken number stops early", "7,x,2,16001,M,N", 1, 7, 0, 0, 0, "keep", "keep"},
    {"empty value", "", 0, 0, 0, 0, 0, "keep", "keep"},
    {"too large a number saturates", "99999999999,1,2,3,M,N", 6, 2147483647u, 1, 2, 3, "M", "N"},
};

class DictionaryParse : public ::testing::TestWithParam<ParseCase> {};

// Catches a reader that differs from "%d,%d,%d,%d,%[^,],%[^,]": texts with
// commas, an empty model or a broken number must be read as the scanf format
// reads them, or entries written by older library versions read wrongly.
TEST_P(DictionaryParse, ReadsLikeTheStoredFormat) {
    const ParseCase& c = GetParam();
    CameraIDInfo info = Info(0, 0, 0, 0, "keep", "keep");
    EXPECT_EQ(ParseDictionaryValue(c.text, strlen(c.text), &info), c.fields);
    EXPECT_EQ(info.serial, c.serial);
    EXPECT_EQ(info.cfa, c.cfa);
    EXPECT_EQ(info.maxcines, c.maxcines);
    EXPECT_EQ(info.hwver, c.hwver);
    EXPECT_STREQ(info.model, c.model);
    EXPECT_STREQ(info.name, c.name);
}

INSTANTIATE_TEST_SUITE_P(Values, DictionaryParse, ::testing::ValuesIn(kParseCases),
                         [](const auto& info) {
                             std::string n;
                             for (const char* p = info.param.label; *p; ++p) n += isalnum(*p) ? *p : '_';
                             return n;
                         });

// Catches a writer that changes the order or form of the fields, and a round
// trip that loses a field of a record without commas in its texts.
TEST(DictionaryFormat, WritesFieldsInStoredOrderAndReadsThemBack) {
    CameraIDInfo written = Info(12345, 3, 16, 7001, "Model A", "Lab cam");
    EXPECT_EQ(MakeDictionaryValue(written), "12345,3,16,7001,Model A,Lab cam");
    std::string value = MakeDictionaryValue(written);
    CameraIDInfo read = Info(0, 0, 0, 0, "", "");
    ASSERT_EQ(ParseDictionaryValue(value.c_str(), value.size(), &read), 6);
    EXPECT_EQ(0, memcmp(&read, &written, sizeof read));
}

// Catches value names in the wrong byte order or case: the dictionary is
// keyed by "%08x" of the host-order address (192.168.0.1 is c0a80001).
TEST(DictionaryFormat, ValueNameIsHostOrderHex) {
    EXPECT_EQ(DictionaryValueName(0xC0A80001u), "c0a80001");
    EXPECT_EQ(DictionaryValueName(0x0A000002u), "0a000002");
    CameraIDInfo info = Info(1, 0, 0, 0, "", "");
    info.address = htonl(0xC0A80001u);
    EXPECT_EQ(DictionaryValueName(info), "c0a80001");
}

// Catches a reader that runs past the bytes it was given or past a field:
// an unterminated value is read only as far as its size, and an over-long
// model is cut to the record's field with its terminator.
TEST(DictionaryFormat, BoundsUnterminatedValuesAndLongTexts) {
    char raw[] = {'5', ',', '1', ',', '2', ',', '3', ',', 'M', 'o', 'd', 'e', 'l', 'X', 'Y', 'Z'};
    CameraIDInfo info = Info(0, 0, 0, 0, "", "keep");
    EXPECT_EQ(ParseDictionaryValue(raw, 13, &info), 5);   // ends after "Model"
    EXPECT_STREQ(info.model, "Model");
    EXPECT_STREQ(info.name, "keep");

    std::string longModel(600, 'm');
    std::string value = "1,2,3,4," + longModel + ",Name";
    ASSERT_EQ(ParseDictionaryValue(value.c_str(), value.size(), &info), 6);
    EXPECT_EQ(strlen(info.model), sizeof info.model - 1);
    EXPECT_STREQ(info.name, "Name");
}

// Catches a lookup that leaves stale identity behind or hides the registry's
// code: a stored entry fills the record, a missing one clears it and gives
// the registry's "not found" (2).
TEST(DictionaryLookup, QvFillIDInfoReadsTheEntryOfItsAddress) {
    ASSERT_EQ(QvfSetRegistryDic("c0a80001", "12345,3,16,7001,Model A,Lab cam"), 0);
    CameraIDInfo info = Info(9, 9, 9, 9, "stale", "stale");
    info.address = htonl(0xC0A80001u);
    EXPECT_EQ(QvFillIDInfo(&info), 0);
    EXPECT_EQ(info.serial, 12345u);
    EXPECT_EQ(info.cfa, 3u);
    EXPECT_EQ(info.maxcines, 16u);
    EXPECT_EQ(info.hwver, 7001u);
    EXPECT_STREQ(info.model, "Model A");
    EXPECT_STREQ(info.name, "Lab cam");
    EXPECT_EQ(info.address, htonl(0xC0A80001u));

    CameraIDInfo missing = Info(9, 9, 9, 9, "stale", "stale");
    missing.address = htonl(0xC0A800FEu);
    EXPECT_EQ(QvFillIDInfo(&missing), 2);
    EXPECT_EQ(missing.serial, 0u);
    EXPECT_EQ(missing.hwver, 0u);
    EXPECT_STREQ(missing.model, "");
    EXPECT_STREQ(missing.name, "");
    EXPECT_EQ(QvFillIDInfo(nullptr), -200);
}

}  // namespace
