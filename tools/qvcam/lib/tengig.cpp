// "ximg {…, fmt:P10|P12L, dest:<12 hex>}": the images of the request as raw
// Ethernet frames to the adapter "dest" names instead of the data socket.
// The reply is the one "img" gives ("OK! {cine : C, res : WxH, fmt : P}").
// Frames: destination and source addresses, EtherType 0x88B7, two bytes,
// the big-endian sequence number (0x200 for the first frame of each
// request), 14 bytes the library does not read, then the image bytes,
// "tengig.frame" of them a frame (default 8,000). The source address is
// 02:00:00:00:00:09.
#include "tengig.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "extensions.h"

namespace qvcam::detail {
namespace {

constexpr uint8_t kSourceMac[6] = {2, 0, 0, 0, 0, 9};
constexpr uint32_t kFirstSequence = 0x200;

struct TenGigState {
    std::function<void(const std::string&)> sink;
};

bool ParseMac(std::string_view hex, uint8_t out[6]) {
    if (hex.size() < 12) return false;
    for (int i = 0; i < 6; ++i) {
        const std::string byte(hex.substr(static_cast<size_t>(2 * i), 2));
        char* end = nullptr;
        const long v = std::strtol(byte.c_str(), &end, 16);
        if (end != byte.c_str() + 2) return false;
        out[i] = static_cast<uint8_t>(v);
    }
    return true;
}

Reply XImage(CameraState& s, Session& session, std::string_view args) {
    const size_t at = args.find("dest:");
    uint8_t dest[6];
    if (at == std::string_view::npos || !ParseMac(args.substr(at + 5), dest)) {
        Reply bad;
        bad.text = "ERR: syntax\r\n";
        return bad;
    }
    Reply r = HandleRequest(s, session, "img " + std::string(args));
    if (!r.image) return r;
    const std::string pixels = RenderImages(*r.image);
    r.image.reset();
    auto& tg = s.Ext<TenGigState>();
    if (!tg.sink) return r;
    const int64_t frameBytes = std::max<int64_t>(1, s.model.Int("tengig.frame", 8000));
    uint32_t seq = kFirstSequence;
    for (size_t pos = 0; pos < pixels.size(); pos += static_cast<size_t>(frameBytes), ++seq) {
        std::string frame(32, '\0');
        for (int i = 0; i < 6; ++i) {
            frame[static_cast<size_t>(i)] = static_cast<char>(dest[i]);
            frame[static_cast<size_t>(6 + i)] = static_cast<char>(kSourceMac[i]);
        }
        frame[12] = static_cast<char>(0x88);
        frame[13] = static_cast<char>(0xB7);
        frame[16] = static_cast<char>((seq >> 8) & 0xFF);
        frame[17] = static_cast<char>(seq & 0xFF);
        frame += pixels.substr(pos, static_cast<size_t>(frameBytes));
        tg.sink(frame);
    }
    return r;
}

constexpr CommandRow kRows[] = {{"ximg", XImage}};
const bool kRegistered = (AddCommands(kRows), true);

}  // namespace

void SetTenGigSink(CameraState& state, std::function<void(const std::string&)> sink) {
    state.Ext<TenGigState>().sink = std::move(sink);
}

}  // namespace qvcam::detail
