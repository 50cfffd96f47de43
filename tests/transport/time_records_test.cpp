// Whether a camera's clock runs in local time decides every time-zone
// correction of its clock, trigger times and time stamps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/camera_record.h"
#include "core/status_codes.h"
#include "transport/time_records.h"

namespace {

struct LocalTimeCase {
    uint32_t camVer, firmware;
    bool local;
};

// The edges of both rules: the FireWire models 4 to 6 whatever their
// firmware, and firmware releases 1 to 294 on any model (0 is no release).
constexpr LocalTimeCase kLocalTimeCases[] = {
    {4, 0, true},    {6, 900, true},   {3, 0, false},  {7, 0, false},
    {7, 1, true},    {7, 294, true},   {7, 295, false}, {2501, 800, false},
};

// An off-by-one at either edge would shift the clock of a whole family of
// cameras by the host's zone.
TEST(CameraClockZone, LocalTimeByModelAndFirmwareRelease) {
    const CameraRecord saved = CP[5];
    for (const LocalTimeCase& c : kLocalTimeCases) {
        CP[5].CamVer = c.camVer;
        CP[5].FirmwareVersion = c.firmware;
        EXPECT_EQ(CameraKeepsLocalTime(5), c.local) << "version " << c.camVer << ", firmware " << c.firmware;
    }
    CP[5] = saved;
}

// A camera number past the array is never read and never counts as local.
TEST(CameraClockZone, NumberPastTheArrayIsNotLocal) {
    EXPECT_FALSE(CameraKeepsLocalTime(kMaxCameras));
    EXPECT_FALSE(CameraKeepsLocalTime(UINT32_MAX));
}


// ---- Time64 ----------------------------------------------------------------

namespace time64 {

struct AddCase {
    Time64 start;
    double seconds;
    Time64 want;
};

// Borrow from the seconds for negative values, carry when the fraction
// rounds up to a whole second, and large steps both ways.
constexpr AddCase kAddCases[] = {
    {{0, 10}, -0.25, {0xC0000000u, 9}},
    {{0x80000000u, 10}, 0.5, {0, 11}},
    {{0xFFFFFFFFu, 10}, 1.0 / 4294967296.0, {0, 11}},
    {{0, 10}, 1.5, {0x80000000u, 11}},
    {{0x40000000u, 10}, -10.25, {0, 0}},
    {{0, 1000}, -999.75, {0x40000000u, 0}},
};

TEST(Time64Ops, AddSecondsBorrowsAndCarries) {
    for (const AddCase& c : kAddCases) {
        Time64 t = c.start;
        QvfAddSecondsToTime64(&t, c.seconds);
        EXPECT_EQ(t.seconds, c.want.seconds) << c.seconds;
        EXPECT_EQ(t.fractions, c.want.fractions) << c.seconds;
    }
    QvfAddSecondsToTime64(nullptr, 1.0);   // does nothing, does not crash
}

struct SubCase {
    Time64 a, b;
    double want;
};

constexpr SubCase kSubCases[] = {
    {{0, 10}, {0x80000000u, 9}, 0.5},
    {{0x80000000u, 9}, {0, 10}, -0.5},
    {{0, 10}, {0, 10}, 0.0},
    {{0x40000000u, 5}, {0xC0000000u, 2}, 2.5},
};

TEST(Time64Ops, SubtractBorrowsAcrossTheFraction) {
    for (SubCase c : kSubCases) EXPECT_DOUBLE_EQ(QvfSubTime64(&c.a, &c.b), c.want);
    Time64 t{0, 1};
    EXPECT_EQ(QvfSubTime64(&t, nullptr), 0.0);
    EXPECT_EQ(QvfSubTime64(nullptr, &t), 0.0);
}

// Seconds first, then the fraction, both unsigned.
TEST(Time64Ops, CompareRanksSecondsBeforeFraction) {
    struct Case {
        Time64 a, b;
        int want;
    } cases[] = {
        {{5, 1}, {0xFFFFFFFFu, 0}, 1},
        {{0xFFFFFFFFu, 0}, {5, 1}, -1},
        {{7, 3}, {7, 3}, 0},
        {{0x80000000u, 3}, {0x7FFFFFFFu, 3}, 1},
        {{0, 0x80000000u}, {0, 0x7FFFFFFFu}, 1},
    };
    for (Case& c : cases) EXPECT_EQ(QvfCmpTime64(&c.a, &c.b), c.want);
    Time64 t{};
    EXPECT_EQ(QvfCmpTime64(&t, nullptr), 0);
}

}  // namespace time64

// ---- records -----------------------------------------------------------------

namespace records {

void Be32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}
void Be16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

struct RecordCase {
    const char* what;
    uint32_t size;
    uint32_t hundredths, exposureUs, word6, exposureFine, timeFine;
    uint32_t wantSecondsAfterYear, wantFraction, wantExposure;
};

// Values worked out by hand from the record layout (fraction = round(µs /
// 10^6 x 2^32) with its two low bits replaced by the event flags).
constexpr RecordCase kRecordCases[] = {
    {"8-byte header", 8, 12345, 100, (2500u << 2) | 2u, 0, 0, 123, 1943472702u, 429497u},
    {"microseconds past the second move into the seconds", 8, 99, 0, 16383u << 2, 0, 0, 1, 27414776u, 0},
    {"12-byte header: the exposure fraction within one unit", 12, 0, 100, 0, 32768, 0, 0, 0, 431644u},
    {"12-byte header: the time fraction carries into the seconds", 12, 99, 100, (9999u << 2) | 1u, 32768, 65535, 1,
     1u, 431644u},
    {"28 bytes also have the 12-byte header", 28, 250, 7, 3u, 0, 0, 2, 2147483651u, 30065u},
    {"24 bytes have the 8-byte header", 24, 250, 7, 3u, 0xFFFF, 0xFFFF, 2, 2147483651u, 30065u},
};

TEST(TimeRecords, DecodesBothHeaderForms) {
    constexpr uint32_t kYear = 1735689600;   // 2025-01-01
    for (const RecordCase& c : kRecordCases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> rec;
        Be32(rec, c.hundredths);
        Be16(rec, c.exposureUs);
        Be16(rec, c.word6);
        Be16(rec, c.exposureFine);
        Be16(rec, c.timeFine);
        rec.resize(c.size, 0);
        Time64 t{};
        uint32_t e = 0;
        UnpackTimeRecords(rec.data(), 1, c.size, kYear, &t, &e, nullptr);
        EXPECT_EQ(t.seconds, kYear + c.wantSecondsAfterYear);
        EXPECT_EQ(t.fractions, c.wantFraction);
        EXPECT_NEAR(static_cast<double>(e), static_cast<double>(c.wantExposure), 1.0);
        EXPECT_EQ(t.fractions & 3u, c.word6 & 3u) << "the event flags survive";
    }
}

// Range words after the header: big-endian words to host order, trailing
// bytes as they are, and never more than 16 bytes an image.
TEST(TimeRecords, AuxWordsAfterEitherHeader) {
    struct Case {
        uint32_t size, header, auxBytes;
    } cases[] = {{8, 8, 0}, {12, 12, 0}, {18, 8, 10}, {24, 8, 16}, {28, 12, 16}, {72, 8, 16}};
    for (const Case& c : cases) {
        EXPECT_EQ(TimeRecordHeaderBytes(c.size), c.header) << c.size;
        EXPECT_EQ(TimeRecordAuxBytes(c.size), c.auxBytes) << c.size;
    }
    std::vector<uint8_t> recs;
    for (uint32_t k = 0; k < 2; ++k) {
        Be32(recs, 100 + k);
        Be32(recs, 0);
        Be32(recs, 0x11223344u + k);
        Be32(recs, 0xA0B0C0D0u);
        recs.push_back(0xEE);
        recs.push_back(0xFF);
    }
    std::vector<uint8_t> aux(2 * kAuxBytesPerImage + 4, 0x5A);   // 4 guard bytes
    UnpackTimeRecords(recs.data(), 2, 18, 0, nullptr, nullptr, aux.data());
    for (uint32_t k = 0; k < 2; ++k) {
        uint32_t w0 = 0, w1 = 0;
        std::memcpy(&w0, &aux[k * 16], 4);
        std::memcpy(&w1, &aux[k * 16 + 4], 4);
        EXPECT_EQ(w0, 0x11223344u + k);
        EXPECT_EQ(w1, 0xA0B0C0D0u);
        EXPECT_EQ(aux[k * 16 + 8], 0xEE);
        EXPECT_EQ(aux[k * 16 + 9], 0xFF);
    }
    EXPECT_EQ(aux[32], 0x5A) << "nothing past the images' slots";
}

}  // namespace records

