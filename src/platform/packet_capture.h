// Frames received from a network adapter in batches of capture records, as
// the packet-capture library hands them out: each record is a header of
// kCaptureHeaderBytes (its length and the frame's captured length), then
// the frame, the next record starting at the next multiple of 4 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace plat {

struct CaptureHeader {
    uint32_t seconds;
    uint32_t micros;
    uint32_t capturedLength;   // bytes of the frame in this record
    uint32_t frameLength;      // bytes of the frame on the wire
    uint16_t headerLength;     // where the frame starts in the record
};
constexpr uint16_t kCaptureHeaderBytes = 20;

// Where one record ends and the next begins.
constexpr size_t CaptureRecordSpan(uint32_t headerLength, uint32_t capturedLength) {
    return (static_cast<size_t>(headerLength) + capturedLength + 3) & ~size_t{3};
}

// A source of frame batches on one adapter.
class PacketSource {
public:
    virtual ~PacketSource() = default;
    // Waits at most waitMs for frames and fills buffer with whole records:
    // the bytes written, 0 when none came in time, -1 when the adapter failed.
    virtual int64_t ReceiveBatch(uint8_t* buffer, size_t capacity, uint32_t waitMs) = 0;
};

// An in-process source: frames a test or the emulated camera hands over.
// Thread-safe; a receive waits for frames on a condition, never spinning.
class FrameQueue : public PacketSource {
public:
    void Push(const std::string& frame);
    void Fail();   // the next receive fails
    size_t Pending() const;
    int64_t ReceiveBatch(uint8_t* buffer, size_t capacity, uint32_t waitMs) override;

private:
    struct State;
    std::shared_ptr<State> state_ = MakeState();
    static std::shared_ptr<State> MakeState();
};

// A frame source on a network interface: frames of one EtherType taken by
// the kernel's filter, received in batches. Null when the interface cannot
// be opened (no right to raw sockets, no such interface). Tests replace the
// opener with one that hands out in-process sources; an empty function
// restores it.
std::shared_ptr<PacketSource> OpenPacketSource(const std::string& ifName, uint32_t ifIndex, uint16_t etherType);
// Why the last OpenPacketSource of this thread gave no source: the step
// that failed and its errno.
enum class PacketOpenStage { kNone, kOpen, kFilter, kKernelBuffer };
struct PacketOpenFailure {
    PacketOpenStage stage = PacketOpenStage::kNone;
    int error = 0;
};
PacketOpenFailure LastPacketOpenFailure();
using PacketSourceOpener = std::function<std::shared_ptr<PacketSource>(const std::string&, uint32_t, uint16_t)>;
void SetPacketSourceOpenerForTests(PacketSourceOpener opener);

// Puts a record of frame at buffer + at; false when it does not fit.
bool AppendCaptureRecord(uint8_t* buffer, size_t capacity, size_t* at, const std::string& frame);

}  // namespace plat
