// The emulated camera's data channel, images, flash areas and restart,
// checked with a plain loopback client against hand-worked bytes.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "qvcam.h"
#include "qvcam_test_client.h"

namespace {

using qvcam_test::Client;

std::string Hex(const std::string& bytes) {
    std::string out;
    char b[4];
    for (unsigned char c : bytes) {
        std::snprintf(b, sizeof b, "%02x ", c);
        out += b;
    }
    return out;
}

// A camera whose stored cine 1 holds 8 x 2 images numbered -900..99, and a
// client whose data socket the camera connected with "startdata".
class QvcamData : public ::testing::Test {
protected:
    void SetUp() override {
        qvcam::Config config;
        config.address = "127.0.0.4";
        config.restartMs = 60000;
        camera = std::make_unique<qvcam::Camera>(config);
        ASSERT_TRUE(camera->Start());
        camera->SetVar("c1.res", "8 x 2");
        cmd = std::make_unique<Client>("127.0.0.4", camera->CommandPort());
        ASSERT_TRUE(cmd->ok());

        int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
        ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
        listen(listener, 1);
        socklen_t len = sizeof sa;
        getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &len);
        EXPECT_EQ(cmd->Ask("startdata {port: " + std::to_string(ntohs(sa.sin_port)) + "}"), "Ok!\r\n");
        data = accept(listener, nullptr, nullptr);
        close(listener);
        ASSERT_GE(data, 0);
    }
    void TearDown() override {
        if (data >= 0) close(data);
    }
    std::string ReadData(size_t n) {
        std::string out;
        char buf[4096];
        pollfd p{data, POLLIN, 0};
        while (out.size() < n && poll(&p, 1, 2000) == 1) {
            ssize_t got = recv(data, buf, std::min(sizeof buf, n - out.size()), 0);
            if (got <= 0) break;
            out.append(buf, static_cast<size_t>(got));
        }
        return out;
    }
    std::unique_ptr<qvcam::Camera> camera;
    std::unique_ptr<Client> cmd;
    int data = -1;
};

struct ImageCase {
    const char* fmt;
    const char* reply;
    size_t bytes;
    const char* head;   // hex of the first bytes
};

// Catches a wrong packing, masking, byte order or size in any transfer
// format. Image 0 of an 8 x 2 cine: pixel (r, c) = 3r + c, so the first
// pixels are 0, 1, 2, 3 (12-bit memory).
TEST_F(QvcamData, ImagesInEveryFormat) {
    const ImageCase kCases[] = {
        {"8", "OK! {cine : 1, res : 8x2, fmt : 8}\r\n", 16, "00 01 02 03 "},
        {"8R", "OK! {cine : 1, res : 8x2, fmt : 8}\r\n", 16, "00 01 02 03 "},
        {"16", "OK! {cine : 1, res : 8x2, fmt : 16}\r\n", 32, "00 00 01 00 02 00 "},
        // Left-aligned: the 12 bits in the top of the word (1 << 4).
        {"P16", "OK! {cine : 1, res : 8x2, fmt : 16}\r\n", 32, "00 00 10 00 20 00 "},
        // 0, 1, 2, 3 as 10-bit codes: 0x0000100803 in five bytes.
        {"P10", "OK! {cine : 1, res : 8x2, fmt : 266}\r\n", 20, "00 00 10 08 03 "},
        // (0, 1) and (2, 3) as 12-bit pairs.
        {"P12L", "OK! {cine : 1, res : 8x2, fmt : 524}\r\n", 24, "00 00 01 00 20 03 "},
    };
    for (const ImageCase& k : kCases) {
        EXPECT_EQ(cmd->Ask(std::string("img {cine:1, start:0, cnt:1, fmt:") + k.fmt + "}"), k.reply) << k.fmt;
        const std::string pixels = ReadData(k.bytes);
        ASSERT_EQ(pixels.size(), k.bytes) << k.fmt;
        EXPECT_EQ(Hex(pixels.substr(0, std::string(k.head).size() / 3)), k.head) << k.fmt;
    }
    // Two 8-bit images: image -900 starts at uint8(-6300) = 0x64, image -899 at 0x6b;
    // the last pixel of image -899 (row 1, column 7) is 0x6b + 10 = 0x75.
    EXPECT_EQ(cmd->Ask("img {cine:1, start:-900, cnt:2, fmt:8}"), "OK! {cine : 1, res : 8x2, fmt : 8}\r\n");
    const std::string two = ReadData(32);
    ASSERT_EQ(two.size(), 32u);
    EXPECT_EQ(Hex(two.substr(0, 1) + two.substr(16, 1) + two.substr(31, 1)), "64 6b 75 ");
    // One head of four: the quarter at row 1, column 4 of the whole image.
    EXPECT_EQ(cmd->Ask("img {cine:1, start:0, cnt:1, fmt:8, head: 3}"), "OK! {cine : 1, res : 4x1, fmt : 8}\r\n");
    EXPECT_EQ(Hex(ReadData(4)), "07 08 09 0a ");
}

