// The "time" and "audio" transfers against the emulated camera: request
// texts, the records decoded, and what a malformed or hostile reply, or a
// stream cut short, leaves behind (the caller's arrays, the data channel,
// the camera's state).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/caller_version.h"
#include "core/camera_record.h"
#include "core/status_codes.h"
#include "platform/clock.h"
#include "pool/pool_fixture.h"
#include "transport/emu_data_fixture.h"
#include "transport/time_records.h"

namespace {

constexpr uint32_t kCn = 1;
constexpr int32_t kYearBegin = 1735689600;   // 2025-01-01

// What the emulated camera sends for image i (its README): hundredths
// 1,000,000 + 7i, exposure 100 + (i & 255) µs, word 6 ((37i mod 2500) << 2)
// | (i & 3), fine words 1000i and 3000i (mod 2^16), aux words 0x1000 (w + 1) + i.
Time64 WantTime(int32_t image, bool fine) {
    const uint32_t i = static_cast<uint32_t>(image);
    const uint32_t h = 1000000u + 7u * i;
    uint32_t us = (i * 37u) % 2500u + (h % 100) * 10000u;
    uint32_t seconds = kYearBegin + h / 100;
    seconds += us / 1000000u;
    us %= 1000000u;
    uint64_t f = static_cast<uint64_t>(std::llround(us / 1e6 * 4294967296.0));
    if (fine) f += static_cast<uint64_t>(std::llround(((i * 3000u) & 0xFFFFu) * 65536.0 / 1e6));
    seconds += static_cast<uint32_t>(f >> 32);
    return Time64{(static_cast<uint32_t>(f) & ~3u) | (i & 3u), seconds};
}
uint32_t WantExposure(int32_t image, bool fine) {
    const uint32_t i = static_cast<uint32_t>(image);
    double e = std::llround((100u + (i & 0xFFu)) / 1e6 * 4294967296.0);
    if (fine) e += std::llround(((i * 1000u) & 0xFFFFu) * 65536.0 / 1e6);
    return static_cast<uint32_t>(e);
}

class TimeTransfer : public emu::EmuDataTest {
protected:
    void SetUp() override {
        EmuDataTest::SetUp();
        savedVersion_ = CallerVersion;
        CallerVersion = 800;
    }
    void TearDown() override {
        EmuDataTest::TearDown();
        CallerVersion = savedVersion_;
    }
    // A camera at 127.0.0.<host> in record kCn (the record's earlier camera
    // let go first).
    qvcam::Camera& Camera(uint32_t model = 16001, int host = 2) {
        qvcam::Camera& cam = StartCamera("127.0.0." + std::to_string(host), 21001, model);
        CloseCameraSockets(kCn);
        AttachWithData(kCn, cam);
        cam.SetVar("irig.yearbegin", std::to_string(kYearBegin));
        cam.ClearRequests();
        return cam;
    }
    static std::vector<std::string> Lines(const qvcam::Camera& cam, const char* prefix) {
        std::vector<std::string> out;
        for (const std::string& l : cam.Requests())
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        return out;
    }
    // A clean exchange after a fault: the next records are the right ones.
    void ExpectCleanExchange(const char* after) {
        SCOPED_TRACE(after);
        int32_t cine = 1;
        ImageRange r{20, 2};
        std::vector<Time64> t(2);
        EXPECT_EQ(GetIpTime(kCn, &cine, &r, t.data(), nullptr, nullptr), 0);
        EXPECT_EQ(t[0].seconds, WantTime(20, false).seconds);
        EXPECT_EQ(t[1].fractions, WantTime(21, false).fractions);
    }
    uint32_t savedVersion_ = 0;
};

struct RequestCase {
    uint32_t model;
    int32_t cine;
    const char* want;
};

// RAM cines by number, flash cines from the first flash cine, "from:mag" on
// the Qv16 generation and "flash:1" on older models; the year begin is read
// right after the records.
TEST_F(TimeTransfer, RequestTextsThenTheYearBegin) {
    const RequestCase cases[] = {
        {16001, 1, "time {cine:1, start:5, cnt:3}"},
        {16001, 1002, "time {cine:1, start:5, cnt:3, from:mag}"},
        {802, 1002, "time {cine:1, start:5, cnt:3, flash:1}"},   // before the Qv16 generation
    };
    int host = 2;
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.want);
        qvcam::Camera& cam = Camera(c.model, host++);
        int32_t cine = c.cine;
        ImageRange r{5, 3};
        std::vector<Time64> t(3);
        std::vector<uint32_t> e(3);
        EXPECT_EQ(GetIpTime(kCn, &cine, &r, t.data(), e.data(), nullptr), 0);
        const std::vector<std::string> all = cam.Requests();
        size_t at = all.size();
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i].rfind("time ", 0) == 0) at = i;
        ASSERT_LT(at + 1, all.size());
        EXPECT_EQ(all[at], c.want);
        EXPECT_EQ(all[at + 1], "get irig.yearbegin");
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(t[k].seconds, WantTime(5 + k, false).seconds) << k;
            EXPECT_EQ(t[k].fractions, WantTime(5 + k, false).fractions) << k;
            EXPECT_EQ(e[k], WantExposure(5 + k, false)) << k;
        }
    }
}

