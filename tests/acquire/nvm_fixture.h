// Cameras for the NVM and camera-file tests: Ethernet records on emulated
// cameras of each storage (flash on model 7, magazine on 16001, file system
// on 7001) with both channels, FireWire records on a scripted register
// backend, simulated records; a clock that advances only when waited on;
// and a progress callback that keeps what it was told.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "acquire/nvm.h"
#include "acquire/recording_fixture.h"
#include "core/caller_version.h"
#include "core/camera_record.h"
#include "qvcam.h"
#include "transport/emu_data_fixture.h"
#include "transport/firewire_registers.h"
#include "transport/stepping_clock.h"

namespace nvmtest {

constexpr uint32_t kFlashModel = 7;
constexpr uint32_t kMagazineModel = 16001;
constexpr uint32_t kFileModel = 7001;

// Every wait moves the time on by its length; nothing sleeps.
using FakeClock = testclock::Stepping<uint64_t>;

// What the progress callback was told; it answers `go` from the report
// numbered `stopAt` on (0: never stops).
struct Reports {
    std::vector<uint32_t> percents;
    size_t stopAt = 0;
};
inline Reports* gReports = nullptr;
inline int32_t Record(uint32_t, uint32_t percent) {
    gReports->percents.push_back(percent);
    return gReports->stopAt != 0 && gReports->percents.size() >= gReports->stopAt ? 0 : 1;
}
inline ProgressCallback Callback() { return reinterpret_cast<ProgressCallback>(&Record); }

class NvmTest : public emu::EmuDataTest {
protected:
    void SetUp() override {
        EmuDataTest::SetUp();
        savedCaller_ = CallerVersion;
        CallerVersion = 800;
        const NvmClock c{FakeClock::Wait, FakeClock::Now, &clock_};
        SetNvmClock(&c);
        gReports = &reports_;
    }
    void TearDown() override {
        SetNvmClock(nullptr);
        SetFwBackend(nullptr);
        gReports = nullptr;
        EmuDataTest::TearDown();
        CallerVersion = savedCaller_;
    }

    // An emulated camera of the model at 127.0.0.<host> with cine 1 stored
    // (images -900 to 99), in record cn with both channels and an NVM.
    qvcam::Camera& Camera(uint32_t cn, uint32_t model, int host = 2) {
        qvcam::Config c;
        c.address = "127.0.0." + std::to_string(host);
        c.model = model;
        cams_.push_back(std::make_unique<qvcam::Camera>(c));
        qvcam::Camera& cam = *cams_.back();
        EXPECT_TRUE(cam.Start());
        if (model == kFlashModel) cam.SetVar("info.flashsz", "65536");
        if (model == kMagazineModel) {
            cam.SetVar("mag.size", "1073741824");
            cam.SetVar("mag.state", "4");
        }
        AttachWithData(cn, cam);
        CP[cn].FBMSize = 8192;
        CP[cn].PartitionCnt = 1;
        CP[cn].FlashSize = model == kFlashModel ? 65536 : 0;
        cam.ClearRequests();
        return cam;
    }

    // Record cn as a FireWire camera on the script.
    void FireWire(uint32_t cn, rectest::FwScript& script) {
        emu::ResetRecord(cn);
        CP[cn].CameraKind = kKindFireWire;
        CP[cn].CamVer = 5;
        CP[cn].FlashSize = 4096;
        used_.push_back(cn);
        backend_ = {rectest::FwScript::Read, rectest::FwScript::Write, rectest::FwScript::Pause,
                    rectest::FwScript::Tick, &script};
        SetFwBackend(&backend_);
        RecountCameras();
    }

    void Simulated(uint32_t cn, uint32_t flashKiB) {
        emu::ResetRecord(cn);
        CP[cn].CameraKind = kKindSimulated;
        CP[cn].CamVer = 16001;
        CP[cn].FlashSize = flashKiB;
        used_.push_back(cn);
        RecountCameras();
    }

    FakeClock clock_;
    Reports reports_;
    FwBackend backend_{};
    uint32_t savedCaller_ = 0;
};

// The requests of the NVM paths: saves, erases, status, ranges, flags and
// files (the cine-parameter reads they make are left out).
inline bool NvmRequest(const std::string& line) {
    for (const char* p :
         {"fstat", "ferase", "fsave", "cf", "get cf.", "get mag.", "get auto.", "set auto.", "get fc", "img "})
        if (line.rfind(p, 0) == 0) return true;
    return false;
}
inline std::vector<std::string> NvmRequests(const qvcam::Camera& cam) {
    std::vector<std::string> out;
    for (const std::string& line : cam.Requests())
        if (NvmRequest(line)) out.push_back(line);
    return out;
}

}   // namespace nvmtest
