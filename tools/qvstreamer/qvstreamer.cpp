// The QvStreamer stand-in: streamer cameras served inside the client's
// process. Their commands are answered by the emulated camera's command
// layer, images are the pixels of each camera's last "img", and every call
// is logged with its arguments so that tests can see what QvCon passed.
// Built twice: the full library, and one without the pass-through targets
// (QVSTREAMER_LITE) for a streamer library of an older release.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "QvStreamerApi.h"
#include "commands.h"
#include "images.h"
#include "qvstreamer_control.h"

#define QVSTREAMER_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using qvcam::detail::CameraState;
using qvcam::detail::Reply;
using qvcam::detail::Session;

constexpr int32_t kCmdTimeout = -285;
constexpr int32_t kShortImage = -217;
constexpr int32_t kNoCamera = -214;

struct StreamerCamera {
    uint32_t serial = 0;
    std::unique_ptr<CameraState> state;
    Session session;
    std::string lastImage;   // pixels of the last "img"
    bool present = true;
    int32_t haveCal = 1;
};

struct StandIn {
    std::mutex mu;
    std::vector<std::unique_ptr<StreamerCamera>> cameras;
    std::vector<std::string> log;
    std::map<std::string, int32_t> results;
    std::string timeBytes = std::string("\x01\x02\x03\x04", 4);
    // The calibration reading.
    bool calBlock = false;
    int32_t calResult = 0;
    uint32_t calDelayMs = 0;
    bool calReleased = false;
    uint32_t calEnded = 0;
    std::condition_variable calCv;
};

// Never destroyed: a reading QvCon gave up on may still be inside it when
// the process ends.
StandIn& S() {
    static StandIn* s = new StandIn;
    return *s;
}

