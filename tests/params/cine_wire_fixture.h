// Camera records for the cine-parameter tests: an emulated camera of a model
// and firmware in a record with the capabilities, features, parameter
// blocks and Setup that adding it would give, and the requests the
// cine-parameter exchange itself sends.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/caller_version.h"
#include "core/camera_record.h"
#include "core/library_options.h"
#include "core/record_blocks.h"
#include "qvcam.h"
#include "transport/emu_fixture.h"

namespace cinetest {

constexpr uint32_t kCines = 16;

class CineWireTest : public emu::EmuTest {
protected:
    void SetUp() override {
        EmuTest::SetUp();
        savedCaller_ = CallerVersion;
        savedPerCamera_ = PerCameraAcqParams;
        CallerVersion = 800;
        PerCameraAcqParams = 0;
    }
    void TearDown() override {
        EmuTest::TearDown();
        CallerVersion = savedCaller_;
        PerCameraAcqParams = savedPerCamera_;
    }

    // An emulated camera at 127.0.0.<host> with no cine stored.
    qvcam::Camera& Start(uint32_t model, uint32_t firmware, int host = 2) {
        qvcam::Config c;
        c.address = "127.0.0." + std::to_string(host);
        c.model = model;
        c.firmware = firmware;
        c.storedImages = 0;
        cams_.push_back(std::make_unique<qvcam::Camera>(c));
        if (!cams_.back()->Start()) ADD_FAILURE() << "emulated camera did not start on " << c.address;
        return *cams_.back();
    }

    // Record cn on cam as adding it leaves it: the model's capabilities, the
    // camera's features, one partition, blocks and a Setup of its own.
    CameraRecord& Connect(uint32_t cn, qvcam::Camera& cam) {
        Attach(cn, cam);
        CameraRecord& r = CP[cn];
        r.FirmwareVersion = cam.config().firmware;
        QvfFillCapabilities(r.CamVer, r.FirmwareVersion, &r.Caps);
        r.Caps.maxcines = kCines;
        r.FBMSize = 8192;
        r.PartitionCnt = 1;
        r.SourceCN = cn;
        r.VirtualCN = -1;
        std::string features = cam.GetVar("info.features").value_or("\"\"");
        features = features.size() >= 2 ? features.substr(1, features.size() - 2) : "";
        std::strncpy(r.Features, features.c_str(), sizeof r.Features - 1);
        setups_.push_back(std::make_unique<::Setup>());
        std::memset(setups_.back().get(), 0, sizeof(::Setup));
        r.pSetup = setups_.back().get();
        blocks_.push_back(std::make_unique<AcquiParams[]>(kCines));
        std::memset(blocks_.back().get(), 0, sizeof(AcquiParams) * kCines);
        r.CineParams = blocks_.back().get();
        cam.ClearRequests();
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

    std::vector<std::unique_ptr<::Setup>> setups_;
    std::vector<std::unique_ptr<AcquiParams[]>> blocks_;

private:
    uint32_t savedCaller_ = 0, savedPerCamera_ = 0;
};

}  // namespace cinetest
