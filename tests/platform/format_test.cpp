// The formatting helper: the original system's "%p" and "%I64" texts, and
// output bounded by the buffer.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/format.h"

namespace {

// Calls FormatV without the compiler's printf checks, which do not know the
// original system's "%I64d".
int Fmt(char* out, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = plat::FormatV(out, size, format, args);
    va_end(args);
    return n;
}

struct FormatCase {
    const char* what;
    std::string text;       // formatted into a large buffer
    const char* expected;
};

// A known pointer prints like the original system's 64-bit "%p".
void* const kPointer = reinterpret_cast<void*>(uintptr_t{0x00007F12AB34CD5E});

std::string F(const char* format, ...) {
    char buf[512];
    va_list args;
    va_start(args, format);
    const int n = plat::FormatV(buf, sizeof buf, format, args);
    va_end(args);
    EXPECT_EQ(n, static_cast<int>(std::strlen(buf))) << format;
    return buf;
}

// Catches a "%p" in glibc's form (0x7f12...), an "%I64d" that reads 32 bits
// or prints "I64d", and any conversion whose argument is fetched with the
// wrong width (everything after it would then be garbage).
TEST(PlatformFormat, ConversionTable) {
    const FormatCase cases[] = {
        {"pointer as 16 upper-case digits", F("0x%p", kPointer), "0x00007F12AB34CD5E"},
        {"null pointer", F("%p", nullptr), "0000000000000000"},
        {"pointer then int", F("%p %d", kPointer, 7), "00007F12AB34CD5E 7"},
        {"I64d negative", F("%I64d|%d", int64_t{-9000000000123}, 5), "-9000000000123|5"},
        {"I64u maximum", F("%I64u", UINT64_MAX), "18446744073709551615"},
        {"I64x and I64X", F("%I64x %I64X", uint64_t{0x1234567890ABCDEF}, uint64_t{0xFEDCBA9876543210}),
         "1234567890abcdef FEDCBA9876543210"},
        {"I64d with width", F("[%12I64d]", int64_t{-42}), "[         -42]"},
        {"I32 is 32 bits", F("%I32u %d", 4000000000u, 1), "4000000000 1"},
        {"s d u x", F("%s=%d u=%u x=%x", "cam", -3, 3000000000u, 0xBEEFu), "cam=-3 u=3000000000 x=beef"},
        {"f with precision", F("%.3f|%9.6f%%", 2.0 / 3.0, 12.5), "0.667|12.500000%"},
        {"g and e", F("%g %.2e", 0.0001, 12345.678), "0.0001 1.23e+04"},
        {"c and percent", F("%c%c 100%%", 'O', 'k'), "Ok 100%"},
        {"width, left, zero pad", F("[%5d][%-5d][%05d][%+d]", 42, 42, 42, 42), "[   42][42   ][00042][+42]"},
        {"star width and precision", F("[%*.*f][%*d]", 8, 2, 3.14159, -4, 7), "[    3.14][7   ]"},
        {"string precision", F("[%.3s][%6s]", "abcdef", "ab"), "[abc][    ab]"},
        {"long and long long", F("%ld %lld %llu", -5L, -6LL, 7ULL), "-5 -6 7"},
        {"size_t", F("%zu %Iu", size_t{123456789012}, size_t{99}), "123456789012 99"},
        {"hex with prefix flag", F("%#x %08X", 255u, 0xABCu), "0xff 00000ABC"},
        {"null string", F("[%s]", static_cast<const char*>(nullptr)), "[(null)]"},
        {"no conversions, escapes kept", F("a\\b\r\nc"), "a\\b\r\nc"},
    };
    for (const FormatCase& c : cases) EXPECT_EQ(c.text, c.expected) << c.what;
}

// Output never passes the given size and is always terminated; the return is
// the length the whole text would have had.
TEST(PlatformFormat, OutputIsBoundedAndTerminated) {
    struct Case {
        size_t size;
        const char* format;
        const char* arg;
        const char* expected;
        int length;
    };
    const Case cases[] = {
        {8, "%s", "abcdefghijkl", "abcdefg", 12},         // a long argument is cut
        {4, "literal text", nullptr, "lit", 12},         // literal text is cut
        {6, "ab%sef", "cdcdcd", "abcdc", 10},            // cut in the middle of a conversion
        {1, "%s", "x", "", 1},                           // room only for the terminator
        {13, "%s", "abcdefghijkl", "abcdefghijkl", 12},  // exactly fits
    };
    for (const Case& c : cases) {
        char buf[32];
        std::memset(buf, '#', sizeof buf);
        const int n = Fmt(buf, c.size, c.format, c.arg);
        EXPECT_EQ(n, c.length) << c.format;
        EXPECT_STREQ(buf, c.expected) << c.format;
        for (size_t i = c.size; i < sizeof buf; ++i) ASSERT_EQ(buf[i], '#') << "wrote past the size at " << i;
    }
    char untouched = '#';
    EXPECT_EQ(Fmt(&untouched, 0, "%d", 12345), 5);   // size 0 writes nothing
    EXPECT_EQ(untouched, '#');
}

// "%n" must never store through an argument; a dangling '%' at the end and
// an unknown conversion are shown as they stand.
TEST(PlatformFormat, HostileFormatsDoNotWriteMemory) {
    int target = 77;
    char buf[64];
    Fmt(buf, sizeof buf, "ab%ncd", &target);
    EXPECT_EQ(target, 77);
    EXPECT_STREQ(buf, "abcd");
    Fmt(buf, sizeof buf, "100%");
    EXPECT_STREQ(buf, "100%");
    Fmt(buf, sizeof buf, "%y%d", 3);
    EXPECT_STREQ(buf, "%y3");
}

// FormatString grows past its first buffer without losing the tail.
TEST(PlatformFormat, FormatStringHasNoLimit) {
    const std::string big(1000, 'z');
    const std::string text = plat::FormatString("<%s>%d", big.c_str(), 9);
    EXPECT_EQ(text, "<" + big + ">9");
}

// Parsing reads '.' as the decimal point and reports where the number ends.
TEST(PlatformFormat, ParseDouble) {
    EXPECT_DOUBLE_EQ(plat::ParseDouble("3.25"), 3.25);
    EXPECT_DOUBLE_EQ(plat::ParseDouble("-1e3x"), -1000.0);
    const char* text = "0.61 rest";
    const char* end = nullptr;
    EXPECT_DOUBLE_EQ(plat::ParseDouble(text, &end), 0.61);
    EXPECT_STREQ(end, " rest");
    EXPECT_EQ(plat::ParseDouble("abc", &end), 0.0);
    EXPECT_EQ(plat::ParseDouble(nullptr), 0.0);
}

}  // namespace
