// The reader of nested camera replies: which tokens each separator set
// gives, where a group ends, quoted texts, and numbers that do not fit.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "params/reply_tokens.h"

namespace {

std::vector<std::string> All(std::string_view text, bool keepBraces) {
    ReplyTokens t(text);
    std::vector<std::string> out;
    for (std::string_view s = keepBraces ? t.NextInGroup() : t.Next(); !s.empty();
         s = keepBraces ? t.NextInGroup() : t.Next())
        out.emplace_back(s);
    return out;
}

// Catches a separator missing from either set: keys and values must
// alternate at the top, and a group's braces must stay tokens of their own.
TEST(ReplyTokens, BothSeparatorSets) {
    const char* reply = "c1 : { res : 1280 x 800,\t\\\r\n cam : { syncimg : 0 } }";
    EXPECT_EQ(All(reply, false),
              (std::vector<std::string>{"c1", "res", "1280", "x", "800", "cam", "syncimg", "0"}));
    EXPECT_EQ(All(reply, true), (std::vector<std::string>{"c1", "{", "res", "1280", "x", "800", "cam", "{", "syncimg",
                                                          "0", "}", "}"}));
    // A brace the camera did not space is part of its token.
    EXPECT_EQ(All("{a:1}", true), (std::vector<std::string>{"{a", "1}"}));
}

struct GroupCase {
    const char* text;
    std::vector<std::string> members;   // every non-brace token inside
    std::string after;                  // the next top-level token
};

// Catches a group that ends at the wrong brace (nested groups), runs past the
// reply (unbalanced braces), or swallows the tokens after it.
TEST(ReplyTokens, GroupEndsWhereItsDepthReturnsToZero) {
    const GroupCase cases[] = {
        {"cam : { a : 1 , b : { c : 2 } } rate : 5", {"a", "1", "b", "c", "2"}, "rate"},
        {"cam : { } rate : 5", {}, "rate"},
        {"cam : { a : { b : { c : 1 }", {"a", "b", "c", "1"}, ""},   // never closed: ends with the reply
        {"cam : { a : 1 } } } rate", {"a", "1"}, "rate"},            // extra closing braces stay outside
    };
    for (const GroupCase& c : cases) {
        SCOPED_TRACE(c.text);
        ReplyTokens t(c.text);
        EXPECT_EQ(t.Next(), "cam");
        std::vector<std::string> members;
        EXPECT_TRUE(t.ForEachInGroup([&](std::string_view m) { members.emplace_back(m); }));
        EXPECT_EQ(members, c.members);
        EXPECT_EQ(std::string(t.Next()), c.after);
    }
    // No group follows: nothing is taken.
    ReplyTokens t("cam : 7 rate");
    t.Next();
    EXPECT_FALSE(t.ForEachInGroup([](std::string_view) { ADD_FAILURE(); }));
    EXPECT_EQ(t.Next(), "7");
}

// Catches a missing value taking the group's closing brace with it.
TEST(ReplyTokens, AValueInAGroupIsNeverABrace) {
    ReplyTokens t("cam : { syncimg : } rate : 3");
    t.Next();
    std::vector<std::string> values;
    t.ForEachInGroup([&](std::string_view) { values.emplace_back(t.ValueInGroup()); });
    EXPECT_EQ(values, (std::vector<std::string>{""}));
    EXPECT_EQ(t.Next(), "rate");
}

// Catches quoted texts cut at separators, "" taken as the start of the next
// text, and a missing closing quote reading past the reply.
TEST(ReplyTokens, QuotedTexts) {
    ReplyTokens t("name : \"a, b: {c}\\n\", comment : \"\", x : \"open");
    EXPECT_EQ(t.Next(), "name");
    EXPECT_EQ(t.QuotedText(), "a, b: {c}\\n");
    EXPECT_EQ(t.Next(), "comment");
    EXPECT_EQ(t.QuotedText(), "");
    EXPECT_EQ(t.Next(), "x");
    EXPECT_EQ(t.QuotedText(), "open");
    EXPECT_TRUE(t.AtEnd());
    EXPECT_EQ(t.QuotedText(), "");
}

// Catches a reader that walks past a NUL inside the reply buffer.
TEST(ReplyTokens, AReplyEndsAtItsFirstNul) {
    const char text[] = "a : 1\0b : 2";
    EXPECT_EQ(All(std::string_view(text, sizeof text - 1), false), (std::vector<std::string>{"a", "1"}));
}

struct NumberCase {
    const char* token;
    bool isNumber;
    int32_t asInt;
    uint32_t asUint;
};

// Catches numbers that overflow into other values and tokens taken as 0.
TEST(ReplyTokens, NumbersSaturateAndNonNumbersLeaveTheField) {
    const NumberCase cases[] = {
        {"42", true, 42, 42},
        {"-7", true, -7, 4294967289u},                        // "%u" of a negative number wraps
        {"99999999999999999999", true, INT32_MAX, UINT32_MAX},
        {"-99999999999999999999", true, INT32_MIN, 1u},
        {"12abc", true, 12, 12},
        {"0x10", true, 0, 0},                                 // "%d" stops at the x
        {"abc", false, 5, 5},
        {"-", false, 5, 5},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.token);
        int32_t i = 5;
        uint32_t u = 5;
        EXPECT_EQ(ScanInt(c.token, &i), c.isNumber);
        EXPECT_EQ(ScanUint(c.token, &u), c.isNumber);
        EXPECT_EQ(i, c.asInt);
        EXPECT_EQ(u, c.asUint);
    }
    double d = 5;
    EXPECT_TRUE(ScanDouble("999.6", &d));
    EXPECT_DOUBLE_EQ(d, 999.6);
    d = 5;
    EXPECT_FALSE(ScanDouble("1e400", &d));   // not finite
    EXPECT_FALSE(ScanDouble("nan", &d));
    EXPECT_FALSE(ScanDouble("x", &d));
    EXPECT_DOUBLE_EQ(d, 5);
}

}  // namespace
