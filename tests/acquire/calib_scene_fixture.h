// An emulated camera showing the calibration scene (tools/qvcam/README.md,
// "Calibration scene"), in a record with its own Setup, HardAdj and maps of
// the sensor's size, a live cine, a wait clock that never sleeps and a
// progress recorder that can cancel at a chosen report. The scene's frames
// are worked out here again from its description, so that the expected maps
// come from the camera's pixels, not from the library's code.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "acquire/calib_common.h"
#include "core/block_layout.h"
#include "core/caller_version.h"
#include "core/camera_record.h"
#include "core/library_state.h"
#include "qvcon/calibration.h"
#include "transport/emu_data_fixture.h"

namespace calib_scene {

// ---- the scene, as its description gives it (8-bit units) ----
inline uint32_t Offset8(uint32_t r, uint32_t c) {
    return 8 + (r * 7 + c * 13) % 11 + ((r * 31 + c * 17) % 97 == 5 ? 120 : 0);
}
inline bool Hot(uint32_t r, uint32_t c) { return (r * 31 + c * 17) % 97 == 5; }
inline uint32_t Gain32(uint32_t r, uint32_t c) {
    if ((r * 29 + c * 11) % 89 == 7) return 0;    // dead
    if ((r * 13 + c * 19) % 83 == 11) return 4;   // weak
    return 28 + (r * 5 + c * 3) % 9;
}
inline uint32_t Frame(uint32_t frame, uint32_t level, uint32_t scale, uint32_t r, uint32_t c) {
    const int32_t d = static_cast<int32_t>((r + c) % 3);
    const int64_t v = int64_t{Offset8(r, c)} + int64_t{Gain32(r, c)} * level / 32 + ((frame & 1) ? d : -d);
    return static_cast<uint32_t>(v < 0 ? 0 : v) * scale;
}

// A bitmap read back by its own rules: header, palette offset, rows padded.
struct Bmp {
    int32_t width = 0, height = 0;
    uint16_t bits = 0;
    std::vector<uint8_t> rows;   // bottom-up, padded
    bool ok = false;
};
inline Bmp ReadBmp(const std::string& path) {
    Bmp b;
    std::ifstream f(path, std::ios::binary);
    std::vector<uint8_t> d((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (d.size() < 54 || d[0] != 'B' || d[1] != 'M') return b;
    uint32_t fileSize, offset;
    std::memcpy(&fileSize, &d[2], 4);
    std::memcpy(&offset, &d[10], 4);
    std::memcpy(&b.width, &d[18], 4);
    std::memcpy(&b.height, &d[22], 4);
    std::memcpy(&b.bits, &d[28], 2);
    const size_t stride = (size_t(b.width) * b.bits / 8 + 3) / 4 * 4;
    b.ok = fileSize == d.size() && offset == 1078 && d.size() == offset + stride * size_t(b.height);
    if (b.ok) b.rows.assign(d.begin() + offset, d.end());
    return b;
}

// Progress reports of one call; the report numbered stopAt answers stop.
struct ProgressLog {
    std::vector<uint32_t> percents;
    int64_t stopAt = -1;
};
inline ProgressLog* gLog = nullptr;
inline int32_t Record(uint32_t, uint32_t percent) {
    gLog->percents.push_back(percent);
    return static_cast<int64_t>(gLog->percents.size()) - 1 == gLog->stopAt ? 0 : 1;
}

// The wait clock: pauses are logged and move time on at once.
inline std::vector<uint32_t> gPauses;
inline uint64_t gNowMs = 0;
inline void Pause(uint32_t ms) {
    gPauses.push_back(ms);
    gNowMs += ms;
}
inline uint64_t Now() { return gNowMs; }

class CalibCamera : public emu::EmuDataTest {
public:
    static constexpr uint32_t kCn = 1;

protected:
    // A camera of model `model`, sensor w x h, memory depth `depth` bits of
    // the depths 8 and `deepest` it offers.
    void StartScene(uint32_t w, uint32_t h, uint32_t depth, uint32_t deepest = 0, uint32_t model = 16001) {
        if (deepest < depth) deepest = depth;
        w_ = w;
        h_ = h;
        savedCallerVersion_ = CallerVersion;
        CallerVersion = 800;   // the live cine copies the whole Setup
        cam_ = &StartCamera("127.0.0.2", 21001, model);
        cam_->SetVar("emu.calib.scene", "1");
        AttachWithData(kCn, *cam_);
        CameraRecord& r = CP[kCn];
        r.Caps.xmax = w;
        r.Caps.ymax = h;
        for (int cine : {0, 1}) SetCineSize(*cam_, kCn, cine, w, h);
        for (const char* cine : {"c0", "c1", "defc"}) cam_->SetVar(std::string(cine) + ".cam.membpp", std::to_string(depth));
        // The camera's memory depth and sensor as its options and capabilities
        // read them again during a calibration.
        cam_->SetVar("cam.membpp", std::to_string(depth));
        cam_->SetVar("info.xmax", std::to_string(w));
        cam_->SetVar("info.ymax", std::to_string(h));
        std::memset(&setup_, 0, sizeof setup_);
        SetAt<uint16_t>(&setup_, kSetupImWidth, static_cast<uint16_t>(w));
        SetAt<uint16_t>(&setup_, kSetupImHeight, static_cast<uint16_t>(h));
        SetAt<uint32_t>(&setup_, kSetupMemBpp, depth);
        r.pSetup = &setup_;
        std::memset(&ha_, 0, sizeof ha_);
        ha_.word[kHaGainUnit] = 65536;
        const float one = 1.0f;
        for (int q = 0; q < 4; ++q) std::memcpy(&ha_.word[kHaQuadrantGains + q], &one, sizeof one);
        ha_.word[kHaUse16Bit] = deepest > 8 ? 1 : 0;
        r.Caps.mdepths = (1u << 8) | (1u << deepest);
        r.Options.RAMBitDepth = depth;
        r.pHardAdj = &ha_;
        std::snprintf(savedRepository_, sizeof savedRepository_, "%s", RepositoryPath);
        // The process id too: tests run side by side in processes of their
        // own, where the fixture's address can be the same in each.
        folder_ = ::testing::TempDir() + "calib_" + std::to_string(getpid()) + "_" +
                  std::to_string(reinterpret_cast<uintptr_t>(this));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        std::snprintf(RepositoryPath, sizeof RepositoryPath, "%s", folder_.c_str());
        const size_t n = size_t{w} * h;
        offOrig_.assign(n, 1);
        gainOrig_.assign(n, 16384);
        offXfer_.assign(n, 0);
        gainXfer_.assign(n, 0);
        flaws_.assign(40000, 0);
        r.pPixOffOrig = offOrig_.data();
        r.PixOffOrigBytes = n * 2;
        r.pPixGainOrig = gainOrig_.data();
        r.PixGainOrigBytes = n * 2;
        r.pPixOffXfer = offXfer_.data();
        r.pPixGainXfer = gainXfer_.data();
        r.FlawList = flaws_.data();
        ASSERT_EQ(QvfNewCineLive(&r.hLiveCine, kCn, 0), 0);
        gPauses.clear();
        gNowMs = 0;
        SetCalibClock(CalibClock{Pause, Now});
        gLog = &log_;
        cam_->ClearRequests();
    }
    void TearDown() override {
        if (savedCallerVersion_) CallerVersion = savedCallerVersion_;
        if (!folder_.empty()) {
            std::snprintf(RepositoryPath, sizeof RepositoryPath, "%s", savedRepository_);
            std::filesystem::remove_all(folder_);
        }
        ResetCalibClock();
        gLog = nullptr;
        if (CP[kCn].hLiveCine) QvfDestroyCine(CP[kCn].hLiveCine);
        CP[kCn].hLiveCine = nullptr;
        EmuDataTest::TearDown();
    }
    static ProgressCallback Progress() { return reinterpret_cast<ProgressCallback>(&Record); }

    // The offsets a black reference of 16 dark frames from `firstFrame` must
    // give, in memory order (rows bottom-up).
    std::vector<uint16_t> ExpectedOffsets(uint32_t firstFrame, uint32_t scale) const {
        std::vector<uint16_t> out(size_t{w_} * h_);
        for (uint32_t r = 0; r < h_; ++r)
            for (uint32_t c = 0; c < w_; ++c) {
                uint32_t sum = 0;
                for (uint32_t k = 0; k < 16; ++k) sum += Frame(firstFrame + k, 0, scale, r, c);
                out[size_t{h_ - 1 - r} * w_ + c] = static_cast<uint16_t>((sum + 8) / 16);
            }
        return out;
    }
    std::vector<uint16_t> FullOffsets() const { return offOrig_; }
    std::vector<uint16_t>& Gains() { return gainOrig_; }
    uint32_t Flags(CalibWord word) const { return GetAt<uint32_t>(&setup_, kSetupCalibRecord + 4 * word); }
    std::vector<std::string> Lines(const char* prefix) const {
        std::vector<std::string> out;
        for (const std::string& l : cam_->Requests())
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        return out;
    }

    bool InFolder(const std::string& name) const { return std::filesystem::exists(folder_ + "/" + name); }
    std::string Path(const std::string& name) const { return folder_ + "/" + name; }

    qvcam::Camera* cam_ = nullptr;
    std::string folder_;
    char savedRepository_[kPathMax] = {};
    uint32_t w_ = 0, h_ = 0;
    uint32_t savedCallerVersion_ = 0;
    ::Setup setup_;
    HardAdj ha_;
    std::vector<uint16_t> offOrig_, gainOrig_, gainXfer_;
    std::vector<int16_t> offXfer_;
    std::vector<uint32_t> flaws_;
    ProgressLog log_;
};

}  // namespace calib_scene
