// Typed camera variables against an emulated camera: each reader's
// conversion and its failure, and the exact request text of each writer.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "core/camera_record.h"
#include "transport/camera_vars.h"
#include "transport/command_channel.h"
#include "transport/emu_fixture.h"

namespace {

constexpr uint32_t kCn = 1;

class CameraVars : public emu::EmuTest {
protected:
    void SetUp() override {
        EmuTest::SetUp();
        cam_ = &StartCamera("127.0.0.3");
        Attach(kCn, *cam_);
    }
    // The last request line the camera received.
    std::string LastRequest() const {
        auto log = cam_->Requests();
        return log.empty() ? std::string() : log.back();
    }
    qvcam::Camera* cam_ = nullptr;
};

// A conversion slip (wrong scan format, wrong colon, sign lost) shows as a
// wrong value in one row.
struct ReadCase {
    const char* wire;   // value text as the camera holds it
    std::function<ErrCode(std::string*)> read;   // reads "t.v", renders the value
    std::string expected;
};

TEST_F(CameraVars, ReadersConvert) {
    const ReadCase cases[] = {
        {"2", [](std::string* o) { int32_t v = -1; ErrCode s = ReadInt(kCn, &v, "t.v"); *o = std::to_string(v); return s; }, "2"},
        {"-17", [](std::string* o) { int32_t v = 0; ErrCode s = ReadInt(kCn, &v, "t.v"); *o = std::to_string(v); return s; }, "-17"},
        // Unparsable text converts as atoi does.
        {"abc", [](std::string* o) { int32_t v = -1; ErrCode s = ReadInt(kCn, &v, "t.v"); *o = std::to_string(v); return s; }, "0"},
        {"4000000000", [](std::string* o) { uint32_t v = 0; ErrCode s = ReadUint(kCn, &v, "t.v"); *o = std::to_string(v); return s; }, "4000000000"},
        {"-9000000000", [](std::string* o) { int64_t v = 0; ErrCode s = ReadInt64(kCn, &v, "t.v"); *o = std::to_string(v); return s; }, "-9000000000"},
        {"2.5", [](std::string* o) { double v = 0; ErrCode s = ReadDouble(kCn, &v, "t.v"); *o = std::to_string(v); return s; }, "2.500000"},
        {"0.1", [](std::string* o) { float v = 0; ErrCode s = ReadFloat(kCn, &v, "t.v"); *o = v == 0.1f ? "0.1f" : std::to_string(v); return s; }, "0.1f"},
        {"0x1f", [](std::string* o) { uint32_t v = 0; ErrCode s = ReadHex(kCn, &v, "t.v"); *o = std::to_string(v); return s; }, "31"},
        {"ff", [](std::string* o) { uint32_t v = 0; ErrCode s = ReadHex(kCn, &v, "t.v"); *o = std::to_string(v); return s; }, "255"},
        {"\"Front Cam\"", [](std::string* o) { char t[32] = "x"; ErrCode s = ReadString(kCn, t, sizeof t, "t.v"); *o = t; return s; }, "Front Cam"},
        // The text between the first and the last quote, inner quotes kept.
        {"\"a \"b\" c\"", [](std::string* o) { char t[32] = "x"; ErrCode s = ReadString(kCn, t, sizeof t, "t.v"); *o = t; return s; }, "a \"b\" c"},
        // Cut to the output's size, terminated.
        {"\"abcdefgh\"", [](std::string* o) { char t[4] = "x"; ErrCode s = ReadString(kCn, t, sizeof t, "t.v"); *o = t; return s; }, "abc"},
        {"\"192.168.0.1\"", [](std::string* o) { uint32_t v = 0; ErrCode s = ReadIPAddress(kCn, &v, "t.v"); *o = std::to_string(v); return s; }, std::to_string(0xC0A80001u)},
        {"\"\"", [](std::string* o) { uint32_t v = 5; ErrCode s = ReadIPAddress(kCn, &v, "t.v"); *o = std::to_string(v); return s; }, "0"},
        // Secs 100 and half a second: 0x80000000 with both event-flag bits.
        {"{secs:100, frac:500000}", [](std::string* o) {
             Time64 t{1, 1}; ErrCode s = ReadTime64(kCn, &t, "t.v");
             char b[32]; std::snprintf(b, sizeof b, "%u %08X", t.seconds, t.fractions); *o = b; return s; }, "100 80000003"},
        {"\"line1\\nline2\"", [](std::string* o) {
             char t[kDescriptionSize] = "x"; ErrCode s = ReadDescriptionString(kCn, t, "t.v"); *o = t; return s; }, "line1\r\nline2"},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.wire);
        cam_->SetVar("t.v", c.wire);
        std::string got;
        EXPECT_EQ(c.read(&got), 0);
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(LastRequest(), "get t.v");
    }
}

// The value text is what follows the first colon and its blank.
TEST_F(CameraVars, ReadTextTakesValueAfterFirstColon) {
    cam_->SetVar("t.v", "12:34");
    char text[64] = "x";
    EXPECT_EQ(ReadText(kCn, text, sizeof text, "t.v"), 0);
    EXPECT_EQ(std::string(text).rfind("12:34", 0), 0u) << text;
}

