// Streamer cameras in tests: the QvStreamer stand-in opened by the test (the
// same module the library loads), the folders the module search is pointed
// at, and the library's streamer state back to "never loaded" around every
// test.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "params/streamer_calibration.h"
#include "qvstreamer_control.h"
#include "transport/streamer_bridge.h"

namespace streamer_test {

inline std::string TestRoot() {
    const char* root = std::getenv("QVCON_TEST_ROOT");
    return root ? root : "/tmp";
}

// One build of the stand-in, opened by its file.
class StandIn {
public:
    // Kept loaded for the rest of the process, as the library keeps its own
    // load: a reading given up on may still be inside it.
    explicit StandIn(const std::string& folder) : folder_(folder) {
        handle_ = dlopen((folder + "/libQvStreamer.so").c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    }
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

    bool Open() const { return handle_ != nullptr; }
    const std::string& Folder() const { return folder_; }
    void* Module() const { return handle_; }
    template <typename Fn>
    Fn Get(const char* name) const {
        return reinterpret_cast<Fn>(handle_ ? dlsym(handle_, name) : nullptr);
    }

    void Reset() const { Get<QvStreamerTestResetFn>("QvStreamerTestReset")(); }
    void AddCamera(uint32_t serial, uint32_t version, const char* name, uint32_t sensorMode = 0) const {
        ASSERT_EQ(Get<QvStreamerTestAddCameraFn>("QvStreamerTestAddCamera")(serial, version, name, sensorMode), 0);
    }
    void SetPresent(uint32_t serial, bool present) const {
        Get<QvStreamerTestSetPresentFn>("QvStreamerTestSetPresent")(serial, present ? 1 : 0);
    }
    void SetVar(uint32_t serial, const char* name, const char* value) const {
        Get<QvStreamerTestSetVarFn>("QvStreamerTestSetVar")(serial, name, value);
    }
    std::string GetVar(uint32_t serial, const char* name) const {
        char out[512] = "";
        return Get<QvStreamerTestGetVarFn>("QvStreamerTestGetVar")(serial, name, out, sizeof out) < 0 ? "<none>" : out;
    }
    std::vector<std::string> Log() const {
        auto log = Get<QvStreamerTestLogFn>("QvStreamerTestLog");
        std::string all(log(nullptr, 0) + 1, '\0');
        log(all.data(), static_cast<uint32_t>(all.size()));
        all.resize(all.size() - 1);
        std::vector<std::string> lines;
        std::istringstream in(all);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    void ClearLog() const { Get<QvStreamerTestClearLogFn>("QvStreamerTestClearLog")(); }
    void SetResult(const char* function, int32_t result) const {
        Get<QvStreamerTestSetResultFn>("QvStreamerTestSetResult")(function, result);
    }
    void SetHaveCal(uint32_t serial, int32_t answer) const {
        Get<QvStreamerTestSetHaveCalFn>("QvStreamerTestSetHaveCal")(serial, answer);
    }
    void SetCalRead(bool block, int32_t result, uint32_t delayMs) const {
        Get<QvStreamerTestSetCalReadFn>("QvStreamerTestSetCalRead")(block ? 1 : 0, result, delayMs);
    }
    void ReleaseCal() const { Get<QvStreamerTestReleaseCalFn>("QvStreamerTestReleaseCal")(); }
    uint32_t CalReadsEnded() const { return Get<QvStreamerTestCalReadsEndedFn>("QvStreamerTestCalReadsEnded")(); }

private:
    std::string folder_;
    void* handle_ = nullptr;
};

// Lines of the log that start with prefix.
inline std::vector<std::string> LinesStarting(const std::vector<std::string>& log, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& line : log)
        if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
    return out;
}

// Waits for a condition with a bound generous enough for a loaded machine.
template <typename Pred>
bool WaitFor(Pred pred, std::chrono::seconds bound = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::yield();
    }
    return true;
}

class StreamerFixture : public ::testing::Test {
protected:
    StreamerFixture() : full_(QVCON_STREAMER_DIR), lite_(QVCON_STREAMER_LITE_DIR) {}

    void SetUp() override {
        ASSERT_TRUE(full_.Open()) << dlerror();
        ASSERT_TRUE(lite_.Open()) << dlerror();
        ResetStreamerBridgeForTest();
        full_.Reset();
        lite_.Reset();
        hostDir_ = TestRoot() + "/streamer_host";
        std::filesystem::create_directories(hostDir_);
        std::ofstream(hostDir_ + "/libcore_api.so") << "never loaded";
    }
    void TearDown() override {
        // A worker given up on must have left before the next test.
        full_.ReleaseCal();
        EXPECT_TRUE(WaitFor([] { return StreamerCalWorkersRunning() == 0; }));
        SetStreamerCalClockForTest({});
        ResetStreamerBridgeForTest();
        full_.Reset();
        lite_.Reset();
    }

    // The module search: the presence file's folder and a stand-in's, as asked.
    void PointSearchAt(bool presence, const StandIn* library) {
        std::string path;
        if (presence) path = hostDir_;
        if (library) path += (path.empty() ? "" : ":") + library->Folder();
        setenv("QVCON_PLUGIN_PATH", path.c_str(), 1);
    }

    StandIn full_;
    StandIn lite_;
    std::string hostDir_;
};

}  // namespace streamer_test