// "cam.tsformat" bit 0 gives the 12-byte header, bit 1 range words.
TEST_F(TimeTransfer, BothHeaderSizesAndRangeWords) {
    struct Case {
        int format;
        bool fine, aux;
    } cases[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}};
    qvcam::Camera& cam = Camera();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        cam.SetVar("cam.tsformat", std::to_string(c.format));
        int32_t cine = 1;
        ImageRange r{-4, 3};
        std::vector<Time64> t(3);
        std::vector<uint32_t> e(3);
        std::vector<uint8_t> aux(3 * kAuxBytesPerImage, 0);
        EXPECT_EQ(GetIpTime(kCn, &cine, &r, t.data(), e.data(), aux.data()), 0);
        for (int k = 0; k < 3; ++k) {
            const int32_t image = -4 + k;
            EXPECT_EQ(t[k].seconds, WantTime(image, c.fine).seconds) << k;
            EXPECT_EQ(t[k].fractions, WantTime(image, c.fine).fractions) << k;
            EXPECT_EQ(e[k], WantExposure(image, c.fine)) << k;
            uint32_t w[4];
            std::memcpy(w, &aux[k * 16], 16);
            for (uint32_t j = 0; j < 4; ++j)
                EXPECT_EQ(w[j], c.aux ? 0x1000u * (j + 1) + static_cast<uint32_t>(image) : 0u) << k << " word " << j;
        }
    }
}

// A reply the records cannot be read by gives -263 and writes nothing; the
// channel stays in step for the next exchange.
TEST_F(TimeTransfer, RefusedRepliesWriteNothingAndKeepTheChannel) {
    struct Case {
        const char* what;
        const char* sizeVar;    // "emu.time.size", or null
        const char* rawReply;   // the whole reply, or null
    } cases[] = {
        {"size 73", "73", nullptr},
        {"size below 8", "4", nullptr},
        {"no OK", nullptr, "NO! cine : 1, cnt : 2, size : 8\r\n"},
        {"negative cine", nullptr, "OK! cine : -1, cnt : 2, size : 8\r\n"},
    };
    qvcam::Camera& cam = Camera();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.sizeVar) cam.SetVar("emu.time.size", c.sizeVar);
        if (c.rawReply) cam.SetRawReply("time", c.rawReply);
        int32_t cine = 1;
        ImageRange r{0, 2};
        std::vector<Time64> t(2, Time64{0xABABABABu, 0xABABABABu});
        EXPECT_EQ(GetIpTime(kCn, &cine, &r, t.data(), nullptr, nullptr), qv::kBadTimeReply);
        EXPECT_EQ(t[0].seconds, 0xABABABABu);
        EXPECT_EQ(t[1].fractions, 0xABABABABu);
        EXPECT_EQ(CP[kCn].Offline, 0u);
        cam.RemoveVar("emu.time.size");
        cam.ClearRawReplies();
        ExpectCleanExchange(c.what);
    }
}