// ---- replies -------------------------------------------------------------------

struct TimeReplyCase {
    const char* reply;
    ErrCode status;
    uint32_t count, size;
};

// A refused size leaves no records to read; a missing size still reads the
// announced records (8 bytes each) so that the data channel stays in step.
constexpr TimeReplyCase kTimeReplies[] = {
    {"OK! cine : 1, cnt : 3, size : 12", 0, 3, 12},
    {"ok! cine : 1, cnt : 3, size : 72", 0, 3, 72},
    {"OK! cine : 1, cnt : 3", qv::kBadTimeReply, 3, 8},
    {"OK! cine : 1, cnt : 3, size : 73", qv::kBadTimeReply, 0, 8},
    {"OK! cine : 1, cnt : 3, size : 7", qv::kBadTimeReply, 0, 8},
    {"OK! cine : -1, cnt : 3, size : 8", qv::kBadTimeReply, 0, 8},
    {"OK! cine : 1", qv::kBadTimeReply, 0, 8},
    {"ERR: no cine", qv::kBadTimeReply, 0, 8},
    {"OK", qv::kBadTimeReply, 0, 8},
};

TEST(TimeRecords, TimeReplyCountsAndSizes) {
    for (const TimeReplyCase& c : kTimeReplies) {
        const TimeReply r = CheckTimeResp(c.reply);
        EXPECT_EQ(r.status, c.status) << c.reply;
        EXPECT_EQ(r.count, c.count) << c.reply;
        EXPECT_EQ(r.size, c.size) << c.reply;
        EXPECT_EQ(r.message != nullptr, c.status != 0) << c.reply;
    }
}

