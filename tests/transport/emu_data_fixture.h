// Emulated cameras in records with both channels: the command connection,
// the data connection the camera opens back ("startdata"), the capability
// record of the model and a parameter block per cine, as adding a camera
// leaves them. The image pattern of the emulator is recomputed here.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "params/capabilities.h"
#include "core/record_blocks.h"
#include "platform/mutex.h"
#include "core/camera_record.h"
#include "camera/data_channel.h"
#include "QvFile.h"
#include "imaging/packed_reference.h"
#include "qvcon/params.h"
#include "transport/emu_fixture.h"

namespace emu {

// Pixel (row r from the top, column c) of image i before it is cut to the
// format: the emulator's pattern.
inline uint32_t Pattern(int32_t image, uint32_t row, uint32_t col) {
    return static_cast<uint32_t>(image) * 7u + row * 3u + col;
}

// Images first .. first + count - 1 of the pattern as the camera packs
// them, end to end: width x height pixels from column fromCol of its rows,
// each image ending on a whole byte.
inline std::vector<uint8_t> PackedPattern(const packed_test::Layout& layout, int32_t first, uint32_t count,
                                          uint32_t width, uint32_t height, uint32_t fromCol = 0) {
    const uint32_t mask = (1u << layout.bitsPerPixel) - 1;
    std::vector<uint8_t> out;
    std::vector<uint16_t> codes(size_t{width} * height);
    for (uint32_t i = 0; i < count; ++i) {
        for (uint32_t r = 0; r < height; ++r)
            for (uint32_t c = 0; c < width; ++c)
                codes[size_t{r} * width + c] = static_cast<uint16_t>(
                    Pattern(first + static_cast<int32_t>(i), r, fromCol + c) & mask);
        const std::vector<uint8_t> one = packed_test::ReferencePack(layout, codes);
        out.insert(out.end(), one.begin(), one.end());
    }
    return out;
}

class EmuDataTest : public EmuTest {
public:
    // The cine's size on the camera and in the record's parameter block.
    static void SetCineSize(qvcam::Camera& cam, uint32_t cn, int cine, uint32_t w, uint32_t h) {
        cam.SetVar("c" + std::to_string(cine) + ".res", std::to_string(w) + " x " + std::to_string(h));
        SetAt<uint32_t>(&CP[cn].CineParams[cine], 0, w);
        SetAt<uint32_t>(&CP[cn].CineParams[cine], 4, h);
    }

    // The image requests the camera received, in order.
    static std::vector<std::string> ImageRequests(const qvcam::Camera& cam) {
        std::vector<std::string> out;
        for (const std::string& line : cam.Requests())
            if (line.rfind("img ", 0) == 0 || line.rfind("ximg ", 0) == 0) out.push_back(line);
        return out;
    }

protected:
    // Record cn becomes an Ethernet camera with its data connection.
    void AttachWithData(uint32_t cn, qvcam::Camera& cam) {
        ResetRecord(cn);
        CameraRecord& r = CP[cn];
        ImgReqQueue& q = r.ImgReq;
        // The ring as registration makes it: slot 0 holds an unowned latch.
        if (q.imgReqMutexQFirst == q.imgReqMutexQLast && !q.imgReqMutexQ[q.imgReqMutexQFirst]) {
            q.imgReqMutexQ[q.imgReqMutexQFirst] = plat::CreateMutex();
            q.recvTimeOut[q.imgReqMutexQFirst] = 30000;
        }
        r.CameraKind = kKindEthernet;
        r.Serial = cam.config().serial;
        r.CamVer = cam.config().model;
        r.FirmwareVersion = cam.config().firmware;
        r.CamIpAddr = plat::MakeAddress(LoopbackIp(cam.config().address), cam.CommandPort());
        r.pSetup = &DefaultSetup;
        r.pHardAdj = &DefaultHardAdj;
        QvfFillCapabilities(r.CamVer, r.FirmwareVersion, &r.Caps);
        params_.push_back(std::make_unique<AcquiParams[]>(kMaxCines));
        r.CineParams = params_.back().get();
        std::memset(r.CineParams, 0, sizeof(AcquiParams) * kMaxCines);
        used_.push_back(cn);
        ASSERT_EQ(CreateCameraSockets(cn), 0) << "no data connection to " << cam.config().address;
        ASSERT_TRUE(SocketIsSet(r.DataSock));
        r.BaseCmdTimeOut = 3000;
        RecountCameras();
    }

    std::vector<std::unique_ptr<AcquiParams[]>> params_;
};

// One emulated camera at CN 1 with both channels and a live cine, its RAM
// cine 1 and live cine 0 of the given size; the request log starts empty.
class LiveCineDataTest : public EmuDataTest {
public:
    static constexpr uint32_t kLiveCn = 1;

protected:
    void StartLive(uint32_t w, uint32_t h) {
        cam_ = &StartCamera("127.0.0.2");
        AttachWithData(kLiveCn, *cam_);
        SetCineSize(*cam_, kLiveCn, 1, w, h);
        SetCineSize(*cam_, kLiveCn, 0, w, h);
        ASSERT_EQ(QvfNewCineLive(&CP[kLiveCn].hLiveCine, kLiveCn, 0), 0);
        cam_->ClearRequests();
    }
    void TearDown() override {
        if (CP[kLiveCn].hLiveCine) QvfDestroyCine(CP[kLiveCn].hLiveCine);
        CP[kLiveCn].hLiveCine = nullptr;
        EmuDataTest::TearDown();
    }
    qvcam::Camera* cam_ = nullptr;
};

// The live cine of a W x H camera started before each test.
template <uint32_t W, uint32_t H>
class LiveCineOf : public LiveCineDataTest {
protected:
    static constexpr uint32_t kCn = kLiveCn, kW = W, kH = H;
    void SetUp() override {
        LiveCineDataTest::SetUp();
        StartLive(W, H);
    }
};

}  // namespace emu
