#include "platform/packet_capture.h"

#include <chrono>
#include <condition_variable>
#include <cstring>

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