// A failed read leaves the output alone (ReadText and ReadTime64 clear theirs
// as documented) and returns the exchange's code.
TEST_F(CameraVars, FailedReadsKeepOutput) {
    int32_t i = 77;
    EXPECT_EQ(ReadInt(kCn, &i, "no.such"), qv::kCmdUnknown);
    EXPECT_EQ(i, 77);
    double d = 1.5;
    EXPECT_EQ(ReadDouble(kCn, &d, "no.such"), qv::kCmdUnknown);
    EXPECT_EQ(d, 1.5);
    char s[8] = "keep";
    EXPECT_EQ(ReadString(kCn, s, sizeof s, "no.such"), qv::kCmdUnknown);
    EXPECT_STREQ(s, "keep");
    char t[8] = "keep";
    EXPECT_EQ(ReadText(kCn, t, sizeof t, "no.such"), qv::kCmdUnknown);
    EXPECT_STREQ(t, "");
    Time64 tm{9, 9};
    EXPECT_EQ(ReadTime64(kCn, &tm, "no.such"), qv::kCmdUnknown);
    EXPECT_EQ(tm.seconds, 0u);
    EXPECT_EQ(tm.fractions, 0u);
    EXPECT_EQ(ReadString(kCn, nullptr, 8, "t.v"), qv::kNullPointer);
}

// Each writer's exact request: the camera parses these texts.
struct WriteCase {
    std::function<ErrCode()> write;
    std::string request;
};

TEST_F(CameraVars, WritersSendExactRequests) {
    const WriteCase cases[] = {
        {[] { return WriteInt(kCn, -5, "t.i"); }, "set t.i:-5"},
        {[] { return WriteUint(kCn, 4000000000u, "t.u"); }, "set t.u:4000000000"},
        {[] { return WriteDouble(kCn, 3.14159, 3, "t.d"); }, "set t.d:3.142"},
        {[] { return WriteDouble(kCn, 2.0, 0, "t.d"); }, "set t.d:2"},
        {[] { return WriteText(kCn, "abc", "t.t"); }, "set t.t:abc"},
        // Line breaks of a string become blanks, so the request stays one line.
        {[] { return WriteString(kCn, "two\r\nlines", "t.s"); }, "set t.s:\"two  lines\""},
        {[] { return WriteIPAddress(kCn, 0xC0A80001u, "eth.ip"); }, "set eth.ip:\"192.168.0.1\""},
        {[] { return WriteIPAddress(kCn, 0, "eth.ip"); }, "set eth.ip:\"\""},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.request);
        EXPECT_EQ(c.write(), 0);
        EXPECT_EQ(LastRequest(), c.request);
    }
}

// A written string reads back as it was written.
TEST_F(CameraVars, StringRoundTrip) {
    ASSERT_EQ(WriteString(kCn, "Lab 3", "info.name"), 0);
    char name[16] = "";
    EXPECT_EQ(ReadString(kCn, name, sizeof name, "info.name"), 0);
    EXPECT_STREQ(name, "Lab 3");
    ASSERT_EQ(WriteIPAddress(kCn, 0x0A000102u, "eth.gateway"), 0);
    uint32_t ip = 0;
    EXPECT_EQ(ReadIPAddress(kCn, &ip, "eth.gateway"), 0);
    EXPECT_EQ(ip, 0x0A000102u);
}

// 997 characters fit the quoted value; one more is refused before anything
// is sent.
TEST_F(CameraVars, WriteStringLimit) {
    EXPECT_EQ(WriteString(kCn, std::string(997, 'a').c_str(), "t.s"), 0);
    EXPECT_EQ(LastRequest(), "set t.s:\"" + std::string(997, 'a') + "\"");
    cam_->ClearRequests();
    EXPECT_EQ(WriteString(kCn, std::string(998, 'a').c_str(), "t.s"), qv::kImproperArg);
    EXPECT_TRUE(cam_->Requests().empty());
}

// Descriptions travel on one line: CR LF as backslash-n, quotes as
// apostrophes; a bare line break must not end the request early.
TEST_F(CameraVars, DescriptionEscapes) {
    const struct {
        const char* text;
        const char* request;
    } rows[] = {
        {"say \"hi\"\r\nbye", "set meta.comment \"say 'hi'\\nbye\""},
        {"one\ntwo\rthree", "set meta.comment \"one\\ntwo\\nthree\""},
        {"", "set meta.comment \"\""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        cam_->ClearRequests();
        WriteDescriptionString(kCn, row.text, "meta.comment");
        ASSERT_EQ(cam_->Requests().size(), 1u);
        EXPECT_EQ(LastRequest(), row.request);
    }
}

// A description longer than the request holds is cut, and the request still
// ends with its closing quote.
TEST_F(CameraVars, LongDescriptionIsCutAndClosed) {
    const std::string text(9000, 'd');
    cam_->ClearRequests();
    WriteDescriptionString(kCn, text.c_str(), "meta.comment");
    const std::string req = LastRequest();
    ASSERT_GE(req.size(), 2u);
    EXPECT_EQ(req.size(), 8182u + 1);
    EXPECT_EQ(req.back(), '"');
}

}  // namespace

namespace {

// A multi-line description with quotes comes back with its line breaks; its
// quotes come back as the apostrophes they were sent as.
TEST_F(CameraVars, DescriptionRoundTrip) {
    ASSERT_EQ(WriteDescriptionString(kCn, "Shot 12 \"wide\"\r\nsecond line", "meta.comment"), 0);
    char text[kDescriptionSize] = "x";
    EXPECT_EQ(ReadDescriptionString(kCn, text, "meta.comment"), 0);
    EXPECT_STREQ(text, "Shot 12 'wide'\r\nsecond line");
}

}  // namespace
