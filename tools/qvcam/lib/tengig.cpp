// "ximg {…, fmt:P10|P12L, dest:<12 hex>}": the images of the request as raw
// Ethernet frames to the adapter "dest" names instead of the data socket.
// The reply is the one "img" gives with the request's stream source id
// added ("OK! {cine : C, res : WxH, fmt : P, ssrc : S}").
//
// A frame: bytes 0-5 the destination, 6-11 the source (the camera's,
// 02:00:00:00:00:09, or its interface's address when it sends on one),
// 12-13 EtherType 0x88B7, 14-15 zero, 16-17 the big-endian sequence number
// (0x200 for the first frame of each request, +1 a frame, wrapping at
// 0xFFFF), 18-21 the request's ssrc (big-endian), 22 one on the request's
// last frame, 23-31 zero, then the image bytes, "tengig.frame" of them a
// frame (default 8,000): full camera-width rows, the request's images as
// one stream.
//
// The frames go to the sink a test sets (an in-process frame queue) and, with
// SetTenGigInterface, out of an AF_PACKET socket on that interface. The
// frames of a transfer are made once and kept (the images come from the
// camera's image cache, which serves images made beforehand first), so a
// request asked again is answered at once; only the ssrc is written anew.
//
// Faults, read from the variables at each request and dropped once used
// (kept while "emu.tengig.keep" is 1): "emu.tengig.drop" k (frame k of the
// request is not sent), "emu.tengig.dup" k (sent twice), "emu.tengig.reorder"
// k (frames k and k+1 swap), "emu.tengig.stall" 1 (no frame at all),
// "emu.tengig.ssrc" S (the frames carry S instead of the request's id),
// "emu.tengig.src" HEX12 (another source address).
#include "tengig.h"

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "extensions.h"

