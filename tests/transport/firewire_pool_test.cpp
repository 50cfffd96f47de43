// FireWire cameras from registration on: two stand-in cameras (version 4,
// and 5 with more than 4,096 MB) found through the driver library at the
// first registration, added with their identity from the registers, the host
// driver identified, a flash area written and read back, and previews and
// ring images read through the library equal to the camera's memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/camera_record.h"
#include "core/library_state.h"
#include "core/status_codes.h"
#include "platform/module.h"
#include "qv1394_control.h"
#include "qvcon/acquire.h"
#include "qvcon/frame.h"
#include "transport/firewire_packets.h"
#include "transport/firewire_transport.h"
#include "transport/flash_areas.h"
#include "transport/fw_standin.h"

namespace {

constexpr uint64_t kMemory = 0x2000ull << 32;

using fwtest::Sym;

Qv1394Camera Spec(uint32_t camVer, uint32_t firmware, uint32_t index, uint32_t memoryMB, const char* name) {
    return fwtest::Camera(camVer, firmware, index, memoryMB, name, 128, 32, 4, 1);
}

class FwPool : public ::testing::Test {
protected:
    void SetUp() override {
        path_.Set();
        // The copy registration will load, held so that the cameras are in
        // place before it looks.
        standIn_ = plat::LoadLibrary("Qv1394.dll");
        ASSERT_NE(standIn_, nullptr);
        Sym<decltype(&Qv1394Reset)>(standIn_, "Qv1394Reset")();
        EnableDllMessages = kMsgNoIpEnum | kMsgNoPrevLogDialog;
    }
    void TearDown() override {
        while (registerClientCnt > 0) QvUnregisterClient(nullptr);
        if (standIn_) {
            Sym<decltype(&Qv1394Reset)>(standIn_, "Qv1394Reset")();
            plat::FreeLibrary(standIn_);
        }
    }
    int32_t Add(const Qv1394Camera& c) { return Sym<decltype(&Qv1394AddCamera)>(standIn_, "Qv1394AddCamera")(&c); }
    // The record the pool gave the stand-in camera of this serial index.
    int32_t RecordOf(uint32_t index) const {
        for (uint32_t cn = 0; cn < CameraCount; ++cn)
            if (CP[cn].CameraKind == kKindFireWire && CP[cn].Serial == index) return static_cast<int32_t>(cn);
        return -1;
    }

    HMODULE standIn_ = nullptr;
    fwtest::StandInPath path_;
};

TEST_F(FwPool, CamerasJoinAtRegistrationAndStreamTheirImages) {
    const Qv1394Camera cams[] = {Spec(4, 185, 11, 1024, "Four"), Spec(5, 600, 12, 8192, "FiveBig")};
    for (const Qv1394Camera& c : cams) ASSERT_GE(Add(c), 0);
    Sym<decltype(&Qv1394SetLayout)>(standIn_, "Qv1394SetLayout")(QV1394_VAIO, 0, 2, 0);

    const std::string repo = std::string(std::getenv("QVCON_TEST_ROOT") ? std::getenv("QVCON_TEST_ROOT") : "/tmp") +
                             "/firewire_pool_repo";
    // The cameras' flash holds no settings yet (erased areas): registration
    // says so, and the cameras still join.
    const ErrCode registered = QvRegisterClientEx(nullptr, repo.c_str(), 0, 800);
    EXPECT_TRUE(registered >= 0 || registered == qv::kFlashContentBad) << registered;
    ASSERT_EQ(registerClientCnt, 1u);
    EXPECT_EQ(HostDriverIdentified.load(), 1u);
    EXPECT_EQ(HostDriverKind.load(), kFwDriverVaio);

    for (const Qv1394Camera& c : cams) {
        const int32_t cn = RecordOf(c.serialIndex);
        ASSERT_GE(cn, 0) << "camera " << c.name << " not in the pool";
        const CameraRecord& r = CP[cn];
        EXPECT_EQ(r.CamVer, c.camVer);
        EXPECT_EQ(r.FirmwareVersion, c.firmware);
        EXPECT_EQ(r.FBMSize, c.fbmSizeMB);
        EXPECT_STREQ(r.Name, c.name);
        EXPECT_EQ(r.IsochState[2], c.nodeAddress & 0x3Fu) << "the channel is the node number";

        // Erased flash holds no maps: the record keeps the neutral maps of a
        // camera without calibration (offset 1, unity gain), never the erased
        // bytes, which would correct every image to black.
        ASSERT_GT(r.PixOffOrigBytes, 0u);
        ASSERT_GT(r.PixGainOrigBytes, 0u);
        const auto* offsets = static_cast<const uint8_t*>(r.pPixOffOrig);
        EXPECT_EQ(static_cast<size_t>(std::count(offsets, offsets + r.PixOffOrigBytes, uint8_t{1})), r.PixOffOrigBytes);
        const size_t gains = r.PixGainOrigBytes / sizeof(uint16_t);
        EXPECT_EQ(static_cast<size_t>(std::count(r.pPixGainOrig, r.pPixGainOrig + gains, uint16_t{1024})), gains);

        // A flash area round trip.
        std::vector<uint8_t> data(5000), back(5000);
        for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 31 + c.serialIndex);
        EXPECT_EQ(WriteToFlash(cn, 0, data.data(), kFlashAreaCalibration, 100, 5000), 0);
        EXPECT_EQ(ReadFromFlash(cn, 0, back.data(), kFlashAreaCalibration, 100, 5000), 0);
        EXPECT_EQ(back, data);

        // A live preview and a ring image, pixel for pixel.
        const uint32_t image = c.width * c.height;
        uint32_t lo = 0, hi = 0;
        ASSERT_EQ(WaitPreviewAvailable(cn, &lo, &hi), 0);
        std::vector<uint8_t> pixels(image);
        const uint64_t preview = (uint64_t{hi} << 32) | lo;
        EXPECT_EQ(IsochRead1394(cn, pixels.data(), kMemory + preview, image, image), 0);
        EXPECT_EQ(pixels, fwtest::Memory(c, preview, image)) << c.name << " preview";
        EXPECT_EQ(RequestPreview(cn), 0);
        EXPECT_EQ(IsochRead1394(cn, pixels.data(), kMemory + 2 * image, image, image), 0);
        EXPECT_EQ(pixels, fwtest::Memory(c, 2 * image, image)) << c.name << " ring image 2";

        // The corrected preview through the client's call: the neutral maps
        // and the model defaults' gain factors leave the picture, never a
        // black image. The call takes no buffer size: the caller's buffer
        // holds the largest image the sensor makes.
        IH ih{};
        ih.biSize = sizeof ih;
        std::vector<uint8_t> shown(size_t{r.Caps.xmax} * r.Caps.ymax * 6 + image, 0);
        // (The stand-in's cine parameters are repaired on reading: a warning.)
        const ErrCode got = QvGetPreviewImage(static_cast<uint32_t>(cn), &ih, 0, shown.data());
        ASSERT_TRUE(got == 0 || got == qv::kBadCineParamsRead) << c.name << " " << got;
        // The header is not handed back: the first image's worth of pixels
        // is enough to tell a picture from a black image.
        const size_t lit = static_cast<size_t>(
            std::count_if(shown.begin(), shown.begin() + image, [](uint8_t p) { return p != 0; }));
        EXPECT_GT(lit, image / 2) << c.name << " preview came back black";
    }
}

}  // namespace
