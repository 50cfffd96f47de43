// The base64 block of the flash transfers: its exact framing, the room
// checks of the encoder and every outcome of the decoder.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "transport/base64.h"

namespace {

const std::string kHead = "begin-base64\\\r\n";
const std::string kLine = "\\\r\n";
const std::string kEnd = "==== } \r\n";

std::string Encode(const std::string& data, int32_t room, ErrCode* status, int32_t* size) {
    std::vector<char> out(static_cast<size_t>(room) + 1, '\x7f');
    *size = room;
    *status = encode_block(reinterpret_cast<const uint8_t*>(data.data()), static_cast<int32_t>(data.size()),
                           out.data(), size);
    return *status == 0 ? std::string(out.data(), static_cast<size_t>(*size)) : std::string();
}

// The text sits at the very end of a readable page followed by an unreadable
// one: a decoder that reads one byte past its input faults.
class GuardedText {
public:
    explicit GuardedText(const std::string& text) {
        page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        base_ = static_cast<char*>(mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        EXPECT_NE(base_, MAP_FAILED);
        mprotect(base_ + page_, page_, PROT_NONE);
        data_ = base_ + page_ - text.size();
        std::memcpy(data_, text.data(), text.size());
        size_ = static_cast<int32_t>(text.size());
    }
    ~GuardedText() { munmap(base_, 2 * page_); }
    const char* data() const { return data_; }
    int32_t size() const { return size_; }

private:
    size_t page_ = 0;
    char* base_ = nullptr;
    char* data_ = nullptr;
    int32_t size_ = 0;
};

// Standard alphabet and padding (RFC 4648 vectors) and the documented line
// framing: a wrong alphabet, pad rule or line end shows in one row.
TEST(Base64Encode, FramesDocumentedBlocks) {
    struct Case {
        std::string data, block;
    };
    const std::string b45(45, 'M'), b46(46, 'M');
    const std::string l60 = [] {
        std::string s;
        for (int i = 0; i < 15; ++i) s += "TU1N";
        return s;
    }();
    const Case cases[] = {
        {"", kHead + kEnd},
        {"abc", kHead + "YWJj" + kLine + kEnd},
        {std::string(1, '\0'), kHead + "AA==" + kLine + kEnd},
        {"f", kHead + "Zg==" + kLine + kEnd},
        {"fo", kHead + "Zm8=" + kLine + kEnd},
        {"foob", kHead + "Zm9vYg==" + kLine + kEnd},
        {"foobar", kHead + "Zm9vYmFy" + kLine + kEnd},
        {"\xfb\xff", kHead + "+/8=" + kLine + kEnd},
        {b45, kHead + l60 + kLine + kEnd},
        {b46, kHead + l60 + kLine + "TQ==" + kLine + kEnd},
    };
    for (const Case& c : cases) {
        ErrCode st;
        int32_t size;
        const std::string block = Encode(c.data, 20000, &st, &size);
        EXPECT_EQ(st, 0) << c.data.size();
        // The size counts the terminating NUL.
        EXPECT_EQ(size, static_cast<int32_t>(c.block.size()) + 1) << c.data.size();
        EXPECT_EQ(block, c.block + '\0') << c.data.size();
        EXPECT_EQ(Base64BlockSize(static_cast<int64_t>(c.data.size())), size);
    }
    ErrCode st;
    int32_t size;
    Encode("abc", 20000, &st, &size);
    EXPECT_EQ(size, 32);
}

// A room check that is off by one either writes past the caller's buffer or
// refuses a block that fits.
TEST(Base64Encode, RoomAndLengthLimits) {
    struct Case {
        int32_t length;
        int64_t roomDelta;   // room relative to the exact block size
        ErrCode status;
    };
    const Case cases[] = {
        {100, 0, 0},        {100, -1, -271},    // the end and its NUL need 10 bytes
        {45, -10, -271},    {45, -11, -271},    // room ending inside the line end
        {0, 0, 0},          {0, -1, -271},
        {8193, 0, 0},       {8194, 0, -270},  {-1, 0, -270},
    };
    for (const Case& c : cases) {
        const std::string data(c.length > 0 ? static_cast<size_t>(c.length) : 0, 'x');
        const int32_t room = static_cast<int32_t>(Base64BlockSize(c.length > 0 ? c.length : 0) + c.roomDelta);
        std::vector<char> out(static_cast<size_t>(room) + 16, '\x7f');
        int32_t size = room;
        EXPECT_EQ(encode_block(reinterpret_cast<const uint8_t*>(data.data()), c.length, out.data(), &size), c.status)
            << c.length << " " << c.roomDelta;
        if (c.status != 0) {
            EXPECT_EQ(size, 0);
        }
        // Nothing lands past the room.
        for (size_t i = static_cast<size_t>(room); i < out.size(); ++i) ASSERT_EQ(out[i], '\x7f') << c.length;
    }
}

// Every length a block may carry comes back unchanged, with the documented
// size; lengths around the 45-byte lines and the 3-byte groups are all in.
TEST(Base64RoundTrip, EveryLengthUpToTheLimit) {
    std::vector<uint8_t> data(kB64MaxInput);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>((i * 167u + 13u) ^ (i >> 8));
    std::vector<char> block(static_cast<size_t>(Base64BlockSize(kB64MaxInput)));
    std::vector<uint8_t> back(kB64MaxInput + 8);
    for (int32_t len = 0; len <= kB64MaxInput; ++len) {
        int32_t size = static_cast<int32_t>(block.size());
        ASSERT_EQ(encode_block(data.data(), len, block.data(), &size), 0) << len;
        ASSERT_EQ(size, Base64BlockSize(len)) << len;
        ASSERT_EQ(std::strlen(block.data()) + 1, static_cast<size_t>(size)) << len;
        // A larger room: the end marker stops the decoder.
        int32_t got = len + 8;
        ASSERT_EQ(decode_block(block.data(), size - 1, back.data(), &got), 0) << len;
        ASSERT_EQ(got, len);
        ASSERT_EQ(std::memcmp(back.data(), data.data(), static_cast<size_t>(len)), 0) << len;
        // The exact room: decoding stops once it is full.
        got = len;
        ASSERT_EQ(decode_block(block.data(), size - 1, back.data(), &got), 0) << len;
        ASSERT_EQ(got, len);
    }
}

// Each decoder outcome on a small text after the header; every text ends
// against an unreadable page, so a read past the input crashes the test.
TEST(Base64Decode, OutcomesOfDamagedAndCutBlocks) {
    struct Case {
        std::string text;
        int32_t room;
        ErrCode status;
        std::string bytes;
    };
    const Case cases[] = {
        {kHead + "YWJj" + kLine + kEnd, 3, 0, "abc"},       // room full before the end
        {kHead + "YWJj" + kLine + kEnd, 10, 0, "abc"},      // end marker
        {kHead + "YWJj" + kLine + kEnd, 2, 0, "ab"},        // bytes beyond the room not written
        {"begin-base64YW Jj====", 10, 0, "abc"},           // blanks skipped
        {"begin-base64YWI=" + kLine + kEnd, 10, 0, "ab"},   // three characters and one pad
        {"begin-base64YWJ", 10, -276, ""},                  // cut inside a group
        {"begin-base64YWJj", 10, -276, "abc"},              // cut after a whole group
        {"begin-base64", 10, -276, ""},
        {"begin-base64YQ==YQ", 10, -273, "a"},              // data after padding
        {"begin-base64YWJj\\x", 10, -274, "abc"},           // backslash without CR LF
        {"begin-base64YWJj\\\r", 10, -274, "abc"},          // backslash cut at the end
        {"begin-base64YWJj\\", 10, -274, "abc"},
        {"begin-base64YWJj\r\n", 10, -275, "abc"},          // line end without backslash
        {"begin-base64YW\xc3\xa9", 10, -275, ""},           // bytes above 0x7F
        {"begin-base64YQ==", 10, -277, "a"},                // padded, then no end marker
        {"begin-base64YWJj===", 10, -277, "abc"},
        {"begin-base6", 10, -272, ""},
        {"Ok {begin-base64YWJj====", 10, -272, ""},
        {"", 10, -272, ""},
    };
    for (const Case& c : cases) {
        GuardedText text(c.text);
        std::vector<uint8_t> out(static_cast<size_t>(c.room) + 4, 0xEE);
        int32_t size = c.room;
        EXPECT_EQ(decode_block(text.data(), text.size(), out.data(), &size), c.status) << c.text;
        EXPECT_EQ(size, static_cast<int32_t>(c.bytes.size())) << c.text;
        EXPECT_EQ(std::string(out.begin(), out.begin() + size), c.bytes) << c.text;
        for (size_t i = static_cast<size_t>(size); i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE) << c.text;
    }
}

}  // namespace