namespace qvcam::detail {
namespace {

constexpr uint8_t kDefaultSourceMac[6] = {2, 0, 0, 0, 0, 9};
constexpr uint32_t kFirstSequence = 0x200;
constexpr uint16_t kEtherType = 0x88B7;
constexpr size_t kHeaderBytes = 32;
constexpr size_t kSsrcAt = 18, kLastAt = 22;
constexpr unsigned kSendBatch = 64;
constexpr int kSendRetries = 1000;
// The ids a camera gives its requests; never 0, which a reader takes as
// "no id".
constexpr uint32_t kFirstSsrc = 0x51560001;

// The frames of one transfer, end to end, each kHeaderBytes + its part.
struct FrameSet {
    std::shared_ptr<const std::string> images;   // what they were cut from
    uint8_t dest[6] = {}, source[6] = {};
    size_t frameBytes = 0;
    std::string bytes;
    std::vector<size_t> starts;                  // of each frame in bytes, plus the end
    size_t Count() const { return starts.empty() ? 0 : starts.size() - 1; }
};

struct TenGigState {
    std::function<void(const std::string&)> sink;
    int fd = -1;                 // the AF_PACKET socket, -1 without an interface
    int ifIndex = 0;
    uint8_t ifMac[6] = {};
    uint32_t nextSsrc = kFirstSsrc;
    std::shared_ptr<FrameSet> last;   // the frames of the latest transfer
    ~TenGigState() {
        if (fd >= 0) close(fd);
    }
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

std::shared_ptr<FrameSet> MakeFrames(std::shared_ptr<const std::string> images, const uint8_t dest[6],
                                     const uint8_t source[6], size_t frameBytes) {
    auto set = std::make_shared<FrameSet>();
    set->images = images;
    std::memcpy(set->dest, dest, 6);
    std::memcpy(set->source, source, 6);
    set->frameBytes = frameBytes;
    const size_t total = images->size();
    const size_t frames = (total + frameBytes - 1) / frameBytes;
    set->bytes.reserve(total + frames * kHeaderBytes);
    uint32_t seq = kFirstSequence;
    for (size_t pos = 0; pos < total; pos += frameBytes, seq = (seq + 1) & 0xFFFF) {
        set->starts.push_back(set->bytes.size());
        char header[kHeaderBytes] = {};
        std::memcpy(header, dest, 6);
        std::memcpy(header + 6, source, 6);
        header[12] = static_cast<char>(kEtherType >> 8);
        header[13] = static_cast<char>(kEtherType & 0xFF);
        header[16] = static_cast<char>((seq >> 8) & 0xFF);
        header[17] = static_cast<char>(seq & 0xFF);
        header[kLastAt] = pos + frameBytes >= total ? 1 : 0;
        set->bytes.append(header, kHeaderBytes);
        set->bytes.append(*images, pos, frameBytes);
    }
    set->starts.push_back(set->bytes.size());
    return set;
}

void WriteSsrc(FrameSet& set, uint32_t ssrc) {
    for (size_t i = 0; i < set.Count(); ++i) {
        char* h = set.bytes.data() + set.starts[i] + kSsrcAt;
        h[0] = static_cast<char>(ssrc >> 24);
        h[1] = static_cast<char>((ssrc >> 16) & 0xFF);
        h[2] = static_cast<char>((ssrc >> 8) & 0xFF);
        h[3] = static_cast<char>(ssrc & 0xFF);
    }
}

// The faults of this request; each is used once unless kept.
struct FrameFaults {
    int64_t drop = -1, dup = -1, reorder = -1;
    bool stall = false;
    bool wrongSsrc = false;
    uint32_t ssrc = 0;
    bool otherSource = false;
    uint8_t source[6] = {};
};

FrameFaults TakeFaults(CameraState& s) {
    FrameFaults f;
    Model& m = s.model;
    f.drop = m.Int("emu.tengig.drop", -1);
    f.dup = m.Int("emu.tengig.dup", -1);
    f.reorder = m.Int("emu.tengig.reorder", -1);
    f.stall = m.Int("emu.tengig.stall", 0) != 0;
    if (m.Get("emu.tengig.ssrc")) {
        f.wrongSsrc = true;
        f.ssrc = static_cast<uint32_t>(m.Int("emu.tengig.ssrc", 0));
    }
    if (auto src = m.Get("emu.tengig.src")) {
        std::string hex = *src;
        std::erase(hex, '"');
        f.otherSource = ParseMac(hex, f.source);
    }
    if (m.Int("emu.tengig.keep", 0) != 1)
        for (const char* name : {"emu.tengig.drop", "emu.tengig.dup", "emu.tengig.reorder", "emu.tengig.stall",
                                 "emu.tengig.ssrc", "emu.tengig.src"})
            if (m.Get(name)) m.Remove(name);
    return f;
}

// The order frames go out in, faults applied.
std::vector<size_t> SendOrder(size_t count, const FrameFaults& f) {
    std::vector<size_t> order;
    if (f.stall) return order;
    order.reserve(count + 1);
    for (size_t i = 0; i < count; ++i) {
        if (f.drop >= 0 && static_cast<size_t>(f.drop) == i) continue;
        order.push_back(i);
        if (f.dup >= 0 && static_cast<size_t>(f.dup) == i) order.push_back(i);
    }
    if (f.reorder >= 0) {
        auto at = std::find(order.begin(), order.end(), static_cast<size_t>(f.reorder));
        if (at != order.end() && at + 1 != order.end()) std::iter_swap(at, at + 1);
    }
    return order;
}

void SendOnInterface(const TenGigState& tg, const FrameSet& set, const std::vector<size_t>& order) {
    sockaddr_ll to{};
    to.sll_family = AF_PACKET;
    to.sll_protocol = htons(kEtherType);
    to.sll_ifindex = tg.ifIndex;
    to.sll_halen = 6;
    std::memcpy(to.sll_addr, set.dest, 6);
    int refused = 0;   // sends in a row the interface would not take
    for (size_t done = 0; done < order.size();) {
        const unsigned n = static_cast<unsigned>(std::min<size_t>(kSendBatch, order.size() - done));
        mmsghdr msgs[kSendBatch]{};
        iovec iov[kSendBatch];
        for (unsigned i = 0; i < n; ++i) {
            const size_t k = order[done + i];
            iov[i] = {const_cast<char*>(set.bytes.data()) + set.starts[k], set.starts[k + 1] - set.starts[k]};
            msgs[i].msg_hdr.msg_iov = &iov[i];
            msgs[i].msg_hdr.msg_iovlen = 1;
            msgs[i].msg_hdr.msg_name = &to;
            msgs[i].msg_hdr.msg_namelen = sizeof to;
        }
        const int sent = sendmmsg(tg.fd, msgs, n, 0);
        if (sent <= 0) {
            // A full queue passes; an interface that keeps refusing (or went
            // away) loses the rest, as a camera's would.
            if ((errno == EINTR || errno == ENOBUFS || errno == EAGAIN) && ++refused < kSendRetries) continue;
            return;
        }
        refused = 0;
        done += static_cast<size_t>(sent);
    }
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
    auto& tg = s.Ext<TenGigState>();
    const ImageSpec spec = *r.image;
    r.image.reset();
    const uint32_t ssrc = tg.nextSsrc;
    tg.nextSsrc = tg.nextSsrc == 0x7FFFFFFF ? kFirstSsrc : tg.nextSsrc + 1;
    const size_t brace = r.text.rfind('}');
    if (brace != std::string::npos) r.text.insert(brace, ", ssrc : " + std::to_string(ssrc));
    if (!tg.sink && tg.fd < 0) return r;

    const FrameFaults faults = TakeFaults(s);
    const uint8_t* source = faults.otherSource ? faults.source : tg.fd >= 0 ? tg.ifMac : kDefaultSourceMac;
    const size_t frameBytes = static_cast<size_t>(std::clamp<int64_t>(s.model.Int("tengig.frame", 8000), 1, 65000));
    std::shared_ptr<const std::string> images = s.imageCache.Get(spec);
    std::shared_ptr<FrameSet> set = tg.last;
    if (!set || set->images != images || set->frameBytes != frameBytes || std::memcmp(set->dest, dest, 6) != 0 ||
        std::memcmp(set->source, source, 6) != 0) {
        set = MakeFrames(images, dest, source, frameBytes);
        tg.last = set;
    }
    WriteSsrc(*set, faults.wrongSsrc ? faults.ssrc : ssrc);
    const std::vector<size_t> order = SendOrder(set->Count(), faults);
    if (tg.sink)
        for (size_t k : order) tg.sink(set->bytes.substr(set->starts[k], set->starts[k + 1] - set->starts[k]));
    if (tg.fd >= 0) SendOnInterface(tg, *set, order);
    return r;
}

constexpr CommandRow kRows[] = {{"ximg", XImage}};
const bool kRegistered = (AddCommands(kRows), true);

}  // namespace

void SetTenGigSink(CameraState& state, std::function<void(const std::string&)> sink) {
    state.Ext<TenGigState>().sink = std::move(sink);
}

bool SetTenGigInterface(CameraState& state, const std::string& ifName, std::string* error) {
    auto& tg = state.Ext<TenGigState>();
    if (tg.fd >= 0) close(tg.fd);
    tg.fd = -1;
    const unsigned index = if_nametoindex(ifName.c_str());
    if (index == 0) {
        if (error) *error = "no interface " + ifName;
        return false;
    }
    const int fd = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);   // sends only: it takes no protocol
    if (fd < 0) {
        if (error) *error = std::string("no AF_PACKET socket: ") + std::strerror(errno);
        return false;
    }
    ifreq req{};
    std::snprintf(req.ifr_name, sizeof req.ifr_name, "%s", ifName.c_str());
    if (ioctl(fd, SIOCGIFHWADDR, &req) != 0) {
        if (error) *error = "no hardware address on " + ifName;
        close(fd);
        return false;
    }
    int size = 64 << 20;
    if (setsockopt(fd, SOL_SOCKET, SO_SNDBUFFORCE, &size, sizeof size) != 0)
        (void)setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    std::memcpy(tg.ifMac, req.ifr_hwaddr.sa_data, 6);
    tg.ifIndex = static_cast<int>(index);
    tg.fd = fd;
    tg.last.reset();
    return true;
}

}  // namespace qvcam::detail