// Records past the count are received and dropped (the arrays are exactly
// the count: ASan sees any write past them); the next exchange is in step.
TEST_F(TimeTransfer, MoreRecordsThanAskedAreDropped) {
    qvcam::Camera& cam = Camera();
    cam.SetVar("cam.tsformat", "3");
    cam.SetVar("emu.time.extra", "3");
    int32_t cine = 1;
    ImageRange r{0, 3};
    std::vector<Time64> t(3);
    std::vector<uint32_t> e(3);
    std::vector<uint8_t> aux(3 * kAuxBytesPerImage);
    EXPECT_EQ(GetIpTime(kCn, &cine, &r, t.data(), e.data(), aux.data()), 0);
    EXPECT_EQ(t[2].fractions, WantTime(2, true).fractions);
    cam.SetVar("cam.tsformat", "0");
    cam.RemoveVar("emu.time.extra");
    ExpectCleanExchange("six records for three");
}

// A count past twice the request would hold the channel: the camera is
// taken for lost, its sockets closed, nothing received or written.
TEST_F(TimeTransfer, HugeCountLosesTheCamera) {
    qvcam::Camera& cam = Camera();
    cam.SetVar("emu.time.count", "4000000000");
    int32_t cine = 1;
    ImageRange r{0, 2};
    std::vector<Time64> t(2, Time64{7, 7});
    EXPECT_EQ(GetIpTime(kCn, &cine, &r, t.data(), nullptr, nullptr), qv::kBadTimeReply);
    EXPECT_EQ(t[0].seconds, 7u);
    EXPECT_EQ(CP[kCn].Offline, 1u);
    EXPECT_FALSE(SocketIsSet(CP[kCn].ComSock));
    EXPECT_FALSE(SocketIsSet(CP[kCn].DataSock));
}

// Half the records, then the data connection closes: -264, the camera lost
// with its sockets closed.
TEST_F(TimeTransfer, CutStreamLosesTheCamera) {
    qvcam::Camera& cam = Camera();
    cam.SetImageFault(qvcam::ImageFault::Cut);
    int32_t cine = 1;
    ImageRange r{0, 8};
    std::vector<Time64> t(8);
    EXPECT_EQ(GetIpTime(kCn, &cine, &r, t.data(), nullptr, nullptr), qv::kTimeTransferTimeout);
    EXPECT_EQ(CP[kCn].Offline, 1u);
    EXPECT_FALSE(SocketIsSet(CP[kCn].ComSock));
    EXPECT_FALSE(SocketIsSet(CP[kCn].DataSock));
}

// A lost camera is not asked (time -264, audio -285) unless the caller is
// the pool-update thread; a count of 0 asks nothing at all.
TEST_F(TimeTransfer, LostCameraAndEmptyRangeSendNothing) {
    qvcam::Camera& cam = Camera();
    int32_t cine = 1;
    ImageRange none{0, 0};
    EXPECT_EQ(GetIpTime(kCn, &cine, &none, nullptr, nullptr, nullptr), 0);
    EXPECT_TRUE(Lines(cam, "time").empty());

    CP[kCn].Offline = 1;
    cine = -1;
    ImageRange r{0, 1};
    EXPECT_EQ(GetIpTime(kCn, &cine, &r, nullptr, nullptr, nullptr), qv::kTimeTransferTimeout);
    EXPECT_EQ(cine, 0);
    std::vector<uint8_t> audio(64);
    cine = 1;
    EXPECT_EQ(GetIpAudioOnce(kCn, &cine, &r, audio.data(), audio.size()), qv::kCmdTimeout);
    EXPECT_TRUE(Lines(cam, "time").empty());
    EXPECT_TRUE(Lines(cam, "audio").empty());

    EnumThreadID.store(plat::GetCurrentThreadId());
    EXPECT_EQ(GetIpTime(kCn, &cine, &r, nullptr, nullptr, nullptr), 0);
    EnumThreadID.store(0);
    EXPECT_EQ(Lines(cam, "time").size(), 1u);
    CP[kCn].Offline = 0;
}