// Catches requests outside the stored cine or the formats being served
// anyway: the library must see an error reply, and no bytes.
TEST_F(QvcamData, RefusesWhatTheCameraDoesNotHold) {
    EXPECT_EQ(cmd->Ask("img {cine:1, start:99, cnt:2, fmt:8}"), "ERR: range\r\n");
    EXPECT_EQ(cmd->Ask("img {cine:2, start:0, cnt:1, fmt:8}"), "ERR: no cine\r\n");
    EXPECT_EQ(cmd->Ask("img {cine:1, start:0, cnt:1, fmt:9}"), "ERR: format\r\n");
    EXPECT_EQ(cmd->Ask("img {cine:1, start:0, cnt:1, fmt:flash}"), "ERR: no flash cine\r\n");
}

// Catches image faults that do not show on the wire the way the library's
// error paths expect.
TEST_F(QvcamData, ImageFaults) {
    camera->SetImageFault(qvcam::ImageFault::WrongSize);
    EXPECT_EQ(cmd->Ask("img {cine:1, start:0, cnt:1, fmt:8}"), "OK! {cine : 1, res : 8x3, fmt : 8}\r\n");
    EXPECT_EQ(ReadData(16).size(), 16u);

    camera->SetImageFault(qvcam::ImageFault::Short, 5);
    cmd->Ask("img {cine:1, start:0, cnt:1, fmt:8}");
    EXPECT_EQ(ReadData(11).size(), 11u);
    pollfd p{data, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 50), 0);   // the withheld 5 bytes never come

    camera->SetImageFault(qvcam::ImageFault::Cut);
    cmd->Ask("img {cine:1, start:0, cnt:1, fmt:8}");
    EXPECT_EQ(ReadData(16).size(), 8u);
    char c;
    EXPECT_EQ(recv(data, &c, 1, 0), 0);   // the data connection is gone
}

// Catches a flash store that loses or shifts bytes, a base64 block the
// library cannot decode, and flash faults that do not reach the reply.
TEST_F(QvcamData, FlashAreasRoundTrip) {
    // "abc" at area 1, offset 4: address 8,196.
    EXPECT_EQ(cmd->Ask("wrset {addr:8196, len:3, data: begin-base64\\\r\nYWJj\\\r\n==== } "), "Ok!\r\n");
    EXPECT_EQ(camera->FlashBytes(8196, 3), "abc");
    cmd->Send("rdset {addr:8195, len:5}\r\n");
    EXPECT_EQ(cmd->ReadReply(), "Ok {begin-base64\\\r\n/2FiY/8=\\\r\n==== } \r\n");   // ff 'a' 'b' 'c' ff

    EXPECT_EQ(cmd->Ask("wrset {addr:0, len:4, data: begin-base64\\\r\nYWJj\\\r\n==== } "), "ERR: length\r\n");
    camera->SetFlashFault(qvcam::FlashFault::ShortRead);
    EXPECT_EQ(cmd->Ask("rdset {addr:8196, len:3}"), "Ok {begin-base64\\\r\nYWI=\\\r\n==== } \r\n");
    camera->SetFlashFault(qvcam::FlashFault::BadReply);
    EXPECT_EQ(cmd->Ask("rdset {addr:8196, len:3}"), "Failed\r\n");
}

// Catches a sensor-mode change that does not take, or a restart that
// leaves the connection open.
TEST_F(QvcamData, SensorModeChangeRestarts) {
    EXPECT_EQ(cmd->Ask("iload {ref: 1, mode: 2}"), "ERR: mode not available\r\n");   // word 2 is "NA"
    EXPECT_EQ(cmd->Ask("iload {ref: 1, mode: 1}"), "Ok!\r\n");
    EXPECT_TRUE(cmd->PeerClosed());
    EXPECT_TRUE(camera->Restarting());
    EXPECT_EQ(camera->GetVar("cam.mode"), "1");
}

// Catches the attach mode pairing the wrong data connection: pixels must
// go to the one whose port the "attach" named.
TEST(QvcamAttach, PixelsGoToTheNamedConnection) {
    qvcam::Config config;
    config.address = "127.0.0.5";
    qvcam::Camera camera(config);
    ASSERT_TRUE(camera.Start());
    camera.SetVar("c1.res", "4 x 1");
    Client cmd("127.0.0.5", camera.CommandPort());
    Client other("127.0.0.5", camera.AttachPort());
    Client data("127.0.0.5", camera.AttachPort());
    sockaddr_in local{};
    socklen_t len = sizeof local;
    getsockname(data.fd(), reinterpret_cast<sockaddr*>(&local), &len);
    EXPECT_EQ(cmd.Ask("attach {port: " + std::to_string(ntohs(local.sin_port)) + "}"), "Ok!\r\n");
    EXPECT_EQ(cmd.Ask("img {cine:1, start:1, cnt:1, fmt:8}"), "OK! {cine : 1, res : 4x1, fmt : 8}\r\n");
    EXPECT_EQ(Hex(data.ReadBytes(4)), "07 08 09 0a ");
    EXPECT_FALSE(other.Readable(50));
}

}  // namespace
