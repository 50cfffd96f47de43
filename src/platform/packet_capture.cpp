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
// The kernel writes each frame of a batch straight into the caller's buffer,
// at the frame's place in a slot of this size: its record, then a filler
// record (no frame, its header length reaching the next slot) that the walk
// passes over like any record of no image bytes. No frame is copied twice.
constexpr size_t kSlotBytes = CaptureRecordSpan(kCaptureHeaderBytes, kFrameSlotBytes) + kCaptureHeaderBytes;
static_assert(kSlotBytes % 4 == 0 && kSlotBytes <= 0xFFFF, "slots hold whole records with 16-bit header lengths");

void PutHeader(uint8_t* at, uint32_t captured, uint32_t wire, size_t headerLength) {
    CaptureHeader h{};
    h.capturedLength = captured;
    h.frameLength = wire;
    h.headerLength = static_cast<uint16_t>(headerLength);
    std::memcpy(at, &h, sizeof h);
}

class RawPacketSource : public PacketSource {
public:
    explicit RawPacketSource(int fd) : fd_(fd) {}
    ~RawPacketSource() override { close(fd_); }

    int64_t ReceiveBatch(uint8_t* buffer, size_t capacity, uint32_t waitMs) override {
        pollfd pfd{fd_, POLLIN, 0};
        const int ready = poll(&pfd, 1, static_cast<int>(std::min<uint32_t>(waitMs, INT32_MAX)));
        if (ready < 0) return errno == EINTR ? 0 : -1;
        if (ready == 0) return 0;
        if (pfd.revents & (POLLERR | POLLNVAL)) return -1;
        size_t at = 0;
        for (;;) {
            // Only as many frames as surely fit in whole slots.
            const size_t room = capacity > at ? (capacity - at) / kSlotBytes : 0;
            const unsigned want = static_cast<unsigned>(std::min<size_t>(room, kBatchFrames));
            if (want == 0) break;
            mmsghdr msgs[kBatchFrames]{};
            iovec iov[kBatchFrames];
            for (unsigned i = 0; i < want; ++i) {
                iov[i] = {buffer + at + i * kSlotBytes + kCaptureHeaderBytes, kFrameSlotBytes};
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
                uint8_t* slot = buffer + at + size_t(i) * kSlotBytes;
                const uint32_t wire = msgs[i].msg_len;
                const uint32_t captured = std::min<uint32_t>(wire, kFrameSlotBytes);
                const size_t span = CaptureRecordSpan(kCaptureHeaderBytes, captured);
                PutHeader(slot, captured, wire, kCaptureHeaderBytes);
                std::memset(slot + kCaptureHeaderBytes + captured, 0, span - kCaptureHeaderBytes - captured);
                if (i + 1 < n) PutHeader(slot + span, 0, 0, kSlotBytes - span);   // up to the next slot
                else at += size_t(i) * kSlotBytes + span;
            }
            if (static_cast<unsigned>(n) < want) break;
        }
        return static_cast<int64_t>(at);
    }

private:
    int fd_;
};

std::mutex gOpenerMu;
PacketSourceOpener gOpener;
thread_local PacketOpenFailure tLastFailure;

std::shared_ptr<PacketSource> Failed(PacketOpenStage stage, int fd = -1) {
    tLastFailure = {stage, errno};
    if (fd >= 0) close(fd);
    return nullptr;
}

std::shared_ptr<PacketSource> OpenRawSource(uint32_t ifIndex, uint16_t etherType) {
    if (ifIndex == 0) {
        errno = ENODEV;
        return Failed(PacketOpenStage::kOpen);
    }
    // Nothing is received before the filter is in place: the socket starts
    // with protocol 0 and is bound to the EtherType afterwards.
    const int fd = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
    if (fd < 0) return Failed(PacketOpenStage::kOpen);
    // ldh [12]; jeq #type, jt 0, jf 1; ret #0xFFFFFFFF; ret #0
    sock_filter code[] = {
        {BPF_LD | BPF_H | BPF_ABS, 0, 0, 12},
        {BPF_JMP | BPF_JEQ | BPF_K, 0, 1, etherType},
        {BPF_RET | BPF_K, 0, 0, 0xFFFFFFFFu},
        {BPF_RET | BPF_K, 0, 0, 0},
    };
    sock_fprog program{static_cast<unsigned short>(std::size(code)), code};
    if (setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) != 0)
        return Failed(PacketOpenStage::kFilter, fd);
    // Without the right to force the large kernel buffer the socket takes
    // the largest size the system allows; a socket that takes neither fails.
    int size = kKernelBufferBytes;
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0 &&
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size) != 0)
        return Failed(PacketOpenStage::kKernelBuffer, fd);
    sockaddr_ll ll{};
    ll.sll_family = AF_PACKET;
    ll.sll_protocol = htons(etherType);
    ll.sll_ifindex = static_cast<int>(ifIndex);
    if (bind(fd, reinterpret_cast<sockaddr*>(&ll), sizeof ll) != 0) return Failed(PacketOpenStage::kOpen, fd);
    return std::make_shared<RawPacketSource>(fd);
}

}  // namespace

std::shared_ptr<PacketSource> OpenPacketSource(const std::string& ifName, uint32_t ifIndex, uint16_t etherType) {
    tLastFailure = {};
    std::shared_ptr<PacketSource> source;
    {
        std::lock_guard lock(gOpenerMu);
        if (gOpener) {
            source = gOpener(ifName, ifIndex, etherType);
            if (!source && tLastFailure.stage == PacketOpenStage::kNone) tLastFailure = {PacketOpenStage::kOpen, 0};
            return source;
        }
    }
    return OpenRawSource(ifIndex, etherType);
}

PacketOpenFailure LastPacketOpenFailure() { return tLastFailure; }

void SetPacketSourceOpenerForTests(PacketSourceOpener opener) {
    std::lock_guard lock(gOpenerMu);
    gOpener = std::move(opener);
}

}  // namespace plat