// The emulator's audio word n = image x P + j is (257 n + 0x10203) & 0xFFFFFF,
// with the top bit set on every fifth word; those are dropped and the count
// shrinks to the samples written, 2 or 3 bytes each.
TEST_F(TimeTransfer, AudioAtSixteenAndTwentyFourBits) {
    struct Case {
        int bits;
        uint32_t bytesPerSample;
    } cases[] = {{16, 2}, {24, 3}};
    qvcam::Camera& cam = Camera();
    cam.SetVar("c1.audiopktsize", "4");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        cam.SetVar("emu.audio.bits", std::to_string(c.bits));
        int32_t cine = 1;
        ImageRange r{2, 3};
        std::vector<uint8_t> buffer(3 * 4 * 4, 0xEE);
        EXPECT_EQ(GetIpAudioOnce(kCn, &cine, &r, buffer.data(), buffer.size()), 0);
        std::vector<uint32_t> want;
        for (uint32_t n = 8; n < 20; ++n)
            if (n % 5 != 4) want.push_back((n * 257u + 0x10203u) & 0xFFFFFFu);
        ASSERT_EQ(r.Cnt, want.size());
        for (size_t s = 0; s < want.size(); ++s) {
            uint32_t got = 0;
            std::memcpy(&got, &buffer[s * c.bytesPerSample], c.bytesPerSample);
            EXPECT_EQ(got, want[s] & (c.bits == 16 ? 0xFFFFu : 0xFFFFFFu)) << s;
        }
        EXPECT_EQ(buffer[want.size() * c.bytesPerSample], 0xEE) << "nothing past the samples";
        EXPECT_EQ(Lines(cam, "audio").back(), "audio {cine:1, start:2, cnt:3}");
    }
    int32_t flash = 1001;
    ImageRange r{0, 1};
    std::vector<uint8_t> buffer(16);
    cam.SetVar("fc0.audiopktsize", "4");
    EXPECT_EQ(GetIpAudioOnce(kCn, &flash, &r, buffer.data(), buffer.size()), 0);
    EXPECT_EQ(Lines(cam, "audio").back(), "audio {cine:0, start:0, cnt:1, from:mag}");
}

// Audio beyond the caller's room is received and dropped; past twice the
// room the camera is lost instead.
TEST_F(TimeTransfer, AudioBeyondTheRoom) {
    qvcam::Camera& cam = Camera();
    cam.SetVar("c1.audiopktsize", "4");
    int32_t cine = 1;
    ImageRange r{0, 2};
    std::vector<uint8_t> room(4 * 4);   // one image's worth for two images
    EXPECT_EQ(GetIpAudioOnce(kCn, &cine, &r, room.data(), room.size()), 0);
    EXPECT_EQ(r.Cnt, 4u) << "the four words of image 0 that fit";
    EXPECT_EQ(CP[kCn].Offline, 0u);
    ExpectCleanExchange("audio cut to the room");

    cam.SetVar("emu.audio.count", "100");
    r = ImageRange{0, 2};
    EXPECT_EQ(GetIpAudioOnce(kCn, &cine, &r, room.data(), room.size()), qv::kBadAudioReply);
    EXPECT_EQ(CP[kCn].Offline, 1u);
    EXPECT_FALSE(SocketIsSet(CP[kCn].DataSock));
}

}  // namespace

namespace {

// A time transfer cut short takes the camera out of the pool's reach; the
// pool-update pass brings it back, and the next transfer works.
class TimeTransferPool : public pooltest::PoolTest {};

TEST_F(TimeTransferPool, CutStreamLostThenRevivedByThePoolPass) {
    qvcam::Camera& cam = StartCamera("127.0.0.2", 100);
    ASSERT_GE(Register(), 0);
    uint32_t cn = kMaxCameras;
    for (uint32_t i = 0; i < CameraCount; ++i)
        if (CP[i].Serial == 100) cn = i;
    ASSERT_LT(cn, kMaxCameras);
    cam.SetImageFault(qvcam::ImageFault::Cut);
    int32_t cine = 1;
    ImageRange r{0, 8};
    std::vector<Time64> t(8);
    EXPECT_EQ(GetIpTime(cn, &cine, &r, t.data(), nullptr, nullptr), qv::kTimeTransferTimeout);
    EXPECT_EQ(CP[cn].Offline, 1u);
    EXPECT_FALSE(SocketIsSet(CP[cn].DataSock));

    cam.ClearFaults();
    pooltest::PassUntil([cn] { return CP[cn].Offline == 0; });
    ASSERT_EQ(CP[cn].Offline, 0u);
    EXPECT_EQ(GetIpTime(cn, &cine, &r, t.data(), nullptr, nullptr), 0);
    EXPECT_NE(t[7].seconds, 0u);
}

}  // namespace
