// The test call recorder: one at a time, owned by the thread that set it.
// Only the owner thread reads the sink, its context and the nesting count,
// so those need no lock; other threads read only the two atomics.
#include "call_recorder.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "bitmap_header.h"

namespace qvint {

std::atomic<bool> RecorderSet{false};

namespace {

std::atomic<std::thread::id> Owner{};
QvIntCallSink Sink = nullptr;
void* SinkContext = nullptr;
int Depth = 0;   // services of the owner thread now running

uint32_t CopyPixels(uint8_t* to, const void* header, const void* pixels) {
    if (!header || !pixels) return 0;
    const uint64_t bytes = std::min<uint64_t>(ImageBytes(ReadHeader(header)), QVINT_CALL_PIXEL_BYTES);
    std::memcpy(to, pixels, bytes);
    return static_cast<uint32_t>(bytes);
}

}  // namespace

int BeginCall(QvIntCall& call, const char* name, bool query, const void* header, const void* pixels,
              std::initializer_list<double> args) {
    if (Owner.load(std::memory_order_relaxed) != std::this_thread::get_id()) return 0;
    if (Depth++ > 0) return 1;
    std::memset(&call, 0, sizeof call);
    call.name = name;
    call.query = query ? 1 : 0;
    for (const double a : args)
        if (call.argCount < QVINT_CALL_MAX_ARGS) call.args[call.argCount++] = a;
    call.hasHeader = header ? 1 : 0;
    if (header) std::memcpy(call.headerIn, header, sizeof call.headerIn);
    call.pixelBytesIn = CopyPixels(call.pixelsIn, header, pixels);
    return 2;
}

void AddWords(QvIntCall& call, const void* block, uint32_t count) {
    for (uint32_t k = 0; k < count && call.argCount < QVINT_CALL_MAX_ARGS; ++k) {
        uint32_t w = 0;
        if (block) std::memcpy(&w, static_cast<const uint8_t*>(block) + 4 * k, sizeof w);
        call.args[call.argCount++] = w;
    }
}

void AddValues(QvIntCall& call, std::initializer_list<const double*> values) {
    for (const double* v : values)
        if (call.argCount < QVINT_CALL_MAX_ARGS) call.args[call.argCount++] = v ? *v : 0.0;
}

void EndCall(QvIntCall& call, int state, const void* header, const void* pixels) {
    --Depth;
    if (state != 2) return;
    if (header) std::memcpy(call.headerOut, header, sizeof call.headerOut);
    call.pixelBytesOut = CopyPixels(call.pixelsOut, header, pixels);
    if (Sink) Sink(SinkContext, &call);
}

}  // namespace qvint

extern "C" void QvIntSetCallRecorder(QvIntCallSink sink, void* context) {
    using namespace qvint;
    RecorderSet.store(false, std::memory_order_relaxed);
    Owner.store(std::thread::id{}, std::memory_order_relaxed);
    Sink = sink;
    SinkContext = context;
    Depth = 0;
    if (!sink) return;
    Owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    RecorderSet.store(true, std::memory_order_release);
}