std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* fmt, ...) {
    char text[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    return text;
}

// Arguments as the log shows them: 32-bit values in 8 hexadecimal digits,
// pointers in 16, texts quoted.
std::string Arg(int32_t v) { return Format("0x%08X", static_cast<uint32_t>(v)); }
std::string Arg(uint32_t v) { return Format("0x%08X", v); }
std::string Arg(const void* p) { return Format("0x%016llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p))); }
std::string Arg(const char* text) { return text ? "\"" + std::string(text, strnlen(text, 512)) + "\"" : "null"; }

template <typename... A>
std::string Call(const char* name, A... args) {
    std::string line = std::string(name) + "(";
    bool first = true;
    ((line += (first ? "" : ", ") + Arg(args), first = false), ...);
    return line + ")";
}

// Logs the call and gives the scripted answer. Caller holds mu.
int32_t Answer(const char* name, const std::string& call) {
    StandIn& s = S();
    const auto it = s.results.find(name);
    const int32_t result = it == s.results.end() ? 0 : it->second;
    s.log.push_back(call + " = " + std::to_string(result));
    return result;
}

template <typename... A>
int32_t Logged(const char* name, A... args) {
    std::lock_guard<std::mutex> lock(S().mu);
    return Answer(name, Call(name, args...));
}

StreamerCamera* Find(uint32_t serial) {
    for (auto& c : S().cameras)
        if (c->serial == serial) return c.get();
    return nullptr;
}

}  // namespace

// ---- What QvCon itself calls ----

QVSTREAMER_EXPORT int32_t QvStreamerInit(const char* repository) { return Logged("QvStreamerInit", repository); }
QVSTREAMER_EXPORT int32_t QvStreamerfEnableMessages(uint32_t debugOption) {
    return Logged("QvStreamerfEnableMessages", debugOption);
}
QVSTREAMER_EXPORT int32_t QvStreamerStop(void) { return Logged("QvStreamerStop"); }

QVSTREAMER_EXPORT int32_t QvStreamerDiscoverCameras(uint32_t* count, uint32_t* serials) {
    std::lock_guard<std::mutex> lock(S().mu);
    const std::string call = Call("QvStreamerDiscoverCameras", static_cast<const void*>(count),
                                  static_cast<const void*>(serials));
    if (!count) return Answer("QvStreamerDiscoverCameras", call);
    const uint32_t room = serials ? *count : 0;
    uint32_t n = 0;
    for (const auto& c : S().cameras)
        if (c->present && n < room) serials[n++] = c->serial;
    *count = n;
    return Answer("QvStreamerDiscoverCameras", call);
}

QVSTREAMER_EXPORT int32_t QvStreamerCameraCount(void) {
    std::lock_guard<std::mutex> lock(S().mu);
    int32_t n = 0;
    for (const auto& c : S().cameras) n += c->present ? 1 : 0;
    S().log.push_back(Call("QvStreamerCameraCount") + " = " + std::to_string(n));
    return n;
}

QVSTREAMER_EXPORT int32_t QvStreamerCommand(uint32_t serial, char* buffer, uint32_t size) {
    if (!buffer || size == 0) return Logged("QvStreamerCommand", serial, static_cast<const void*>(buffer), size);
    std::string request(buffer, strnlen(buffer, size));
    while (!request.empty() && (request.back() == '\n' || request.back() == '\r')) request.pop_back();
    std::lock_guard<std::mutex> lock(S().mu);
    StreamerCamera* cam = Find(serial);
    int32_t result = 0;
    std::string reply;
    if (!cam) {
        result = kNoCamera;
    } else if (!cam->present) {
        result = kCmdTimeout;
    } else {
        Reply r = qvcam::detail::HandleRequest(*cam->state, cam->session, request);
        reply = r.text;
        if (r.image) cam->lastImage = qvcam::detail::RenderImages(*r.image);
    }
    const size_t n = std::min<size_t>(reply.size(), size - 1);
    std::memcpy(buffer, reply.data(), n);
    buffer[n] = 0;
    // The reply follows the result, cut to its first line's first 100 bytes.
    const std::string shown = reply.substr(0, std::min(reply.find_first_of("\r\n"), size_t{100}));
    S().log.push_back(Format("QvStreamerCommand(%u, ", serial) + Arg(request.c_str()) + ") = " +
                      std::to_string(result) + " " + Arg(shown.c_str()));
    return result;
}

QVSTREAMER_EXPORT int32_t QvStreamerGetImage(uint32_t serial, void* buffer, uint32_t size) {
    std::lock_guard<std::mutex> lock(S().mu);
    const std::string call = Format("QvStreamerGetImage(%u, ", serial) + Arg(buffer) + ", " + std::to_string(size) + ")";
    StreamerCamera* cam = Find(serial);
    int32_t result = 0;
    if (!cam || !buffer) {
        result = kNoCamera;
    } else if (!cam->present) {
        result = kCmdTimeout;
    } else {
        const size_t n = std::min<size_t>(cam->lastImage.size(), size);
        std::memcpy(buffer, cam->lastImage.data(), n);
        if (n < size) result = kShortImage;
    }
    S().log.push_back(call + " = " + std::to_string(result));
    return result;
}

QVSTREAMER_EXPORT int32_t QvStreamerGetTime(uint32_t serial, void* buffer, uint32_t size) {
    std::lock_guard<std::mutex> lock(S().mu);
    const std::string call = Format("QvStreamerGetTime(%u, ", serial) + Arg(buffer) + ", " + std::to_string(size) + ")";
    const std::string& pattern = S().timeBytes;
    if (buffer && !pattern.empty())
        for (uint32_t i = 0; i < size; ++i) static_cast<char*>(buffer)[i] = pattern[i % pattern.size()];
    return Answer("QvStreamerGetTime", call);
}

QVSTREAMER_EXPORT int32_t QvStreamerGetCSR(uint32_t serial, int32_t option) {
    return Logged("QvStreamerGetCSR", serial, option);
}

QVSTREAMER_EXPORT int32_t QvStreamerHaveCalSettings(uint32_t serial) {
    std::lock_guard<std::mutex> lock(S().mu);
    const StreamerCamera* cam = Find(serial);
    const int32_t answer = cam ? cam->haveCal : 1;
    S().log.push_back(Format("QvStreamerHaveCalSettings(%u) = %d", serial, answer));
    return answer;
}

QVSTREAMER_EXPORT int32_t QvStreamerGetCalSettings(uint32_t serial, uint32_t mode, void* offsets, void* gains,
                                                   uint32_t bytes) {
    StandIn& s = S();
    std::unique_lock<std::mutex> lock(s.mu);
    s.log.push_back(Format("QvStreamerGetCalSettings(%u, %u, ", serial, mode) + Arg(offsets) + ", " + Arg(gains) +
                    ", " + std::to_string(bytes) + ")");
    const bool block = s.calBlock;
    const int32_t result = s.calResult;
    const uint32_t delayMs = s.calDelayMs;
    if (block)
        s.calCv.wait(lock, [&] { return s.calReleased; });
    else if (delayMs)
        s.calCv.wait_for(lock, std::chrono::milliseconds(delayMs), [&] { return s.calReleased; });
    lock.unlock();
    // The maps are written whatever the answer: a reading that fails may
    // still have filled them.
    auto* off = static_cast<uint16_t*>(offsets);
    auto* gain = static_cast<uint16_t*>(gains);
    for (uint32_t i = 0; i < bytes / 2; ++i) {
        if (off) off[i] = QvStreamerStandInOffset(serial, mode, i);
        if (gain) gain[i] = QvStreamerStandInGain(serial, mode, i);
    }
    lock.lock();
    ++s.calEnded;
    s.log.push_back(Format("QvStreamerGetCalSettings(%u) = %d", serial, result));
    return result;
}

// ---- The pass-through targets ----

#ifndef QVSTREAMER_LITE
#define QVSTREAMER_TARGET(name, params, ...)                                      \
    QVSTREAMER_EXPORT int32_t QvStreamer##name params {                            \
        return Logged("QvStreamer" #name, __VA_ARGS__);                            \
    }

QVSTREAMER_TARGET(GetMeasuredFramerate, (int32_t a, void* b), a, b)
QVSTREAMER_TARGET(GetIrigCameraTime, (int32_t a, void* b), a, b)
QVSTREAMER_TARGET(GetLocalCameraTime, (int32_t a, void* b, int32_t c), a, b, c)
QVSTREAMER_TARGET(EraseDvrFiles, (int32_t a, int32_t b), a, b)
QVSTREAMER_TARGET(EraseDvrFile, (int32_t a, void* b), a, b)
QVSTREAMER_TARGET(EraseDvr, (int32_t a, int32_t b), a, b)
QVSTREAMER_TARGET(DvrFileSize, (int32_t a, void* b, void* c), a, b, c)
QVSTREAMER_TARGET(DvrFileList, (int32_t a, int32_t b, void* c, void* d, void* e, void* f), a, b, c, d, e, f)
QVSTREAMER_TARGET(CameraDvrInfo, (int32_t a, int32_t b, void* c), a, b, c)
QVSTREAMER_TARGET(DvrInfo, (int32_t a, void* b), a, b)
QVSTREAMER_TARGET(FormatDrive, (int32_t a, int32_t b, int32_t c, int32_t d), a, b, c, d)
QVSTREAMER_TARGET(ClearDvrSynchronization, (int32_t a, int32_t b, int32_t c), a, b, c)
QVSTREAMER_TARGET(IsDvrControlDisabled, (void* a, void* b), a, b)
QVSTREAMER_TARGET(GetRegisterSettings, (int32_t a, void* b, void* c), a, b, c)
QVSTREAMER_TARGET(GetXmlFile, (int32_t a, void* b), a, b)
QVSTREAMER_TARGET(SetQvfwVersion, (int32_t a, int32_t b), a, b)
QVSTREAMER_TARGET(WriteCxpRegister, (int32_t a, int32_t b, int32_t c), a, b, c)
QVSTREAMER_TARGET(ReadCxpRegister, (int32_t a, int32_t b, void* c), a, b, c)
QVSTREAMER_TARGET(WriteSerialPort, (int32_t a, void* b, int32_t c), a, b, c)
QVSTREAMER_TARGET(ReadSerialPort, (int32_t a, void* b, int32_t c, void* d, int32_t e, int32_t f), a, b, c, d, e, f)
QVSTREAMER_TARGET(DoLoadFPGA, (int32_t a, void* b), a, b)
QVSTREAMER_TARGET(DoLoadCPU, (int32_t a, void* b), a, b)
#endif

// ---- Test control ----

QVSTREAMER_EXPORT void QvStreamerTestReset(void) {
    StandIn& s = S();
    std::lock_guard<std::mutex> lock(s.mu);
    s.cameras.clear();
    s.log.clear();
    s.results.clear();
    s.timeBytes = std::string("\x01\x02\x03\x04", 4);
    s.calBlock = false;
    s.calResult = 0;
    s.calDelayMs = 0;
    s.calReleased = false;
    s.calEnded = 0;
}

QVSTREAMER_EXPORT int32_t QvStreamerTestAddCamera(uint32_t serial, uint32_t version, const char* name,
                                                  uint32_t sensorMode) {
    std::lock_guard<std::mutex> lock(S().mu);
    if (Find(serial)) return -1;
    qvcam::Config config;
    config.model = version;
    config.serial = serial;
    config.name = name ? name : "QvStreamer";
    config.address = "";
    auto cam = std::make_unique<StreamerCamera>();
    cam->serial = serial;
    cam->state = std::make_unique<CameraState>(config);
    cam->state->model.Set("cam.mode", std::to_string(sensorMode));
    S().cameras.push_back(std::move(cam));
    return 0;
}

QVSTREAMER_EXPORT void QvStreamerTestSetPresent(uint32_t serial, int32_t present) {
    std::lock_guard<std::mutex> lock(S().mu);
    if (StreamerCamera* cam = Find(serial)) cam->present = present != 0;
}

QVSTREAMER_EXPORT void QvStreamerTestSetVar(uint32_t serial, const char* name, const char* value) {
    std::lock_guard<std::mutex> lock(S().mu);
    if (StreamerCamera* cam = Find(serial); cam && name && value) cam->state->model.Set(name, value);
}

QVSTREAMER_EXPORT int32_t QvStreamerTestGetVar(uint32_t serial, const char* name, char* out, uint32_t size) {
    std::lock_guard<std::mutex> lock(S().mu);
    StreamerCamera* cam = Find(serial);
    if (!cam || !name) return -1;
    const auto value = cam->state->model.Get(name);
    if (!value) return -1;
    if (out && size) {
        const size_t n = std::min<size_t>(value->size(), size - 1);
        std::memcpy(out, value->data(), n);
        out[n] = 0;
    }
    return static_cast<int32_t>(value->size());
}

QVSTREAMER_EXPORT uint32_t QvStreamerTestLog(char* out, uint32_t size) {
    std::lock_guard<std::mutex> lock(S().mu);
    std::string all;
    for (const std::string& line : S().log) all += line + "\n";
    if (out && size) {
        const size_t n = std::min<size_t>(all.size(), size - 1);
        std::memcpy(out, all.data(), n);
        out[n] = 0;
    }
    return static_cast<uint32_t>(all.size());
}

QVSTREAMER_EXPORT void QvStreamerTestClearLog(void) {
    std::lock_guard<std::mutex> lock(S().mu);
    S().log.clear();
}

QVSTREAMER_EXPORT void QvStreamerTestSetResult(const char* function, int32_t result) {
    std::lock_guard<std::mutex> lock(S().mu);
    if (function) S().results[function] = result;
}

QVSTREAMER_EXPORT void QvStreamerTestSetHaveCal(uint32_t serial, int32_t answer) {
    std::lock_guard<std::mutex> lock(S().mu);
    if (StreamerCamera* cam = Find(serial)) cam->haveCal = answer;
}

QVSTREAMER_EXPORT void QvStreamerTestSetCalRead(int32_t block, int32_t result, uint32_t delayMs) {
    std::lock_guard<std::mutex> lock(S().mu);
    S().calBlock = block != 0;
    S().calResult = result;
    S().calDelayMs = delayMs;
    S().calReleased = false;
}

QVSTREAMER_EXPORT void QvStreamerTestReleaseCal(void) {
    {
        std::lock_guard<std::mutex> lock(S().mu);
        S().calReleased = true;
    }
    S().calCv.notify_all();
}

QVSTREAMER_EXPORT uint32_t QvStreamerTestCalReadsEnded(void) {
    std::lock_guard<std::mutex> lock(S().mu);
    return S().calEnded;
}

QVSTREAMER_EXPORT void QvStreamerTestSetTimeBytes(const uint8_t* bytes, uint32_t count) {
    std::lock_guard<std::mutex> lock(S().mu);
    S().timeBytes.assign(reinterpret_cast<const char*>(bytes), bytes ? count : 0);
}
