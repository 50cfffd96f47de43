// The library's log lines of debug bit 0 (or of the bits asked for) written
// while a capture lives, in a file of the test's own.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "diag/debug_log.h"
#include "diag/log_sink.h"

class LogCapture {
public:
    explicit LogCapture(uint32_t bits = 1u)
        : path_(::testing::TempDir() + "qvcon_log_" + std::to_string(getpid()) + ".log") {
        std::remove(path_.c_str());
        InitLogSink(path_);
        mask_ = DebugMaskNow();
        SetDebugMask(mask_ | bits);
    }
    ~LogCapture() {
        Stop();
        std::remove(path_.c_str());
    }
    std::string Text() {
        Stop();
        std::stringstream text;
        text << std::ifstream(path_).rdbuf();
        return text.str();
    }

private:
    void Stop() {
        if (stopped_) return;
        SetDebugMask(mask_);
        ResetLogForTest();
        stopped_ = true;
    }
    std::string path_;
    uint32_t mask_ = 0;
    bool stopped_ = false;
};
