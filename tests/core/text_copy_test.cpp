// Text copied into buffers callers sized: always terminated, never past the
// buffer, and a fixed field filled to its end is read no further than fits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/text_copy.h"

namespace {

struct CopyCase {
    const char* name;
    std::string text;
    size_t size;
    std::string expected;
};

class TextCopy : public ::testing::TestWithParam<CopyCase> {};

TEST_P(TextCopy, CutAndTerminated) {
    const CopyCase& c = GetParam();
    // The buffer is exactly as large as the caller said; ASan sees any
    // write past it.
    auto* out = new char[c.size > 0 ? c.size : 1];
    std::memset(out, '#', c.size > 0 ? c.size : 1);
    CopyBounded(out, c.size, c.text);
    if (c.size == 0)
        EXPECT_EQ(out[0], '#') << "a size of 0 writes nothing";
    else
        EXPECT_EQ(std::string(out), c.expected);
    delete[] out;
}

INSTANTIATE_TEST_SUITE_P(Cases, TextCopy,
                         ::testing::Values(CopyCase{"Fits", "abc", 8, "abc"}, CopyCase{"Exact", "abcdefg", 8, "abcdefg"},
                                           CopyCase{"Cut", "abcdefghij", 8, "abcdefg"}, CopyCase{"Empty", "", 4, ""},
                                           CopyCase{"OneByte", "abc", 1, ""}, CopyCase{"NoRoom", "abc", 0, ""}),
                         [](const auto& info) { return info.param.name; });

// A name field filled to its end carries no terminator: the copy stops at
// what the destination takes instead of reading on for one.
TEST(TextCopyField, UnterminatedFieldIsNotReadPastTheCut) {
    auto* field = new char[6];
    std::memcpy(field, "ABCDEF", 6);
    char out[4];
    CopyBounded(out, sizeof out, static_cast<const char*>(field));
    EXPECT_STREQ(out, "ABC");
    delete[] field;
    CopyBounded(nullptr, 4, "x");   // no buffer: nothing happens
    CopyBounded(out, sizeof out, static_cast<const char*>(nullptr));
    EXPECT_STREQ(out, "");
}

}  // namespace
