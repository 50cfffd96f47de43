// Camera records for the cine-parameter tests: an emulated camera of a model
// and firmware in a record with the capabilities, features, parameter
// blocks and Setup that adding it would give, and the requests the
// cine-parameter exchange itself sends.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "acquire/recording_fixture.h"
#include "core/library_options.h"

namespace cinetest {

class CineWireTest : public rectest::RecordingTest {
protected:
    void SetUp() override {
        RecordingTest::SetUp();
        savedPerCamera_ = PerCameraAcqParams;
        PerCameraAcqParams = 0;
    }
    void TearDown() override {
        RecordingTest::TearDown();
        PerCameraAcqParams = savedPerCamera_;
    }

    // An emulated camera at 127.0.0.<host> with no cine stored.
    qvcam::Camera& Start(uint32_t model, uint32_t firmware, int host = 2) {
        return StartCam(host, model, 21001, firmware);
    }

    // Record cn on cam as adding it leaves it: the model's capabilities at the
    // camera's firmware, the camera's features, one partition.
    CameraRecord& Connect(uint32_t cn, qvcam::Camera& cam) {
        Net(cn, cam, cam.config().model);
        CameraRecord& r = CP[cn];
        QvfFillCapabilities(r.CamVer, r.FirmwareVersion, &r.Caps);
        r.Caps.maxcines = rectest::kCines;
        std::string features = cam.GetVar("info.features").value_or("\"\"");
        features = features.size() >= 2 ? features.substr(1, features.size() - 2) : "";
        std::strncpy(r.Features, features.c_str(), sizeof r.Features - 1);
        return r;
    }

    // Parameters inside every emulated model's limits.
    static AcquiParams Params(uint32_t width, uint32_t height) {
        AcquiParams ap;
        std::memset(&ap, 0, sizeof ap);
        ap.Width = width;
        ap.Height = height;
        ap.FrameRateExact = 1000;
        ap.FrameRate = 1000;
        ap.Exposure = 500000;
        ap.PTFrames = 100;
        ap.AutoExpLevel = 38;
        ap.AutoExpRect[2] = 64;
        ap.AutoExpRect[3] = 32;
        ap.Decimation = 1;
        ap.BitDepth = 12;
        return ap;
    }

    // The requests that start with one of the prefixes, in order.
    static std::vector<std::string> Sent(const qvcam::Camera& cam, const std::vector<std::string>& prefixes) {
        std::vector<std::string> out;
        for (const std::string& line : cam.Requests())
            for (const std::string& p : prefixes)
                if (line.rfind(p, 0) == 0) {
                    out.push_back(line);
                    break;
                }
        return out;
    }

    // The requests of one call, in order.
    static std::vector<std::string> During(qvcam::Camera& cam, const std::function<void()>& call) {
        cam.ClearRequests();
        call();
        return cam.Requests();
    }
    static bool Has(const std::vector<std::string>& sent, const std::string& line) {
        return std::find(sent.begin(), sent.end(), line) != sent.end();
    }
    static bool HasPrefix(const std::vector<std::string>& sent, const std::string& prefix) {
        return std::any_of(sent.begin(), sent.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    }

private:
    uint32_t savedPerCamera_ = 0;
};

}  // namespace cinetest
