// A camera record with full-frame calibration maps of its own, for the map,
// repair and pipeline tests: no network, the record's own blocks and maps.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "QvCon.h"
#include "core/block_layout.h"
#include "core/camera_record.h"
#include "imaging/calib_maps.h"
#include "transport/emu_fixture.h"

namespace calib_test {

inline IH Header(int32_t w, int32_t h, uint16_t bits, uint32_t levels) {
    IH ih{};
    ih.biSize = 48;
    ih.biWidth = w;
    ih.biHeight = h;
    ih.biPlanes = 1;
    ih.biBitCount = bits;
    ih.biClrImportant = levels;
    return ih;
}

// Record cn: camera version ver, sensor W x H, offsets stored at `bits`,
// gain unit 1.0, quadrant factors 1.0, its own maps filled with offset 0
// and the camera's unity gain.
class MapsCamera {
public:
    MapsCamera(uint32_t cn, uint32_t ver, uint32_t W, uint32_t H, uint32_t offsetBits = 8) : cn_(cn) {
        emu::ResetRecord(cn);
        CameraRecord& r = CP[cn];
        r.CameraKind = kKindSimulated;
        r.CamVer = ver;
        r.Caps.xmax = W;
        r.Caps.ymax = H;
        const uint64_t n = uint64_t{W} * H;
        wide_ = !QvfIsFirewireCamera(ver);
        offOrig_.assign(n * 2, 0);
        gainOrig_.assign(n, static_cast<uint16_t>(GetUnityGainForTest(ver)));
        offXfer_.assign(n, 0);
        gainXfer_.assign(n, 0);
        flaws_.assign(UnpackMaxFlaws, 0);
        r.pPixOffOrig = offOrig_.data();
        r.PixOffOrigBytes = offOrig_.size() * sizeof offOrig_[0];   // as the record's allocation keeps them
        r.pPixGainOrig = gainOrig_.data();
        r.PixGainOrigBytes = gainOrig_.size() * sizeof gainOrig_[0];
        r.pPixOffXfer = offXfer_.data();
        r.pPixGainXfer = gainXfer_.data();
        r.FlawList = flaws_.data();
        std::memset(&ha_, 0, sizeof ha_);
        ha_.word[kHaGainUnit] = 65536;
        ha_.word[kHaOffsetBits] = offsetBits;
        const float one = 1.0f;
        for (int q = 0; q < 4; ++q) std::memcpy(&ha_.word[kHaQuadrantGains + q], &one, sizeof one);
        r.pHardAdj = &ha_;
        r.pSetup = &DefaultSetup;
        r.CineParams = DefaultCineParams;
        r.CalibCacheKey[1] = 1;
    }
    ~MapsCamera() { emu::ResetRecord(cn_); }
    static uint32_t GetUnityGainForTest(uint32_t ver) {
        if (QvfIsFirewireCamera(ver)) return 1024;
        return QvfIsQv16Camera(ver) ? 16384 : 8192;
    }
    void SetOffset(uint64_t i, uint32_t v) {
        if (wide_)
            reinterpret_cast<uint16_t*>(offOrig_.data())[i] = static_cast<uint16_t>(v);
        else
            offOrig_[i] = static_cast<uint8_t>(v);
    }
    uint32_t Offset(uint64_t i) const {
        return wide_ ? reinterpret_cast<const uint16_t*>(offOrig_.data())[i] : offOrig_[i];
    }
    std::vector<uint16_t>& Gains() { return gainOrig_; }
    HardAdj& Ha() { return ha_; }
    const uint32_t* Flaws() const { return flaws_.data(); }
    // Rebuilds the window maps and flaw list for ih under the camera's maps
    // lock, as the library's own callers hold it.
    void BuildMaps(const IH& ih, int32_t segment = -1) const {
        qv::CalibMapsLock lock(cn_);
        qv::BuildWindowMaps(cn_, &ih, segment, static_cast<uint32_t*>(CP[cn_].FlawList), &CP[cn_].FlawCount);
    }

private:
    uint32_t cn_;
    bool wide_;
    std::vector<uint8_t> offOrig_;
    std::vector<uint16_t> gainOrig_;
    std::vector<int16_t> offXfer_;
    std::vector<uint16_t> gainXfer_;
    std::vector<uint32_t> flaws_;
    HardAdj ha_;
};

}  // namespace calib_test
