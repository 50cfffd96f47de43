// The time stamps and audio of recorded images, and the camera clock: the
// "time" and "audio" transfers on the data socket, the clock variables
// ("hw.rtctime.secs", "hw.rtctime.tz") and the range-data words
// ("irig.ranged", "irig.rng0" .. "irig.rng3"). Every record is a function of
// its image number (see README), so that tests can recompute what they get.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "extensions.h"
#include "wire.h"

namespace qvcam::detail {
namespace {

Reply Text(std::string text) {
    Reply r;
    r.text = std::move(text) + std::string(kCrLf);
    return r;
}

// Bytes of a transfer drawn as one row of 8-bit pixels.
class ByteScene : public ImageScene {
public:
    explicit ByteScene(std::string bytes) : bytes_(std::move(bytes)) {}
    uint32_t Value(int32_t, uint32_t, uint32_t col) const override {
        return col < bytes_.size() ? static_cast<uint8_t>(bytes_[col]) : 0;
    }

private:
    std::string bytes_;
};

void SendBytes(Reply& reply, std::string bytes) {
    if (bytes.empty()) return;
    ImageSpec spec;
    spec.width = static_cast<uint32_t>(bytes.size());
    spec.height = 1;
    spec.count = 1;
    spec.format = PixelFormat::Eight;
    spec.scene = std::make_shared<ByteScene>(std::move(bytes));
    reply.image = spec;
}

void PutBe32(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(v >> shift));
}
void PutBe16(std::string& out, uint32_t v) {
    out.push_back(static_cast<char>(v >> 8));
    out.push_back(static_cast<char>(v));
}

// One time record of image i (size 8, 12, 24 or 28 bytes).
std::string TimeRecord(int32_t image, uint32_t size) {
    const uint32_t i = static_cast<uint32_t>(image);
    std::string rec;
    PutBe32(rec, 1000000u + 7u * i);                       // hundredths since the year begin
    PutBe16(rec, 100u + (i & 0xFFu));                       // exposure, µs
    PutBe16(rec, ((i * 37u) % 2500u) << 2 | (i & 3u));      // µs within the hundredth, event flags
    const bool fine = size == 12 || size == 28;
    if (fine) {
        PutBe16(rec, (i * 1000u) & 0xFFFFu);                // exposure fraction, 2^-16 µs
        PutBe16(rec, (i * 3000u) & 0xFFFFu);                // time fraction, 2^-16 µs
    }
    for (uint32_t w = 0; rec.size() + 4 <= size; ++w) PutBe32(rec, 0x1000u * (w + 1) + i);
    rec.resize(size, '\0');
    return rec;
}

// The images a "time" or "audio" request names.
struct Span {
    int64_t cine, start, cnt;
    bool flash;
};
std::optional<Span> SpanOf(std::string_view args) {
    const auto tokens = Tokens(args);
    auto cine = IntAfter(tokens, "cine");
    auto start = IntAfter(tokens, "start");
    auto cnt = IntAfter(tokens, "cnt");
    if (!cine || !start || !cnt || *cnt < 1 || *cnt > 1000000) return std::nullopt;
    return Span{*cine, *start, *cnt, TokenAfter(tokens, "from").has_value()};
}

// "time {cine:C, start:S, cnt:N[, from:mag | flash:1]}".
Reply Time(CameraState& s, Session&, std::string_view args) {
    const std::optional<Span> span = SpanOf(args);
    if (!span) return Text("ERR: syntax");
    const int64_t* cine = &span->cine;
    const int64_t* start = &span->start;
    const int64_t* cnt = &span->cnt;
    const int64_t format = s.model.Int("cam.tsformat", 0);
    uint32_t size = ((format & 1) ? 12u : 8u) + ((format & 2) ? 16u : 0u);
    const std::string sizeText = s.model.Get("emu.time.size").value_or(std::to_string(size));
    const int64_t announced = s.model.Int("emu.time.count", -1);
    const int64_t extra = s.model.Int("emu.time.extra", 0);
    const int64_t records = *cnt + extra;
    Reply reply = Text("OK! cine : " + std::to_string(*cine) + ", cnt : " +
                       std::to_string(announced >= 0 ? announced : records) +
                       (sizeText.empty() ? std::string() : ", size : " + sizeText));
    // An announced count of the test's own, or a size no record can have,
    // comes without records.
    const int64_t asked = sizeText.empty() ? 8 : std::atoll(sizeText.c_str());
    if (announced >= 0 || asked < 8 || asked > 72) return reply;
    size = static_cast<uint32_t>(asked);
    std::string bytes;
    for (int64_t k = 0; k < records; ++k) bytes += TimeRecord(static_cast<int32_t>(*start + k), size);
    SendBytes(reply, std::move(bytes));
    return reply;
}

// Sample j of image i; every fifth word carries the top bit (not a sample).
uint32_t AudioWord(int32_t image, uint32_t perImage, uint32_t j) {
    const uint32_t n = static_cast<uint32_t>(image) * perImage + j;
    const uint32_t v = (n * 257u + 0x10203u) & 0xFFFFFFu;
    return n % 5u == 4u ? 0x80000000u | v : v;
}

// "audio {cine:C, start:S, cnt:N[, from:mag]}".
Reply Audio(CameraState& s, Session&, std::string_view args) {
    const std::optional<Span> span = SpanOf(args);
    if (!span) return Text("ERR: syntax");
    const int64_t* cine = &span->cine;
    const int64_t* start = &span->start;
    const int64_t* cnt = &span->cnt;
    const bool flash = span->flash;
    const std::string key = (flash ? "fc" : "c") + std::to_string(*cine) + ".audiopktsize";
    const uint32_t perImage = static_cast<uint32_t>(s.model.Int(key, 4));
    const int64_t bits = s.model.Int("emu.audio.bits", 16);
    const int64_t announced = s.model.Int("emu.audio.count", -1);
    Reply reply = Text("OK! cine : " + std::to_string(*cine) + ", cnt : " +
                       std::to_string(announced >= 0 ? announced : *cnt) + ", size : " + std::to_string(perImage) +
                       ", bits : " + std::to_string(bits));
    if (announced >= 0) return reply;
    std::string bytes;
    for (int64_t k = 0; k < *cnt; ++k)
        for (uint32_t j = 0; j < perImage; ++j) PutBe32(bytes, AudioWord(static_cast<int32_t>(*start + k), perImage, j));
    SendBytes(reply, std::move(bytes));
    return reply;
}

constexpr CommandRow kCommands[] = {
    {"time", Time},
    {"audio", Audio},
};

// The clock of the older models and the range-data words of every model.
constexpr VarRow kClockVars[] = {
    {"hw.rtctime.secs", "0"},
    {"hw.rtctime.tz", "0"},
    {"irig.ranged", "\"0 0 0 0\""},
    {"irig.rng0", "0"},
    {"irig.rng1", "0"},
    {"irig.rng2", "0"},
    {"irig.rng3", "0"},
};

constexpr VarRow kCineAudioVars[] = {
    {"audiopktsize", "4"},
};

const bool kRegistered = (AddCommands(kCommands), AddStockVars(nullptr, kClockVars),
                          AddCineVars(nullptr, kCineAudioVars), true);

}  // namespace
}  // namespace qvcam::detail
