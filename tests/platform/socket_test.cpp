// Sockets over 127.0.0.1 with Winsock meaning: the error numbers the command
// channel and discovery turn into status codes, time-outs and pending counts.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/socket.h"

namespace {

constexpr uint32_t kLoopback = 0x7F000001;   // 127.0.0.1

// A connected pair on loopback: a listener, the client end and the accepted end.
struct PlatformTcp : ::testing::Test {
    plat::Socket listener = plat::kInvalidSocket, client = plat::kInvalidSocket, server = plat::kInvalidSocket;
    sockaddr_in bound{};

    void SetUp() override {
        listener = plat::TcpSocket();
        ASSERT_NE(listener, plat::kInvalidSocket);
        ASSERT_TRUE(plat::Bind(listener, plat::MakeAddress(kLoopback, 0)));
        ASSERT_TRUE(plat::Listen(listener, 4));
        ASSERT_TRUE(plat::LocalAddress(listener, &bound));
        client = plat::TcpSocket();
        ASSERT_TRUE(plat::ConnectTimeout(client, bound, 5000)) << plat::WsaLastError();
        sockaddr_in peer{};
        server = plat::AcceptTimeout(listener, &peer, 5000);
        ASSERT_NE(server, plat::kInvalidSocket);
        EXPECT_EQ(ntohl(peer.sin_addr.s_addr), kLoopback);
    }
    void TearDown() override {
        for (plat::Socket s : {client, server, listener})
            if (s != plat::kInvalidSocket) plat::CloseSocket(s);
    }
};

// A port with a bound socket that does not listen refuses the connection:
// the caller must see 10061, the number its "camera not reachable" path knows.
TEST(PlatformSocket, ConnectRefusedIs10061) {
    plat::Socket holder = plat::TcpSocket();
    ASSERT_TRUE(plat::Bind(holder, plat::MakeAddress(kLoopback, 0)));
    sockaddr_in address{};
    ASSERT_TRUE(plat::LocalAddress(holder, &address));
    plat::Socket s = plat::TcpSocket();
    EXPECT_FALSE(plat::ConnectTimeout(s, address, 5000));
    EXPECT_EQ(plat::WsaLastError(), plat::kWsaeConnRefused);
    plat::CloseSocket(s);
    plat::CloseSocket(holder);
}

// A silent peer: the wait ends at its bound with 10060, not with data or an
// error, and an accept with nobody connecting does the same.
TEST_F(PlatformTcp, ReadAndAcceptTimeOut) {
    EXPECT_EQ(plat::WaitReadable(client, 20), 0);
    EXPECT_EQ(plat::WsaLastError(), plat::kWsaeTimedOut);
    EXPECT_EQ(plat::PendingBytes(client), 0);
    EXPECT_EQ(plat::AcceptTimeout(listener, nullptr, 20), plat::kInvalidSocket);
    EXPECT_EQ(plat::WsaLastError(), plat::kWsaeTimedOut);
}

// The pending count is what has arrived and not been read; a closed peer
// reads as readable with a zero-length receive.
TEST_F(PlatformTcp, PendingBytesAndPeerClose) {
    ASSERT_EQ(plat::Send(server, "hello", 5), 5);
    ASSERT_EQ(plat::WaitReadable(client, 5000), 1);
    EXPECT_EQ(plat::PendingBytes(client), 5);
    char buf[8] = {};
    EXPECT_EQ(plat::Recv(client, buf, 3), 3);
    EXPECT_EQ(plat::PendingBytes(client), 2);
    EXPECT_EQ(plat::Recv(client, buf, sizeof buf), 2);

    plat::CloseSocket(server);
    server = plat::kInvalidSocket;
    EXPECT_EQ(plat::WaitReadable(client, 5000), 1);
    EXPECT_EQ(plat::Recv(client, buf, sizeof buf), 0);
}

// Send hands over every byte of a transfer larger than the socket buffers
// (the reader drains it on another thread).
TEST_F(PlatformTcp, SendDeliversEveryByte) {
    const size_t size = 4u << 20;
    std::vector<uint8_t> data(size);
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 7 + 1);
    std::vector<uint8_t> got;
    std::thread reader([&] {
        uint8_t buf[65536];
        while (got.size() < size && plat::WaitReadable(client, 10000) == 1) {
            const long n = plat::Recv(client, buf, sizeof buf);
            if (n <= 0) break;
            got.insert(got.end(), buf, buf + n);
        }
    });
    EXPECT_EQ(plat::Send(server, data.data(), size), static_cast<long>(size));
    reader.join();
    EXPECT_TRUE(got == data);
}

// Writing to a peer that went away fails with the reset number instead of
// killing the process with SIGPIPE.
TEST_F(PlatformTcp, SendToClosedPeerFailsWithReset) {
    plat::CloseSocket(server);
    server = plat::kInvalidSocket;
    long r = 0;
    for (int i = 0; i < 200 && r >= 0; ++i) {
        r = plat::Send(client, "x", 1);
        if (r >= 0) plat::Sleep(1);   // the reset comes back after the first write
    }
    EXPECT_EQ(r, -1);
    EXPECT_EQ(plat::WsaLastError(), plat::kWsaeConnReset);
}

