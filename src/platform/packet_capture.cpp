#include "platform/packet_capture.h"

#include <arpa/inet.h>
#include <linux/filter.h>
#include <linux/if_packet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <iterator>
#include <vector>

namespace plat {

struct FrameQueue::State {
    mutable std::mutex mu;
    std::condition_variable cv;
    std::deque<std::string> frames;
    bool fail = false;
};

std::shared_ptr<FrameQueue::State> FrameQueue::MakeState() { return std::make_shared<State>(); }

bool AppendCaptureRecord(uint8_t* buffer, size_t capacity, size_t* at, const std::string& frame) {
    const size_t span = CaptureRecordSpan(kCaptureHeaderBytes, static_cast<uint32_t>(frame.size()));
    if (*at + span > capacity) return false;
    CaptureHeader h{};
    h.capturedLength = static_cast<uint32_t>(frame.size());
    h.frameLength = h.capturedLength;
    h.headerLength = kCaptureHeaderBytes;
    std::memset(buffer + *at, 0, span);
    std::memcpy(buffer + *at, &h, sizeof h);
    std::memcpy(buffer + *at + kCaptureHeaderBytes, frame.data(), frame.size());
    *at += span;
    return true;
}

void FrameQueue::Push(const std::string& frame) {
    {
        std::lock_guard lock(state_->mu);
        state_->frames.push_back(frame);
    }
    state_->cv.notify_all();
}

void FrameQueue::Fail() {
    {
        std::lock_guard lock(state_->mu);
        state_->fail = true;
    }
    state_->cv.notify_all();
}

size_t FrameQueue::Pending() const {
    std::lock_guard lock(state_->mu);
    return state_->frames.size();
}

int64_t FrameQueue::ReceiveBatch(uint8_t* buffer, size_t capacity, uint32_t waitMs) {
    std::unique_lock lock(state_->mu);
    state_->cv.wait_for(lock, std::chrono::milliseconds(waitMs),
                        [&] { return state_->fail || !state_->frames.empty(); });
    if (state_->fail) {
        state_->fail = false;
        return -1;
    }
    size_t at = 0;
    while (!state_->frames.empty() && AppendCaptureRecord(buffer, capacity, &at, state_->frames.front()))
        state_->frames.pop_front();
    return static_cast<int64_t>(at);
}

}  // namespace plat

// The raw-socket source: an AF_PACKET socket bound to one interface, the
// EtherType filtered in the kernel, batches taken with recvmmsg and laid out
// as capture records.
namespace plat {

namespace {

constexpr int kKernelBufferBytes = 0x20000000;
constexpr unsigned kBatchFrames = 64;
constexpr size_t kFrameSlotBytes = 16384;   // jumbo frames fit; longer ones are cut

class RawPacketSource : public PacketSource {
public:
    explicit RawPacketSource(int fd) : fd_(fd), slots_(kBatchFrames * kFrameSlotBytes) {}
    ~RawPacketSource() override { close(fd_); }

    int64_t ReceiveBatch(uint8_t* buffer, size_t capacity, uint32_t waitMs) override {
        pollfd pfd{fd_, POLLIN, 0};
        const int ready = poll(&pfd, 1, static_cast<int>(std::min<uint32_t>(waitMs, INT32_MAX)));
        if (ready < 0) return errno == EINTR ? 0 : -1;
        if (ready == 0) return 0;
        if (pfd.revents & (POLLERR | POLLNVAL)) return -1;
        size_t at = 0;
        for (;;) {
            // Only as many frames as surely fit as whole records.
            const size_t room = capacity > at ? (capacity - at) / CaptureRecordSpan(kCaptureHeaderBytes, kFrameSlotBytes)
                                              : 0;
            const unsigned want = static_cast<unsigned>(std::min<size_t>(room, kBatchFrames));
            if (want == 0) break;
            mmsghdr msgs[kBatchFrames]{};
            iovec iov[kBatchFrames];
            for (unsigned i = 0; i < want; ++i) {
                iov[i] = {slots_.data() + i * kFrameSlotBytes, kFrameSlotBytes};
                msgs[i].msg_hdr.msg_iov = &iov[i];
                msgs[i].msg_hdr.msg_iovlen = 1;
            }
            const int n = recvmmsg(fd_, msgs, want, MSG_DONTWAIT | MSG_TRUNC, nullptr);
            if (n < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) break;
                return at ? static_cast<int64_t>(at) : -1;
            }
            if (n == 0) break;
            for (int i = 0; i < n; ++i) {
                const uint32_t wire = msgs[i].msg_len;
                const uint32_t captured = std::min<uint32_t>(wire, kFrameSlotBytes);
                CaptureHeader h{};
                h.capturedLength = captured;
                h.frameLength = wire;
                h.headerLength = kCaptureHeaderBytes;
                const size_t span = CaptureRecordSpan(kCaptureHeaderBytes, captured);
                std::memset(buffer + at, 0, span);
                std::memcpy(buffer + at, &h, sizeof h);
                std::memcpy(buffer + at + kCaptureHeaderBytes, slots_.data() + size_t(i) * kFrameSlotBytes, captured);
                at += span;
            }
            if (static_cast<unsigned>(n) < want) break;
        }
        return static_cast<int64_t>(at);
    }

private:
    int fd_;
    std::vector<uint8_t> slots_;
};

std::mutex gOpenerMu;
PacketSourceOpener gOpener;

std::shared_ptr<PacketSource> OpenRawSource(uint32_t ifIndex, uint16_t etherType) {
    if (ifIndex == 0) return nullptr;
    // Nothing is received before the filter is in place: the socket starts
    // with protocol 0 and is bound to the EtherType afterwards.
    const int fd = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    // ldh [12]; jeq #type, jt 0, jf 1; ret #0xFFFFFFFF; ret #0
    sock_filter code[] = {
        {BPF_LD | BPF_H | BPF_ABS, 0, 0, 12},
        {BPF_JMP | BPF_JEQ | BPF_K, 0, 1, etherType},
        {BPF_RET | BPF_K, 0, 0, 0xFFFFFFFFu},
        {BPF_RET | BPF_K, 0, 0, 0},
    };
    sock_fprog program{static_cast<unsigned short>(std::size(code)), code};
    if (setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) != 0) {
        close(fd);
        return nullptr;
    }
    // The large kernel buffer is wanted, not required: without the right to
    // force it the socket keeps the largest size the system allows.
    int size = kKernelBufferBytes;
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0)
        (void)setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    sockaddr_ll ll{};
    ll.sll_family = AF_PACKET;
    ll.sll_protocol = htons(etherType);
    ll.sll_ifindex = static_cast<int>(ifIndex);
    if (bind(fd, reinterpret_cast<sockaddr*>(&ll), sizeof ll) != 0) {
        close(fd);
        return nullptr;
    }
    return std::make_shared<RawPacketSource>(fd);
}

}  // namespace

std::shared_ptr<PacketSource> OpenPacketSource(const std::string& ifName, uint32_t ifIndex, uint16_t etherType) {
    {
        std::lock_guard lock(gOpenerMu);
        if (gOpener) return gOpener(ifName, ifIndex, etherType);
    }
    return OpenRawSource(ifIndex, etherType);
}

void SetPacketSourceOpenerForTests(PacketSourceOpener opener) {
    std::lock_guard lock(gOpenerMu);
    gOpener = std::move(opener);
}

}  // namespace plat
