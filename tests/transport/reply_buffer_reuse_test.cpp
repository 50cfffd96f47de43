// The command exchange keeps one reply buffer per thread and no longer
// clears it before each command, and it takes a reply in as few receives as
// it has pieces: a reply must never carry bytes of an earlier, longer one,
// whichever way it ends, and a reply that arrives whole or in pieces reads
// the same.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/camera_record.h"
#include "transport/command_channel.h"
#include "transport/emu_fixture.h"

namespace {

constexpr uint32_t kCn = 1;

class ReplyBufferReuse : public emu::EmuTest {
protected:
    void SetUp() override {
        EmuTest::SetUp();
        cam_ = &StartCamera("127.0.0.2");
        Attach(kCn, *cam_);
    }
    // The caller's buffer is filled with a marker first: whatever the
    // exchange leaves must be its own terminated text.
    ErrCode Exchange(const std::string& command) {
        std::memset(buf_, '#', sizeof buf_);
        std::strcpy(buf_, command.c_str());
        return WriteCmdGR(kCn, buf_);
    }
    std::string Reply() const { return std::string(buf_, strnlen(buf_, sizeof buf_)); }

    qvcam::Camera* cam_ = nullptr;
    char buf_[kCmdBufferSize];
};

struct ShortAfterLong {
    const char* name;
    std::string shortRaw;      // the bytes of the short reply
    size_t splitBytes;         // 0: one write
    ErrCode expected;
    std::string expectedReply;
};

// A long reply, then a short one that ends in each way a reply can end: the
// short one's text is its own, nothing of the long reply behind it.
TEST_F(ReplyBufferReuse, ShortReplyAfterLongCarriesNothingOfIt) {
    const std::string longRaw = "long : " + std::string(15000, 'L') + "\r\n";
    cam_->SetRawReply("get long", longRaw);
    const ShortAfterLong cases[] = {
        {"whole", "s : 1\r\n", 0, 0, "s : 1\r\n"},
        {"in pieces", "s : " + std::string(40, 'p') + "\r\n", 5, 0, "s : " + std::string(40, 'p') + "\r\n"},
        // A NUL inside the reply is a blank, not the end of the text.
        {"with a NUL", std::string("s : a\0b\r\n", 9), 0, 0, "s : a b\r\n"},
        // A reply cut by the time-out ends with blank CR LF after what came
        // (last: the camera is then lost).
        {"cut", "s : unfinished", 0, qv::kCmdTimeout, "s : unfinished \r\n"},
    };
    for (const ShortAfterLong& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Exchange("get long"), 0);
        ASSERT_EQ(Reply(), longRaw);
        cam_->SetRawReply("get short", c.shortRaw);
        cam_->SetSplitReplies(c.splitBytes, c.splitBytes ? 10 : 0);
        if (c.expected == qv::kCmdTimeout) CP[kCn].BaseCmdTimeOut = 300;
        EXPECT_EQ(Exchange("get short"), c.expected);
        EXPECT_EQ(Reply(), c.expectedReply);
        cam_->SetSplitReplies(0, 0);
    }
}

// A reply that reaches the cap in its first piece is cut there and its rest
// drained, as one that reaches it piece by piece: the next exchange is clean.
TEST_F(ReplyBufferReuse, OverlongReplyCutTheSameWholeOrInPieces) {
    const std::string big = "big : " + std::string(kCmdBufferSize + 500, 'b') + "\r\n";
    cam_->SetRawReply("get big", big);
    cam_->SetRawReply("get small", "small : 2\r\n");
    for (size_t split : {size_t{0}, size_t{4096}}) {
        SCOPED_TRACE(split);
        cam_->SetSplitReplies(split, split ? 5 : 0);
        ASSERT_EQ(Exchange("get big"), 0);
        const std::string r = Reply();
        ASSERT_EQ(r.size(), kCmdBufferSize - 10 + 3);
        EXPECT_EQ(r.substr(0, kCmdBufferSize - 10), big.substr(0, kCmdBufferSize - 10));
        EXPECT_EQ(r.substr(kCmdBufferSize - 10), " \r\n");
        cam_->SetSplitReplies(0, 0);
        EXPECT_EQ(Exchange("get small"), 0);
        EXPECT_EQ(Reply(), "small : 2\r\n");
    }
}

}  // namespace