TEST(TimeRecords, AudioReplyAndSamplePacking) {
    const AudioReply full = CheckAudioResp("OK! cine : 2, cnt : 3, size : 4, bits : 16");
    EXPECT_EQ(full.status, 0);
    EXPECT_EQ(full.cine, 2);
    EXPECT_EQ(full.count, 3u);
    EXPECT_EQ(full.perImage, 4u);
    EXPECT_TRUE(full.sixteenBit);
    const AudioReply noBits = CheckAudioResp("OK! cine : 2, cnt : 3, size : 4");
    EXPECT_EQ(noBits.status, qv::kBadAudioReply);
    EXPECT_FALSE(noBits.sixteenBit) << "a missing bit depth is not 16";
    EXPECT_EQ(CheckAudioResp("OK! cine : 2").count, 0u);

    for (bool sixteen : {true, false}) {
        std::vector<uint8_t> words;
        records::Be32(words, 0x00123456u);
        records::Be32(words, 0x80000001u);   // not a sample
        records::Be32(words, 0x00ABCDEFu);
        EXPECT_EQ(ConvertAudioSamples(words.data(), 3, sixteen), 2u);
        const std::vector<uint8_t> want =
            sixteen ? std::vector<uint8_t>{0x56, 0x34, 0xEF, 0xCD}
                    : std::vector<uint8_t>{0x56, 0x34, 0x12, 0xEF, 0xCD, 0xAB};
        EXPECT_EQ(std::vector<uint8_t>(words.begin(), words.begin() + want.size()), want) << sixteen;
    }
}

// ---- FireWire time table ------------------------------------------------------

// Item words as the camera stores them: inverted and pair-swapped.
void PutItem(std::vector<uint8_t>& raw, size_t at, uint16_t t0, uint16_t t1, uint16_t t2, uint16_t t3) {
    const uint16_t w[4] = {static_cast<uint16_t>(~t1), static_cast<uint16_t>(~t0), static_cast<uint16_t>(~t3),
                           static_cast<uint16_t>(~t2)};
    for (int i = 0; i < 4; ++i) {
        raw[at + 2 * i] = static_cast<uint8_t>(w[i]);
        raw[at + 2 * i + 1] = static_cast<uint8_t>(w[i] >> 8);
    }
}

TEST(FireWireTimeTable, DecodesInvertedItemsAtTheirInterval) {
    constexpr uint32_t kInterval = 24, kFirstItem = 2, kBase = 1000000000;
    std::vector<uint8_t> raw((3 + kFirstItem) * kInterval, 0xFF);
    // Item 0: 125 hundredths and 2 ticks after the base (flags 2), 500 µs.
    PutItem(raw, (0 + kFirstItem) * kInterval, 2, 125, 0, 500);
    // Item 1: hundredths 0x10064 = 65636 -> 656 s + 36 hundredths + 25,001 ticks.
    PutItem(raw, (1 + kFirstItem) * kInterval, 25001, 0x0064, 0x0001, 0);
    Time64 times[4];
    uint32_t exposures[4];
    std::memset(times, 0xCC, sizeof times);
    DecodeFWTimeTable(raw.data(), raw.size(), 3, kFirstItem, kInterval, kBase, times, exposures);
    EXPECT_EQ(times[0].seconds, kBase + 1);
    EXPECT_EQ(times[0].fractions, (1073743542u & ~3u) | 2u);   // round(1,250,002 / 5e6 x 2^32)
    EXPECT_EQ(exposures[0], 2147484u);                          // round(500e-6 x 2^32)
    EXPECT_EQ(times[1].seconds, kBase + 656);
    const uint32_t ticks = 36 * 50000 + 25001;
    EXPECT_EQ(times[1].fractions,
              (static_cast<uint32_t>(std::llround(ticks / 5e6 * 4294967296.0)) & ~3u) | (25001u & 3u));
    // Item 2 lies past the bytes read: zero, not read past the buffer.
    EXPECT_EQ(times[2].seconds, kBase);
    EXPECT_EQ(exposures[2], 0u);
    EXPECT_EQ(times[3].seconds, 0xCCCCCCCCu) << "nothing past the recorded count";
}

}  // namespace
