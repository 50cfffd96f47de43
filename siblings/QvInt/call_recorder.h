// The hooks through which the image services and header queries report to a
// test's call recorder (QvIntCallRecorder.h). A hook is one line at the top
// of the service; with no recorder set it costs one relaxed load.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>

#include "QvIntCallRecorder.h"

namespace qvint {

extern std::atomic<bool> RecorderSet;

// 0: not reported; 1: a call QvInt made of itself (counted, not reported);
// 2: reported when it ends.
int BeginCall(QvIntCall& call, const char* name, bool query, const void* header, const void* pixels,
              std::initializer_list<double> args);
void EndCall(QvIntCall& call, int state, const void* header, const void* pixels);
void AddWords(QvIntCall& call, const void* block, uint32_t count);   // 0 for each word of a null block
void AddValues(QvIntCall& call, std::initializer_list<const double*> values);

// A service on (header, pixels, ...): reports the pixels at `pixelsOut`
// after the call (the destination where it differs from the source).
class CallHook {
public:
    template <typename... A>
    CallHook(const char* name, const void* header, const void* pixelsIn, const void* pixelsOut, A... args)
        : header_(header), pixelsOut_(pixelsOut) {
        if (RecorderSet.load(std::memory_order_relaxed)) [[unlikely]]
            state_ = BeginCall(call_, name, false, header, pixelsIn, {static_cast<double>(args)...});
    }
    ~CallHook() {
        if (state_ != 0) [[unlikely]]
            EndCall(call_, state_, header_, pixelsOut_);
    }
    CallHook(const CallHook&) = delete;
    CallHook& operator=(const CallHook&) = delete;
    // Arguments passed by pointer, read only when the call is reported (0 for
    // a null pointer).
    void Values(std::initializer_list<const double*> values) {
        if (state_ == 2) [[unlikely]]
            AddValues(call_, values);
    }
    // The first `count` u32 words of a block argument, as further arguments.
    void Words(const void* block, uint32_t count) {
        if (state_ == 2) [[unlikely]]
            AddWords(call_, block, count);
    }

private:
    const void* header_;
    const void* pixelsOut_;
    int state_ = 0;
    QvIntCall call_;
};

// A header query: its answer is read again once it returns, while the
// recorder still counts the call as running, so that read is not reported.
template <typename R>
class QueryHook {
public:
    QueryHook(const char* name, R (*query)(const void*), const void* header) : header_(header), query_(query) {
        if (RecorderSet.load(std::memory_order_relaxed)) [[unlikely]]
            state_ = BeginCall(call_, name, true, header, nullptr, {});
    }
    ~QueryHook() {
        if (state_ == 0) [[likely]]
            return;
        if (state_ == 2) call_.answer = static_cast<uint64_t>(static_cast<int64_t>(query_(header_)));
        EndCall(call_, state_, header_, nullptr);
    }
    QueryHook(const QueryHook&) = delete;
    QueryHook& operator=(const QueryHook&) = delete;

private:
    const void* header_;
    R (*query_)(const void*);
    int state_ = 0;
    QvIntCall call_;
};

}  // namespace qvint