// Shutdown wakes a thread that waits to read, as a camera removal relies on.
TEST_F(PlatformTcp, ShutdownWakesBlockedReader) {
    std::atomic<int> ready{-2};
    std::atomic<long> received{-2};
    std::thread reader([&] {
        ready = plat::WaitReadable(client, 10000);
        char c;
        received = plat::Recv(client, &c, 1);
    });
    plat::Sleep(20);
    EXPECT_TRUE(plat::Shutdown(client));
    reader.join();
    EXPECT_EQ(ready.load(), 1);
    EXPECT_EQ(received.load(), 0);
}

// Datagrams carry the sender's address back, as discovery needs it.
TEST(PlatformSocket, DatagramRoundTrip) {
    plat::Socket a = plat::UdpSocket(), b = plat::UdpSocket();
    ASSERT_TRUE(plat::Bind(a, plat::MakeAddress(kLoopback, 0)));
    ASSERT_TRUE(plat::Bind(b, plat::MakeAddress(kLoopback, 0)));
    sockaddr_in aAddr{}, bAddr{};
    plat::LocalAddress(a, &aAddr);
    plat::LocalAddress(b, &bAddr);
    ASSERT_EQ(plat::SendTo(a, "ping", 4, bAddr), 4);
    ASSERT_EQ(plat::WaitReadable(b, 5000), 1);
    char buf[16];
    sockaddr_in from{};
    EXPECT_EQ(plat::RecvFrom(b, buf, sizeof buf, &from), 4);
    EXPECT_EQ(from.sin_port, aAddr.sin_port);
    EXPECT_EQ(from.sin_addr.s_addr, aAddr.sin_addr.s_addr);
    plat::CloseSocket(a);
    plat::CloseSocket(b);
}

// Bad sockets report 10038 rather than a raw errno.
TEST(PlatformSocket, BadSocketIsNotSock) {
    EXPECT_EQ(plat::PendingBytes(-1), -1);
    EXPECT_EQ(plat::WsaLastError(), 10038);
    EXPECT_FALSE(plat::CloseSocket(plat::kInvalidSocket));
    EXPECT_EQ(plat::WsaLastError(), 10038);
    EXPECT_EQ(plat::WaitReadable(1 << 20, 0), -1);   // far past any open descriptor
    EXPECT_EQ(plat::WsaLastError(), 10038);
}

// Catches a slip in the errno -> Winsock table for the numbers the library
// logs and compares against.
TEST(PlatformSocket, ErrnoMapsToWinsock) {
    const int table[][2] = {
        {ETIMEDOUT, 10060},   {ECONNREFUSED, 10061}, {ECONNRESET, 10054},  {EPIPE, 10054},
        {EWOULDBLOCK, 10035}, {ENOTSOCK, 10038},     {EBADF, 10038},       {EADDRINUSE, 10048},
        {ENETUNREACH, 10051}, {EHOSTUNREACH, 10065}, {ECONNABORTED, 10053}, {ENOTCONN, 10057},
        {EINVAL, 10022},      {EMSGSIZE, 10040},     {EADDRNOTAVAIL, 10049}, {EINPROGRESS, 10036},
    };
    for (const auto& row : table) EXPECT_EQ(plat::WsaFromErrno(row[0]), row[1]) << "errno " << row[0];
}

// Address texts of the test environment: "a.b.c.d" gives port 0 (the caller
// fills its default), anything malformed is refused rather than half-read.
TEST(PlatformSocket, ParseAddress) {
    struct Case {
        const char* text;
        bool ok;
        uint32_t ip;
        uint16_t port;
    };
    const Case cases[] = {
        {"127.0.0.2", true, 0x7F000002, 0},     {"127.0.0.3:7380", true, 0x7F000003, 7380},
        {"255.255.255.255:65535", true, 0xFFFFFFFF, 65535},
        {"", false, 0, 0},                      {"127.0.0", false, 0, 0},
        {"127.0.0.1:", false, 0, 0},            {"127.0.0.1:65536", false, 0, 0},
        {"127.0.0.1:80x", false, 0, 0},         {"300.0.0.1", false, 0, 0},
        {"127.0.0.1:-1", false, 0, 0},
    };
    for (const Case& c : cases) {
        sockaddr_in a{};
        EXPECT_EQ(plat::ParseAddress(c.text, &a), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(ntohl(a.sin_addr.s_addr), c.ip) << c.text;
        EXPECT_EQ(ntohs(a.sin_port), c.port) << c.text;
    }
}

// The host's addresses leave loopback out and respect the caller's maximum.
TEST(PlatformSocket, LocalAddressesSkipLoopback) {
    uint32_t addrs[16];
    int count = -1;
    ASSERT_TRUE(plat::LocalIPv4Addresses(addrs, 16, &count));
    ASSERT_GE(count, 0);
    for (int i = 0; i < count; ++i) EXPECT_NE(addrs[i] >> 24, 127u);
    uint32_t one[1];
    ASSERT_TRUE(plat::LocalIPv4Addresses(one, 1, &count));
    EXPECT_LE(count, 1);
}

}  // namespace
